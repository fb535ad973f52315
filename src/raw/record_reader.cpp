/*
 * Reads a raw file's records one ahead, all through the shared offset_. Start checks the file
 * header, chooses the byte order from its signature, then reads the header again from offset 3 so
 * that its last five bytes give the first record's tag and length. Next reads the pending record,
 * and TakeTrailer takes the check field and the next record's tag and length from its end. Seek
 * rebuilds that state at a remembered position.
 */
#include "raw/record_reader.h"

#include "base/buf_file.h"

namespace vox {

RecordReader::RecordReader(TBufFile& file)
    : file_(file),
      buffer_(std::make_unique<std::array<uint8_t, kRecordBufferSize>>()),
      data_(buffer_->data()),
      decoder_(&DecoderFor(ByteOrder::kLittle)) {}

bool RecordReader::Fill(uint32_t count) {
  // When mapped, offset_ moves on by count; when copied, only by the bytes actually read, so a
  // short read leaves it where the file ended.
  if (const uint8_t* in_place = file_.MappedBytes(offset_, count)) {
    data_ = in_place;
    offset_ += count;
    return true;
  }
  data_ = buffer_->data();
  file_.Seek(static_cast<int32_t>(offset_));
  const uint32_t got = file_.Read(buffer_->data(), count);
  offset_ += got;
  return got == count;
}

// The last five bytes of a read: check field of the current record, tag and length of the
// next one.
void RecordReader::TakeTrailer(uint32_t count) {
  // Callers pass only lengths that passed LengthOk (at least kRecordFrame), so t stays inside
  // data_; for a length of 20 the trailer is bytes 15 to 19.
  const uint8_t* t = data_ + count - kRecordFrame;
  FieldCursor<LittleEndianOrder> le(ByteSpan(t, kRecordFrame));
  FieldCursor<BigEndianOrder> be(ByteSpan(t, kRecordFrame));
  if (decoder_->order == ByteOrder::kBig) {
    check_ = be.U16();
    next_tag_ = be.U8();
    next_length_ = be.U16();
  } else {
    check_ = le.U16();
    next_tag_ = le.U8();
    next_length_ = le.U16();
  }
}

namespace {
RawStart Fail(RawStart& s, int status, const char* message, const char* reason) {
  s.status = status;
  s.message = message;
  s.reason = reason;
  return s;
}
}  // namespace

RawStart RecordReader::Start() {
  RawStart s;
  offset_ = 0;
  if (!Fill(kHeaderReadSize))
    return Fail(s, 2, " - Unexpected EOF\n", "cut short in its file header");
  const uint8_t* b = data_;
  if (b[0] != kTagHeader) return Fail(s, 3, " - File Header expected\n", "no file header");
  const auto order = OrderFromSignature(b + 3);
  if (!order)
    return Fail(s, 3, " - Unexpected signature\n", "unknown signature in its file header");
  set_order(*order);
  s.order = *order;
  decoder_->header(ByteSpan(b + 3, kHeaderReadSize - 3), s.header);
  FieldCursor<LittleEndianOrder> le(ByteSpan(b + 1, 2));
  FieldCursor<BigEndianOrder> be(ByteSpan(b + 1, 2));
  const uint16_t length = *order == ByteOrder::kBig ? be.U16() : le.U16();
  if (s.header.type != 'N' && s.header.type != 'O')
    return Fail(s, 3, " - Unexpected type tag\n", "unknown file type in its file header");
  if (s.header.version != 0) return Fail(s, 3, " - Unexpected version\n", "unknown format version");
  if (!LengthOk(length))
    return Fail(s, 3, " - Unexpected record length\n", "bad length of its file header");
  // The header record is now the current one; read it again with its trailer.
  tag_ = kTagHeader;
  length_ = length;
  position_ = 0;
  // Offset 3 is just past the header's tag and length, so the length bytes read are its body plus
  // its trailer.
  offset_ = 3;
  if (!Fill(length)) return Fail(s, 2, " - Unexpected EOF\n", "cut short in its file header");
  TakeTrailer(length);
  s.status = 0;
  return s;
}

ReadResult RecordReader::Next() {
  if (!LengthOk(next_length_)) return ReadResult::kBadLength;
  const uint32_t length = next_length_;
  // offset_ stands just past the previous trailer, so stepping back five bytes lands on this
  // record's check field.
  position_ = offset_ - kRecordFrame;
  tag_ = next_tag_;
  length_ = static_cast<uint16_t>(length);
  if (!Fill(length)) {
    // With length_ at the frame size, body() is empty.
    length_ = kRecordFrame;  // nothing of the damaged record is handed out
    return ReadResult::kTruncated;
  }
  TakeTrailer(length);
  return ReadResult::kOk;
}

bool RecordReader::Seek(uint32_t position) {
  offset_ = position;
  if (!Fill(kRecordFrame)) return false;
  TakeTrailer(kRecordFrame);
  return true;
}

bool LooksLikeRawFile(const uint8_t* first7, size_t size) {
  // The size test comes first, so fewer than seven bytes are never indexed.
  return size >= 7 && first7[0] == kTagHeader && OrderFromSignature(first7 + 3).has_value();
}

}  // namespace vox

#include "results/result_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/le.h"
#include "platform/platform.h"
#include "results/plot_description.h"
#include "results/record_builder.h"

namespace vox {
namespace {

constexpr size_t kFrameBytes = 5;  // kind, leading length, trailing length
constexpr uint32_t kModeWrite = 2;
constexpr uint32_t kModeWriteKeep = kModeWrite | kFileAtEnd;  // no emptying; starts at the end
// A thread writer's buffer: the largest of the buffer-size rule. Larger buffers save few write
// calls but come from fresh memory pages for every thread, which costs more than the calls.
constexpr uint32_t kThreadFileBuffer = kLargestBufferSize;
// Records up to this size are framed on the stack and handed over in one write.
constexpr size_t kSmallRecord = 512;
// The largest run of records handed to one write call by the merge.
constexpr size_t kLargestRun = size_t{1} << 30;

// The on-disk payload of a plot line description handed over in memory form; empty when
// `count` is too short to hold the description's fixed part.
std::vector<uint8_t> EncodePlotLine(uint8_t kind, const uint8_t* bytes, size_t count) {
  RecordBuilder out;
  const size_t fixed =
      kind == kKindPlotLineV101 ? offsetof(PlotLineDescEx, name) : offsetof(PlotLineDescIm, name);
  if (bytes == nullptr || count < fixed) return {};
  const size_t room = count - fixed < kPlotNameMax ? count - fixed : kPlotNameMax;
  const char* name = reinterpret_cast<const char*>(bytes + fixed);
  const size_t n = strnlen(name, room);
  if (kind == kKindPlotLineV101) {
    PlotLineDescEx d;
    std::memcpy(&d, bytes, fixed);
    out.U16(d.stream_id).U16(d.flags).U16(d.sat_a).U16(d.sat_b).U16(d.index);
  } else {
    PlotLineDescIm d;
    std::memcpy(&d, bytes, fixed);
    out.U16(d.index).U8(d.value);
  }
  out.CountedString(std::string_view(name, n), kPlotNameMax);
  return {out.data(), out.data() + out.size()};
}

}  // namespace

uint32_t MessageType(uint32_t flags) {
  static constexpr uint8_t kTypes[16] = {
      0, VOX_MSG_RECORD_INFO, VOX_MSG_RECORD_WARNING, VOX_MSG_RECORD_ERROR, 0, 1, 2, 1, 7, 6};
  return kTypes[flags & VOX_MSG_KIND_MASK];
}

TResultFile::~TResultFile() {
  Discard();
}

Status TResultFile::Open() {
  first_failure_ = Status::Ok();
  Discard();
  if (Status claimed = ClaimPath(); !claimed) return claimed;
  temporary_path_ = path_ + ".tmp";
  if (!file_.OpenWrite(temporary_path_, kModeWrite)) {
    Status failure = Status::SystemFailure("cannot create");
    Discard();
    return failure;
  }
  return WriteHeader();
}

Status TResultFile::Probe() {
  Discard();
  Status claimed = ClaimPath();
  claim_.reset();
  return claimed;
}

Status TResultFile::ClaimPath() {
  if (path_.empty()) return Status::Failure("cannot create: no path given");
  // What could not be written in place (a folder, a read-only file, on Windows a file a
  // reader keeps from writers) is not replaced either, and is refused now rather than at the
  // very end, when the run's work is done.
  if (platform::Files().Exists(path_) &&
      !platform::Files().Open(path_, platform::FileAccess::kWrite,
                              platform::FileCreation::kOpenExisting))
    return Status::SystemFailure("cannot create");
  bool held_elsewhere = false;
  claim_ = platform::Files().Claim(path_ + ".lock", held_elsewhere);
  if (!claim_) {
    return held_elsewhere ? Status::Failure("in use by another run")
                          : Status::SystemFailure("cannot create its lock file");
  }
  return Status::Ok();
}

void TResultFile::Discard() {
  if (!temporary_path_.empty()) {
    if (file_.is_open()) static_cast<void>(file_.Close());
    platform::Files().Remove(temporary_path_);
    temporary_path_.clear();
  }
  claim_.reset();
}

Status TResultFile::OpenThreadFile() {
  first_failure_ = Status::Ok();
  file_.set_write_buffer_size(kThreadFileBuffer);
  if (!file_.OpenWrite(path_, kModeWriteKeep)) return Status::SystemFailure("cannot open");
  if (file_.file_size() != 0 && !file_.OpenWrite(path_, kModeWrite))
    return Status::SystemFailure("cannot create");
  return WriteHeader();
}

Status TResultFile::WriteHeader() {
  RecordBuilder header;
  header.Bytes("$YRB", 4).U32(kResultFormatNumber).U16(0);
  if (WriteRecord(kKindHeader, header.data(), header.size())) return Status::Ok();
  return FailedBecause("cannot write its header");
}

Status TResultFile::FailedBecause(std::string_view what) const {
  return first_failure_.ok() ? Status::Failure(std::string(what)) : first_failure_.About(what);
}

bool TResultFile::Wrote() {
  if (good()) return true;
  // Later writes do nothing and the closing record fails, long after the system's error
  // text is gone: keep the first failure's reason now.
  if (first_failure_.ok()) first_failure_ = WriteFailure("cannot write");
  return false;
}

Status TResultFile::WriteFailure(std::string_view what) const {
  // A write that failed in the buffer's flush left the system's error behind; a refused
  // write (the file not open) has none, and the plain text says enough.
  return file_.is_open() ? Status::SystemFailure(what) : Status::Failure(std::string(what));
}

Status TResultFile::Close() {
  if (!file_.is_open()) return Status::Failure("not open");
  const bool end_written = WriteFramed(kKindEnd, nullptr, 0);
  Status failure = end_written ? Status::Ok() : FailedBecause("closing record not written");
  // The end record alone is not enough: bytes still waiting in the buffer may fail to reach
  // the disk at the closing flush, and a result file that lost its tail must not be reported
  // as complete.
  const bool flushed = file_.Close();
  if (failure.ok() && !flushed) failure = Status::SystemFailure("cannot write its last records");
  const std::string& written = temporary_path_.empty() ? path_ : temporary_path_;
  // A file whose folder was removed while it was open takes every write and is gone
  // afterwards; such a result file was not written, whatever the writes said.
  if (failure.ok() && !platform::Files().Exists(written))
    failure = Status::Failure("gone after closing");
  if (failure.ok() && !temporary_path_.empty()) {
    if (!platform::Files().Rename(temporary_path_, path_))
      failure = Status::SystemFailure("cannot replace the previous file");
    else
      temporary_path_.clear();
  }
  Discard();
  return failure;
}

bool TResultFile::is_open() const {
  return file_.is_open();
}
bool TResultFile::good() const {
  return file_.is_open() && file_.status() == 0;
}

bool TResultFile::WriteRecord(uint8_t kind, const void* bytes, size_t count) {
  if (count > kMaxRecordPayload) return false;
  const auto* payload = static_cast<const uint8_t*>(bytes);
  if (kind == kKindPlotLineV100 || kind == kKindPlotLineV101) {
    const std::vector<uint8_t> encoded = EncodePlotLine(kind, payload, count);
    if (encoded.empty()) return false;
    return WriteFramed(kind, encoded.data(), encoded.size());
  }
  if (payload == nullptr && count != 0) return false;
  return WriteFramed(kind, payload, count);
}

bool TResultFile::WriteFramed(uint8_t kind, const uint8_t* payload, size_t count) {
  const uint16_t length = static_cast<uint16_t>(count + kFrameBytes);
  if (length <= kSmallRecord) {
    // Most records are small and many: one write call each.
    uint8_t frame[kSmallRecord];
    frame[0] = kind;
    le::Store<uint16_t>(&frame[1], length);
    if (count != 0) std::memcpy(&frame[3], payload, count);
    le::Store<uint16_t>(&frame[length - 2], length);
    file_.Write(frame, length);
    return Wrote();
  }
  // Head, payload and tail go to the file one after the other, without a copy of the record
  // in between; after a failed write the later ones do nothing.
  uint8_t head[3] = {kind};
  le::Store<uint16_t>(&head[1], length);
  uint8_t tail[2];
  le::Store<uint16_t>(tail, length);
  file_.Write(head, sizeof head);
  file_.Write(payload, static_cast<uint32_t>(count));
  file_.Write(tail, sizeof tail);
  return Wrote();
}

bool TResultFile::WriteMessage(const char* text, uint32_t flags) {
  if (flags & kMessageOpenLevel) ++nesting_depth;
  if (flags & kMessageCloseLevel) --nesting_depth;
  uint32_t type = MessageType(flags);
  if (flags & kMessageOpenLevel) type += VOX_MSG_RECORD_OPENS;
  if (flags & kMessageCloseLevel) type += VOX_MSG_RECORD_CLOSES;
  if (flags & kMessageMark400) type += VOX_MSG_RECORD_MARK;
  RecordBuilder record;
  record.U32(type).U32(static_cast<uint32_t>(nesting_depth));
  record.CountedString(text != nullptr ? std::string_view(text) : std::string_view());
  return WriteRecord(kKindMessage, record.data(), record.size());
}

Status TResultFile::Append(const std::string& thread_file_path, size_t* copied_out) {
  if (copied_out != nullptr) *copied_out = 0;
  auto file = platform::Files().Open(thread_file_path, platform::FileAccess::kRead,
                                     platform::FileCreation::kOpenExisting);
  if (!file) return Status::SystemFailure("cannot open thread file " + thread_file_path);
  auto view = platform::LoadWholeFile(*file);
  if (!view) return Status::SystemFailure("cannot read thread file " + thread_file_path);
  const uint8_t* data = view->data();
  const size_t size = view->size();
  size_t copied = 0;
  size_t at = 0;
  size_t run = 0;  // start of the records checked but not yet written
  bool ended = false;
  // Writes the checked records before `at` in as few calls as the write size allows.
  const auto write_run = [&] {
    while (run < at) {
      const size_t n = std::min(at - run, kLargestRun);
      file_.Write(data + run, static_cast<uint32_t>(n));
      run += n;
    }
  };
  // Every length is checked against the bytes that remain: a thread file cut short by a
  // crash or a full disk must end the copy, not carry the reader past the mapping. Only
  // records checked whole are written, so the copy is the same as one record at a time.
  while (size - at >= kFrameBytes) {
    const uint8_t kind = data[at];
    const uint16_t length = le::Load<uint16_t>(data + at + 1);
    if (length < kFrameBytes || length > size - at) break;
    if (le::Load<uint16_t>(data + at + length - 2) != length) break;
    if (kind == kKindEnd) {
      ended = true;
      break;
    }
    if (kind == kKindHeader) {
      write_run();
      run = at + length;  // the header is left out
    } else {
      ++copied;
    }
    at += length;
  }
  write_run();
  if (copied_out != nullptr) *copied_out = copied;
  if (!good()) return FailedBecause("cannot take the records of thread file " + thread_file_path);
  if (ended) return Status::Ok();
  return Status::Failure("thread file " + thread_file_path + " ends without its closing record");
}

}  // namespace vox

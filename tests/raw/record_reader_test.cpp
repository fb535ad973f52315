/*
 * Tests the raw record reader and the decoder it exposes against files built byte by byte with a
 * RawWriter, in both byte orders. Each file goes to a temporary path and is opened with the
 * library's buffered file object. A RecordReader then checks the header in Start, reads one record
 * per Next, and peeks at the following record through next_tag. WalkFile drives that loop up to
 * the end tag and keeps the statuses. WithRecord builds a one-record file and hands the reader to
 * a check that decodes the body with the decoder's epoch, satellite and signal functions.
 */
#include "raw/record_reader.h"

#include <gtest/gtest.h>

#include <tuple>

#include "base/buf_file.h"
#include "raw/raw_decoder.h"
#include "raw/signal_rules.h"
#include "raw_test_files.h"

namespace vox {
namespace {

using voxtools::RawOrder;
using voxtools::RawSatellite;
using voxtools::RawSignal;
using voxtools::RawWriter;

// The parameter is the byte order, so every TEST_P below runs once on little-endian and once on
// big-endian files.
class RecordReaderTest : public ::testing::TestWithParam<RawOrder> {
 protected:
  RawWriter Writer() const { return RawWriter(GetParam()); }
};

// Walks a whole file; returns the tags read and the final result.
struct Walk {
  // Tags of the records read after the header, in file order; the end record is never read, so its
  // tag never appears.
  std::vector<uint8_t> tags;
  // Stays -1 only if Start never ran; 0 means the header was accepted, and the tests below see 2
  // for an early end and 3 for a first record that is not a header.
  int start_status = -1;
  std::string start_message;
  // end keeps kOk unless a Next failed, and reached_end turns true only when the loop stopped on
  // the end tag.
  ReadResult end = ReadResult::kOk;
  bool reached_end = false;
};

// A written file opened through the library's file object, with a reader over it started
// and, for records > 0, that many records read.
struct OpenedFile {
  // With records == 0, only the file is opened and Start is left to the caller. Otherwise Start
  // must succeed and each read must give kOk, which leaves the reader on the last record read.
  explicit OpenedFile(const RawWriter& w, int records = 0) : raw(w) {
    EXPECT_TRUE(file.OpenRead(raw.path()));
    if (records == 0) return;
    EXPECT_EQ(reader.Start().status, 0);
    for (int i = 0; i < records; ++i)
      EXPECT_EQ(reader.Next(), ReadResult::kOk);
  }
  // Members are built in declaration order: the temporary file exists before the file object, and
  // reader holds file, so file has to come before it.
  test::TempRawFile raw;
  TBufFile file;
  RecordReader reader{file};
};

// The loop asks next_tag before each read, so the end record itself is never passed to Next; the
// first read that is not kOk ends the walk with reached_end still false.
Walk WalkFile(const voxtools::RawWriter& w) {
  OpenedFile f(w);
  RecordReader& reader = f.reader;
  Walk walk;
  const RawStart start = reader.Start();
  walk.start_status = start.status;
  // A start without a message is kept as an empty string, so failures can be compared as text.
  walk.start_message = start.message ? start.message : "";
  if (start.status != 0) return walk;
  while (reader.next_tag() != kTagEnd) {
    walk.end = reader.Next();
    if (walk.end != ReadResult::kOk) return walk;
    walk.tags.push_back(reader.tag());
  }
  walk.reached_end = true;
  return walk;
}

TEST_P(RecordReaderTest, EndTagWithoutItsLengthIsAnEarlyEnd) {
  RawWriter w = Writer();
  // cut=true writes the end tag but not its length.
  w.Header().EndOfData(/*cut=*/true);
  const Walk walk = WalkFile(w);
  // With only the header before the cut end tag, Start itself reports the early end.
  EXPECT_EQ(walk.start_status, 2);
  EXPECT_EQ(walk.start_message, " - Unexpected EOF\n");

  RawWriter w2 = Writer();
  w2.Header().TimeRef("GPS", {0, 100}).EndOfData(true);
  // With a time reference in between, Start succeeds, and the read of that time reference is the
  // one reported as truncated.
  const Walk walk2 = WalkFile(w2);
  EXPECT_EQ(walk2.start_status, 0);
  EXPECT_EQ(walk2.end, ReadResult::kTruncated);
}

TEST_P(RecordReaderTest, HeaderFailuresGiveTheirMessages) {
  RawWriter bad_type = Writer();
  bad_type.Header('X').EndOfData();
  EXPECT_EQ(WalkFile(bad_type).start_message, " - Unexpected type tag\n");
  RawWriter bad_version = Writer();
  bad_version.Header('N', 1).EndOfData();
  EXPECT_EQ(WalkFile(bad_version).start_message, " - Unexpected version\n");
  RawWriter bad_signature = Writer();
  bad_signature.Header('O', 0, true).EndOfData();
  EXPECT_EQ(WalkFile(bad_signature).start_message, " - Unexpected signature\n");
  RawWriter not_header = Writer();
  not_header.TimeRef("GPS", {0, 0}).EndOfData();
  // A file whose first record is a time reference, not a header, gives status 3 with no message
  // compared.
  EXPECT_EQ(WalkFile(not_header).start_status, 3);
  RawWriter tiny = Writer();
  // A file of three bytes, too short for a header, ends early with status 2.
  tiny.U8(1).U16(15);
  EXPECT_EQ(WalkFile(tiny).start_status, 2);
}

TEST_P(RecordReaderTest, OverLongRecordIsReadAndTheNextFoundByItsLength) {
  RawWriter w = Writer();
  w.Header();
  // End writes the record's true length, so the 37 padding bytes sit inside it.
  w.Begin(3).U32(0).U32(5000).U32(100).Zeros(37).End();  // 37 bytes the decoder ignores
  w.TimeRef("GPS", {7000, 101});
  w.EndOfData();
  OpenedFile f(w, 1);
  RecordReader& reader = f.reader;
  TimeRefRecord t;
  // time_ref reports 12 bytes used, the three U32 fields, and leaves the padding unread; the next
  // Next still lands on the following record.
  EXPECT_EQ(reader.decoder().time_ref(reader.body(), t), 12u);
  EXPECT_EQ(t.time.day, 100u);
  ASSERT_EQ(reader.Next(), ReadResult::kOk);
  reader.decoder().time_ref(reader.body(), t);
  EXPECT_EQ(std::tuple(t.time.ms_of_day, t.time.day), std::tuple(7000u, 101u));
  EXPECT_EQ(reader.next_tag(), kTagEnd);
}

TEST_P(RecordReaderTest, LengthsOutsideTheFrameOrTheBufferStopTheWalk) {
  // End(length) writes the given length in place of the true one; each of these four lengths is
  // refused as kBadLength.
  for (uint16_t length : {0, 4, 16385, 65535}) {
    RawWriter w = Writer();
    w.Header().Begin(2).Str("a").End(length).EndOfData();
    EXPECT_EQ(WalkFile(w).end, ReadResult::kBadLength) << length;
  }
  // A record of exactly 16384 bytes fits.
  RawWriter w = Writer();
  // 16384 - 5 zero bytes bring the record to the 16384 bytes that fit. The walk steps over tag 99
  // without knowing it and lists it once.
  w.Header().Begin(99).Zeros(16384 - 5).End().EndOfData();
  const Walk walk = WalkFile(w);
  EXPECT_TRUE(walk.reached_end);
  ASSERT_EQ(walk.tags.size(), 1u);
}

TEST_P(RecordReaderTest, RecordPositionsLeadBackToTheirRecords) {
  RawWriter w = Writer();
  w.Header().Receiver("a", "b", "c", "d", "e");
  const size_t time_ref_at = w.offset();
  w.TimeRef("UTC", {1, 2}, 9, 18).EndOfData();
  OpenedFile f(w, 2);
  RecordReader& reader = f.reader;
  // After two reads, the reported position is two bytes before the writer's offset at the start of
  // the time reference. Seeking there makes the time reference the next record again.
  EXPECT_EQ(reader.position(), time_ref_at - 2);
  ASSERT_TRUE(reader.Seek(reader.position()));
  EXPECT_EQ(reader.next_tag(), kTagTimeRef);
  ASSERT_EQ(reader.Next(), ReadResult::kOk);
  TimeRefRecord t;
  // With both optional fields present, the time reference decodes 20 bytes, against 12 for the
  // bare one above.
  EXPECT_EQ(reader.decoder().time_ref(reader.body(), t), 20u);
  EXPECT_FALSE(t.IsGps());
  EXPECT_TRUE(t.has_field_a && t.has_leap);
  EXPECT_EQ(std::tuple(t.field_a, t.leap_seconds), std::tuple(9u, 18u));
}

TEST_P(RecordReaderTest, LongStringKeepsItsCapacityAndTheNextFieldFollowsIt) {
  RawWriter w = Writer();
  const std::string thirty(30, 'x');
  w.Header().Receiver("first", "second", thirty, "model", "v1").EndOfData();
  OpenedFile f(w, 1);
  ReceiverRecord r;
  // Each string takes its length plus one byte: 5+1, 6+1, 30+1, 5+1, 2+1. The 30-character string
  // keeps only 20 characters in s3, yet all its 31 bytes are skipped, so s4 and s5 still come out
  // right.
  EXPECT_EQ(f.reader.decoder().receiver(f.reader.body(), r), 6u + 7u + 31u + 6u + 3u);
  EXPECT_EQ(std::string(r.s3), std::string(20, 'x'));
  EXPECT_STREQ(r.s4, "model");
  EXPECT_STREQ(r.s5, "v1");
}

INSTANTIATE_TEST_SUITE_P(BothOrders, RecordReaderTest,
                         ::testing::Values(RawOrder::kLittle, RawOrder::kBig));

// ---- decoding of blocks and values

template <typename Fn>
void WithRecord(RawOrder order, const std::function<void(RawWriter&)>& build, Fn check) {
  // The reader starts and then reads exactly one record, so check sees the first record build
  // wrote.
  RawWriter w(order);
  w.Header();
  build(w);
  w.EndOfData();
  OpenedFile f(w, 1);
  check(f.reader);
}

// Decodes the first satellite's signal blocks of an epoch record.
std::vector<SignalBlock> Signals(const RecordReader& r, SatBlock& sat) {
  // Each decoder call returns the bytes it used, and subspan moves past them. Signals are read
  // until a call uses 0 bytes or a block lacks kSigMore.
  const RawDecoder& d = r.decoder();
  ByteSpan b = r.body();
  EpochHeader h;
  b = b.subspan(d.epoch(b, h));
  // Tag-51 and tag-8 records have their own satellite and signal layouts, chosen by the record's
  // tag.
  const bool t51 = r.tag() == kTagEpoch51;
  b = b.subspan(t51 ? d.sat_block51(b, sat) : d.sat_block8(b, sat));
  std::vector<SignalBlock> out;
  for (;;) {
    SignalBlock s;
    const size_t n = t51 ? d.signal51(b, s) : d.signal8(b, s);
    if (n == 0) break;
    out.push_back(s);
    b = b.subspan(n);
    if (!(s.flags & kSigMore)) break;
  }
  return out;
}

// The code and phase windows, the satellite bytes and the slots of the tag-51 codes: every
// satellite of probe_epoch_job_test, in both orders and both tags; a code of another system's
// signal leaves no mask bit: ScanSignals.UnusableFlagsAndUnknownCodesLeaveNoBits.
TEST(SignalDecoding, FloatFieldsAndOptionalBytesAreConsumedInOrder) {
  WithRecord(
      RawOrder::kBig,
      [](RawWriter& w) {
        RawSatellite g{voxtools::SatCode8('R', 3), 0, 0, {}};
        RawSignal s = RawSignal::Tag8(2, 2.0e7, 1.0e8);
        // The extra flag bits give the first signal optional bytes and float fields. The decoder
        // must step over all of them, in order, for the second signal to come out as kind 1 with
        // phase 3.0.
        s.flags |= (1u << 5) | (1u << 6) | (1u << 10) | (1u << 11);
        s.byte_a = 7, s.byte_b = 8, s.f32a = 5.0e6f /* >= 2^21: dropped */, s.correction = 0.5f;
        g.signals.push_back(s);
        g.signals.push_back(RawSignal::Tag8(1, {}, 3.0));
        w.Epoch(8, 0, {g}, 1.5);
      },
      [](const RecordReader& r) {
        SatBlock sat;
        const auto s = Signals(r, sat);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(sat.sat, MakeSatId(SatSystem::kGlonass, 3));
        EXPECT_EQ(std::tuple(s[0].byte_a, s[0].byte_b), std::tuple(7, 8));
        // 5.0e6 is at least 2^21 (2097152), so the f32a flag is cleared, while the correction
        // written after it still decodes as 0.5.
        EXPECT_FALSE(s[0].flags & kSigF32A);
        EXPECT_TRUE(s[0].flags & kSigCorrection);
        EXPECT_FLOAT_EQ(s[0].correction, 0.5f);
        EXPECT_EQ(Kind8(s[1].flags), 1u);
        EXPECT_DOUBLE_EQ(s[1].phase, 3.0);
      });
}

TEST(SignalDecoding, TruncatedEpochRecordNeverReadsPastItsBody) {
  // The satellite count promises more blocks than the body holds.
  WithRecord(
      RawOrder::kLittle,
      [](RawWriter& w) {
        RawSatellite g{voxtools::SatCode51('G', 1), 0, 0, {RawSignal::Tag51(16, 2e7, 1e8)}};
        // The last argument writes a satellite count of 40 over a body that holds one satellite.
        w.Epoch(51, 0, {g}, {}, 40);
      },
      [](const RecordReader& r) {
        const RawDecoder& d = r.decoder();
        ByteSpan b = r.body();
        EpochHeader h;
        b = b.subspan(d.epoch(b, h));
        EXPECT_EQ(h.sat_count, 40);
        SatBlock sat;
        b = b.subspan(d.sat_block51(b, sat));
        SignalBlock s;
        b = b.subspan(d.signal51(b, s));
        EXPECT_TRUE(b.empty());
        // On the empty rest of the body, the satellite decoder uses nothing and returns 0.
        EXPECT_EQ(d.sat_block51(b, sat), 0u);
      });
}

TEST(SatelliteCodes, DecodeEveryGroupAndRejectOutOfRange) {
  const auto gps = [](unsigned n) { return MakeSatId(SatSystem::kGps, n); };
  // The group sits in bits 6 and up and the number in the low six bits. Group 3 adds 32 to the GPS
  // number (5 gives 37); groups 4 and 5 are decoded with tag51 set.
  EXPECT_EQ(DecodeSatCode(5, false).sat, gps(5));
  EXPECT_EQ(DecodeSatCode((1 << 6) | 20, false).sat, MakeSatId(SatSystem::kSbas, 20));
  EXPECT_EQ(DecodeSatCode((2 << 6) | 24, false).sat, MakeSatId(SatSystem::kGlonass, 24));
  EXPECT_EQ(DecodeSatCode((3 << 6) | 5, false).sat, gps(37));
  EXPECT_EQ(DecodeSatCode((4 << 6) | 30, true).sat, MakeSatId(SatSystem::kGalileo, 30));
  EXPECT_EQ(DecodeSatCode((5 << 6) | 37, true).sat, MakeSatId(SatSystem::kBds, 37));
  // GPS 38, GLONASS 25, SBAS 19, no group, GPS 0.
  for (auto [code, tag51] : {std::pair{(3 << 6) | 6, false},
                             {(2 << 6) | 25, false},
                             {(1 << 6) | 19, false},
                             {(6 << 6) | 1, true},
                             {0, true}})
    EXPECT_FALSE(DecodeSatCode(static_cast<uint16_t>(code), tag51).valid) << code;
}

// The slots every system's signals fill are read back value for value by
// probe_epoch_job_test; here the kinds whose scan and stream tables differ and the codes it
// does not write.
TEST(SignalTables, KindTablesOfTheScanAndTheStreamDifferOnlyForKinds1And3) {
  // The tag-8 tables swap L2C and L2P for kinds 1 and 3 only: kind 1 is L2C in the mask scan but
  // L2P for values, and kind 3 is the reverse.
  const SignalSlot for_mask[4] = {kL1P, kL2C, kL1C, kL2P}, for_values[4] = {kL1P, kL2P, kL1C, kL2C};
  for (unsigned kind = 0; kind < 4; ++kind) {
    EXPECT_EQ(Slot8ForMask(kind), for_mask[kind]) << kind;
    EXPECT_EQ(Slot8ForValues(kind), for_values[kind]) << kind;
  }
  // The arguments are the satellite group and the signal code; in group 3, code 36 has no slot
  // while code 18 still gives L1P.
  EXPECT_EQ(std::tuple(Slot51(3, 36), Slot51(3, 18), Slot51(5, 99)),
            std::tuple(kNoSlot, kL1P, kL5X));  // GPS 33+ has no L2P code
}

}  // namespace
}  // namespace vox

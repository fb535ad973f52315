#include "results/result_functions.h"

#include <cstring>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "base/gps_time.h"
#include "result_test_util.h"

namespace vox {
namespace {

using test::At;

TEST(VectorResultFlags, MappingOfSolutionFlags) {
  EXPECT_EQ(VectorResultFlags(true, false, 0x200), kResultSolved | 0x300);
  EXPECT_EQ(VectorResultFlags(true, false, 0x300), kResultSolved | 0x200);
  EXPECT_EQ(VectorResultFlags(true, false, 0x100), kResultSolved | 0x100);
  EXPECT_EQ(VectorResultFlags(true, true, 0x3 | 0xC | 0x60 | 0x400), kResultSolved | 0x800 | 0x46F);
  EXPECT_EQ(VectorResultFlags(true, false, 0x70), kResultSolved);  // not a known kind
  EXPECT_EQ(VectorResultFlags(false, false, (1u << 29) | (1u << 17) | (1u << 18)),
            0x20000000u | 0x01000000 | 0x40000);
  EXPECT_EQ(VectorResultFlags(false, false, 1u << 24), 0x01000000u);
  EXPECT_EQ(VectorResultFlags(false, false, 0x1000), 0u);
}

class ResultFunctionsTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = test::TempPath("out.res");
    writer_.set_path(path_);
    ASSERT_TRUE(writer_.Open());
    p1_ = points_.Append(new TPointItem(1));
    p2_ = points_.Append(new TPointItem(2));
    vector_ = vectors_.Append(new TVectorItem(3, p1_, p2_));
    fan_ = fans_.Append(new TFanItem(4, p1_, nullptr));
  }
  std::vector<test::RawRecord> CloseAndRead() {
    EXPECT_TRUE(writer_.Close());
    return test::SplitRecords(test::ReadBytes(path_));
  }
  static vox_VectorResult Solution(double dx, float baseline_rms = 0.01f) {
    vox_VectorResult r{};
    r.solved = 1, r.base_rms = 0.3f, r.baseline[0] = dx, r.baseline_rms = baseline_rms;
    r.base[0] = 4000000, r.base[1] = 100, r.base[2] = 5000000, r.extra = 120.0f;
    return r;
  }
  int Copy(uint32_t kind, const vox_CopyDataRec& rec, uint32_t size) {
    return CopyData(writer_, kind, &rec, size, vectors_, fans_, &done_units_);
  }

  std::string path_;
  TResultFile writer_;
  ItemList<TPointItem> points_;
  ItemList<TVectorItem> vectors_;
  ItemList<TFanItem> fans_;
  TPointItem* p1_;
  TPointItem* p2_;
  TVectorItem* vector_;
  TFanItem* fan_;
  TLock lock_{"solution"};
  uint32_t done_units_ = 0;
};

TEST_F(ResultFunctionsTest, ConflictingSecondSolutionReturns2AndIsStillWritten) {
  vox_VectorResult first = Solution(1000.0);
  EXPECT_EQ(SetVectorResult(writer_, vector_, 3, &first, lock_), kVectorStored);
  EXPECT_TRUE(p1_->solved_set);
  EXPECT_EQ(p1_->solved_rms, 0.0f);
  ASSERT_TRUE(p2_->solved_set);
  EXPECT_DOUBLE_EQ(p2_->solved_x, 4001000.0);
  // Within 1 m + 10 ppm of 1000 m (1.01 m): agrees. A worse rms keeps the stored position.
  vox_VectorResult near = Solution(1001.005);
  near.baseline_rms = 0.5f;
  EXPECT_EQ(SetVectorResult(writer_, vector_, 3, &near, lock_), kVectorStored);
  EXPECT_DOUBLE_EQ(p2_->solved_x, 4001000.0);
  // 1.02 m away: conflict; its better rms replaces the stored position all the same.
  vox_VectorResult far = Solution(1001.02, 0.001f);
  far.base_rms = 0.0f;
  EXPECT_EQ(SetVectorResult(writer_, vector_, VOX_TAG_VECTOR | 3u, &far, lock_), kVectorConflict);
  EXPECT_DOUBLE_EQ(p2_->solved_x, 4001001.02);
  EXPECT_EQ(SetVectorResult(writer_, nullptr, 9, &far, lock_), kVectorUnknown);
  // The conflicting solution's record, field by field: ProbeResultsJobTest.
}

TEST_F(ResultFunctionsTest, RmsOverTheLimitAndReversedVectors) {
  vox_VectorResult r = Solution(1000.0, 2.0f);
  r.reversed = 1;
  EXPECT_EQ(SetVectorResult(writer_, vector_, 3, &r, lock_), kVectorStored);
  EXPECT_TRUE(p1_->solved_set);  // the to-point of a reversed vector
  const auto records = CloseAndRead();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(At<uint32_t>(records[1].payload, 4), kResultSolved | kResultRmsOverLimit | 0x800);
}

TEST_F(ResultFunctionsTest, AVectorSpanIsStoredWhenWholeAndOfAKnownVector) {
  vox_CopyDataRec rec{};
  rec.vector_span.vector_id = 3;
  rec.vector_span.start = TimeMs{86400 + 1, 5};
  rec.vector_span.value = 0.5f;
  std::memcpy(rec.vector_span.name, "ABCDEFGHIJKLMNO", 16);

  // One byte short: refused, nothing changes.
  EXPECT_EQ(Copy(6, rec, 167), 0);
  EXPECT_LT(vector_->span.value, 0.0f);
  EXPECT_EQ(Copy(6, rec, 168), 1);
  EXPECT_EQ(vector_->span.name, "ABCDEFGHIJKLMNO");
  rec.vector_span.vector_id = 99;
  EXPECT_EQ(Copy(6, rec, 168), 0);
  // The kind 40 record, its span, reversed points and extra value: ProbeResultsJobTest.
}

TEST_F(ResultFunctionsTest, FanResultsWithAndWithoutSpan) {
  vox_FanResult fr{};
  fr.position[0] = 7.0;
  EXPECT_EQ(SetFanResult(writer_, fan_, 4, &fr), 1);
  EXPECT_EQ(fan_->position[0], 7.0);  // stored even without has_position
  EXPECT_EQ(SetFanResult(writer_, nullptr, 4, &fr), 0);
  vox_CopyDataRec rec{};
  rec.fan_span.fan_id = VOX_TAG_FAN | 4u;
  rec.fan_span.value = 1.0f;
  std::strcpy(rec.fan_span.name, "span");
  EXPECT_EQ(Copy(7, rec, 75), 0);
  EXPECT_EQ(Copy(7, rec, 76), 1);
  fr.has_position = 1;
  EXPECT_EQ(SetFanResult(writer_, fan_, VOX_TAG_FAN | 4u, &fr), 1);
  const auto records = CloseAndRead();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].kind, kKindFan);
  EXPECT_EQ(records[1].payload.size(), 80u);
  EXPECT_EQ(At<uint32_t>(records[1].payload, 4), 0u);
  EXPECT_EQ(At<double>(records[1].payload, 8), 0.0);
  // The solved fan with its span (kind 41), field by field: ProbeResultsJobTest.
  EXPECT_EQ(records[2].kind, kKindFanSpan);
}

TEST(RayFlags, RecordFlagsAndQuality) {
  EXPECT_EQ(RayRecordFlags(0x8), 0x80000000u);
  EXPECT_EQ(RayRecordFlags(0xFFFFFFFF), 0x80000000u | 0x7FFC0407);
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 4}, {1, 4}, {2, 5}, {3, 2}, {3 | 1u << 13, 0}, {3 | 1u << 29, 0}, {3 | 1u << 30, 2}};
  for (const auto& [flags, quality] : cases)
    EXPECT_EQ(RayQuality(flags), quality) << flags;
  EXPECT_EQ(CloseRayStream(nullptr), 1);
}

// A ray with bit 13 on both outputs with quality 0, and a ray on no stream: the third ray and
// "null=0" of ProbeResultsJobTest (the stored flags, the NMEA file's quality field).
TEST(SatelliteCodes, OneAndTwoByteForms) {
  for (const auto& [sat, code] :
       {std::pair{4, 4}, {33, 0xC1}, {38, 0x81}, {100, (100 - 37) | 0x80}})
    EXPECT_EQ(SatelliteCode8(sat), code) << sat;
  for (const auto& [sat, code] : {std::pair{32, 32},
                                  {37, 0xC5},
                                  {61, 0x80 | 24},
                                  {62, 0x141},
                                  {99, 0x101},
                                  {149, 0x40 | 21},
                                  {150, 0}})
    EXPECT_EQ(SatelliteCode16(sat), code) << sat;
  EXPECT_EQ(SatelliteRecordFlags(0x1 | 0x2 | 0x4 | 0x100 | 0x8000 | 0x4000, true, true),
            0x100 | 0x400 | 3 | 0x10 | 0x8000);
  EXPECT_EQ(SatelliteRecordFlags(0x4000 | 0x8000 | 0x40, false, false), 6 | 0x200);
}

TEST_F(ResultFunctionsTest, CopyDataKinds) {
  vox_CopyDataRec rec{};
  rec.solution.type = 2;
  rec.solution.flags = 0xFFFFFFFF;
  writer_.plot_counter = 5;
  EXPECT_EQ(Copy(1, rec, 0), 1);  // size is not consulted
  EXPECT_EQ(writer_.plot_counter, 0u);
  EXPECT_EQ(done_units_, 1u);
  EXPECT_EQ(CopyData(writer_, 1, &rec, 8, vectors_, fans_, nullptr), 1);  // thread writer
  EXPECT_EQ(done_units_, 1u);
  EXPECT_EQ(Copy(9, rec, 0), 0);
  EXPECT_EQ(writer_.plot_counter, 1u);

  rec = vox_CopyDataRec{};
  rec.satellite.obs_flags = 0x2, rec.satellite.sat_a = 100, rec.satellite.sat_b = 4;
  EXPECT_EQ(Copy(5, rec, 55), 0);
  EXPECT_EQ(Copy(5, rec, 56), 1);
  EXPECT_EQ(Copy(10, rec, 56), 1);
  EXPECT_EQ(Copy(8, rec, 31), 0);
  EXPECT_EQ(Copy(8, rec, 32), 1);
  EXPECT_EQ(Copy(11, rec, 32), 1);
  EXPECT_EQ(Copy(2, rec, 200), 0);
  EXPECT_EQ(CopyData(writer_, 5, nullptr, 56, vectors_, fans_, nullptr), 0);

  // Only the accepted copies wrote a record; their kinds, sizes and every field (the plot
  // counter and the solution flags with bits 25, 27 and 28 cleared): ProbeResultsJobTest,
  // whose reader refuses a payload of any other size.
  EXPECT_EQ(CloseAndRead().size(), 8u);
}

}  // namespace
}  // namespace vox

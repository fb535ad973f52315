// A real survey through the whole system: the RINEX files of stations 0759 and 3040 (one hour,
// 30 s, about 3.3 km apart) converted with voxraw from-rinex, a static job with 0759 as the
// known point (its RINEX header position) and 3040 unknown, run by voxrun with the reference
// raw filter and static engine. The results must agree with the stations' header positions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

#include "eval_run.h"
#include "marks.h"
#include "realdata.h"
#include "result_reader.h"

namespace vox::test {
namespace {

using eval::Xyz;
constexpr Xyz k0759 = eval::k0759Header;
constexpr Xyz k3040 = eval::k3040Header;

std::string JobFile(const std::string& base_raw, const std::string& rover_raw) {
  char point[160];
  std::snprintf(point, sizeof point, "PosX=%.4f\nPosY=%.4f\nPosZ=%.4f\n", k0759[0], k0759[1],
                k0759[2]);
  return "[JOB]\nName=Real data 0759-3040\nType=1\nResultPath=result.bin\nNumFiles=2\n"
         "NumPoints=2\nNumOccups=2\nNumVectors=1\nNumAntennas=1\nNumReceivers=1\n"
         "[FILE:1]\nName=" +
         base_raw + "\n[FILE:2]\nName=" + rover_raw +
         "\n"
         "[POINT:1]\nName=0759\n" +
         point +
         "Type=0\n"
         "[POINT:2]\nName=3040\n"
         "[ANTENNA:1]\nName=TRM29659.00\n"
         "[RECEIVER:1]\nVendor=TRIMBLE\nName=5700\n"
         "[OCCUP:1]\nFile=1\nPoint=1\nAntenna=1\nReceiver=1\n"
         "[OCCUP:2]\nFile=2\nPoint=2\nAntenna=1\nReceiver=1\n"
         "[VECTOR:1]\nPoints=1,2\n";
}

struct SurveyRun {
  eval::Scratch scratch;
  std::string convert_errors;  // what voxraw said on its error output
  std::string failure;         // why the job did not run
  tools::ReadResult result;
};

// Converts both stations (the rover's file in the other byte order: the job mixes both) and
// runs the job, with the extra lines in its [JOB] section, through voxrun.
std::unique_ptr<SurveyRun> RunSurvey(const std::string& job_lines) {
  auto run = std::make_unique<SurveyRun>();
  const std::string dir = run->scratch.Path();
  const ToolRun a = RunVoxraw({"from-rinex", GnssDir() + "/07590920.05o",
                               GnssDir() + "/07590920.05n", "-o", dir + "/0759.raw"},
                              dir);
  const ToolRun b =
      RunVoxraw({"from-rinex", GnssDir() + "/30400920.05o", GnssDir() + "/30400920.05n", "-o",
                 dir + "/3040.raw", "--big-endian"},
                dir);
  run->convert_errors = a.err + b.err;
  if (a.exit_code != 0 || b.exit_code != 0) return run;
  const eval::Setup setup{VOX_SHARED_DIR, VOXRAW_PATH, VOXRUN_PATH};
  run->failure = eval::RunJob(setup, JobFile("0759.raw", "3040.raw") + job_lines, run->scratch);
  run->result = tools::ReadResultFile(run->scratch.File("result.bin"));
  return run;
}

void ExpectRan(const SurveyRun& run) {
  ASSERT_TRUE(run.convert_errors.empty()) << run.convert_errors;
  ASSERT_TRUE(run.failure.empty()) << run.failure;
  ASSERT_FALSE(run.result.fault) << run.result.fault->what;
}

double BaselineOffset(const tools::VectorRec& v) {
  const Xyz expected = {k3040[0] - k0759[0], k3040[1] - k0759[1], k3040[2] - k0759[2]};
  return Distance({v.baseline[0], v.baseline[1], v.baseline[2]}, expected);
}

#ifdef VOX_REFERENCE_ENGINES
#define REQUIRE_REFERENCE_ENGINES() REQUIRE_GNSS_DATA()
#else
#define REQUIRE_REFERENCE_ENGINES() \
  GTEST_SKIP()                      \
      << "the reference engines (kra_rawfilter.dll, kra_static.eng) are not part of this build"
#endif

// The job is run once for all tests of the suite.
class SurveyJob : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!GnssDir().empty()) run_ = RunSurvey("");
  }
  static void TearDownTestSuite() { run_.reset(); }

  void SetUp() override {
    REQUIRE_REFERENCE_ENGINES();
    ASSERT_NO_FATAL_FAILURE(ExpectRan(*run_));
  }

  static std::unique_ptr<SurveyRun> run_;
};

std::unique_ptr<SurveyRun> SurveyJob::run_;

// The two receivers tag their epochs by their own drifting clocks: 0759 from 1 to 5 ms after
// the half minute, 3040 down to 4 ms before it, so only a tenth of the tags agree exactly.
// Every epoch must still pair with the other station's, and an hour of them fixes the
// integers clearly: an offset mishandled in the geometry (the satellites move about 0.8 m of
// range per millisecond) would leave metres in the double differences and no fix.
TEST_F(SurveyJob, StaticBaselineFromEpochsTaggedMillisecondsApartFixesAndAgreesWithTheHeaders) {
  const auto vectors = tools::RecordsOf<tools::VectorRec>(run_->result);
  ASSERT_EQ(vectors.size(), 1u);
  const tools::VectorRec& v = vectors[0];
  const double off = BaselineOffset(v);
  const unsigned kind = v.flags & 3u;  // 1 fixed phase, 2 float phase, 3 code only
  const char* names[] = {"unsolved", "fixed carrier phase", "float carrier phase", "code"};
  const unsigned common = v.values_80[1];  // the epochs the two receivers have in common
  std::printf(
      "baseline 0759 -> 3040: %s solution from %u of 120 epochs, %.3f m from the header "
      "difference\n",
      names[kind], common, off);
  RecordProperty("baseline_offset_m", std::to_string(off));
  RecordProperty("common_epochs", std::to_string(common));
  EXPECT_EQ(common, 120u) << "common epochs";
  EXPECT_EQ(kind, 1u) << "not a fixed carrier-phase solution";
  EXPECT_GT(v.value_100, 10.0f) << "ratio of the integer fix";
  EXPECT_LT(off, 0.5);
  EXPECT_NEAR(std::hypot(v.baseline[0], v.baseline[1], v.baseline[2]), eval::k0759To3040Length,
              0.005);
  // The job sets no elevation mask: the raw filter keeps its own, not the static engine's
  // default for double differences. (Its navigation positions of these stations are held to
  // their marks by the single-point test of the real data sets.)
  int masked = 0;
  for (const tools::MessageRec& m : tools::RecordsOf<tools::MessageRec>(run_->result))
    masked += m.text.find("(elevation mask 10 deg)") != std::string::npos ? 1 : 0;
  EXPECT_EQ(masked, 2);
}

// Thinned to a minute, the same drifting tags must keep the epoch nearest every whole
// minute (exact multiples would keep only the few tagged on the second).
TEST(SurveyJobThinned, EpochsTaggedOffTheMinuteStillThinToOneAMinute) {
  REQUIRE_REFERENCE_ENGINES();
  const auto run = RunSurvey("Interval=60\n");
  ASSERT_NO_FATAL_FAILURE(ExpectRan(*run));
  const auto vectors = tools::RecordsOf<tools::VectorRec>(run->result);
  ASSERT_EQ(vectors.size(), 1u);
  const tools::VectorRec& v = vectors[0];
  const double off = BaselineOffset(v);
  std::printf("baseline 0759 -> 3040 at 60 s: %u of 60 epochs, %.3f m from the header difference\n",
              v.values_80[1], off);
  EXPECT_EQ(v.values_80[1], 60u) << "common epochs";
  EXPECT_EQ(v.flags & 3u, 1u) << "not a fixed carrier-phase solution";
  EXPECT_LT(off, 0.5);
}

}  // namespace
}  // namespace vox::test

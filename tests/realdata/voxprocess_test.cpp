// voxprocess from the RINEX files of stations 0759 and 3040 to coordinates, as a user runs
// it: one command per kind of survey, the job file it leaves run again by voxrun, and the
// inputs it cannot process refused with the file, the reason and a documented exit code.
#include <gtest/gtest.h>

#include <cmath>

#include "marks.h"
#include "realdata.h"
#include "result_reader.h"

namespace vox::test {
namespace {

#ifdef VOX_REFERENCE_ENGINES
#define REQUIRE_REFERENCE_ENGINES() REQUIRE_GNSS_DATA()
#else
#define REQUIRE_REFERENCE_ENGINES() \
  GTEST_SKIP() << "the reference engines are not part of this build"
#endif

struct Survey {
  ScratchDir scratch;
  std::string dir = scratch.File("survey");
  ToolRun run;
  tools::ReadResult result;
};

// voxprocess KIND with 0759 as the base (when the kind has one) and 3040 (or the file given)
// as the rover, both stations' navigation files, and the extra arguments.
std::unique_ptr<Survey> Process(const std::string& kind, std::vector<std::string> extra = {},
                                std::string rover = GnssDir() + "/30400920.05o") {
  auto s = std::make_unique<Survey>();
  const std::string g = GnssDir();
  std::vector<std::string> args = {kind};
  if (kind != "single") args.insert(args.end(), {"--base", g + "/07590920.05o"});
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"--rover", rover, "--nav", g + "/07590920.05n",
                           g + "/30400920.05n", "-o", s->dir});
  s->run = RunTool(VOXPROCESS_PATH, args, s->scratch.path().string());
  s->result = tools::ReadResultFile(s->dir + "/result.bin");
  return s;
}

TEST(Voxprocess, StaticSurveyWithTheBaseFromItsHeaderFixesTheBaselineAndLeavesARunnableJob) {
  REQUIRE_REFERENCE_ENGINES();
  const auto s = Process("static", {"--base-from-header"});
  ASSERT_EQ(s->run.exit_code, 0) << s->run.out << s->run.err;
  const auto vectors = tools::RecordsOf<tools::VectorRec>(s->result);
  ASSERT_EQ(vectors.size(), 1u);
  const tools::VectorRec& v = vectors[0];
  EXPECT_EQ(v.flags & 3u, 1u) << "not a fixed solution";
  EXPECT_NEAR(std::hypot(v.baseline[0], v.baseline[1], v.baseline[2]), eval::k0759To3040Length,
              0.005);
  // The antenna and receiver of the headers reach the result.
  const auto occupations = tools::RecordsOf<tools::OccupationRec>(s->result);
  ASSERT_EQ(occupations.size(), 2u);
  EXPECT_EQ(occupations[1].point_name, "3040");
  EXPECT_EQ(occupations[1].antenna_name, "TRM29659.00");
  EXPECT_NE(occupations[1].receiver.find("TRIMBLE 5700"), std::string::npos);

  const ToolRun again = RunTool(VOXRUN_PATH, {s->dir + "/job.ini"}, s->scratch.path().string());
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
}

// The other two kinds, cheaply: a fan of one ray per epoch, and the station's own position
// with the antenna height and eccentricities of its header.
TEST(Voxprocess, KinematicAndSingleSurveysGiveRaysAndPositionsOfTheAntennaOfTheHeader) {
  REQUIRE_REFERENCE_ENGINES();
  const auto kinematic = Process("kinematic", {"--base-llh", "35.160875039,139.613837253,70.153"});
  ASSERT_EQ(kinematic->run.exit_code, 0) << kinematic->run.out << kinematic->run.err;
  EXPECT_EQ(tools::RecordsOf<tools::RayRec>(kinematic->result).size(), 120u);

  ScratchDir scratch;
  std::string obs = ReadFile(GnssDir() + "/30400920.05o");
  const size_t delta = obs.find("        0.0000        0.0000        0.0000");
  obs.replace(delta, 42, "        1.5000        0.1000        0.2000");  // H/E/N
  const auto single = Process("single", {}, WriteFile(scratch.File("3040.05o"), obs));
  ASSERT_EQ(single->run.exit_code, 0) << single->run.out << single->run.err;
  const auto occupations = tools::RecordsOf<tools::OccupationRec>(single->result);
  ASSERT_EQ(occupations.size(), 1u);
  EXPECT_LT(Distance({occupations[0].nav[0], occupations[0].nav[1], occupations[0].nav[2]},
                     eval::k3040Header),
            10.0);
  EXPECT_FLOAT_EQ(occupations[0].l1_offsets[0], 0.1f);  // east
  EXPECT_FLOAT_EQ(occupations[0].l1_offsets[1], 0.2f);  // north
  EXPECT_FLOAT_EQ(occupations[0].l1_offsets[2], 1.5f);  // up
}

TEST(Voxprocess, InputsThatCannotBeProcessedNameTheFileTheReasonAndTheirExitCode) {
  REQUIRE_GNSS_DATA();
  ScratchDir scratch;
  const std::string cut = scratch.File("cut.05o"), headless = scratch.File("nopos.05o");
  const std::string obs = ReadFile(GnssDir() + "/07590920.05o");
  WriteFile(cut, obs.substr(0, 3000) + "not an epoch line\n");
  std::string no_position = obs;
  no_position.erase(no_position.find(" -3976219.5082"), 81);
  WriteFile(headless, no_position);
  const struct {
    std::string base, option;
    int exit_code;
    std::string said;
  } cases[] = {
      {scratch.File("none.05o"), "--base-from-header", 2, "none.05o: no such file"},
      {cut, "--base-from-header", 2, "cut.05o:45: epoch line expected"},
      {headless, "--base-from-header", 3, "nopos.05o: the header gives no position"},
      {headless, "--base-position=1,2,3", 3, "not near its surface"},
  };
  for (const auto& c : cases) {
    const ToolRun run =
        RunTool(VOXPROCESS_PATH,
                {"static", "--base", c.base, c.option, "--rover", GnssDir() + "/30400920.05o",
                 "--nav", GnssDir() + "/30400920.05n", "-o", scratch.File("out")},
                scratch.path().string());
    EXPECT_EQ(run.exit_code, c.exit_code) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace vox::test

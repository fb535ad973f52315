// Static baselines of real receivers from other sources (../shared/data/gnss-eval) through
// voxraw and voxrun with the reference engines, measured against the stations' published
// positions: two receivers a metre apart must fix to millimetres, and a 35 km pair whose
// navigation file lacks most orbits must not claim a fix it cannot support.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <variant>

#include "realdata.h"
#include "result_reader.h"
#include "support/scratch.h"

namespace vox::test {
namespace {

using Xyz = std::array<double, 3>;

std::string EvalDir() {
  const std::string dir = std::string(VOX_SHARED_DIR) + "/data/gnss-eval";
  return std::filesystem::exists(dir + "/README.md") ? dir : std::string();
}

Xyz FromGeodetic(double lat_deg, double lon_deg, double height) {
  const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
  const double lat = lat_deg * M_PI / 180, lon = lon_deg * M_PI / 180;
  const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  return {(n + height) * std::cos(lat) * std::cos(lon),
          (n + height) * std::cos(lat) * std::sin(lon), (n * (1 - e2) + height) * std::sin(lat)};
}

// "latitude longitude height" of a *_position.txt.
Xyz PublishedPosition(const std::string& path) {
  std::ifstream in(path);
  double lat = 0, lon = 0, h = 0;
  in >> lat >> lon >> h;
  return FromGeodetic(lat, lon, h);
}

struct BaselineRun {
  ScratchDir scratch;
  std::string failure;  // conversion or run, empty when the job ran
  std::optional<tools::VectorRec> vector;
  std::string message;  // the vector's message
};

// The plain text of a data file (gunzipped into the scratch folder when it is stored zipped).
std::string Plain(const std::string& path, const std::string& dir) {
  if (path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0) return path;
  const std::string out = dir + "/" + std::filesystem::path(path).stem().string();
  const std::string command = "gzip -dc '" + path + "' >'" + out + "'";
  return std::system(command.c_str()) == 0 ? out : std::string();
}

// Converts both receivers' files and runs one static vector from the known base.
std::unique_ptr<BaselineRun> RunBaseline(const std::string& base_obs, const std::string& rover_obs,
                                         const std::string& nav, const Xyz& base, int threads = 1) {
  auto run = std::make_unique<BaselineRun>();
  const std::string dir = run->scratch.path().string();
  const std::string plain_nav = Plain(nav, dir);
  for (const auto& [obs, raw] :
       {std::pair{base_obs, "base.raw"}, std::pair{rover_obs, "rover.raw"}}) {
    const ToolRun r =
        RunVoxraw({"from-rinex", Plain(obs, dir), plain_nav, "-o", dir + "/" + raw}, dir);
    if (r.exit_code != 0) {
      run->failure = obs + ": " + r.err;
      return run;
    }
  }
  char text[1024];
  std::snprintf(text, sizeof text,
                "[JOB]\nName=baseline\nType=1\nResultPath=result.bin\nNumFiles=2\nNumPoints=2\n"
                "NumOccups=2\nNumVectors=1\nNumAntennas=1\nNumReceivers=1\nNumCPUs=%d\n"
                "[FILE:1]\nName=base.raw\n[FILE:2]\nName=rover.raw\n"
                "[POINT:1]\nName=BASE\nPosX=%.4f\nPosY=%.4f\nPosZ=%.4f\nType=0\n"
                "[POINT:2]\nName=ROVER\n[ANTENNA:1]\nName=ANT\n[RECEIVER:1]\nVendor=X\nName=Y\n"
                "[OCCUP:1]\nFile=1\nPoint=1\nAntenna=1\nReceiver=1\n"
                "[OCCUP:2]\nFile=2\nPoint=2\nAntenna=1\nReceiver=1\n[VECTOR:1]\nPoints=1,2\n",
                threads, base[0], base[1], base[2]);
  WriteFile(dir + "/job.ini", text);
  const std::string command = std::string("'") + VOXRUN_PATH + "' --quiet '" + dir +
                              "/job.ini' >'" + dir + "/voxrun.out' 2>&1";
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run->failure = "voxrun: " + ReadFile(dir + "/voxrun.out");
    return run;
  }
  const tools::ReadResult result = tools::ReadResultFile(dir + "/result.bin");
  for (const tools::Record& r : result.records) {
    if (const auto* v = std::get_if<tools::VectorRec>(&r.body)) run->vector = *v;
    if (const auto* m = std::get_if<tools::MessageRec>(&r.body))
      if (m->text.rfind("vector 1", 0) == 0) run->message = m->text;
  }
  return run;
}

#ifdef VOX_REFERENCE_ENGINES
#define REQUIRE_EVAL_DATA()                                               \
  do {                                                                    \
    if (EvalDir().empty()) GTEST_SKIP() << "no ../shared/data/gnss-eval"; \
  } while (0)
#else
#define REQUIRE_EVAL_DATA() GTEST_SKIP() << "the reference engines are not part of this build"
#endif

constexpr unsigned kFixed = 1;

Xyz Baseline(const tools::VectorRec& v) {
  return {v.baseline[0], v.baseline[1], v.baseline[2]};
}

// Two receivers of one model about a metre apart, five minutes at 1 Hz: the fix must hold the
// published difference to 3 mm, and the engine's own threads must not change a digit.
TEST(RealBaseline, OneMetrePairFixesToThreeMillimetresOnAnyThreadCount) {
  REQUIRE_EVAL_DATA();
  const std::string d = EvalDir() + "/mosaic_1m";
  const Xyz base = PublishedPosition(d + "/base_position.txt");
  const Xyz rover = PublishedPosition(d + "/rover_position.txt");
  const auto one = RunBaseline(d + "/base.obs.gz", d + "/rover.obs.gz", d + "/base.nav.gz", base);
  ASSERT_TRUE(one->failure.empty()) << one->failure;
  ASSERT_TRUE(one->vector);
  const Xyz expected = {rover[0] - base[0], rover[1] - base[1], rover[2] - base[2]};
  const double error = Distance(Baseline(*one->vector), expected);
  std::printf("mosaic_1m: %.1f mm from the published positions; %s\n", error * 1000,
              one->message.c_str());
  EXPECT_EQ(one->vector->flags & 3u, kFixed) << one->message;
  EXPECT_LT(error, 0.003);

  const auto two =
      RunBaseline(d + "/base.obs.gz", d + "/rover.obs.gz", d + "/base.nav.gz", base, 2);
  ASSERT_TRUE(two->failure.empty()) << two->failure;
  ASSERT_TRUE(two->vector);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(two->vector->baseline[c], one->vector->baseline[c]) << "component " << c;
  EXPECT_EQ(two->vector->flags, one->vector->flags);
}

// Stations 0759 and 3040, an hour at 30 s: the fixed length agrees with the reference length
// of the pair.
TEST(RealBaseline, ThreeKilometrePairFixesItsLengthToFiveMillimetres) {
  REQUIRE_EVAL_DATA();
  const std::string d = GnssDir();
  ASSERT_FALSE(d.empty());
  const Xyz base = {-3976219.5082, 3382372.5671, 3652512.9849};  // 0759's header position
  const auto run = RunBaseline(d + "/07590920.05o", d + "/30400920.05o", d + "/07590920.05n", base);
  ASSERT_TRUE(run->failure.empty()) << run->failure;
  ASSERT_TRUE(run->vector);
  const double length = Distance(Baseline(*run->vector), {0, 0, 0});
  std::printf("0759 -> 3040: length %.4f m; %s\n", length, run->message.c_str());
  EXPECT_EQ(run->vector->flags & 3u, kFixed) << run->message;
  EXPECT_NEAR(length, 3335.389, 0.005);
}

// DELF and ZEGV, 35 km apart, with a navigation file holding orbits for only a few of the
// satellites both see: whatever the engine reports, it is not a fix, and it says why.
TEST(RealBaseline, LongPairWithoutEnoughOrbitsIsNotFixedAndSaysWhy) {
  REQUIRE_EVAL_DATA();
  const std::string d = EvalDir() + "/delf_zegv";
  const Xyz delf = {3924687.2159, 301133.2568, 5001911.1479};
  const Xyz zegv = {3908909.8758, 330933.2631, 5012262.9499};
  const auto run =
      RunBaseline(d + "/delf0010.21o.gz", d + "/zegv0010.21o.gz", d + "/cbw10010.21n.gz", delf);
  ASSERT_TRUE(run->failure.empty()) << run->failure;
  std::printf("delf_zegv: %s\n", run->message.c_str());
  ASSERT_TRUE(run->vector);
  EXPECT_NE(run->vector->flags & 3u, kFixed) << run->message;
  const bool reason = run->message.find("no solution:") != std::string::npos ||
                      run->message.find("not fixed:") != std::string::npos;
  EXPECT_TRUE(reason) << run->message;
  // A float or code solution must still be near the truth (its rms says how near).
  if ((run->vector->flags & 3u) != 0) {
    const Xyz expected = {zegv[0] - delf[0], zegv[1] - delf[1], zegv[2] - delf[2]};
    EXPECT_LT(Distance(Baseline(*run->vector), expected), 1.0) << run->message;
  }
}

}  // namespace
}  // namespace vox::test

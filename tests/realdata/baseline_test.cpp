// Static baselines of real receivers through voxraw and voxrun with the reference engines,
// measured against the stations' published positions (see baseline_eval.h): two receivers a
// metre apart must fix to millimetres (0759 -> 3040 is the survey job's), and a 35 km pair
// whose navigation file lacks most orbits must not claim a fix it cannot support.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "baseline_eval.h"
#include "vox/vox_sdk_results.h"

namespace vox::test {
namespace {

using namespace vox::eval;

const Setup kSetup{VOX_SHARED_DIR, VOXRAW_PATH, VOXRUN_PATH};

std::optional<BaselineSet> Set(const std::string& name) {
  for (const BaselineSet& s : BaselineSets(VOX_SHARED_DIR))
    if (s.name == name) return s;
  return std::nullopt;
}

#ifdef VOX_REFERENCE_ENGINES
#define REQUIRE_SET(name, set) \
  const auto set = Set(name);  \
  if (!set) GTEST_SKIP() << "the data set " << name << " is not on this machine"
#else
#define REQUIRE_SET(name, set)                                        \
  GTEST_SKIP() << "the reference engines are not part of this build"; \
  const auto set = Set(name)
#endif

constexpr unsigned kFixed = VOX_FIX_FIXED;

// Five minutes at 1 Hz, five systems: the fix must hold the published difference to 3 mm with
// GPS, Galileo and BeiDou taking part (the file's one QZSS satellite has no orbit), and the
// engine's own threads must not change a digit.
TEST(RealBaseline, OneMetrePairFixesToThreeMillimetresOnAnyThreadCount) {
  REQUIRE_SET("mosaic_1m", set);
  const BaselineFigures one = RunBaseline(*set, kSetup);
  ASSERT_TRUE(one.failure.empty()) << one.failure;
  std::printf("%s", BaselineRow(*set, one).c_str());
  EXPECT_EQ(one.kind, kFixed) << one.message;
  EXPECT_LT(one.error, 0.003);
  EXPECT_NE(one.message.find("systems GEC"), std::string::npos) << one.message;

  const BaselineFigures two = RunBaseline(*set, kSetup, 2);
  ASSERT_TRUE(two.failure.empty()) << two.failure;
  EXPECT_EQ(two.baseline, one.baseline);
  EXPECT_EQ(two.kind, one.kind);
}

// The same pair as a fan (the rover taken as moving): every epoch fixed on its own to a
// centimetre.
TEST(RealBaseline, OneMetrePairAsAFanFixesEveryRayToACentimetre) {
  REQUIRE_SET("mosaic_1m", set);
  const RayFigures f = RunKinematicBaseline(*set, kSetup);
  ASSERT_TRUE(f.failure.empty()) << f.failure;
  std::printf("mosaic_1m as a fan: %u rays, %u fixed, rms %.1f mm, max %.1f mm\n", f.rays, f.fixed,
              f.rms * 1000, f.max * 1000);
  EXPECT_EQ(f.rays, 301u) << f.message;
  EXPECT_EQ(f.fixed, f.rays) << f.message;
  EXPECT_LT(f.rms, 0.005);
  EXPECT_LT(f.max, 0.01);
}

// Whatever the engine reports for DELF -> ZEGV, it is not a fix, and it says why; a float or
// code solution must still be near the truth.
TEST(RealBaseline, LongPairWithoutEnoughOrbitsIsNotFixedAndSaysWhy) {
  REQUIRE_SET("delf_zegv", set);
  const BaselineFigures f = RunBaseline(*set, kSetup);
  ASSERT_TRUE(f.failure.empty()) << f.failure;
  std::printf("%s", BaselineRow(*set, f).c_str());
  EXPECT_NE(f.kind, kFixed) << f.message;
  const bool reason = f.message.find("no solution:") != std::string::npos ||
                      f.message.find("not fixed:") != std::string::npos;
  EXPECT_TRUE(reason) << f.message;
  if (f.solved) {
    EXPECT_LT(f.error, 1.0) << f.message;
  }
}

}  // namespace
}  // namespace vox::test

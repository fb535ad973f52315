// The raw filter's single-point positions on real data of stations nobody on the team
// recorded, against the marks' known coordinates. The thresholds are what a careful code
// solution of every constellation reaches on these hours; a single-frequency satellite that
// drags an epoch off, a wrong group delay or time scale, or a missing fault exclusion breaks
// them by metres.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "single_point_eval.h"

namespace vox::test {
namespace {

using namespace vox::eval;

struct Limits {
  const char* name;
  double mean, max;   // per-epoch 3D error, m (0: not checked)
  double navigation;  // error of the navigation mean, m (0: not checked)
};

// delf and zegv are left out: their navigation file holds usable orbits for too few
// satellites to say anything about the engine. TLSE is checked twice: on the broadcast orbits
// and on the day's precise orbits and clocks.
constexpr Limits kLimits[] = {
    {"mosaic_1m_base", 1.2, 3.0, 0},
    {"mosaic_1m_rover", 1.2, 3.0, 0},
    {"tlse_2022", 2.0, 4.5, 1.3},
    {"tlse_2022_sp3", 2.0, 4.5, 1.3},
    {"esbc_2020", 1.4, 3.0, 0},
    {"0759", 0, 0, 2.9},
    {"3040", 0, 0, 2.9},
};

void PrintTo(const Limits& limits, std::ostream* out) {
  *out << limits.name;
}

class SinglePoint : public ::testing::TestWithParam<Limits> {};

TEST_P(SinglePoint, PerEpochAndMeanErrorsStayWithinTheLimitsOfTheDataSet) {
  const Limits& limits = GetParam();
  const SinglePointSet* set = nullptr;
  const auto sets = SinglePointSets(VOX_SHARED_DIR);
  for (const auto& s : sets)
    if (s.name == limits.name) set = &s;
  if (set == nullptr) GTEST_SKIP() << limits.name << ": the data set is not present";
  const SinglePointFigures f = RunSinglePoint(*set, {VOX_SHARED_DIR, VOXRAW_PATH, VOXRUN_PATH});
  ASSERT_TRUE(f.error.empty()) << f.error;
  ASSERT_TRUE(f.stored) << f.message;
  std::printf("%s%s", TableHeading().c_str(), TableRow(*set, f).c_str());
  EXPECT_GE(f.epochs_solved, f.epochs_in_file * 95 / 100) << "epochs without a position";
  if (limits.mean > 0) {
    EXPECT_LE(f.mean, limits.mean) << "mean per-epoch error";
    EXPECT_LE(f.max, limits.max) << "worst per-epoch error";
  }
  if (limits.navigation > 0) {
    EXPECT_LE(f.navigation_error, limits.navigation) << "navigation mean";
  }
}

INSTANTIATE_TEST_SUITE_P(RealData, SinglePoint, ::testing::ValuesIn(kLimits), [](const auto& info) {
  std::string name = info.param.name;
  return "set_" + name;
});

}  // namespace
}  // namespace vox::test

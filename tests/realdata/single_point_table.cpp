// Prints where the raw filter's single-point positions stand on every real data set present:
// per-epoch 3D error of the mark (mean, 95%, max), the mean height error and the error of
// the stored navigation mean; then the static engine's baselines: status, error and common
// epochs. Run it after a change to the engines:
//   cmake --build build --target realdata_table && build/bin/realdata_table
#include <cstdio>

#include "baseline_eval.h"
#include "single_point_eval.h"

int main() {
  const auto sets = vox::test::SinglePointSets();
  if (sets.empty()) {
    std::printf("no real data set found under %s/data\n", VOX_SHARED_DIR);
    return 1;
  }
  std::printf("single point, per-epoch 3D error of the mark (m)\n%s",
              vox::test::TableHeading().c_str());
  int failed = 0;
  for (const auto& set : sets) {
    const vox::test::SinglePointFigures f = vox::test::RunSinglePoint(set);
    failed += f.error.empty() ? 0 : 1;
    std::printf("%s", vox::test::TableRow(set, f).c_str());
    std::fflush(stdout);
  }
  std::printf("\nstatic baselines, error against the published positions (len: the length)\n%s",
              vox::test::BaselineHeading().c_str());
  std::fflush(stdout);  // before the runs fork: a child must not print it again
  for (const auto& set : vox::test::BaselineSets()) {
    const vox::test::BaselineFigures f = vox::test::RunBaseline(set);
    failed += f.failure.empty() ? 0 : 1;
    std::printf("%s", vox::test::BaselineRow(set, f).c_str());
    std::fflush(stdout);
  }
  return failed == 0 ? 0 : 1;
}

// voxeval: where the reference engines stand on every real data set present. For each
// station, the raw filter's per-epoch single-point error of the mark (mean, 95 %, worst), the
// mean height error and the error of the stored navigation mean; then the static engine's
// baselines: status, error in mm and the epochs both receivers have. Run it after a change
// to the engines:
//   cmake --build build --target voxeval && build/bin/voxeval
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "baseline_eval.h"
#include "single_point_eval.h"

namespace {

namespace fs = std::filesystem;

// A program beside voxeval when it is there (the build and the installed layout), else the
// name alone, for the shell's search path.
std::string Beside(const char* argv0, const std::string& name) {
  const fs::path candidate = fs::path(argv0).parent_path() / name;
  return fs::exists(candidate) ? candidate.string() : name;
}

int PrintSinglePoint(const vox::eval::Setup& setup) {
  int failed = 0;
  std::printf("single point, per-epoch 3D error of the mark (m)\n%s",
              vox::eval::TableHeading().c_str());
  for (const auto& set : vox::eval::SinglePointSets(setup.data_dir)) {
    const vox::eval::SinglePointFigures f = vox::eval::RunSinglePoint(set, setup);
    failed += f.error.empty() ? 0 : 1;
    std::printf("%s", vox::eval::TableRow(set, f).c_str());
    std::fflush(stdout);  // a row as soon as it is known: a whole table takes minutes
  }
  return failed;
}

int PrintBaselines(const vox::eval::Setup& setup) {
  int failed = 0;
  std::printf("\nstatic baselines, error against the published positions (len: the length)\n%s",
              vox::eval::BaselineHeading().c_str());
  std::fflush(stdout);
  for (const auto& set : vox::eval::BaselineSets(setup.data_dir)) {
    const vox::eval::BaselineFigures f = vox::eval::RunBaseline(set, setup);
    failed += f.failure.empty() ? 0 : 1;
    std::printf("%s", vox::eval::BaselineRow(set, f).c_str());
    std::fflush(stdout);
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Print where the reference engines stand on the real GNSS data sets"};
  vox::eval::Setup setup{VOX_SHARED_DIR, Beside(argv[0], "voxraw"), Beside(argv[0], "voxrun")};
  app.add_option("--data", setup.data_dir, "the shared folder holding data/gnss and data/gnss-eval")
      ->capture_default_str();
  app.add_option("--voxraw", setup.voxraw, "the voxraw program")->capture_default_str();
  app.add_option("--voxrun", setup.voxrun, "the voxrun program")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  if (vox::eval::SinglePointSets(setup.data_dir).empty() &&
      vox::eval::BaselineSets(setup.data_dir).empty()) {
    std::fprintf(stderr, "voxeval: no real data set found under %s/data\n", setup.data_dir.c_str());
    return 1;
  }
  const int failed = PrintSinglePoint(setup) + PrintBaselines(setup);
  return failed == 0 ? 0 : 1;
}

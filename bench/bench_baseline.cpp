// One long baseline through the reference static engine: a simulated survey of 6 hours at
// 1 Hz, its single vector solved with NumCPUs=2 against NumCPUs=1, rounds interleaved. With
// one vector the engine's own threads share the epoch work. The raw filter is the bench
// engine told to do nothing, so that the time is the static engine's.
//
// Usage: vox_bench_baseline [--rounds N] [--hours H]
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench_common.h"
#include "survey.h"
#include "vox/vox_host.h"

namespace {

namespace fs = std::filesystem;

// The simulator's job with the engines, the thread count and the result file of this run.
std::string Job(const fs::path& folder, int cpus) {
  std::ifstream in(folder / "survey.job");
  std::stringstream job;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("ResultPath=", 0) == 0 || line.rfind("Type=", 0) == 0) continue;
    job << line << '\n';
    if (line == "[JOB]")
      job << "Type=1\nResultPath="
          << (folder / ("baseline" + std::to_string(cpus) + ".res")).string()
          << "\nNumCPUs=" << cpus << "\nRawfiltPath=" VOX_BENCH_ENGINE
          << "\nEnginePath=" VOX_STATIC_ENGINE "\n";
  }
  const fs::path path = folder / ("baseline" + std::to_string(cpus) + ".job");
  std::ofstream(path) << job.str();
  return path.string();
}

// Runs a job to its end and returns its exit code.
uint32_t Run(const std::string& job) {
  const vox_ControlHandle h = RunProcess(job.c_str());
  if (h == nullptr) return VOX_EXIT_STILL_ACTIVE;
  uint32_t code;
  while ((code = SendEngineControl(h, VOX_CMD_EXIT_CODE, 0)) == VOX_EXIT_STILL_ACTIVE)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 2;
  double hours = 6;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--hours") == 0) hours = std::atof(argv[i + 1]);
  }
  const fs::path folder =
      fs::temp_directory_path() / ("vox_bench_baseline_" + std::to_string(getpid()));
  fs::create_directories(folder);
  voxsim::SurveyOptions o;
  o.folder = folder.string();
  o.start = voxsim::GpsSecondsOf(2024, 3, 15, 9, 0, 0);
  o.duration = hours * 3600;
  o.interval = 1;
  o.job_type = 1;
  const std::string error = voxsim::WriteSurvey(voxsim::MakeSurvey(o));
  if (!error.empty()) {
    std::fprintf(stderr, "vox_bench_baseline: %s\n", error.c_str());
    return 1;
  }
  setenv("VOX_BENCH_WORK", "0", 1);
  const std::string one = Job(folder, 1), two = Job(folder, 2);
  double best1 = 1e9, best2 = 1e9;
  uint32_t code1 = 0, code2 = 0;
  for (int r = 0; r < rounds; ++r) {
    best1 = std::min(best1, voxbench::Time([&] { code1 |= Run(one); }));
    best2 = std::min(best2, voxbench::Time([&] { code2 |= Run(two); }));
  }
  const double speedup = best1 / best2;
  const std::string name =
      voxbench::Format("static baseline, %.0f h at 1 Hz, NumCPUs 2 vs 1", hours);
  std::printf("%s: NumCPUs=1 %.2f s, NumCPUs=2 %.2f s, speed-up %.2f (exit codes %u, %u)\n",
              name.c_str(), best1, best2, speedup, code1, code2);
  if (code1 == 0 && code2 == 0) {
    voxbench::Row(name, voxbench::Format("%.2f s", best2),
                  voxbench::Format("NumCPUs=1 %.2f s", best1), voxbench::Format("%.2f", speedup),
                  "speed-up >= 1.7 (2 cores)", speedup >= 1.7 ? "ok" : "MISS");
  } else {
    voxbench::Row(name, "-", "-", "-", "speed-up >= 1.7 (2 cores)", "n/a (the job failed)");
  }
  fs::remove_all(folder);
  return 0;
}

// One long occupation through the reference raw filter: a simulated station of 24 hours at
// 1 Hz, alone in its job, with NumCPUs=2 against NumCPUs=1, rounds interleaved. With one
// occupation vox has nothing to hand out in parallel; the raw filter's own threads share its
// epochs. The processing engine is the bench engine, which does nothing for a group.
//
// Usage: vox_bench_raw_filter [--rounds N] [--hours H]
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "bench_common.h"
#include "survey.h"
#include "vox/vox_host.h"

namespace {

namespace fs = std::filesystem;

// The sections of the simulator's job that describe the base station alone.
bool KeepSection(const std::string& header) {
  for (const char* keep :
       {"[JOB]", "[FILE:1]", "[POINT:1]", "[ANTENNA:1]", "[RECEIVER:1]", "[OCCUP:1]"})
    if (header == keep) return true;
  return false;
}

// A job of the base station's occupation only, with the engines and thread count of this run.
std::string Job(const fs::path& folder, int cpus) {
  std::ifstream in(folder / "survey.job");
  std::stringstream job;
  std::string line;
  bool keep = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') keep = KeepSection(line);
    if (!keep || line.rfind("Num", 0) == 0 || line.rfind("ResultPath=", 0) == 0 ||
        line.rfind("Type=", 0) == 0)
      continue;
    job << line << '\n';
    if (line == "[JOB]")
      job << "Type=1\nNumFiles=1\nNumPoints=1\nNumAntennas=1\nNumReceivers=1\nNumOccups=1\n"
             "NumVectors=0\nNumFans=0\nResultPath="
          << (folder / ("station" + std::to_string(cpus) + ".res")).string() << "\nNumCPUs=" << cpus
          << "\nRawfiltPath=" VOX_RAW_FILTER << "\nEnginePath=" VOX_BENCH_ENGINE "\n";
  }
  const fs::path path = folder / ("station" + std::to_string(cpus) + ".job");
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

// The raw filter's own account of how its threads shared the epochs, from its summary
// message in the result file ("" when it gave none).
std::string WorkSplit(const fs::path& result) {
  std::ifstream in(result, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string key = "epochs per thread ";
  const size_t at = bytes.find(key);
  if (at == std::string::npos) return "";
  size_t end = at + key.size();
  while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
                                bytes[end] == ' ' || bytes[end] == '+'))
    ++end;
  return bytes.substr(at + key.size(), end - at - key.size());
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 2;
  double hours = 24;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--hours") == 0) hours = std::atof(argv[i + 1]);
  }
  const fs::path folder =
      fs::temp_directory_path() / ("vox_bench_raw_filter_" + std::to_string(getpid()));
  fs::create_directories(folder);
  voxsim::SurveyOptions o;
  o.folder = folder.string();
  o.start = voxsim::GpsSecondsOf(2024, 3, 15, 0, 0, 0);
  o.duration = hours * 3600 - 1;
  o.interval = 1;
  o.job_type = 1;
  const std::string error = voxsim::WriteSurvey(voxsim::MakeSurvey(o));
  if (!error.empty()) {
    std::fprintf(stderr, "vox_bench_raw_filter: %s\n", error.c_str());
    return 1;
  }
  const std::string one = Job(folder, 1), two = Job(folder, 2);
  double best1 = 1e9, best2 = 1e9, cpu2 = 0;
  uint32_t code1 = 0, code2 = 0;
  for (int r = 0; r < rounds; ++r) {
    best1 = std::min(best1, voxbench::Time([&] { code1 |= Run(one); }));
    const double cpu = voxbench::ProcessCpuSeconds();
    const double wall = voxbench::Time([&] { code2 |= Run(two); });
    if (wall < best2) {
      best2 = wall;
      cpu2 = voxbench::ProcessCpuSeconds() - cpu;
    }
  }
  const double speedup = best1 / best2;
  const std::string split = WorkSplit(folder / "station2.res");
  const std::string name =
      voxbench::Format("raw filter, one station, %.0f h at 1 Hz, NumCPUs 2 vs 1", hours);
  // CPU time near the wall time of NumCPUs=2 means the machine had one core to spare, not two.
  std::printf(
      "%s: NumCPUs=1 %.2f s, NumCPUs=2 %.2f s (%.2f s of CPU), speed-up %.2f, epochs per "
      "thread %s (exit codes %u, %u)\n",
      name.c_str(), best1, best2, cpu2, speedup, split.empty() ? "-" : split.c_str(), code1, code2);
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

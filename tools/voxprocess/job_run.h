// Running voxprocess's job in this process through libvox, with voxrun's progress display and
// its handling of Ctrl-C (the first asks the job to stop, a second ends the program).
#pragma once

#include <cstdint>
#include <string>

namespace voxprocess {

struct JobEnd {
  uint32_t exit_code = 0;  // the job's exit code (VOX_EXIT_*)
  std::string failure;     // why the job failed; empty when it did not
  std::string result_path;
};

// Runs the job file and waits for its end. started is false when the library would not start
// it (another job runs in this process).
JobEnd RunJob(const std::string& job_path, bool& started);

// The meaning of one of the job's exit codes, for the closing line.
const char* JobExitMeaning(uint32_t code);

}  // namespace voxprocess

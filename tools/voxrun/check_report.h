// voxrun's view of a job check (CheckProcessJob): the diagnostics the library collected,
// printed one per line, and the exit code the run would end with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace voxrun {

// Checks the job file with the run variables and prints every diagnostic to out
// ("warning: ...", "error: ..."); with warnings_only, only the warnings. Returns the
// library's code: the run's exit code at the steps checked, 0 when the job can run,
// VOX_EXIT_STILL_ACTIVE when another job was running.
uint32_t CheckJob(const std::string& job_file, const std::vector<const char*>& variables,
                  bool warnings_only, std::FILE* out);

}  // namespace voxrun

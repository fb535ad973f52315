// Running voxprocess's job in this process through libvox, with voxrun's progress display and
// its handling of Ctrl-C (the first asks the job to stop, a second ends the program).
#pragma once

#include <string>

#include "job_watch.h"

namespace voxprocess {

using voxtools::JobEnd;
using voxtools::JobExitMeaning;

// Runs the job file and waits for its end. started is false when the library would not start
// it (another job runs in this process).
JobEnd RunJob(const std::string& job_path, bool& started);

}  // namespace voxprocess

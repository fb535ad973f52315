/*
 * Installs the interrupt handling before the job starts, runs the job file through libvox and,
 * when it starts, watches it with a progress display on stdout.
 */
#include "job_run.h"

#include <cstdio>

#include "platform/console.h"
#include "voxprocess.h"

namespace voxprocess {

JobEnd RunJob(const std::string& job_path, bool& started) {
  vox::console::CountInterrupts("\nvoxprocess: aborted\n", kAbortExitCode);
  vox_ControlHandle handle = RunProcess(job_path.c_str());
  started = handle != nullptr;
  if (!started) return {};
  voxtools::ProgressView view(stdout, vox::console::IsTerminal(stdout), false);
  return voxtools::WatchJob(handle, view);
}

}  // namespace voxprocess

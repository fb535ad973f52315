// Watching a job that runs on the library's job thread, as the tools that run jobs in their
// own process do (voxrun, voxprocess): register the host callback, redraw the progress, turn
// the first Ctrl-C into a break request, wait for the exit code, and collect what the library
// says of the end. One loop for every such tool, so that they cannot drift apart.
#pragma once

#include <cstdint>
#include <string>

#include "exit_meaning.h"
#include "progress_view.h"
#include "vox/vox_host.h"

namespace voxtools {

struct JobEnd {
  uint32_t exit_code = VOX_EXIT_STILL_ACTIVE;
  std::string failure;      // GetEngineFailureText: why the job failed, empty when it did not
  std::string result_path;  // GetEngineResultPath
};

// Watches the job the handle stands for until its exit code arrives. The job's name is shown
// once the library knows it (also when the job ended before the first look). The caller sets
// up the console's interrupt counting before the job starts.
JobEnd WatchJob(vox_ControlHandle handle, ProgressView& view);

}  // namespace voxtools

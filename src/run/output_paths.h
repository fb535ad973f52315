// Outputs that would overwrite the job's inputs or one another. A result or NMEA path that
// names the job file, a data file, an engine or raw-filter library or another output of the
// job would destroy that file (or one output the other), so the run refuses it before it
// writes anything.
#pragma once

#include <string>

#include "base/status.h"
#include "job/job_model.h"

namespace vox {

// Compares the files the paths resolve to (platform::FileKey): links, "." and "..", and the
// letter case where the file system ignores it. The result path counts with the temporary
// and lock files the writer makes beside it. The failure names both files.
Status CheckOutputPaths(const JobModel& job, const std::string& job_path);

}  // namespace vox

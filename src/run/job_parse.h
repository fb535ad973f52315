// The pipeline's parse step: the prepared job text into the task's job model, paths
// completed against the job folder, engines loaded into the task. Job thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"

namespace vox {

struct TTask;

// Fails when the text is not a job (no [JOB] section) or an engine cannot be loaded. On
// success the task's result writer knows its path and result version. Either way the job's
// warnings (those already in the model from the variable substitution, and the parser's)
// are in the engine log.
Status ParseJobIntoTask(TTask& task, std::string_view text, const std::string& job_path,
                        uint32_t cpu_count);

// The job's warnings as warning messages of the open result file.
void WriteJobWarnings(TTask& task);

}  // namespace vox

// The job pipeline: what the job thread runs to turn one run request into a finished job and
// an exit code (run_state.h lists the codes). Job thread only.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"

namespace vox {

struct TRunContext;

// How a run ended: its exit code and, for the failure codes 5 to 11, the reason, which the
// engine log has on a line of its own and the host reads through GetEngineFailureText.
struct RunOutcome {
  uint32_t exit_code;
  Status failure;
};

// Reads the job file of a path run into its job text: carriage returns removed, variables
// substituted (references to unset ones become the context's substitution warnings). The
// reason, traced, when the file cannot be read or a "$(" is left open (exit code 5).
Status ReadJobText(TRunContext& context);

// Reads the job file of a path run, prepares its text (carriage returns removed, variables
// substituted) and runs the pipeline: exit code 5 when the file cannot be read or a "$(" is
// left open. Drops one reference to the context.
RunOutcome ReadJobFileAndRun(TRunContext* context);

// Runs the prepared job text of the context. Drops one reference to the context.
RunOutcome RunPipeline(TRunContext* context);

}  // namespace vox

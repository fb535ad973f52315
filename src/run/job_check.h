// Checking a job without running it: the steps a run takes before its engines work (read and
// substitute the job file, parse it and load its engines, compare and claim its output paths,
// scan its data files, load its raw filter), each taken as the run takes it, but nothing
// written and no engine called to process. Every diagnostic is collected, and the check goes
// on past a failure wherever the steps after it still have something to look at.
//
// Runs on the calling thread, as the current task for the time of the check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace vox {

struct TRunContext;

struct JobCheck {
  // The exit code the run would end with at the steps checked: the first failure's, in the
  // order a run meets them; 0 when the job can run.
  uint32_t exit_code = 0;
  Status failure;  // the first failure's reason
  // The diagnostics in the order found, one line each: "warning: <file> line <n>: <text>",
  // "warning: <text>" for what the data scans found, "error: <reason>" for each failure.
  std::vector<std::string> lines;
  std::string job_name;     // once parsed
  std::string result_path;  // once parsed

  // Notes a failure (an ok status is nothing to note).
  void Fail(uint32_t code, const Status& reason);
  void Warn(const std::string& text) { lines.push_back("warning: " + text); }
};

// Checks the job file of context (a path run's context with its variables).
JobCheck CheckJob(TRunContext& context);

}  // namespace vox

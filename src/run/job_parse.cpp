/*
 * Parses job text into the task's job model, then reports the job's warnings twice: to the engine
 * log during the parse, and later, through WriteJobWarnings, as warning messages of the result
 * file once it is open.
 */
#include "run/job_parse.h"

#include "base/engine_log.h"
#include "job/job_parser.h"
#include "job/job_paths.h"
#include "platform/platform.h"
#include "run/process_leap_table.h"
#include "run/task.h"

namespace vox {

Status ParseJobIntoTask(TTask& task, std::string_view text, const std::string& job_path,
                        uint32_t cpu_count) {
  JobParseInput input;
  input.job_folder = JobFolderOf(job_path);
  input.module_path = platform::OwnModulePath();
  input.cpu_count = cpu_count;
  Status parsed = ParseJob(text, input, *task.engines, ProcessLeapTable(), task.job);
  // Set before the failure return, so the warning lines name a file even when the parse fails, and
  // say "job text" when no path was given.
  task.job.job_file = job_path.empty() ? "job text" : job_path;
  for (const JobWarning& warning : task.job.warnings)
    Trace("Warning: %s\n", JobWarningMessage(task.job.job_file, warning).c_str());
  if (!parsed) return parsed;
  task.result_file.set_path(task.job.result_path);
  task.result_file.result_version = static_cast<uint32_t>(task.job.result_version);
  return Status::Ok();
}

void WriteJobWarnings(TTask& task) {
  for (const JobWarning& warning : task.job.warnings)
    task.result_file.WriteMessage(JobWarningMessage(task.job.job_file, warning).c_str(),
                                  VOX_MSG_WARNING);
}

}  // namespace vox

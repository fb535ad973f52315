#include "run/job_check.h"

#include <memory>

#include "engine/engine.h"
#include "platform/file_system.h"
#include "run/data_preparation.h"
#include "run/engine_steps.h"
#include "run/job_parse.h"
#include "run/output_paths.h"
#include "run/pipeline.h"
#include "run/run_context.h"
#include "run/run_state.h"
#include "run/task.h"

namespace vox {

namespace {

// The task is the current one for the scope's life, also when the check throws.
class CurrentTaskScope {
 public:
  explicit CurrentTaskScope(TTask* task) {
    TheRun().current_task.store(task, std::memory_order_release);
  }
  ~CurrentTaskScope() { TheRun().current_task.store(nullptr, std::memory_order_release); }
  CurrentTaskScope(const CurrentTaskScope&) = delete;
  CurrentTaskScope& operator=(const CurrentTaskScope&) = delete;
};

// An NMEA output whose folder is missing: the run goes on without it, and only an error
// message in the result file says so.
void CheckNmeaFolder(const std::string& path, const char* section, uint32_t number,
                     JobCheck& check) {
  const size_t separator = path.find_last_of("\\/");
  if (path.empty() || separator == std::string::npos) return;
  if (platform::Files().IsFolder(path.substr(0, separator + 1))) return;
  check.Warn("NMEA output of [" + std::string(section) + std::to_string(number) + "] '" + path +
             "': its folder does not exist; the run will leave an error message instead");
}

void CheckTask(TTask& task, const TRunContext& context, JobCheck& check) {
  const Status parsed =
      ParseJobIntoTask(task, context.job_text, context.job_path, context.cpu_count);
  for (const JobWarning& warning : task.job.warnings)
    check.Warn(JobWarningMessage(task.job.job_file, warning));
  // Without the engines the items are not all read: nothing after this is worth checking.
  if (!parsed) {
    check.Fail(kExitParseFailed, parsed);
    return;
  }
  check.job_name = task.job.job_name;
  const std::string& result_path = task.job.result_path;
  check.result_path = result_path;

  check.Fail(kExitResultFileFailed, CheckOutputPaths(task.job, context.job_path));
  check.Fail(kExitResultFileFailed,
             task.result_file.Probe().About("result file '" + result_path + "'"));

  for (const TOccupItem& occupation : task.job.occupations)
    CheckNmeaFolder(occupation.nmea_path, "OCCUP:", occupation.id - kOccupTag, check);
  for (const TFanItem& fan : task.job.fans)
    CheckNmeaFolder(fan.nmea_path, "FAN:", fan.id - kFanTag, check);

  std::vector<std::string> data_warnings;
  const Status prepared = PrepareData(task, &data_warnings);
  for (const std::string& text : data_warnings)
    check.Warn(text);
  check.Fail(kExitPreparationFailed, prepared);

  std::unique_ptr<TEngine> raw_filter;
  check.Fail(kExitParseFailed, LoadRawFilter(task, raw_filter));
}

}  // namespace

void JobCheck::Fail(uint32_t code, const Status& reason) {
  if (reason.ok()) return;
  lines.push_back("error: " + reason.message());
  if (exit_code != 0) return;
  exit_code = code;
  failure = reason;
}

JobCheck CheckJob(TRunContext& context) {
  JobCheck check;
  if (Status read = ReadJobText(context); !read) {
    check.Fail(kExitJobFileUnreadable, read);
    return check;
  }
  auto task = std::make_unique<TTask>();
  task->job.thread_count = context.cpu_count;
  task->job.warnings = std::move(context.substitution_warnings);
  // Engines may call back while they load and take their parameters, as in a run.
  const CurrentTaskScope current(task.get());
  CheckTask(*task, context, check);
  return check;
}

}  // namespace vox

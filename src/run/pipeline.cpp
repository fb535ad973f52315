#include "run/pipeline.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "base/buf_file.h"
#include "base/engine_log.h"
#include "base/gps_time.h"
#include "job/job_text.h"
#include "platform/platform.h"
#include "run/control_channel.h"
#include "run/data_preparation.h"
#include "run/engine_steps.h"
#include "run/job_parse.h"
#include "run/output_paths.h"
#include "run/run_context.h"
#include "run/run_state.h"
#include "run/task.h"

namespace vox {

namespace {

constexpr uint32_t kErrorMessage = VOX_MSG_ERROR;  // message flags of the failure texts
constexpr size_t kMaxErrorText = 255;

// Formats a failure text and writes it to the result file as an error message.
void ResultError(TTask& task, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ResultError(TTask& task, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // While the result file is not open (a parse failure) the writer refuses the message.
  task.result_file.WriteMessage(text, kErrorMessage);
}

// A failed run: its exit code, and its reason traced on a line of its own right after the
// failure's own trace line.
RunOutcome Failed(uint32_t exit_code, Status reason) {
  Trace("%s\n", reason.message().c_str());
  return {exit_code, std::move(reason)};
}

// The system's text of a failure, as the result file's messages quote it.
std::string SystemText(const Status& failure) {
  std::string text = failure.system_text();
  if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
  return text;
}

// Steps 4 to 12 on a created task.
RunOutcome RunTask(TTask& task, TRunContext& context) {
  if (Status parsed = ParseJobIntoTask(task, context.job_text, context.job_path, context.cpu_count);
      !parsed) {
    Trace("Can not parse input file\n");
    // While the result file is not open (always here) the writer refuses the message.
    ResultError(task, "Engine '%s' not found (%s)", task.job.engine_path.c_str(),
                parsed.message().c_str());
    return Failed(kExitParseFailed, std::move(parsed));
  }
  context.job_name = task.job.job_name;
  StoreJobLabels({task.job.job_name, task.result_file.path(), {}, {}});
  context.cpu_count = task.job.thread_count;

  const std::string& result_path = task.result_file.path();
  if (Status clash = CheckOutputPaths(task.job, context.job_path); !clash) {
    Trace("Can not open result file: %s\n", result_path.c_str());
    return Failed(kExitResultFileFailed, std::move(clash));
  }
  if (Status opened = task.result_file.Open(); !opened) {
    Trace("Can not open result file: %s\n", result_path.c_str());
    ResultError(task, "Can not open result file: '%s' (%s)", result_path.c_str(),
                SystemText(opened).c_str());
    return Failed(kExitResultFileFailed, opened.About("result file '" + result_path + "'"));
  }
  WriteJobWarnings(task);
  if (Status prepared = PrepareData(task); !prepared) {
    Trace("Can not prepare data\n");
    ResultError(task, "Can not prepare data");
    ResultError(task, "%s", prepared.message().c_str());
    return Failed(kExitPreparationFailed, std::move(prepared));
  }
  SetControlWindowTitle(context.window, task.job.job_name);

  Status filtered = RunRawFilterStep(task);
  if (filtered && TheRun().break_flag.load() == 0 && !task.job.raw_filter_only) RunEngineStep(task);
  // The engine steps unmask floating-point traps on this thread; the host callback that
  // follows on this thread must not inherit them.
  platform::RestoreDefaultFloatingPointMode();

  Status closed = task.result_file.Close();
  TheRun().progress.store(99);
  if (TheRun().break_flag.load() != 0)
    return Failed(kExitBreak, Status::Failure("a break was requested"));
  if (!closed) return Failed(kExitCloseFailed, closed.About("result file '" + result_path + "'"));
  // A raw filter that could not be loaded fails the job as an engine that cannot be loaded
  // does; the result file, closed properly, carries the reason.
  if (!filtered) return Failed(kExitParseFailed, std::move(filtered));
  return {kExitDone, Status::Ok()};
}

}  // namespace

Status ReadJobText(TRunContext& context) {
  const std::string& path = context.job_path;
  std::string text;
  if (Status read = ReadJobFile(path, text); !read) {
    Trace("Process fault: %s (%s)\n", path.c_str(), SystemText(read).c_str());
    return read.About("job file '" + path + "'");
  }
  RemoveCarriageReturns(text);
  if (Status substituted =
          SubstituteVariables(text, context.variables, &context.substitution_warnings);
      !substituted) {
    Trace("Process fault: %s (Cannot substitute variables)\n", path.c_str());
    return substituted.About("job file '" + path + "'");
  }
  context.job_text = std::move(text);
  return Status::Ok();
}

RunOutcome ReadJobFileAndRun(TRunContext* context) {
  RunOutcome outcome{kExitJobFileUnreadable, Status::Ok()};
  if (Status read = ReadJobText(*context); !read) {
    outcome = Failed(kExitJobFileUnreadable, std::move(read));
  } else {
    context->AddRef();
    outcome = RunPipeline(context);
  }
  context->Release();
  return outcome;
}

RunOutcome RunPipeline(TRunContext* context) {
  StoreJobStart(LocalGpsWeekTime());
  auto task = std::make_unique<TTask>();
  task->job.thread_count = context->cpu_count;
  task->job.warnings = std::move(context->substitution_warnings);
  TheRun().current_task.store(task.get(), std::memory_order_release);

  RunOutcome outcome = RunTask(*task, *context);

  CloseControlWindow(context->window);
  // The end time is taken before the task goes, so that command 5 never pairs this job's
  // start with the previous job's end.
  StoreJobEnd(LocalGpsWeekTime());
  TheRun().current_task.store(nullptr, std::memory_order_release);
  task.reset();
  CloseEngineLog();

  context->Release();
  return outcome;
}

}  // namespace vox

#include "run/run_calls.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "base/engine_log.h"
#include "job/job_text.h"
#include "platform/platform.h"
#include "run/control_channel.h"
#include "run/job_check.h"
#include "run/pipeline.h"
#include "run/run_context.h"
#include "run/run_state.h"

namespace vox {

namespace {

constexpr size_t kJobThreadStack = 0x100000;

uint32_t ThreadEpilogue(const RunOutcome& outcome) {
  RunState& run = TheRun();
  // The reason is in place before the exit code tells the host that the job has ended.
  StoreJobFailure(outcome.failure.message());
  run.exit_code.store(outcome.exit_code);
  run.run_in_flight.store(false);
  NotifyHost(kCallbackExitCode, outcome.exit_code);
  return run.exit_code.load();
}

uint32_t FileJobThread(void* context) {
  return ThreadEpilogue(ReadJobFileAndRun(static_cast<TRunContext*>(context)));
}

uint32_t TextJobThread(void* context) {
  return ThreadEpilogue(RunPipeline(static_cast<TRunContext*>(context)));
}

// Prologue steps up to the window; false when refused as busy.
bool ClaimRun() {
  bool expected = false;
  if (!TheRun().run_in_flight.compare_exchange_strong(expected, true)) {
    WriteOwnEngineLog("Program is busy\n");
    return false;
  }
  OpenEngineLog();
  StoreJobLabels({});
  return true;
}

struct Started {
  uint64_t window = 0;
  std::unique_ptr<platform::Thread> thread;  // null when it could not be started
};

Started StartJob(TRunContext* context, platform::ThreadProc proc) {
  Started started;
  started.window = OpenControlWindow();
  RunState& run = TheRun();
  if (started.window == 0) {
    // Refused before anything started: the run is over and the record goes.
    delete context;
    run.run_in_flight.store(false);
    return started;
  }
  run.job_thread_id.store(0);
  run.break_flag.store(0);
  run.progress.store(0);
  run.exit_code.store(kExitStillActive);

  context->window = started.window;
  context->AddRef();
  started.thread = platform::StartThread(proc, context, kJobThreadStack);
  if (!started.thread) {
    const Status failure = Status::SystemFailure("job thread cannot be started");
    context->Release();
    StoreJobFailure(failure.message());
    run.exit_code.store(kExitThreadFailed);
    run.run_in_flight.store(false);
    return started;
  }
  run.job_thread_id.store(started.thread->id());
  return started;
}

}  // namespace

void WriteOwnEngineLog(const char* text) {
  if (FILE* log = OpenSideLog()) {
    std::fputs(text, log);
    std::fclose(log);
  }
}

uint64_t RunJobFile(const std::string& path, const std::vector<std::string>& variables, bool wait) {
  // The run record is made before the run is claimed: a failed allocation must not leave the
  // library busy for good.
  auto context = std::make_unique<TRunContext>();
  context->job_path = path;
  for (const std::string& v : variables)
    context->variables.Add(v);
  if (!ClaimRun()) return 0;
  Started started = StartJob(context.release(), FileJobThread);
  if (!wait || started.window == 0) return wait ? 0 : started.window;
  if (!started.thread) {
    Trace("Can not run thread\n");
    return 0;
  }
  // The control window lives on this thread, and the job thread's last act waits for it to
  // handle the close: keep handling messages while waiting.
  platform::WaitForThreadHandlingMessages(*started.thread);
  return 1;
}

uint32_t CheckJobFile(const std::string& path, const std::vector<std::string>& variables) {
  auto context = std::make_unique<TRunContext>();
  context->job_path = path;
  for (const std::string& v : variables)
    context->variables.Add(v);
  if (!ClaimRun()) return kExitStillActive;
  // The check ends the claim and the log whatever happens in it: a check that threw must
  // neither leave the library busy nor pass for a job that can run.
  struct ClaimEnd {
    ~ClaimEnd() {
      CloseEngineLog();
      TheRun().run_in_flight.store(false);
    }
  } claim_end;
  JobCheck check;
  try {
    check = CheckJob(*context);
  } catch (const std::exception& e) {
    check.Fail(kExitParseFailed, Status::Failure(std::string("the check stopped: ") + e.what()));
  } catch (...) {
    check.Fail(kExitParseFailed, Status::Failure("the check stopped: unknown exception"));
  }
  std::string text;
  for (const std::string& line : check.lines)
    text += line + "\n";
  StoreJobLabels({check.job_name, check.result_path, check.failure.message(), std::move(text)});
  Trace("Check of the job: exit code %u\n", check.exit_code);
  return check.exit_code;
}

uint64_t RunJobText(const char* text) {
  auto context = std::make_unique<TRunContext>();
  context->job_text = text != nullptr ? text : "";
  RemoveCarriageReturns(context->job_text);
  if (!ClaimRun()) return 0;
  return StartJob(context.release(), TextJobThread).window;
}

}  // namespace vox

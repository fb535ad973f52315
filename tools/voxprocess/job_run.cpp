#include "job_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/console.h"
#include "progress_view.h"
#include "vox/vox_host.h"
#include "voxprocess.h"

namespace voxprocess {

namespace {

// What the callback reports (on the job thread), read by the main thread.
struct JobWatch {
  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;
  uint32_t exit_code = VOX_EXIT_STILL_ACTIVE;
  std::atomic<uint32_t> progress{0};
};

void VOX_CALL OnJobEvent(void* context, uint32_t code, uint32_t value) {
  auto* watch = static_cast<JobWatch*>(context);
  if (code == VOX_CALLBACK_PROGRESS) {
    watch->progress.store(value);
  } else if (code == VOX_CALLBACK_EXIT_CODE) {
    std::lock_guard lock(watch->mutex);
    watch->exit_code = value;
    watch->ended = true;
    watch->ended_signal.notify_all();
  }
}

std::string JobName() {
  char name[256];
  GetEngineJobName(name, sizeof name);
  return name;
}

}  // namespace

JobEnd RunJob(const std::string& job_path, bool& started) {
  vox::console::CountInterrupts("\nvoxprocess: aborted\n", kAbortExitCode);
  const auto start = std::chrono::steady_clock::now();
  JobWatch watch;
  vox_ControlHandle handle = RunProcess(job_path.c_str());
  started = handle != nullptr;
  if (!started) return {};
  vox_HostCallbackPair callback{OnJobEvent, &watch};
  SendEngineControl(handle, VOX_CMD_SET_CALLBACK, reinterpret_cast<uintptr_t>(&callback));

  voxtools::ProgressView view(stdout, vox::console::IsTerminal(stdout), false);
  bool name_shown = false, break_sent = false;
  std::unique_lock lock(watch.mutex);
  while (!watch.ended) {
    watch.ended_signal.wait_for(lock, std::chrono::milliseconds(100));
    // On Windows the control window lives on this thread, and the job's end waits for it to
    // handle its close: keep handling its messages.
    lock.unlock();
    vox::console::DispatchWaitingMessages();
    lock.lock();
    if (vox::console::Interrupts() > 0 && !break_sent) {
      SendEngineControl(handle, VOX_CMD_BREAK, 0);
      break_sent = true;
      view.Note("break requested; press Ctrl-C again to abort");
    }
    if (watch.ended) break;
    if (!name_shown && !JobName().empty()) {
      view.ShowJobName(JobName());
      name_shown = true;
    }
    view.Update(watch.progress.load(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  JobEnd end;
  end.exit_code = watch.exit_code;
  lock.unlock();
  if (!name_shown && !JobName().empty()) view.ShowJobName(JobName());
  view.Finish();

  char text[4096];
  GetEngineFailureText(text, sizeof text);
  end.failure = text;
  GetEngineResultPath(text, sizeof text);
  end.result_path = text;
  return end;
}

const char* JobExitMeaning(uint32_t code) {
  switch (code) {
    case VOX_EXIT_DONE:
      return "job done, result file complete";
    case VOX_EXIT_JOB_FILE:
      return "job file cannot be read";
    case VOX_EXIT_PARSE:
      return "job file cannot be parsed, or its engine or raw filter cannot be loaded";
    case VOX_EXIT_RESULT_FILE:
      return "result file cannot be opened";
    case VOX_EXIT_PREPARATION:
      return "data preparation failed";
    case VOX_EXIT_THREAD:
      return "job thread cannot be started";
    case VOX_EXIT_BREAK:
      return "stopped by a break";
    case VOX_EXIT_CLOSE:
      return "result file could not be completed";
    default:
      return "unknown exit code";
  }
}

}  // namespace voxprocess

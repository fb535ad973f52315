/*
 * Runs the watch loop for one job. The host callback, called on the job thread, stores progress in
 * an atomic and stores the exit code under a mutex before signalling. WatchJob, on the calling
 * thread, wakes at least every 100 ms to dispatch console messages, send a break on the first
 * interrupt, show the job name once known and redraw progress. Once the exit code is in, it reads
 * the failure text and result path from the library.
 */
#include "job_watch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/console.h"

namespace voxtools {
namespace {

// What the callback reports (on the job thread), read by the watching thread.
struct Watch {
  // Guards ended and exit_code; progress is atomic, so progress reports never take the lock.
  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;
  uint32_t exit_code = VOX_EXIT_STILL_ACTIVE;
  std::atomic<uint32_t> progress{0};
};

void VOX_CALL OnJobEvent(void* context, uint32_t code, uint32_t value) {
  auto* watch = static_cast<Watch*>(context);
  if (code == VOX_CALLBACK_PROGRESS) {
    watch->progress.store(value);
  } else if (code == VOX_CALLBACK_EXIT_CODE) {
    // Setting ended under the lock lets the waiting loop never miss the end between its check and
    // its wait.
    std::lock_guard lock(watch->mutex);
    watch->exit_code = value;
    watch->ended = true;
    watch->ended_signal.notify_all();
  }
}

// The getter fills a 4096-byte buffer, and the result is its text up to the first nul.
std::string Text(uint32_t (*get)(char*, uint32_t)) {
  char text[4096];
  get(text, sizeof text);
  return text;
}

}  // namespace

JobEnd WatchJob(vox_ControlHandle handle, ProgressView& view) {
  const auto started = std::chrono::steady_clock::now();
  Watch watch;
  vox_HostCallbackPair callback{OnJobEvent, &watch};
  SendEngineControl(handle, VOX_CMD_SET_CALLBACK, reinterpret_cast<uintptr_t>(&callback));

  bool name_shown = false;
  bool break_sent = false;
  std::unique_lock lock(watch.mutex);
  while (!watch.ended) {
    // The timeout keeps the chores below running even when no event comes.
    watch.ended_signal.wait_for(lock, std::chrono::milliseconds(100));
    // On Windows the control window lives on this thread, and the job's end waits until it
    // has handled its close: keep handling its messages.
    lock.unlock();
    vox::console::DispatchWaitingMessages();
    lock.lock();
    // Only the first interrupt sends a break; later ones are not acted on here.
    if (vox::console::Interrupts() > 0 && !break_sent) {
      SendEngineControl(handle, VOX_CMD_BREAK, 0);
      break_sent = true;
      view.Note("break requested; press Ctrl-C again to abort");
    }
    // An end seen after the chores skips the redraw.
    if (watch.ended) break;
    if (!name_shown) {
      const std::string name = Text(GetEngineJobName);
      if (!name.empty()) {
        view.ShowJobName(name);
        name_shown = true;
      }
    }
    view.Update(watch.progress.load(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  JobEnd end;
  end.exit_code = watch.exit_code;
  lock.unlock();

  if (!name_shown) {
    const std::string name = Text(GetEngineJobName);
    if (!name.empty()) view.ShowJobName(name);
  }
  view.Finish();
  end.failure = Text(GetEngineFailureText);
  end.result_path = Text(GetEngineResultPath);
  return end;
}

}  // namespace voxtools

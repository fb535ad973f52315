#include "run/run_state.h"

#include <chrono>
#include <mutex>

#include "run/current_task.h"

namespace vox {

namespace {

struct Callback {
  HostCallbackFn fn;
  void* context;
};

// Registered once and kept for the life of the process; never freed, so a host thread that
// loaded the pointer can still call through it while another thread registers.
std::atomic<const Callback*> g_callback{nullptr};
std::mutex g_callback_mutex;

std::mutex g_labels_mutex;
JobLabels g_labels;

uint64_t Pack(const GpsWeekTime& t) {
  return (uint64_t{t.week} << 32) | t.ms_of_week;
}

}  // namespace

RunState& TheRun() {
  static RunState state;
  return state;
}

TTask* CurrentTask() {
  return TheRun().current_task.load(std::memory_order_acquire);
}

bool RegisterHostCallback(HostCallbackFn fn, void* context) {
  if (fn == nullptr) return false;
  std::lock_guard lock(g_callback_mutex);
  if (g_callback.load() != nullptr) return false;
  g_callback.store(new Callback{fn, context});
  return true;
}

void NotifyHost(uint32_t code, uint32_t value) {
  const Callback* cb = g_callback.load();
  if (cb != nullptr) cb->fn(cb->context, code, value);
}

void RaiseProgress(uint32_t percent) {
  uint32_t current = TheRun().progress.load();
  while (percent > current) {
    if (TheRun().progress.compare_exchange_weak(current, percent)) {
      NotifyHost(kCallbackProgress, percent);
      return;
    }
  }
}

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StoreJobStart(const GpsWeekTime& t, int64_t monotonic_ms) {
  TheRun().job_start_monotonic_ms.store(monotonic_ms);
  TheRun().job_start.store(Pack(t));
}
void StoreJobEnd(const GpsWeekTime& t, int64_t monotonic_ms) {
  TheRun().job_end_monotonic_ms.store(monotonic_ms);
  TheRun().job_end.store(Pack(t));
}

uint32_t ElapsedSeconds() {
  if (TheRun().job_start.load() == 0) return 0;  // no job has started in this process
  const int64_t start = TheRun().job_start_monotonic_ms.load();
  const int64_t end =
      CurrentTask() != nullptr ? MonotonicMs() : TheRun().job_end_monotonic_ms.load();
  const int64_t ms = end - start;
  // Before a new job has its task, the stored end is the previous job's: that reads 0.
  return ms <= 0 ? 0 : static_cast<uint32_t>(ms / 1000);
}

void StoreJobLabels(JobLabels labels) {
  std::lock_guard lock(g_labels_mutex);
  g_labels = std::move(labels);
}

void StoreJobFailure(std::string failure) {
  std::lock_guard lock(g_labels_mutex);
  g_labels.failure = std::move(failure);
}

JobLabels LastJobLabels() {
  std::lock_guard lock(g_labels_mutex);
  return g_labels;
}

}  // namespace vox

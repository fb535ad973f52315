// The library-wide run state: one instance per loaded library, shared by the run calls (host
// threads), the control channel (any host thread), the job thread and every engine thread.
//
// Every field is a single atomic word, so readers never see a torn value and no lock is
// needed: the break flag is written by control commands and read by the job and engine
// threads; progress only rises (compare-and-swap); the current task is set and cleared by the
// job thread; the host callback is registered once and never cleared. Job start and end times
// are written by the job thread and read by control command 5.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/gps_time.h"
#include "vox/vox_host.h"

namespace vox {

struct TTask;

// Exit codes of a job.
enum ExitCode : uint32_t {
  kExitDone = VOX_EXIT_DONE,
  kExitJobFileUnreadable = VOX_EXIT_JOB_FILE,
  kExitParseFailed = VOX_EXIT_PARSE,
  kExitResultFileFailed = VOX_EXIT_RESULT_FILE,
  kExitPreparationFailed = VOX_EXIT_PREPARATION,
  kExitThreadFailed = VOX_EXIT_THREAD,
  kExitBreak = VOX_EXIT_BREAK,
  kExitCloseFailed = VOX_EXIT_CLOSE,
  kExitStillActive = VOX_EXIT_STILL_ACTIVE,
};

// The host callback: (context, code, value); the codes say what value carries.
using HostCallbackFn = void (*)(void* context, uint32_t code, uint32_t value);
constexpr uint32_t kCallbackProgress = VOX_CALLBACK_PROGRESS;
constexpr uint32_t kCallbackExitCode = VOX_CALLBACK_EXIT_CODE;

struct RunState {
  std::atomic<TTask*> current_task{nullptr};
  std::atomic<uint32_t> break_flag{0};
  std::atomic<uint32_t> pause_flag{0};
  std::atomic<uint32_t> progress{0};
  std::atomic<uint32_t> job_thread_id{0};
  std::atomic<uint32_t> exit_code{kExitStillActive};
  // Set by a run call that passed the busy check, cleared by the thread epilogue (or by the
  // run call itself when its thread cannot start). Makes "busy" cover the whole run, not
  // only the span in which the task exists.
  std::atomic<bool> run_in_flight{false};
  // GPS week in the high half, millisecond of week in the low half; 0 before any job.
  std::atomic<uint64_t> job_start{0};
  std::atomic<uint64_t> job_end{0};
  // The same two moments on the monotonic clock (MonotonicMs), for the elapsed time.
  std::atomic<int64_t> job_start_monotonic_ms{0};
  std::atomic<int64_t> job_end_monotonic_ms{0};
};

RunState& TheRun();

// Registers the host callback unless one is registered already; true when registered now.
bool RegisterHostCallback(HostCallbackFn fn, void* context);
// Calls the registered callback, if any.
void NotifyHost(uint32_t code, uint32_t value);

// Raises the job progress to percent if that is higher than the current value and tells the
// host; lower or equal values are dropped. Safe from any thread.
void RaiseProgress(uint32_t percent);

// Milliseconds of a monotonic clock. The local calendar clock has whole seconds only and
// may be set during a job, so spans are measured on this one instead.
int64_t MonotonicMs();

void StoreJobStart(const GpsWeekTime& t, int64_t monotonic_ms = MonotonicMs());
void StoreJobEnd(const GpsWeekTime& t, int64_t monotonic_ms = MonotonicMs());
// Control command 5: whole seconds since the job started while a task exists, otherwise the
// length of the last job (0 before any job), measured in milliseconds on the monotonic clock
// and truncated only at the end.
uint32_t ElapsedSeconds();

// Name and result path of the most recent job, kept after it ends until the next run starts
// (empty until the job file has been parsed), and the reason it failed (empty unless it
// ended with one of the failure codes 5 to 11). Guarded by a mutex; any thread.
struct JobLabels {
  std::string name;
  std::string result_path;
  std::string failure;
  // A check's diagnostics, one line each ending in '\n'; empty after a run.
  std::string check_text;
};
void StoreJobLabels(JobLabels labels);
void StoreJobFailure(std::string failure);
JobLabels LastJobLabels();

}  // namespace vox

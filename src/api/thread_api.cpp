// The engine's thread functions.
#include "base/boundary_guard.h"
#include "base/engine_log.h"
#include "run/current_task.h"
#include "run/engine_threads.h"
#include "run/task.h"
#include "vox/vox_sdk_core.h"

extern "C" {

// Exported C entry points for the calling thread's task: each runs under Guarded, finds the
// current task and returns 0 when there is none, or when the guard stops an exception; otherwise
// it forwards to the task's thread functions.
VOX_API uint32_t vox_InitNewThread(vox_ThreadContext* context) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    vox::TTask* task = vox::CurrentTask();
    if (task == nullptr) return 0;
    return vox::InitNewThread(*task, context);
  });
}

VOX_API uint32_t vox_DeleteThread(vox_ThreadContext* context) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    vox::TTask* task = vox::CurrentTask();
    if (task == nullptr) return 0;
    return vox::DeleteThread(*task, context);
  });
}

VOX_API uint32_t vox_GetThreadCount(void) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    vox::TTask* task = vox::CurrentTask();
    // A thread with no current task reports a thread count of zero instead of failing.
    return task != nullptr ? task->thread_count() : 0;
  });
}

}  // extern "C"

// Exported solution queries: a job has exactly one solution. None writes a trace line.
#include "base/boundary_guard.h"
#include "job/vector_records.h"
#include "run/current_task.h"
#include "run/task.h"
#include "vox/vox_sdk_streams.h"

namespace {

// Writes 1 for any request. The only failure is a null out pointer.
int32_t TheOneSolution(uint32_t* solution) {
  if (solution == nullptr) return 0;
  *solution = 1;
  return 1;
}

}  // namespace

extern "C" {

// The occupation id is ignored, so every id maps to solution 1.
VOX_API int32_t VOX_CALL vox_GetSolutionBySolXOccup(uint32_t, uint32_t* solution) {
  return vox::Guarded(__func__, [&]() -> int32_t { return TheOneSolution(solution); });
}

VOX_API int32_t VOX_CALL vox_GetSolutionByVector(uint32_t, uint32_t* solution) {
  return vox::Guarded(__func__, [&]() -> int32_t { return TheOneSolution(solution); });
}

// A null record is refused rather than written through.
VOX_API int32_t VOX_CALL vox_GetSolutionData(vox_SolutionData* out) {
  // Both the task and the record are checked before the fill, and the fill itself returns nothing
  // that is checked.
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::TTask* task = vox::CurrentTask();
    if (out == nullptr || task == nullptr) return 0;
    vox::FillSolutionData(task->job, *out);
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_GetSolutionDataEx(vox_SolutionDataEx* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::TTask* task = vox::CurrentTask();
    if (out == nullptr || task == nullptr) return 0;
    vox::FillSolutionDataEx(task->job, *out);
    return 1;
  });
}

VOX_API uint32_t VOX_CALL vox_GetSolutionType(void) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    const vox::TTask* task = vox::CurrentTask();
    // The job's kind is returned as the solution type, or 0 when no task is current.
    return task != nullptr ? task->job.job_kind : 0;
  });
}

VOX_API int32_t VOX_CALL vox_SetSolutionProcessed(void) {
  // Always returns 1 and records nothing.
  return vox::Guarded(__func__, [&]() -> int32_t { return 1; });
}

}  // extern "C"

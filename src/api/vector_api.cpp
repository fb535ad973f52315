// Exported vector functions and the parameter block helpers. Every vector function writes
// its trace line first, before any check.
#include <new>

#include "base/boundary_guard.h"
#include "base/engine_log.h"
#include "job/parameter_assign.h"
#include "job/vector_records.h"
#include "run/current_task.h"
#include "run/task.h"
#include "vox/vox_sdk_streams.h"

namespace {

// Every lookup below starts here, so any call from a thread without a current task returns 0 or
// null instead of reaching a job.
const vox::JobModel* Job() {
  const vox::TTask* task = vox::CurrentTask();
  return task != nullptr ? &task->job : nullptr;
}

}  // namespace

extern "C" {

VOX_API void* VOX_CALL vox_OpenVectorStream(void) {
  return vox::Guarded(__func__, [&]() -> void* {
    vox::Trace("open vector stream\n");
    const vox::JobModel* job = Job();
    if (job == nullptr || job->vectors.empty()) return nullptr;
    // The cursor starts at the first vector. nothrow new makes a failed allocation return null,
    // the same result as an empty job. The caller owns the cursor and releases it with
    // vox_CloseVectorStream.
    return new (std::nothrow) vox::VectorCursor{job->vectors.head()};
  });
}

VOX_API int32_t VOX_CALL vox_GetNextVector(void* stream, vox_VectorData* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    vox::Trace("get next vector\n");
    if (stream == nullptr || out == nullptr) return 0;
    // stream must be a cursor from vox_OpenVectorStream that has not been closed. Each call moves
    // it on by one vector, and 0 marks the end.
    const vox::TVectorItem* vector = vox::NextVector(*static_cast<vox::VectorCursor*>(stream));
    if (vector == nullptr) return 0;
    vox::FillVectorData(*vector, *out);
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_GetVectorData(vox_VectorData* record) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    vox::Trace("get vector data\n");
    const vox::JobModel* job = Job();
    if (record == nullptr || job == nullptr) return 0;
    // The lookup uses the id already in record, and then the vector's data overwrites record's
    // fields.
    const vox::TVectorItem* vector = job->FindVector(record->id);
    if (vector == nullptr) return 0;
    vox::FillVectorData(*vector, *record);
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_GetVectorProperty(uint32_t vector_id, ParameterBlock* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    vox::Trace("get vector property\n");
    const vox::JobModel* job = Job();
    if (out == nullptr || job == nullptr) return 0;
    const vox::TVectorItem* vector = job->FindVector(vector_id);
    if (vector == nullptr) return 0;
    // A vector without a property still returns 1 and leaves out as it was.
    if (vector->property) vox::AssignParameterBlock(out, vector->property->data());
    return 1;
  });
}

// The solution id is ignored, so any id gives the current job's engine parameters. A job without
// them returns 1 with out untouched.
VOX_API int32_t VOX_CALL vox_GetSolutionProperty(uint32_t, ParameterBlock* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    vox::Trace("get solution property\n");
    const vox::JobModel* job = Job();
    if (out == nullptr || job == nullptr) return 0;
    if (job->engine_params) vox::AssignParameterBlock(out, job->engine_params->data());
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_GetVectorResult(uint32_t, uint32_t* result) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    vox::Trace("get vector result\n");
    // This always returns 0, and it writes 0 to result when a pointer is given.
    if (result != nullptr) *result = 0;
    return 0;
  });
}

VOX_API int32_t VOX_CALL vox_CloseVectorStream(void* stream) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    vox::Trace("close vector stream\n");
    // Deleting null does nothing, so closing a null stream also returns 1.
    delete static_cast<vox::VectorCursor*>(stream);
    return 1;
  });
}

VOX_API void VOX_CALL vox_AssignVectorProperty(ParameterBlock* destination,
                                               const ParameterBlock* source) {
  // The void form of the guard gives the caller no sign when an exception stops the copy.
  vox::Guarded(__func__, [&] { vox::AssignParameterBlock(destination, source); });
}

VOX_API int32_t VOX_CALL vox_CompareVectorProperty(const ParameterBlock* a,
                                                   const ParameterBlock* b) {
  return vox::Guarded(__func__,
                      [&]() -> int32_t { return vox::CompareParameterBlocks(a, b) ? 1 : 0; });
}

}  // extern "C"

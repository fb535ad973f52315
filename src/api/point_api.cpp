// Exported point functions: the point stream and the site data; the site data itself is
// built in the job room under the task's solution lock.
#include <new>

#include "base/boundary_guard.h"
#include "base/engine_log.h"
#include "job/site_records.h"
#include "platform/platform.h"
#include "run/current_task.h"
#include "run/task.h"
#include "vox/vox_sdk_streams.h"

extern "C" {

// The open is traced before the checks. Null comes back for no task, an empty point list, or a
// failed nothrow allocation.
VOX_API void* VOX_CALL vox_OpenPointStream(void) {
  return vox::Guarded(__func__, [&]() -> void* {
    vox::Trace("open point stream\n");
    const vox::TTask* task = vox::CurrentTask();
    if (task == nullptr || task->job.points.empty()) return nullptr;
    return new (std::nothrow) vox::PointCursor(task->job.points.head());
  });
}

// Each call moves on one point and returns its id. 0 stands both for the end of the list and for a
// null stream, so a point whose id is 0 cannot be told apart from the end.
VOX_API uint32_t VOX_CALL vox_GetPointId(void* stream) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    vox::Trace("get point id\n");
    if (stream == nullptr) return 0;
    const vox::TPointItem* point = static_cast<vox::PointCursor*>(stream)->Next();
    return point != nullptr ? point->id : 0;
  });
}

VOX_API void VOX_CALL vox_ClosePointStream(void* stream) {
  // The export returns void, so whatever Guarded yields is dropped. Deleting null does nothing.
  vox::Guarded(__func__, [&] {
    vox::Trace("close point stream\n");
    delete static_cast<vox::PointCursor*>(stream);
  });
}

VOX_API int32_t VOX_CALL vox_GetSiteData(vox_SiteData* record) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::platform::QuietFloatingPoint quiet;
    vox::Trace("get site data\n");
    vox::TTask* task = vox::CurrentTask();
    if (record == nullptr || task == nullptr) return 0;
    // The site data is built under the task's solution lock, and GetSiteData's result becomes 1 or
    // 0.
    return vox::GetSiteData(task->job, task->solution_lock, *record) ? 1 : 0;
  });
}

}  // extern "C"

// Exported fan and ray stream functions; they write no trace lines. The ray stream object
// and its NMEA output belong to the results room.
#include <new>

#include "api/nmea_failure.h"
#include "base/boundary_guard.h"
#include "job/parameter_assign.h"
#include "job/vector_records.h"
#include "results/ray_stream.h"
#include "run/current_task.h"
#include "run/process_leap_table.h"
#include "run/task.h"
#include "vox/vox_sdk_streams.h"

namespace {

// Looks up the job of the task that is current for this call, or returns null when there is none.
// Each export below checks the result before using it.
const vox::JobModel* Job() {
  const vox::TTask* task = vox::CurrentTask();
  return task != nullptr ? &task->job : nullptr;
}

// The SDK's opaque TRayStream is the results room's object.
::TRayStream* ToSdk(vox::TRayStream* stream) {
  return reinterpret_cast<::TRayStream*>(stream);
}
// Undoes ToSdk, so a handle from vox_OpenRayStreamForAdd comes back as the same vox::TRayStream
// object.
vox::TRayStream* FromSdk(::TRayStream* stream) {
  return reinterpret_cast<vox::TRayStream*>(stream);
}

}  // namespace

extern "C" {

// Null comes back when no task is current, when the job has no fans, or when the nothrow
// allocation fails. Otherwise the cursor starts at the head of the fan list.
VOX_API void* VOX_CALL vox_OpenFanStream(void) {
  return vox::Guarded(__func__, [&]() -> void* {
    const vox::JobModel* job = Job();
    if (job == nullptr || job->fans.empty()) return nullptr;
    return new (std::nothrow) vox::FanCursor(job->fans.head());
  });
}

// Each call moves the cursor on by one fan. A return of 1 means out was filled; 0 means a null
// argument or the end of the list, and out is then left untouched.
VOX_API int32_t VOX_CALL vox_GetNextFan(void* stream, vox_FanData* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    if (stream == nullptr || out == nullptr) return 0;
    // The void handle is assumed to be a FanCursor made by vox_OpenFanStream. Nothing here can
    // check that.
    const vox::TFanItem* fan = static_cast<vox::FanCursor*>(stream)->Next();
    if (fan == nullptr) return 0;
    vox::FillFanData(*fan, *out);
    return 1;
  });
}

// record->id is the lookup key. When the fan is found, the same record is overwritten in place
// with the fan's data.
VOX_API int32_t VOX_CALL vox_GetFanData(vox_FanData* record) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::JobModel* job = Job();
    if (record == nullptr || job == nullptr) return 0;
    const vox::TFanItem* fan = job->FindFan(record->id);
    if (fan == nullptr) return 0;
    vox::FillFanData(*fan, *record);
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_GetFanProperty(uint32_t fan_id, ParameterBlock* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::JobModel* job = Job();
    if (out == nullptr || job == nullptr) return 0;
    const vox::TFanItem* fan = job->FindFan(fan_id);
    if (fan == nullptr) return 0;
    // A fan without a property still returns 1 and leaves out as it was. So success means only
    // that the fan exists.
    if (fan->property) vox::AssignParameterBlock(out, fan->property->data());
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_CloseFanStream(void* stream) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    // Deleting a null handle does nothing, so closing null also returns 1.
    delete static_cast<vox::FanCursor*>(stream);
    return 1;
  });
}

VOX_API TRayStream* VOX_CALL vox_OpenRayStream(uint32_t fan_id, uint32_t mode) {
  return vox::Guarded(__func__, [&]() -> TRayStream* {
    // Rays are only written; reading them back is not offered.
    if (mode != 0) return nullptr;
    // Mode 0 goes to the add form, which has its own guard. The two entry points therefore open
    // identical streams.
    return vox_OpenRayStreamForAdd(fan_id);
  });
}

VOX_API TRayStream* VOX_CALL vox_OpenRayStreamForAdd(uint32_t fan_id) {
  return vox::Guarded(__func__, [&]() -> TRayStream* {
    const vox::JobModel* job = Job();
    vox::TFanItem* fan = job != nullptr ? job->FindFan(fan_id) : nullptr;
    if (fan == nullptr) return nullptr;
    // OpenRayStream hands back an owning pointer, and release() passes that ownership to the host
    // through the opaque handle. The host gives it back with vox_CloseRayStream. The process leap
    // table is passed in at the moment the stream is opened.
    return ToSdk(vox::OpenRayStream(*fan, vox::ProcessLeapTable()).release());
  });
}

VOX_API int32_t VOX_CALL vox_CloseRayStream(TRayStream* stream) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    // The stream's NMEA output is closed first, and a failed close goes to the job's result file
    // before the stream itself is closed. A null handle skips this report but still reaches
    // CloseRayStream, whose result is returned as it stands.
    if (stream != nullptr) vox::ReportNmeaFailure(FromSdk(stream)->nmea.Close());
    return vox::CloseRayStream(FromSdk(stream));
  });
}

}  // extern "C"

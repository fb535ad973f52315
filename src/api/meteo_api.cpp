// Exported meteorological stream functions over the task's tracks. None of them traces.
#include "base/boundary_guard.h"
#include "platform/platform.h"
#include "raw/meteo_stream.h"
#include "run/current_task.h"
#include "run/task.h"
#include "vox/vox_sdk_meteo.h"

extern "C" {

// The cursor covers the task's meteo tracks for file_id. release() gives it to the host, who frees
// it with vox_CloseMeteoStream; whatever OpenMeteoCursor returns, null included, is passed
// straight back.
VOX_API void* VOX_CALL vox_OpenMeteoStream(uint32_t file_id) {
  return vox::Guarded(__func__, [&]() -> void* {
    vox::TTask* task = vox::CurrentTask();
    if (task == nullptr) return nullptr;
    return vox::OpenMeteoCursor(task->meteo_tracks, file_id).release();
  });
}

VOX_API int32_t VOX_CALL vox_GetMeteoData(void* stream, const TimeMs* time, vox_MeteoData* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    // The quiet floating-point guard lives until the lambda returns, so it covers the whole of
    // QueryMeteo.
    const vox::platform::QuietFloatingPoint quiet;
    if (stream == nullptr || time == nullptr || out == nullptr) return 0;
    // QueryMeteo's true or false becomes 1 or 0, so a failed query reads the same as a null
    // argument.
    return vox::QueryMeteo(*static_cast<vox::MeteoCursor*>(stream), *time, *out) ? 1 : 0;
  });
}

VOX_API int32_t VOX_CALL vox_CloseMeteoStream(void* stream) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    // A null handle is a no-op, and the call returns 1 in every case that completes.
    delete static_cast<vox::MeteoCursor*>(stream);
    return 1;
  });
}

}  // extern "C"

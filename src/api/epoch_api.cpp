// Exported epoch stream functions: the stream lives in the raw room; the navigation solutions
// it carries are written by the NMEA writer of the results room. None of them traces.
#include "base/boundary_guard.h"
#include "platform/platform.h"
#include "raw/epoch_stream.h"
#include "results/nmea_writer.h"
#include "run/current_task.h"
#include "run/task.h"
#include "vox/vox_sdk_epoch.h"

namespace {

vox::EpochStream* StreamOf(void* stream) {
  return static_cast<vox::EpochStream*>(stream);
}

}  // namespace

extern "C" {

VOX_API void* VOX_CALL vox_OpenEpochStream(uint32_t occupation_id, uint32_t interval_ms,
                                           const TimeMs* from, const TimeMs* to) {
  return vox::Guarded(__func__, [&]() -> void* {
    vox::TTask* task = vox::CurrentTask();
    if (task == nullptr) return nullptr;
    vox::TOccupItem* occupation = task->job.FindOccup(occupation_id);
    if (occupation == nullptr) return nullptr;
    return vox::EpochStream::Open(*occupation, interval_ms, from, to).release();
  });
}

VOX_API int32_t VOX_CALL vox_FindEpoch(void* stream, const TimeMs* time, vox_EpochData* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::platform::QuietFloatingPoint quiet;
    if (stream == nullptr || out == nullptr) return 0;
    return StreamOf(stream)->Find(time, *out) ? 1 : 0;
  });
}

VOX_API int32_t VOX_CALL vox_GetNextEpoch(void* stream, vox_EpochData* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::platform::QuietFloatingPoint quiet;
    if (stream == nullptr || out == nullptr) return 0;
    return StreamOf(stream)->GetNext(*out) ? 1 : 0;
  });
}

VOX_API int32_t VOX_CALL vox_GetEpochDataEx(void* stream, vox_EpochSatData* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::platform::QuietFloatingPoint quiet;
    if (stream == nullptr || out == nullptr) return 0;
    return StreamOf(stream)->GetSatellite(*out) ? 1 : 0;
  });
}

VOX_API int32_t VOX_CALL vox_SetEpochNavSolutionEx(void* stream,
                                                   const vox_NavSolutionData* solution) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::platform::QuietFloatingPoint quiet;
    if (stream == nullptr || solution == nullptr) return 0;
    vox::EpochStream* s = StreamOf(stream);
    vox::TBufFile* output = s->NavOutput(vox::kNmeaOpenMode);
    if (output == nullptr) return 0;
    vox::NmeaFix fix;
    fix.time = TimeMs{solution->seconds, solution->ms};
    fix.x = solution->x;
    fix.y = solution->y;
    fix.z = solution->z;
    fix.hdop = static_cast<float>(solution->hdop);
    fix.satellites = solution->sat_count;
    fix.quality = 1;
    vox::WriteNmeaFixOrTrace(*output, s->nav_sentence_counter(), fix, s->nav_path());
    return 0;
  });
}

VOX_API int32_t VOX_CALL vox_CloseEpochStream(void* stream) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    delete StreamOf(stream);
    return 1;
  });
}

}  // extern "C"

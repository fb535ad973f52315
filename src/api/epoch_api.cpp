// Exported epoch stream functions: the stream lives in the raw room; the navigation solutions
// an engine reports on it go to the NMEA output of the results room. None of them traces but a
// failing NMEA output (results/nmea_output.h).
#include <memory>
#include <string>

#include "api/nmea_failure.h"
#include "base/boundary_guard.h"
#include "platform/platform.h"
#include "raw/epoch_stream.h"
#include "results/nmea_output.h"
#include "run/current_task.h"
#include "run/process_leap_table.h"
#include "run/task.h"
#include "vox/vox_sdk_epoch.h"

namespace {

// What an engine's epoch stream handle stands for: the occupation's epochs and the NMEA
// output of its navigation solutions, opened at the occupation's NMEA path on the first one.
struct EpochStreamHandle {
  EpochStreamHandle(std::unique_ptr<vox::EpochStream> s, std::string path, vox::LeapTable& leaps)
      : stream(std::move(s)), nmea_path(std::move(path)), nav_output(leaps) {}
  std::unique_ptr<vox::EpochStream> stream;
  std::string nmea_path;
  vox::NmeaOutput nav_output;
};

EpochStreamHandle* HandleOf(void* stream) {
  return static_cast<EpochStreamHandle*>(stream);
}

vox::EpochStream* StreamOf(void* stream) {
  return HandleOf(stream)->stream.get();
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
    vox::LeapTable& leaps = vox::ProcessLeapTable();
    auto stream = vox::EpochStream::Open(*occupation, leaps, interval_ms, from, to);
    if (!stream) return nullptr;
    return new EpochStreamHandle(std::move(stream), occupation->nmea_path, leaps);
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
    EpochStreamHandle* handle = HandleOf(stream);
    if (!handle->nav_output.Open(handle->nmea_path)) return 0;
    vox::NmeaFix fix;
    fix.time = TimeMs{solution->seconds, solution->ms};
    fix.x = solution->x;
    fix.y = solution->y;
    fix.z = solution->z;
    fix.hdop = static_cast<float>(solution->hdop);
    fix.satellites = solution->sat_count;
    fix.quality = 1;
    handle->nav_output.Write(fix);
    return 0;
  });
}

VOX_API int32_t VOX_CALL vox_CloseEpochStream(void* stream) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    if (stream != nullptr) vox::ReportNmeaFailure(HandleOf(stream)->nav_output.Close());
    delete HandleOf(stream);
    return 1;
  });
}

}  // extern "C"

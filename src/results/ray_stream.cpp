/*
 * Creates a fan's ray stream with its NMEA output opened from the fan's path, and closes that
 * output before freeing the stream.
 */
#include "results/ray_stream.h"

#include <new>

namespace vox {

std::unique_ptr<TRayStream> OpenRayStream(TFanItem& fan, LeapTable& leaps) {
  std::unique_ptr<TRayStream> stream(new (std::nothrow) TRayStream(fan, leaps));
  if (!stream) return nullptr;
  stream->nmea.Open(fan.nmea_path);
  return stream;
}

int CloseRayStream(TRayStream* stream) {
  if (stream == nullptr) return 1;
  static_cast<void>(stream->nmea.Close());  // vox_CloseRayStream reports a failed output
  delete stream;
  return 1;
}

}  // namespace vox

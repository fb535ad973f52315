#include "results/ray_stream.h"

#include <new>

#include "results/nmea_writer.h"

namespace vox {

std::unique_ptr<TRayStream> OpenRayStream(TFanItem& fan) {
  std::unique_ptr<TRayStream> stream(new (std::nothrow) TRayStream(fan));
  if (!stream) return nullptr;
  if (!fan.nmea_path.empty() && !stream->nmea.OpenWrite(fan.nmea_path, kNmeaOpenMode))
    TraceNmeaFailure(fan.nmea_path, Status::SystemFailure("cannot create"));
  return stream;
}

int CloseRayStream(TRayStream* stream) {
  if (stream == nullptr) return 1;
  const bool had_output = stream->nmea.is_open() && stream->nmea.status() == 0;
  if (!stream->nmea.Close() && had_output)
    TraceNmeaFailure(stream->fan->nmea_path,
                     Status::SystemFailure("cannot write its last sentences"));
  delete stream;
  return 1;
}

}  // namespace vox

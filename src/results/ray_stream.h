// TRayStream: a fan's output channel for rays. Every ray goes to the result file; when the
// fan names an NMEA output (GGAPath), each ray also becomes a GGA sentence there.
//
// A ray stream belongs to the engine thread that opened it; it takes no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "base/buf_file.h"
#include "job/items.h"
#include "job/leap_seconds.h"
#include "results/nmea_output.h"

namespace vox {

struct TRayStream {
  TRayStream(TFanItem& f, LeapTable& leaps) : fan(&f), nmea(leaps) {}
  TFanItem* fan;
  NmeaOutput nmea;  // the fan's NMEA output; stays closed without a GGA path
};

// A stream for the fan, with its NMEA output opened (replacing an existing file) when the fan
// has a GGA path; its sentences are dated in UTC by the leap table. A failed open leaves the
// stream usable, without NMEA output. Null when memory is short.
std::unique_ptr<TRayStream> OpenRayStream(TFanItem& fan, LeapTable& leaps);
// Flushes and closes the NMEA output and frees the stream (null: nothing). Returns 1.
int CloseRayStream(TRayStream* stream);

}  // namespace vox

// Satellite positions and clocks from precise orbit samples (the job's SP3 files, typically
// every 15 minutes): positions by Lagrange interpolation over the samples around the time,
// clocks linearly between the two samples that enclose it.
//
// The samples give the satellite's centre of mass and a clock without the relativistic
// effect of the orbit's eccentricity, which is added here so that the state means what a
// broadcast one means. The offset of the satellite's antenna from its centre of mass is left
// to the code's error budget (it moves the range by well under a metre on average, and the
// receiver clock takes most of it).
#pragma once

#include <vector>

#include "broadcast.h"

namespace voxeng {

struct PreciseSample {
  double t = 0;  // GPS time
  Vec3 position{};
  double clock = 0;  // s; 0 marks a sample without one
};

class PreciseOrbit {
 public:
  // Samples in time order.
  explicit PreciseOrbit(std::vector<PreciseSample> samples) : samples_(std::move(samples)) {}

  // True when t lies inside the samples with enough of them on both sides to interpolate,
  // and the two samples around t carry clocks.
  bool Covers(double t) const;
  // Position, velocity and clock (relativistic term included) at GPS time t; call only when
  // Covers(t).
  SatelliteState Evaluate(double t) const;

 private:
  size_t Before(double t) const;  // index of the last sample at or before t
  Vec3 Position(double t) const;

  std::vector<PreciseSample> samples_;
};

// The transmit-time state of a pseudorange from precise orbits, as StateAtTransmit does from
// broadcast ones (receiver unknown: the Earth's rotation over the whole travel applied).
TransmitState PreciseStateAtTransmit(const PreciseOrbit& orbit, double t_receive, double range);

}  // namespace voxeng

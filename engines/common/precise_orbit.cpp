#include "precise_orbit.h"

#include <algorithm>
#include <cmath>

namespace voxeng {

namespace {

// Ten samples (two and a quarter hours of 15-minute samples) keep the interpolation error at
// millimetres; near the ends of the samples the window shifts rather than shrinks.
constexpr size_t kPoints = 10;
// How far past the last sample interpolation still counts as inside (none: samples at both
// sides are required).
constexpr double kMaxSampleGap = 1800.0;

}  // namespace

size_t PreciseOrbit::Before(double t) const {
  const auto after = std::upper_bound(samples_.begin(), samples_.end(), t,
                                      [](double v, const PreciseSample& s) { return v < s.t; });
  return after == samples_.begin() ? 0 : static_cast<size_t>(after - samples_.begin()) - 1;
}

bool PreciseOrbit::Covers(double t) const {
  if (samples_.size() < kPoints || t < samples_.front().t || t >= samples_.back().t) return false;
  const size_t k = Before(t);
  const PreciseSample& a = samples_[k];
  const PreciseSample& b = samples_[k + 1];
  return b.t - a.t <= kMaxSampleGap && a.clock != 0 && b.clock != 0;
}

Vec3 PreciseOrbit::Position(double t) const {
  const size_t k = Before(t);
  const size_t first =
      std::min(samples_.size() - kPoints, k >= kPoints / 2 - 1 ? k - (kPoints / 2 - 1) : 0);
  Vec3 p{};
  for (size_t i = first; i < first + kPoints; ++i) {
    double w = 1.0;
    for (size_t j = first; j < first + kPoints; ++j)
      if (j != i) w *= (t - samples_[j].t) / (samples_[i].t - samples_[j].t);
    p = p + w * samples_[i].position;
  }
  return p;
}

SatelliteState PreciseOrbit::Evaluate(double t) const {
  SatelliteState s;
  s.position = Position(t);
  s.velocity = Position(t + 0.5) - Position(t - 0.5);
  const size_t k = Before(t);
  const PreciseSample& a = samples_[k];
  const PreciseSample& b = samples_[k + 1];
  const double clock = a.clock + (b.clock - a.clock) * (t - a.t) / (b.t - a.t);
  // The eccentricity's clock effect, -2 r.v / c^2, as the broadcast clocks hold it.
  s.relativity = -2.0 * Dot(s.position, s.velocity) / (VOX_SPEED_OF_LIGHT * VOX_SPEED_OF_LIGHT);
  s.clock = clock + s.relativity;
  return s;
}

TransmitState PreciseStateAtTransmit(const PreciseOrbit& orbit, double t_receive, double range) {
  TransmitState ts;
  double tx = t_receive - range / VOX_SPEED_OF_LIGHT;
  tx -= orbit.Evaluate(tx).clock;
  ts.state = orbit.Evaluate(tx);
  ts.transmit_time = tx;
  ts.travel = t_receive - tx;
  ts.state.position = RotateForTravel(ts.state.position, ts.travel);
  ts.state.velocity = RotateForTravel(ts.state.velocity, ts.travel);
  return ts;
}

}  // namespace voxeng

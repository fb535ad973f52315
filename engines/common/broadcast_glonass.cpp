/*
 * Carries a GLONASS broadcast state vector from tb to a requested time by fourth-order Runge-Kutta
 * integration in the Earth-fixed frame, then adds the broadcast clock polynomial. EvaluateGlonass
 * splits the interval into equal steps no longer than kMaxStep and hands each one to
 * RungeKuttaStep. That step samples Derivative four times, with the broadcast lunisolar
 * acceleration held constant over the whole interval. Derivative sums central gravity, the J2
 * oblateness term and the rotating frame's centrifugal and Coriolis forces.
 */
#include "broadcast_glonass.h"

#include <cmath>

namespace voxeng {

namespace {

// PZ-90 constants of the GLONASS interface document.
constexpr double kMu = 3.9860044e14;     // m^3/s^2
constexpr double kJ2 = 1.0826257e-3;     // second zonal harmonic
constexpr double kAe = 6378136.0;        // m, equatorial radius
constexpr double kOmegaE = 7.292115e-5;  // rad/s
// Runge-Kutta step: the orbit's curvature over a minute keeps the error at millimetres
// across the whole 15-minute validity.
constexpr double kMaxStep = 60.0;

struct State {
  Vec3 r, v;
};

State Derivative(const State& s, const Vec3& lunisolar) {
  const double r2 = Dot(s.r, s.r);
  const double r = std::sqrt(r2);
  const double mu_r3 = kMu / (r2 * r);
  // Coefficient 1.5 J2 mu ae^2 / r^5 of the oblateness term; with z2 = 5 z^2 / r^2 the horizontal
  // axes take (1 - z2) and the polar axis (3 - z2).
  const double j2 = 1.5 * kJ2 * kMu * kAe * kAe / (r2 * r2 * r);
  const double z2 = 5.0 * s.r[2] * s.r[2] / r2;
  const double w2 = kOmegaE * kOmegaE;
  State d;
  d.r = s.v;
  // w2 times x and y is the centrifugal force, and the 2 omega v terms are Coriolis; z gets
  // neither because the frame rotates about z.
  d.v[0] = -mu_r3 * s.r[0] - j2 * s.r[0] * (1.0 - z2) + w2 * s.r[0] + 2.0 * kOmegaE * s.v[1] +
           lunisolar[0];
  d.v[1] = -mu_r3 * s.r[1] - j2 * s.r[1] * (1.0 - z2) + w2 * s.r[1] - 2.0 * kOmegaE * s.v[0] +
           lunisolar[1];
  d.v[2] = -mu_r3 * s.r[2] - j2 * s.r[2] * (3.0 - z2) + lunisolar[2];
  return d;
}

State Along(const State& s, const State& d, double h) {
  return {s.r + h * d.r, s.v + h * d.v};
}

State RungeKuttaStep(const State& s, const Vec3& lunisolar, double h) {
  const State k1 = Derivative(s, lunisolar);
  const State k2 = Derivative(Along(s, k1, h / 2), lunisolar);
  const State k3 = Derivative(Along(s, k2, h / 2), lunisolar);
  const State k4 = Derivative(Along(s, k3, h), lunisolar);
  return {s.r + (h / 6) * (k1.r + 2.0 * k2.r + 2.0 * k3.r + k4.r),
          s.v + (h / 6) * (k1.v + 2.0 * k2.v + 2.0 * k3.v + k4.v)};
}

}  // namespace

SatelliteState EvaluateGlonass(const GlonassOrbit& g, double t) {
  State s{g.position, g.velocity};
  double dt = t - g.tb;
  // Equal steps of at most a minute, in either direction: dt = 150 s gives 3 steps of 50 s, dt =
  // -90 s gives 2 steps of -45 s. At dt = 0 no step runs and the guard on h avoids dividing by
  // zero.
  const int steps = static_cast<int>(std::ceil(std::fabs(dt) / kMaxStep));
  const double h = steps > 0 ? dt / steps : 0.0;
  for (int k = 0; k < steps; ++k)
    s = RungeKuttaStep(s, g.acceleration, h);
  SatelliteState out;
  out.position = s.r;
  out.velocity = s.v;
  out.clock = -g.tau_n + g.gamma_n * dt;
  return out;
}

}  // namespace voxeng

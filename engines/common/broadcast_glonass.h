// GLONASS broadcast orbits: the state vector of tb carried to any time by numerical
// integration of the satellite's motion in the Earth-fixed frame (central body, the Earth's
// oblateness, the rotating frame's forces and the broadcast lunisolar acceleration).
#pragma once

#include "broadcast.h"

namespace voxeng {

// Carrier frequencies of the FDMA signals: channel k sends on base + k * step.
inline constexpr double kGlonassG1Hz = 1602.0e6;
inline constexpr double kGlonassG1StepHz = 0.5625e6;
inline constexpr double kGlonassG2Hz = 1246.0e6;
inline constexpr double kGlonassG2StepHz = 0.4375e6;

// Position, velocity and clock at GPS time t. The clock is -tau_n + gamma_n (t - tb); the
// broadcast clock already holds the relativistic term, so relativity stays 0.
SatelliteState EvaluateGlonass(const GlonassOrbit& g, double t);

}  // namespace voxeng

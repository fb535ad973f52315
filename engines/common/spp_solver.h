// Single-point positioning, the solution: one epoch's position from the code of every
// constellation. Each satellite brings its own combination: the ionosphere-free code where
// both signals are there; a satellite with one signal only joins when too few dual-frequency
// satellites remain, with its ionosphere taken from theirs and a weight that owns the doubt.
// Each system's receiver clock is estimated (the time scales and the receiver's delays per
// system differ by metres to microseconds), satellites are weighted by elevation, and a
// satellite whose residual fails the test is left out, one at a time, while the epoch keeps
// enough redundancy to tell.
#pragma once

#include <vector>

#include "least_squares.h"
#include "spp_observations.h"

namespace voxeng {

// The receiver clocks of an epoch: one per system and a second one for BeiDou's third
// generation, each once against broadcast and once against precise satellite clocks (whose
// time scales differ by nanoseconds).
inline constexpr int kSppBroadcastClocks = kGnssCount + 1;
inline constexpr int kSppClocks = 2 * kSppBroadcastClocks;

struct SppOptions {
  double elevation_mask = 10.0 * kDeg;
  double code_sigma = 0.4;  // m, one code at the zenith
  bool troposphere = true;
  Vec3 initial{};  // start of the iteration; the Earth's centre works
  int max_exclusions = 4;
  // A satellite goes when its standardised residual exceeds this while the epoch's fit as a
  // whole is worse than its weights allow (sigma0 above fit_limit), or its residual alone is
  // beyond any honest code error (blunder_m).
  double outlier_limit = 4.0;
  double fit_limit = 1.5;
  double blunder_m = 50.0;
  // An epoch whose satellites stand so that code errors grow beyond this factor in the
  // position gives no position rather than one tens of metres off.
  double max_pdop = 10.0;
  // Each system's codes' sigma scaled by this (an occupation's residuals tell how a receiver
  // and its antenna treat each system; see SystemScales).
  double system_scale[kGnssCount] = {1, 1, 1, 1, 1, 1};
};

struct SppSatellite {
  bool used = false;      // in the final solution
  bool excluded = false;  // left out by the residual test
  bool iono_free = false;
  double elevation = 0;  // rad
  double residual = 0;   // m, observed minus computed after the fit
  Vec3 satellite{};      // m, the satellite at transmit time (for the geometry's DOP)
  double sigma = 0;      // m, the residual's a-priori standard deviation
};

struct SppSolution {
  bool ok = false;
  Vec3 position{};
  double clocks[kSppClocks] = {};  // m, the receiver clock of each system's signals
  SymMatrix covariance{3};         // position, m^2, scaled by max(1, sigma0^2)
  double sigma0 = 0;               // a-posteriori standard deviation of unit weight
  double pdop = 0;
  int used = 0;
  int excluded = 0;
  bool single_frequency = false;   // single-frequency satellites were needed
  std::vector<SppSatellite> sats;  // parallel to the epoch's satellites
};

// Solves one epoch; observations without an orbit are ignored.
SppSolution SolveSpp(const SppEpoch& epoch, const SppOptions& options = {});

}  // namespace voxeng

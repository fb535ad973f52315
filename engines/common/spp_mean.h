// Single-point positioning, the last step: the navigation mean of an occupation from its epoch
// positions. Each epoch counts by the inverse of its covariance (an epoch of poor geometry or
// poor fit counts less), epochs far from the occupation's median are left out as blunders,
// and the covariance of the mean owns that neighbouring epochs share their errors.
#pragma once

#include <vector>

#include "geodesy.h"
#include "least_squares.h"

namespace voxeng {

struct EpochPosition {
  double t = 0;  // s
  Vec3 position{};
  SymMatrix covariance{3};  // m^2
};

struct NavigationMean {
  bool ok = false;
  Vec3 position{};
  SymMatrix covariance{3};  // m^2
  size_t kept = 0;          // epochs that entered the mean
};

// correlation_seconds: the time over which epoch errors stay alike (multipath, atmosphere,
// orbits); the mean improves with the number of such spans, not with the epoch count.
NavigationMean WeightedMean(const std::vector<EpochPosition>& epochs, double correlation_seconds);

}  // namespace voxeng

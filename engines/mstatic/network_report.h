// The network part of the multi-site static engine: the session baselines of every vector go
// into the adjustment (the dependent ones of each session left out), and what it finds is
// reported as messages and as the vectors' results.
#pragma once

#include <string>
#include <vector>

#include "vector_solver.h"

namespace voxeng::mstatic {

// One vector observed in one session.
struct SessionBaseline {
  size_t vector = 0;  // index into the vector list
  int session = 0;    // 1-based, in time order
  io::PairSolution solution;
};

// Adjusts the solved session baselines, reports the adjustment and stores one result per
// vector: the adjusted vector from the adjusted coordinates of its base, so that the points'
// solved positions are the adjusted ones. Without an adjustment each vector keeps its first
// solved session as the single-baseline engine would store it.
void AdjustAndStore(const std::vector<io::StaticVector>& vectors,
                    const std::vector<SessionBaseline>& baselines, io::Reporter& report);

}  // namespace voxeng::mstatic

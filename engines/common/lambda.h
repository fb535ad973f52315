// Integer least squares for carrier-phase ambiguities: the float ambiguities are decorrelated
// by an integer (unimodular) transformation, then the integer vectors nearest them in the
// metric of their covariance are found by a depth-first search with a shrinking bound. The
// two best candidates give the ratio that decides whether the best one can be trusted.
//
// Rounding each ambiguity on its own (or bootstrapping them in a fixed order) is only as good
// as the ambiguities are uncorrelated, and double-differenced ambiguities of a short session
// are strongly correlated: their nearest integers can be a cycle off while the real best
// vector lies far along the correlated direction. Decorrelating first makes the search space
// nearly spherical, so the search visits few nodes.
#pragma once

#include <vector>

#include "least_squares.h"

namespace voxeng {

struct IntegerCandidates {
  std::vector<double> best, second;  // integer vectors, in the order of the float input
  double best_distance = 0;          // squared distances (a - z)' Q^-1 (a - z)
  double second_distance = 0;
  // second over best: how much worse the runner-up fits; large means the best is clear.
  double Ratio() const;
};

// The two integer vectors nearest a in the metric of q; false when q is not positive
// definite or a is empty (then nothing can be fixed).
bool SearchIntegers(const std::vector<double>& a, const SymMatrix& q, IntegerCandidates& out);

}  // namespace voxeng

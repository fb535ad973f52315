// Which float ambiguities to fix, and to what: an integer least-squares search on the
// ambiguities that can carry a fix, and when its best candidate is not clearly better than
// the runner-up, the search again without the least precise of them (a reliable subset is
// worth more than none), down to a minimum count.
//
// A fix is the strongest claim an engine makes; a wrong one moves the baseline by decimetres
// while claiming millimetres. So every way of failing says why, in words a surveyor can act
// on, and the caller still checks the fixed residuals against the float ones.
#pragma once

#include <string>
#include <vector>

#include "least_squares.h"

namespace voxeng {

struct FixPolicy {
  double min_ratio = 3.0;      // second-best distance over the best
  size_t min_ambiguities = 4;  // a fix of fewer does not constrain a position
  size_t max_dropped = 6;      // partial fixing gives up after this many removals
};

struct FixChoice {
  bool ok = false;
  std::vector<size_t> fixed;     // indices into the float ambiguities
  std::vector<double> integers;  // their integer values, in the same order
  double ratio = 0;              // of the accepted subset, else the best ratio seen
  double distance = 0;           // squared distance of the accepted candidate
  std::string why_not;           // when !ok
};

// Whether a fix's residuals agree with the float solution's, by their standard deviations of
// unit weight: a right fix barely moves the residuals, a wrong one spreads a cycle over its
// arc. A float solution can fit better than the receivers' noise (its ambiguities absorb part
// of the atmosphere and multipath), so a fixed one fitting at the noise level itself agrees.
bool ResidualsAgree(double fixed_sigma0, double float_sigma0);

// a and q: all float ambiguities and their covariance; eligible: those that may be fixed
// (integer-valued and observed long enough).
FixChoice ChooseFix(const std::vector<double>& a, const SymMatrix& q,
                    const std::vector<bool>& eligible, const FixPolicy& policy);

}  // namespace voxeng

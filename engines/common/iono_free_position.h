// The position of a fixed static baseline from the ionosphere-free combination of L1 and L2.
//
// Two sites kilometres apart look through slightly different ionosphere; its difference
// shortens an L1 baseline along its own direction by a fraction of a part per million, which
// no repeat of the session reveals. Once the L1 and L2 integers are known, the combination
// that cancels the ionosphere has known ambiguities too, so the position can be taken from
// it at the price of about three times the L1 noise: worth it on longer baselines only, and
// for the horizontal position only.
#pragma once

#include <span>

#include "double_difference.h"

namespace voxeng {

// Where the ionosphere-free combination's phase centre lies from L1's, for an antenna whose
// L2 centre lies `l2_from_l1` from its L1 centre (any frame; the result is in the same one).
Vec3 IonoFreeCentreShift(const Vec3& l2_from_l1);

// Re-solves a fixed solution of L1 and L2 (sol.joint_*) from the ionosphere-free combination
// with the ambiguities of both integers held (arcs with either integer unknown stay float),
// and keeps its horizontal position with L1's height (see the .cpp for why). base and
// sol.rover are L1 phase centres; base_shift and rover_shift (ECEF) take each to the
// ionosphere-free centre; options.estimate_zenith as for the L1 solution. True, and sol's
// position, covariance, sigma0 and observations updated, when it solved with at least four
// ambiguities held; sol unchanged otherwise.
bool IonoFreePosition(std::span<const DdEpoch> epochs, const Vec3& base, const Vec3& base_shift,
                      const Vec3& rover_shift, const DdOptions& options, BaselineSolution& sol);

}  // namespace voxeng

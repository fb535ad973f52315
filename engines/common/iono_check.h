// Whether the ionosphere cancels between two receivers. The geometry-free phase (L1 minus L2,
// both in metres) keeps nothing of the geometry, the clocks or the troposphere; double
// differenced, what is left is a constant per arc (the ambiguities) and the difference of the
// two receivers' ionosphere. Where that difference moves over the session it cannot be small:
// the two frequencies then disagree by more than their integer ambiguities can absorb, and a
// fix of L1 and L2 would be a wrong one.
#pragma once

#include <span>
#include <string>

#include "double_difference.h"

namespace voxeng {

// How far the double-differenced L1 ionosphere (m) drifts: the straight line fitted to each
// arc, about its mean, as an rms over all the values. Fitting a line, rather than taking
// the values' own spread, leaves out the noise and the multipath of single epochs, which on
// real short baselines are several times what the ionosphere moves.
struct IonosphereChange {
  double drift = 0;
  size_t samples = 0;  // double differences that took part
};

// The change over the session's arcs (each system against a reference of its own, satellites
// above the options' mask, both frequencies at both receivers).
IonosphereChange DdIonosphereChange(std::span<const DdEpoch> epochs, const Vec3& base,
                                    std::span<const Vec3> rovers, const DdOptions& o);

// Beyond this drift (m, rms) the ionosphere difference is well above what real short
// baselines show (2 to 3 mm), and it moves the phases by a fraction of a cycle of L1 that an
// integer fix of both frequencies would take wrongly.
inline constexpr double kIonosphereDriftLimit = 0.006;
// Fewer double differences than this say nothing either way.
inline constexpr size_t kIonosphereMinSamples = 30;

// Why the ionosphere does not cancel, as a message says it; "" when it does or the session
// cannot tell.
std::string IonosphereReason(const IonosphereChange& change);

}  // namespace voxeng

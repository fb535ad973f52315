// The static carrier-phase adjustment shared by the float, the fixed and the zenith-delay
// solutions: one rover position for the session, the ambiguities of every arc, optionally a
// relative zenith delay; ambiguities given a value are held at it.
#pragma once

#include <span>
#include <vector>

#include "dd_geometry.h"

namespace voxeng::dd {

// What stays the same through a session's adjustments: the references and the ambiguity
// column of every satellite and signal of every epoch.
struct PhaseSession {
  References refs;
  AmbiguityColumns columns;
  std::vector<std::vector<int>> column_of;  // per epoch, as AddPhaseBlock takes it
  size_t supported_epochs = 0;              // epochs with four or more phase double differences
  size_t most_satellites = 0;               // the most satellites with phase in one epoch
};
PhaseSession OpenSession(std::span<const DdEpoch> epochs, const Vec3& base,
                         std::span<const Vec3> rovers, const DdOptions& o, const References& refs);

struct Adjustment {
  bool ok = false;
  Vec3 rover{};
  std::vector<double> x;    // the last solution: position step, [zenith], ambiguities
  SymMatrix q;              // its cofactor matrix (unscaled)
  double sigma0 = 0;        // a-posteriori standard deviation of unit weight
  size_t observations = 0;  // double differences
};

// Iterates the rover position from `start`. known: per ambiguity column its value, or NaN
// for an unknown (float) ambiguity; null: all float.
Adjustment AdjustStatic(std::span<const DdEpoch> epochs, const Vec3& base, const Vec3& start,
                        const PhaseSession& session, const DdOptions& o,
                        const std::vector<double>* known = nullptr);

}  // namespace voxeng::dd

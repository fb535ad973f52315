#include "iono_free_position.h"

#include <algorithm>
#include <cmath>

#include "local_covariance.h"
#include "phase_adjustment.h"

namespace voxeng {

namespace {

// Fewer held ambiguities than this do not pin a position.
constexpr size_t kMinHeld = 4;

size_t SignalIndex(const std::vector<Signal>& signals, Signal s) {
  return static_cast<size_t>(std::find(signals.begin(), signals.end(), s) - signals.begin());
}

// The ionosphere-free ambiguity (m) of every column of the combination's session: from the
// L1 and L2 integers of the joint fix where the arc lies within fixed arcs of both, else NaN.
// An ionosphere-free arc ends wherever either frequency's does, so it never spans two of them.
std::vector<double> KnownCombination(std::span<const DdEpoch> epochs, const Vec3& base,
                                     const Vec3& rover, const DdOptions& o,
                                     const dd::PhaseSession& combined, const BaselineSolution& sol,
                                     bool& ok) {
  const size_t m = combined.columns.count(), first = dd::FirstAmbiguity(o);
  std::vector<double> known(m, NAN);
  std::vector<bool> seen(m, false), usable(m, true);
  const std::vector<Signal>& signals = sol.joint_signals;
  const size_t s1 = SignalIndex(signals, Signal::kL1), s2 = SignalIndex(signals, Signal::kL2);
  const size_t count = signals.size();
  const auto geometry = dd::SessionGeometry(epochs, base, std::span(&rover, 1), o);
  dd::AmbiguityColumns joint;
  ok = s1 < count && s2 < count;
  for (size_t k = 0; ok && k < geometry.size(); ++k) {
    const auto& g = geometry[k];
    const std::vector<int> jc = joint.Assign(g, sol.references, signals, 0);
    for (size_t i = 0; i < g.size(); ++i) {
      const int col = combined.column_of[k][i];
      if (col < 0) continue;
      const size_t c = static_cast<size_t>(col) - first;
      const int c1 = jc[i * count + s1], c2 = jc[i * count + s2];
      double value = NAN;
      if (c1 >= 0 && c2 >= 0 && static_cast<size_t>(std::max(c1, c2)) < sol.joint_integers.size()) {
        const double n1 = sol.joint_integers[static_cast<size_t>(c1)];
        const double n2 = sol.joint_integers[static_cast<size_t>(c2)];
        const DdSatellite& s = *g[i].obs;
        const double gamma = (s.wavelength2 / s.wavelength) * (s.wavelength2 / s.wavelength);
        value = (gamma * s.wavelength * n1 - s.wavelength2 * n2) / (gamma - 1.0);
      }
      // Every epoch of the arc must agree on it (NaN never equals itself: the arc stays float).
      if (seen[c] && !(value == known[c])) usable[c] = false;
      seen[c] = true;
      known[c] = value;
    }
  }
  // The joint columns rebuilt here must be those the fix numbered.
  ok = ok && joint.count() == sol.joint_integers.size();
  for (size_t c = 0; c < m; ++c)
    if (!usable[c]) known[c] = NAN;
  return known;
}

// The horizontal position of the combination with the height of L1. The ionosphere's
// differential delay shortens a baseline along itself, which on the Earth's surface is
// horizontal; the combination's threefold noise, on the other hand, shows most in the height,
// which the zenith delay estimated with it weakens further (an hour at 30 s left marks a
// centimetre out in height). The covariance takes each part from its own solution.
void KeepFirstFrequencyHeight(const Vec3& l1_rover, const SymMatrix& l1_cov,
                              BaselineSolution& sol) {
  const Vec3 up = EnuBasis(EcefToGeodetic(l1_rover))[2];
  const Vec3 move = sol.rover - l1_rover;
  sol.rover = sol.rover - Dot(move, up) * up;
  // East/north of the combination and up of L1, uncorrelated.
  SymMatrix enu = EcefToEnuCovariance(sol.covariance, l1_rover);
  for (size_t i = 0; i < 2; ++i)
    enu(i, 2) = enu(2, i) = 0;
  enu(2, 2) = EcefToEnuCovariance(l1_cov, l1_rover)(2, 2);
  sol.covariance = EnuToEcefCovariance(enu, l1_rover);
}

}  // namespace

Vec3 IonoFreeCentreShift(const Vec3& l2_from_l1) {
  // The combination (gamma L1 - L2) / (gamma - 1) sees the centre (gamma c1 - c2) / (gamma - 1),
  // c1 - (c2 - c1) / (gamma - 1). GPS's gamma serves the other systems too: their pairs lie
  // close to it and the offsets are millimetres.
  return (-1.0 / (kGamma - 1.0)) * l2_from_l1;
}

bool IonoFreePosition(std::span<const DdEpoch> epochs, const Vec3& base, const Vec3& base_shift,
                      const Vec3& rover_shift, const DdOptions& options, BaselineSolution& sol) {
  if (!sol.fixed || sol.joint_signals.empty()) return false;
  DdOptions o = options;
  o.signals = {Signal::kIonoFree};
  o.iono_free_code = true;
  const Vec3 base_centre = base + base_shift, start = sol.rover + rover_shift;
  const dd::PhaseSession session =
      dd::OpenSession(epochs, base_centre, std::span(&start, 1), o, sol.references);
  bool ok = false;
  const std::vector<double> known =
      KnownCombination(epochs, base_centre, start, o, session, sol, ok);
  const size_t held = static_cast<size_t>(
      std::count_if(known.begin(), known.end(), [](double v) { return !std::isnan(v); }));
  if (!ok || held < kMinHeld) return false;
  const dd::Adjustment adj = dd::AdjustStatic(epochs, base_centre, start, session, o, &known);
  if (!adj.ok) return false;
  const double scale = adj.sigma0 > 0 ? adj.sigma0 * adj.sigma0 : 1.0;
  const Vec3 l1_rover = sol.rover;
  const SymMatrix l1_cov = sol.covariance;
  sol.rover = adj.rover - rover_shift;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      sol.covariance(r, c) = adj.q(r, c) * scale;
  sol.sigma0 = adj.sigma0;
  sol.observations = adj.observations;
  KeepFirstFrequencyHeight(l1_rover, l1_cov, sol);
  return true;
}

}  // namespace voxeng

/*
 * Re-adjusts a fixed baseline with a relative zenith delay as an extra unknown, holding its fixed
 * integers. The solution is replaced only when the adjustment succeeds; otherwise it stays as it
 * was.
 */
#include "troposphere_refine.h"

#include <cmath>

#include "phase_adjustment.h"

namespace voxeng {

bool RefineWithZenithDelay(std::span<const DdEpoch> epochs, const Vec3& base, BaselineSolution& sol,
                           const DdOptions& options, double& zenith) {
  if (!sol.fixed || sol.ambiguities.empty()) return false;
  DdOptions o = options;
  o.estimate_zenith = true;
  if (!sol.signals.empty()) o.signals = sol.signals;
  const dd::PhaseSession session =
      dd::OpenSession(epochs, base, std::span(&sol.rover, 1), o, sol.references);
  const size_t m = session.columns.count();
  // The reopened session must have exactly the fixed solution's ambiguity columns, in number and
  // flags.
  if (m != sol.ambiguities.size() || sol.ambiguity_fixed.size() != m)
    return false;  // not the session that was fixed
  // The fixed integers are held; the ambiguities left float stay unknowns.
  std::vector<double> known(m, NAN);
  for (size_t c = 0; c < m; ++c)
    if (sol.ambiguity_fixed[c]) known[c] = sol.ambiguities[c];
  const dd::Adjustment adj = dd::AdjustStatic(epochs, base, sol.rover, session, o, &known);
  if (!adj.ok) return false;
  // A zero sigma0 leaves the covariance unscaled rather than zeroing it.
  const double scale = adj.sigma0 > 0 ? adj.sigma0 * adj.sigma0 : 1.0;
  sol.rover = adj.rover;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      sol.covariance(r, c) = adj.q(r, c) * scale;
  sol.sigma0 = adj.sigma0;
  // The zenith unknown is read from the fourth parameter, after the three position coordinates.
  zenith = adj.x[3];
  return true;
}

}  // namespace voxeng

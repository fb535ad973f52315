/*
 * Fixes what a static carrier-phase session keeps between adjustments and then iterates its rover
 * position. OpenSession assigns the ambiguity columns of every epoch once and counts the epochs
 * and satellites that can support a solution. AdjustStatic then rebuilds and solves the normal
 * equations at each iteration around the current rover, adding code and phase blocks per epoch,
 * holding given ambiguities, and stepping the position until the step is small.
 */
#include "phase_adjustment.h"

#include <cmath>

namespace voxeng::dd {

PhaseSession OpenSession(std::span<const DdEpoch> epochs, const Vec3& base,
                         std::span<const Vec3> rovers, const DdOptions& o, const References& refs) {
  PhaseSession s;
  s.refs = refs;
  const auto geometry = SessionGeometry(epochs, base, rovers, o);
  const size_t signals = o.signals.size();
  s.column_of.reserve(geometry.size());
  for (const auto& g : geometry) {
    // column_of holds one entry per satellite and signal, at k * signals + signal index, and -1
    // where no column was assigned.
    s.column_of.push_back(s.columns.Assign(g, refs, o.signals, FirstAmbiguity(o)));
    size_t rows = 0, satellites = 0;
    for (size_t k = 0; k < g.size(); ++k) {
      // A satellite whose first signal has an ambiguity column counts as one phase
      // double-difference row.
      if (signals > 0 && s.column_of.back()[k * signals] >= 0) ++rows;
      if (g[k].HasPhase(o.signals.empty() ? Signal::kL1 : o.signals.front())) ++satellites;
    }
    if (rows >= 4) ++s.supported_epochs;
    s.most_satellites = std::max(s.most_satellites, satellites);
  }
  return s;
}

Adjustment AdjustStatic(std::span<const DdEpoch> epochs, const Vec3& base, const Vec3& start,
                        const PhaseSession& session, const DdOptions& o,
                        const std::vector<double>* known) {
  Adjustment adj;
  adj.rover = start;
  // The first unknowns precede the ambiguity columns, which take the m columns after them.
  const size_t first = FirstAmbiguity(o), m = session.columns.count();
  const size_t unknowns = first + m;
  size_t held = 0;
  // Each held ambiguity is one unknown fewer in the redundancy.
  if (known)
    for (const double v : *known)
      if (!std::isnan(v)) ++held;
  for (int it = 0; it < o.iterations; ++it) {
    NormalEquations ne =
        AccumulateEpochs(epochs.size(), unknowns, o, [&](size_t k, NormalEquations& part) {
          // Geometry is recomputed at each iteration's rover, so the linearisation follows the
          // position.
          const auto g = Geometry(epochs[k], base, adj.rover, o);
          if (g.size() < 2) return;
          AddCodeBlock(part, g, unknowns, o);
          AddPhaseBlock(part, g, session.refs, session.column_of[k], unknowns, o, known, first);
        });
    // A held ambiguity has no observation left; a unit constraint keeps the matrix regular
    // and its unknown at zero without touching anything else.
    if (known)
      for (size_t c = 0; c < m; ++c)
        if (!std::isnan((*known)[c])) ne.Constrain(first + c, 1.0);
    std::vector<double> x;
    SymMatrix q;
    // A session with no ambiguity columns is not adjusted.
    if (m == 0 || !ne.Solve(x, &q)) {
      adj.ok = false;
      return adj;
    }
    for (int c = 0; c < 3; ++c)
      adj.rover[c] += x[c];
    // v'Pv as l'Wl - x'b, which holds for a least-squares solution of these normal equations.
    double vtpv = ne.weighted_ll();
    for (size_t r = 0; r < x.size(); ++r)
      vtpv -= x[r] * ne.rhs()[r];
    const double redundancy =
        static_cast<double>(ne.observations()) - static_cast<double>(unknowns - held);
    adj.sigma0 = redundancy > 0 ? std::sqrt(std::max(vtpv, 0.0) / redundancy) : 0.0;
    adj.observations = ne.observations();
    adj.x = std::move(x);
    adj.q = std::move(q);
    adj.ok = true;
    // Stops once the position step is below 1e-5 m; otherwise runs o.iterations times, and with
    // none the result stays not ok at the start position.
    if (std::sqrt(adj.x[0] * adj.x[0] + adj.x[1] * adj.x[1] + adj.x[2] * adj.x[2]) < 1e-5) break;
  }
  return adj;
}

}  // namespace voxeng::dd

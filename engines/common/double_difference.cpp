/*
 * Estimates a baseline by double differences. SolveCodeBaseline relinearises a code-only position
 * until the step falls below 0.1 mm. SolvePhaseBaseline starts from that position, picks
 * references, opens a phase session, adjusts float ambiguities and then tries an integer fix
 * through ChooseFix, keeping it only when a second, fixed adjustment solves and ResidualsAgree
 * accepts its variance factor. After a fix of several signals led by L1,
 * PositionFromFirstFrequency redoes the position from L1 with those integers held. The remaining
 * functions inspect the data and set DdOptions' signals before a solve.
 */
#include "double_difference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ambiguity_fix.h"
#include "dd_geometry.h"
#include "phase_adjustment.h"

namespace voxeng {

namespace {

// A fix needs this many epochs with four or more phase double differences...
constexpr size_t kMinFixEpochs = 10;
// ...and an ambiguity this many epochs of its arc before it takes part.
constexpr size_t kMinArcEpochs = 5;

// Copies the 3 x 3 position block of q, scaled by sigma0 squared only when there is redundancy and
// sigma0 is positive; otherwise the a-priori cofactors stand (sigma0 1.5 multiplies them by 2.25).
void ScaledPositionCovariance(const SymMatrix& q, double sigma0, bool redundant, SymMatrix& out) {
  const double scale = redundant && sigma0 > 0 ? sigma0 * sigma0 : 1.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out(r, c) = q(r, c) * scale;
}

// Formats up to two numbers into one message, cut short at 199 characters.
std::string Text(const char* format, double a, double b = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

bool AnyIonoFree(const DdOptions& o) {
  for (const Signal s : o.signals)
    if (s == Signal::kIonoFree) return true;
  return false;
}

// The other frequencies help to fix the ambiguities, but the position comes from L1 alone:
// the antenna offsets that take it to the mark are those of L1, and the phase centre of L2
// lies millimetres to centimetres elsewhere. With L1's integers held (those the joint fix
// found), the L1 adjustment replaces the joint one in sol; sol is left alone if it fails.
void PositionFromFirstFrequency(std::span<const DdEpoch> epochs, const Vec3& base,
                                const DdOptions& options, const dd::PhaseSession& joint,
                                const std::vector<double>& joint_known, BaselineSolution& sol) {
  // Same options with L1 alone, and the joint session's references, so that both sessions
  // difference against the same satellites.
  DdOptions l1 = options;
  l1.signals = {Signal::kL1};
  const dd::PhaseSession session =
      dd::OpenSession(epochs, base, std::span(&sol.rover, 1), l1, joint.refs);
  // Both sessions create L1 arcs in the same order, so the joint session's L1 columns, in
  // order, are the L1 session's columns.
  std::vector<double> known;
  for (size_t c = 0; c < joint.columns.count(); ++c)
    if (joint.columns.signals()[c] == Signal::kL1) known.push_back(joint_known[c]);
  const size_t m = session.columns.count();
  // A count mismatch would break the column-by-column match, so sol keeps the joint solution.
  if (known.size() != m) return;
  const size_t held = static_cast<size_t>(
      std::count_if(known.begin(), known.end(), [](double v) { return !std::isnan(v); }));
  // With fewer than four held L1 integers the joint solution is kept.
  if (held < 4) return;
  const dd::Adjustment adj = dd::AdjustStatic(epochs, base, sol.rover, session, l1, &known);
  if (!adj.ok) return;
  sol.rover = adj.rover;
  sol.sigma0 = adj.sigma0;
  sol.observations = adj.observations;
  ScaledPositionCovariance(adj.q, adj.sigma0, true, sol.covariance);
  sol.signals = l1.signals;
  sol.ambiguity_sats = session.columns.sats();
  // The unknowns after the position (and the zenith delay, when estimated) are the ambiguities,
  // one per column.
  sol.ambiguities.assign(adj.x.begin() + static_cast<std::ptrdiff_t>(dd::FirstAmbiguity(l1)),
                         adj.x.end());
  sol.ambiguity_fixed.assign(m, false);
  for (size_t c = 0; c < m; ++c)
    if (!std::isnan(known[c])) {
      sol.ambiguities[c] = known[c];
      sol.ambiguity_fixed[c] = true;
    }
  // Counts the L1 integers held, not those of the joint fix.
  sol.fixed_count = held;
}

}  // namespace

BaselineSolution SolveCodeBaseline(std::span<const DdEpoch> epochs, const Vec3& base,
                                   const Vec3& rover_approx, const DdOptions& options) {
  BaselineSolution sol;
  sol.rover = rover_approx;
  // Each pass recomputes every epoch's geometry at the position the previous pass reached.
  for (int it = 0; it < options.iterations; ++it) {
    const NormalEquations ne =
        dd::AccumulateEpochs(epochs.size(), 3, options, [&](size_t k, NormalEquations& part) {
          const auto g = dd::Geometry(epochs[k], base, sol.rover, options);
          // An epoch with fewer than two satellites gives no double difference.
          if (g.size() >= 2) dd::AddCodeBlock(part, g, 3, options);
        });
    std::vector<double> dx;
    SymMatrix q(3);
    // A failure returns the last solved position, so ok stays false only when the first pass
    // fails.
    if (ne.observations() < 3 || !ne.Solve(dx, &q)) return sol;
    for (int c = 0; c < 3; ++c)
      sol.rover[c] += dx[c];
    sol.sigma0 = dd::VarianceFactor(ne, dx);
    sol.observations = ne.observations();
    // The covariance is scaled only when observations exceed the three unknowns.
    ScaledPositionCovariance(q, sol.sigma0, ne.observations() > 3, sol.covariance);
    sol.ok = true;
    if (std::sqrt(dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2]) < 1e-4) break;
  }
  return sol;
}

BaselineSolution SolvePhaseBaseline(std::span<const DdEpoch> epochs, const Vec3& base,
                                    const Vec3& rover_approx, const DdOptions& options,
                                    double min_ratio) {
  // The code solution supplies the starting rover; when it failed it is returned as it is.
  BaselineSolution sol = SolveCodeBaseline(epochs, base, rover_approx, options);
  if (!sol.ok) return sol;
  // Cleared until the float phase adjustment solves.
  sol.ok = false;
  const dd::References refs = dd::PickReferences(epochs, base, std::span(&sol.rover, 1), options);
  sol.references = refs;
  sol.signals = options.signals;
  // std::map is ordered, so this is the reference under the lowest key.
  sol.reference_sat = refs.empty() ? 0 : refs.begin()->second;
  const dd::PhaseSession session =
      dd::OpenSession(epochs, base, std::span(&sol.rover, 1), options, refs);
  const dd::Adjustment flt = dd::AdjustStatic(epochs, base, sol.rover, session, options);
  if (!flt.ok) {
    sol.why_not_fixed = "no carrier-phase solution";
    return sol;
  }
  const size_t first = dd::FirstAmbiguity(options), m = session.columns.count();
  sol.rover = flt.rover;
  sol.ambiguity_sats = session.columns.sats();
  sol.ambiguities.assign(flt.x.begin() + static_cast<std::ptrdiff_t>(first), flt.x.end());
  sol.sigma0 = flt.sigma0;
  sol.observations = flt.observations;
  ScaledPositionCovariance(flt.q, flt.sigma0, true, sol.covariance);
  sol.ok = true;

  // Each early return from here on leaves the float solution in sol, with its reason.
  if (AnyIonoFree(options)) {
    sol.why_not_fixed = "ionosphere-free ambiguities are not integers";
    return sol;
  }
  if (!options.fix_integers) {
    sol.why_not_fixed = "integer fixing is off";
    return sol;
  }
  if (session.supported_epochs < kMinFixEpochs) {
    sol.why_not_fixed =
        Text("%.0f epochs with five or more satellites, %.0f needed",
             static_cast<double>(session.supported_epochs), static_cast<double>(kMinFixEpochs));
    return sol;
  }
  // The ambiguity block of the float cofactor matrix, offset past the position and zenith
  // unknowns.
  SymMatrix qa(m);
  for (size_t r = 0; r < m; ++r)
    for (size_t c = 0; c < m; ++c)
      qa(r, c) = flt.q(first + r, first + c);
  std::vector<bool> eligible(m);
  // An ambiguity whose arc spans fewer than kMinArcEpochs epochs (for example 4) is left out of
  // the fix.
  for (size_t c = 0; c < m; ++c)
    eligible[c] = session.columns.epochs()[c] >= kMinArcEpochs;
  FixPolicy policy;
  policy.min_ratio = min_ratio;
  const FixChoice choice = ChooseFix(sol.ambiguities, qa, eligible, policy);
  sol.ratio = choice.ratio;
  if (!choice.ok) {
    sol.why_not_fixed = choice.why_not;
    return sol;
  }
  // NaN marks an ambiguity still unknown; only the subset ChooseFix fixed carries its integer.
  std::vector<double> known(m, NAN);
  for (size_t k = 0; k < choice.fixed.size(); ++k)
    known[choice.fixed[k]] = choice.integers[k];
  // The fixed adjustment relinearises from the float position, with the fixed ambiguities removed
  // as unknowns.
  const dd::Adjustment fix = dd::AdjustStatic(epochs, base, flt.rover, session, options, &known);
  if (!fix.ok) {
    sol.why_not_fixed = "the fixed adjustment did not solve";
    return sol;
  }
  if (!ResidualsAgree(fix.sigma0, flt.sigma0)) {
    sol.why_not_fixed =
        Text("fixed residuals disagree with the float ones (sigma0 %.2f against %.2f)", fix.sigma0,
             flt.sigma0);
    return sol;
  }
  sol.rover = fix.rover;
  sol.sigma0 = fix.sigma0;
  ScaledPositionCovariance(fix.q, fix.sigma0, true, sol.covariance);
  sol.ambiguity_fixed.assign(m, false);
  for (size_t c = 0; c < m; ++c)
    if (!std::isnan(known[c])) {
      sol.ambiguities[c] = known[c];
      sol.ambiguity_fixed[c] = true;
    }
  sol.fixed = true;
  sol.fixed_count = choice.fixed.size();
  // Only a multi-signal set led by L1 keeps the joint integers and takes its position from L1
  // alone; sol stays as here if that fails.
  if (options.signals.size() > 1 && options.signals.front() == Signal::kL1) {
    sol.joint_signals = options.signals;
    sol.joint_integers = known;
    PositionFromFirstFrequency(epochs, base, options, session, known, sol);
  }
  return sol;
}

bool MostlyDualFrequency(const std::vector<DdEpoch>& epochs) {
  // Counts satellite-epochs with all four second-frequency values nonzero; true from half of them
  // (3 of 6 suffices), false with no observations.
  size_t both = 0, total = 0;
  for (const DdEpoch& e : epochs)
    for (const DdSatellite& s : e.sats) {
      ++total;
      if (s.base_phase2 != 0 && s.rover_phase2 != 0 && s.base_code2 != 0 && s.rover_code2 != 0)
        ++both;
    }
  return total > 0 && both * 2 >= total;
}

bool AnyThirdFrequency(const std::vector<DdEpoch>& epochs) {
  for (const DdEpoch& e : epochs)
    for (const DdSatellite& s : e.sats)
      if (s.base_phase3 != 0 && s.rover_phase3 != 0) return true;
  return false;
}

std::string ChooseSignals(bool dual, const std::string& no_cancel, DdOptions& options) {
  // An ionosphere that cancels allows integers: both frequencies when dual, else L1.
  if (no_cancel.empty()) {
    options.signals =
        dual ? std::vector<Signal>{Signal::kL1, Signal::kL2} : std::vector<Signal>{Signal::kL1};
    return "";
  }
  // The ionosphere-free combination is never fixed; with one frequency only, signals are left as
  // they were.
  options.fix_integers = false;
  if (!dual) return no_cancel + " and has one frequency only";
  options.signals = {Signal::kIonoFree};
  options.iono_free_code = true;
  return no_cancel + ": ionosphere-free float solution";
}

bool JoinThirdFrequency(DdOptions& options) {
  // Appends L5 only to exactly {L1, L2} with fixing on; any other set is left as it is.
  if (!options.fix_integers || options.signals != std::vector<Signal>{Signal::kL1, Signal::kL2})
    return false;
  options.signals.push_back(Signal::kL5);
  return true;
}

}  // namespace voxeng

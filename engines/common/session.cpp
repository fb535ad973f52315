/*
 * Sets up a two-receiver session: it picks the longest common span of base and rover occupations,
 * reads each one's epochs over that span widened by the pairing tolerance, and joins them into
 * double-difference epochs using the GPS ephemerides and, optionally, a second broadcast store. It
 * also finds a base position through a chain of fallbacks and scales a formal covariance into a
 * reported rms.
 */
#include "session.h"

#include <algorithm>
#include <cmath>

#include "combinations.h"
#include "point_solution.h"

namespace voxeng::io {

namespace {

// Compares whole seconds first, then milliseconds; equal times are not Before.
bool Before(const TimeMs& a, const TimeMs& b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.ms < b.ms);
}

}  // namespace

// Writes from and to even when it returns false. Example: a covering 0–100 s and b covering 50–200
// s gives from 50 and to 100, which passes the one-second test.
bool Overlap(const Occupation& a, const Occupation& b, TimeMs& from, TimeMs& to) {
  if (a.epochs == 0 || b.epochs == 0) return false;
  from = Before(a.first, b.first) ? b.first : a.first;
  to = Before(a.last, b.last) ? a.last : b.last;
  return Seconds(to) - Seconds(from) >= 1.0;
}

std::optional<SessionSpan> LongestOverlap(const std::vector<Occupation>& bases,
                                          const std::vector<Occupation>& rovers) {
  std::optional<SessionSpan> best;
  double best_length = 0;
  for (const auto& b : bases)
    for (const auto& r : rovers) {
      TimeMs from, to;
      // The same occupation can appear among both bases and rovers; pairing it with itself is
      // skipped.
      if (b.id == r.id || !Overlap(b, r, from, to)) continue;
      const double length = Seconds(to) - Seconds(from);
      // The strict comparison keeps the first pair found when two spans are equally long.
      if (length > best_length) {
        best_length = length;
        best = SessionSpan{b, r, from, to};
      }
    }
  return best;
}

std::vector<EpochObs> ReadSpanEpochs(uint32_t occupation_id, uint32_t interval_ms,
                                     const TimeMs& from, const TimeMs& to, const StopRequest& stop,
                                     bool all_systems) {
  const TimeMs wide_from = ShiftMs(from, -kMaxPairingMs), wide_to = ShiftMs(to, kMaxPairingMs);
  return ReadEpochs(occupation_id, interval_ms, &wide_from, &wide_to, stop, all_systems);
}

std::vector<DdEpoch> PairEpochs(const std::vector<EpochObs>& base,
                                const std::vector<EpochObs>& rover, const Ephemerides& eph,
                                const BroadcastStore* others) {
  BroadcastLookup other;
  // Without a store, `other` stays empty and only GPS satellites pair.
  if (others) other = [others](SatId sat, double t) { return others->Find(sat, t); };
  return PairEpochs(
      base, rover, [&eph](int prn, double t) { return eph.Find(prn, t); },
      PairingToleranceMs(base, rover), other);
}

std::optional<Vec3> MeanPointPosition(const std::vector<EpochObs>& epochs, const Ephemerides& eph,
                                      size_t step) {
  Vec3 sum{};
  size_t count = 0;
  Vec3 start{};
  // A step of 0 is treated as 1.
  for (size_t k = 0; k < epochs.size(); k += std::max<size_t>(step, 1)) {
    const EpochObs& e = epochs[k];
    std::vector<RangeObservation> obs;
    bool dual = true;
    // The ionosphere-free code is used only if every satellite with an orbit has P2; one missing
    // P2 switches the whole epoch to P1.
    for (const SatObs& s : e.sats)
      if (eph.Find(s.prn, e.t) && s.p2 == 0) dual = false;
    for (const SatObs& s : e.sats)
      if (const vox_GpsOrbitParams* orbit = eph.Find(s.prn, e.t))
        obs.push_back({s.prn, orbit, dual ? IonoFree(s.p1, s.p2) : s.p1, dual});
    PointOptions options;
    // Each solve starts from the previous epoch's solution; the first starts from the zero vector.
    options.initial = start;
    const PointSolution sol = SolvePoint(e.t, obs, options);
    if (!sol.ok) continue;
    start = sol.position;
    sum = sum + sol.position;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return (1.0 / count) * sum;
}

std::optional<BasePosition> ResolveBase(const Occupation& occupation,
                                        const std::vector<EpochObs>& epochs,
                                        const Ephemerides& eph) {
  if (const auto p = PointPosition(occupation.point_id)) {
    const char* source = p->site_type == VOX_SITE_KNOWN    ? "known"
                         : p->site_type == VOX_SITE_SOLVED ? "solved"
                                                           : "navigation mean";
    return BasePosition{p->xyz, p->rms, source};
  }
  if (const auto nav = NavCoord(occupation.id)) return BasePosition{*nav, 0, "navigation"};
  // This samples about 60 epochs: 600 epochs give a step of 10, and fewer than 120 epochs give a
  // step of 1.
  const size_t step = std::max<size_t>(1, epochs.size() / 60);
  if (const auto antenna = MeanPointPosition(epochs, eph, step))
    return BasePosition{MarkOf(*antenna, occupation), 0, "single-point"};
  return std::nullopt;
}

double ReportedRms(const SymMatrix& covariance, size_t epochs, double span_seconds, bool phase,
                   double length, bool troposphere_estimated) {
  constexpr double kCorrelationSeconds = 120.0;
  const double trace = covariance(0, 0) + covariance(1, 1) + covariance(2, 2);
  // Example: 3600 s and 3600 epochs give 31 independent epochs, so the trace is scaled by about
  // 116.
  const double independent =
      std::clamp(span_seconds / kCorrelationSeconds + 1.0, 1.0, std::max(1.0, double(epochs)));
  double variance = std::max(trace, 0.0) * std::max(1.0, epochs / independent);
  const double troposphere = troposphere_estimated ? 0.005 : 0.015;
  // At a length of 10 km, the orbit term adds 0.01 m in quadrature.
  if (phase) variance += troposphere * troposphere + (1e-6 * length) * (1e-6 * length);
  return std::sqrt(variance);
}

}  // namespace voxeng::io

/*
 * Adjusts a network of three-dimensional baselines by least squares and adds loop and independence
 * checks. Approximate carries coordinates along the baselines from one held point; Adjust then
 * solves once for corrections to those coordinates, with each baseline contributing three
 * correlated rows weighted by its inverse covariance and the held or known points contributing
 * constraint rows. From the inverse normal matrix it derives point covariances, standardised
 * residuals, v'Pv, the redundancy and a chi-square global test. TriangleMisclosures averages the
 * observations of every point pair and closes each triangle, and IndependentOfSession keeps a
 * spanning forest of a session's shortest baselines.
 */
#include "network_adjustment.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace voxeng::net {

namespace {

// Holding a point this firmly leaves it where it is without spoiling the factorisation.
constexpr double kHeldWeight = 1e12;  // 1/m^2

// Approximate coordinates: from the held point (its known place, else the origin) along the
// baselines. False when some point is not reached.
bool Approximate(const std::vector<Point>& points, const std::vector<Baseline>& baselines,
                 size_t start, std::vector<Vec3>& out) {
  out.assign(points.size(), Vec3{});
  std::vector<bool> reached(points.size(), false);
  // An unknown start point is placed at the origin, so in that case all approximate coordinates
  // are relative.
  out[start] = points[start].known.value_or(Vec3{});
  reached[start] = true;
  // Passes repeat until one reaches nothing new, so the order of the baselines only changes how
  // many passes are needed.
  for (bool grew = true; grew;) {
    grew = false;
    for (const Baseline& b : baselines) {
      // Only a baseline with exactly one reached end extends the set. Example: from 0, baseline
      // 0→1 sets point 1, then 2→1 sets point 2 as out[1] - delta in the same pass.
      if (reached[b.from] == reached[b.to]) continue;
      if (reached[b.from])
        out[b.to] = out[b.from] + b.delta;
      else
        out[b.from] = out[b.to] - b.delta;
      reached[b.from] = reached[b.to] = true;
      grew = true;
    }
  }
  return std::all_of(reached.begin(), reached.end(), [](bool r) { return r; });
}

// The 3x3 block coupling point r with point c in a 3n matrix ordered x, y, z per point.
SymMatrix Block(const SymMatrix& q, size_t r, size_t c) {
  SymMatrix out(3);
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      out(i, j) = q(3 * r + i, 3 * c + j);
  return out;
}

double QuadraticForm(const Vec3& v, const SymMatrix& w) {
  double sum = 0;
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      sum += v[i] * w(i, j) * v[j];
  return sum;
}

}  // namespace

// Takes the normal quantile z from t = sqrt(-2 ln q), then applies Wilson-Hilferty, k (1 - h + z
// sqrt(h))^3 with h = 2/(9k). Example: p = 0.95, dof = 3 gives t ≈ 2.448, z ≈ 1.645 and a bound of
// about 7.78.
double ChiSquareQuantile(double p, size_t dof) {
  if (dof == 0) return 0;
  // The normal quantile by the rational approximation of Abramowitz and Stegun 26.2.23.
  const double q = p < 0.5 ? p : 1 - p;
  const double t = std::sqrt(-2 * std::log(q));
  double z = t - (2.515517 + 0.802853 * t + 0.010328 * t * t) /
                     (1 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
  if (p < 0.5) z = -z;
  const double k = static_cast<double>(dof), h = 2.0 / (9.0 * k);
  const double cube = 1 - h + z * std::sqrt(h);
  return k * cube * cube * cube;
}

Adjustment Adjust(const std::vector<Point>& points, const std::vector<Baseline>& baselines,
                  Constraint constraint) {
  Adjustment out;
  const size_t n = points.size();
  if (n == 0 || baselines.empty()) {
    out.why = "no baselines";
    return out;
  }
  // The hold goes to the first point that has a known place; with none, kKnownPoints fails while
  // kMinimal holds point 0 at the origin.
  size_t held = 0;
  while (held < n && !points[held].known)
    ++held;
  if (held == n) {
    if (constraint == Constraint::kKnownPoints) {
      out.why = "no known point";
      return out;
    }
    held = 0;
  }
  std::vector<Vec3> approx;
  if (!Approximate(points, baselines, held, approx)) {
    out.why = "the baselines do not join every point";
    return out;
  }
  // The unknowns are corrections to the approximate coordinates, three per point.
  NormalEquations ne(3 * n);
  // The three rows are reused for every baseline; row c has +1 at the to point and -1 at the from
  // point for component c.
  std::vector<std::vector<double>> rows(3, std::vector<double>(3 * n, 0.0));
  std::vector<SymMatrix> weights;
  for (const Baseline& b : baselines) {
    SymMatrix w(3);
    // The weight is the inverse covariance, and a baseline whose covariance cannot be inverted
    // stops the whole adjustment.
    if (!InvertSpd(b.covariance, w)) {
      out.why = "a baseline's covariance is not positive definite";
      return out;
    }
    const Vec3 computed = approx[b.to] - approx[b.from];
    std::vector<double> l(3);
    for (size_t c = 0; c < 3; ++c) {
      std::fill(rows[c].begin(), rows[c].end(), 0.0);
      rows[c][3 * b.to + c] = 1;
      rows[c][3 * b.from + c] = -1;
      l[c] = b.delta[c] - computed[c];
    }
    ne.AddCorrelated(rows, l, w);
    // The weights are kept for v'Pv once the coordinates are adjusted.
    weights.push_back(w);
  }
  size_t conditions = 0;
  for (size_t p = 0; p < n; ++p) {
    // kMinimal constrains only the held point, kKnownPoints every known point. The sigma floor of
    // 1e-6 m caps the weight at 1e12; a sigma of 0.001 m gives 1e6.
    const bool minimal_hold = constraint == Constraint::kMinimal && p == held;
    const bool known = constraint == Constraint::kKnownPoints && points[p].known;
    if (!minimal_hold && !known) continue;
    const double sigma = std::max(points[p].known_sigma, 1e-6);
    for (size_t c = 0; c < 3; ++c) {
      std::vector<double> row(3 * n, 0.0);
      row[3 * p + c] = 1;
      // For the held point its approximate place already equals its known one (or the origin), so
      // l is 0 and the row only pins its correction.
      const double l = points[p].known ? (*points[p].known)[c] - approx[p][c] : 0.0;
      ne.Add(row, l, minimal_hold ? kHeldWeight : 1 / (sigma * sigma));
    }
    // Only known-point conditions count as observations; the minimal hold is accounted for by
    // removing its three unknowns instead.
    if (known) conditions += 3;
  }
  std::vector<double> x;
  SymMatrix q;
  // q is the inverse of N, the cofactor matrix of the corrections.
  if (!ne.Solve(x, &q)) {
    out.why = "the network cannot be solved";
    return out;
  }
  out.ok = true;
  for (size_t p = 0; p < n; ++p) {
    out.coordinates.push_back(approx[p] + Vec3{x[3 * p], x[3 * p + 1], x[3 * p + 2]});
    out.covariances.push_back(Block(q, p, p));
  }
  for (size_t k = 0; k < baselines.size(); ++k) {
    const Baseline& b = baselines[k];
    BaselineResidual r;
    // Residual as adjusted baseline minus observed.
    r.residual = (out.coordinates[b.to] - out.coordinates[b.from]) - b.delta;
    out.weighted_squares += QuadraticForm(r.residual, weights[k]);
    // The residuals' cofactors: the observation's less the adjusted baseline's.
    const SymMatrix tt = Block(q, b.to, b.to), ff = Block(q, b.from, b.from);
    const SymMatrix tf = Block(q, b.to, b.from);
    for (size_t c = 0; c < 3; ++c) {
      // The residual's cofactor is the observation's less that of the adjusted difference, var(to)
      // + var(from) - 2 cov. Example: 1e-4 less 0.6e-4 leaves 0.4e-4, so a 0.02 m residual
      // standardises to 3.16, below 3.29.
      const double qvv = b.covariance(c, c) - (tt(c, c) + ff(c, c) - 2 * tf(c, c));
      // A cofactor this small means the component has no redundancy, and it is given 0 rather than
      // a huge ratio.
      r.standardised[c] = qvv > 1e-14 ? r.residual[c] / std::sqrt(qvv) : 0.0;
      r.largest = std::max(r.largest, std::fabs(r.standardised[c]));
    }
    r.flagged = r.largest > kCriticalStandardised;
    out.residuals.push_back(r);
  }
  // Known points add their misfit with diagonal weights 1/sigma², matching the constraint rows.
  for (size_t p = 0; p < n && constraint == Constraint::kKnownPoints; ++p)
    if (points[p].known) {
      const Vec3 v = out.coordinates[p] - *points[p].known;
      const double s2 =
          std::max(points[p].known_sigma, 1e-6) * std::max(points[p].known_sigma, 1e-6);
      out.weighted_squares += (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) / s2;
    }
  const size_t observations = 3 * baselines.size() + conditions;
  // Example: three points and three baselines, minimal: 9 observations, 6 unknowns, redundancy 3.
  const size_t unknowns = 3 * n - (constraint == Constraint::kMinimal ? 3 : 0);
  out.redundancy = observations > unknowns ? observations - unknowns : 0;
  // Without redundancy the variance factor and bound stay 0 and the test keeps its default pass.
  if (out.redundancy > 0) {
    out.variance_factor = out.weighted_squares / out.redundancy;
    out.chi2_upper = ChiSquareQuantile(0.95, out.redundancy);
    out.global_test_passed = out.weighted_squares <= out.chi2_upper;
  }
  return out;
}

std::vector<LoopMisclosure> TriangleMisclosures(size_t point_count,
                                                const std::vector<Baseline>& baselines) {
  // The mean observation of every pair, from the lower point to the higher.
  std::map<std::pair<size_t, size_t>, std::pair<Vec3, int>> pairs;
  for (const Baseline& b : baselines) {
    if (b.from == b.to) continue;
    const bool up = b.from < b.to;
    // Each pair is keyed low index first, and a baseline observed the other way is negated before
    // it is summed.
    auto& [sum, count] = pairs[{std::min(b.from, b.to), std::max(b.from, b.to)}];
    sum = sum + (up ? b.delta : -1.0 * b.delta);
    ++count;
  }
  auto mean = [&](size_t a, size_t b) -> std::optional<Vec3> {
    const auto it = pairs.find({a, b});
    if (it == pairs.end()) return std::nullopt;
    // Mean of the pair's observations, the sum divided by their count.
    return (1.0 / it->second.second) * it->second.first;
  };
  std::vector<LoopMisclosure> out;
  // Every triple i < j < k whose three pairs were all observed; the loop costs the cube of the
  // point count.
  for (size_t i = 0; i < point_count; ++i)
    for (size_t j = i + 1; j < point_count; ++j)
      for (size_t k = j + 1; k < point_count; ++k) {
        const auto ij = mean(i, j), jk = mean(j, k), ik = mean(i, k);
        if (!ij || !jk || !ik) continue;
        LoopMisclosure m;
        m.points[0] = i;
        m.points[1] = j;
        m.points[2] = k;
        // The path i→j→k minus the direct i→k; a consistent triangle closes to zero.
        m.misclosure = *ij + *jk - *ik;
        m.length = Norm(m.misclosure);
        m.perimeter = Norm(*ij) + Norm(*jk) + Norm(*ik);
        out.push_back(m);
      }
  return out;
}

std::vector<size_t> IndependentOfSession(const std::vector<Baseline>& baselines,
                                         const std::vector<size_t>& session) {
  // Shortest first, so the greedy union below keeps the shortest baselines that join new groups.
  std::vector<size_t> order = session;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return Norm(baselines[a].delta) < Norm(baselines[b].delta);
  });
  std::map<size_t, size_t> parent;
  // A point absent from the map is its own root.
  auto root = [&](size_t p) {
    while (parent.count(p) && parent[p] != p)
      p = parent[p];
    return p;
  };
  std::vector<size_t> out;
  for (size_t k : order) {
    const size_t a = root(baselines[k].from), b = root(baselines[k].to);
    // Both ends already in one group: the baseline adds no independent information.
    if (a == b) continue;  // a sum of baselines already taken
    parent[a] = b;
    // Makes b a root when it is new; an existing entry is left alone.
    parent.emplace(b, b);
    out.push_back(k);
  }
  // The chosen indices are returned ascending rather than by length.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace voxeng::net

// Kinematic carrier-phase solution: positions of every epoch and the ambiguities of the
// session in one least-squares adjustment. Each epoch's three position unknowns are
// eliminated from the normal equations as soon as its observations are in (a Schur
// complement), so only the ambiguities' matrix grows; after the ambiguities are solved (and
// fixed), each epoch's position follows by back-substitution.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ambiguity_fix.h"
#include "dd_geometry.h"

namespace voxeng {

using dd::SatGeometry;

namespace {

// The reduced normal equations of one epoch, kept for the back-substitution.
struct EpochBlock {
  bool used = false;
  SymMatrix p_inv{3};                    // (N_pp)^-1
  std::vector<std::vector<double>> npa;  // 3 rows x m ambiguity columns
  std::vector<double> bp = std::vector<double>(3, 0.0);
};

// As the static solution: a fix needs enough epochs with four or more phase double
// differences, and an ambiguity enough epochs of its arc.
constexpr size_t kMinFixEpochs = 10;
constexpr size_t kMinArcEpochs = 5;

// Adds one epoch (positions eliminated) to the ambiguities' normal equations.
bool ReduceEpoch(const NormalEquations& ne, size_t m, SymMatrix& naa, std::vector<double>& ba,
                 EpochBlock& block) {
  const SymMatrix& n = ne.matrix();
  const std::vector<double>& b = ne.rhs();
  SymMatrix npp(3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      npp(r, c) = n(r, c);
  if (!InvertSpd(npp, block.p_inv)) return false;
  block.npa.assign(3, std::vector<double>(m, 0.0));
  for (int r = 0; r < 3; ++r) {
    block.bp[r] = b[r];
    for (size_t c = 0; c < m; ++c)
      block.npa[r][c] = n(r, 3 + c);
  }
  // t = P^-1 * Npa (3 x m), then Naa += Naa of the epoch - Npa' t and ba += b_a - t' bp.
  std::vector<std::vector<double>> t(3, std::vector<double>(m, 0.0));
  for (int r = 0; r < 3; ++r)
    for (size_t c = 0; c < m; ++c)
      for (int k = 0; k < 3; ++k)
        t[r][c] += block.p_inv(r, k) * block.npa[k][c];
  for (size_t i = 0; i < m; ++i) {
    double bi = b[3 + i];
    for (int k = 0; k < 3; ++k)
      bi -= t[k][i] * block.bp[k];
    ba[i] += bi;
    for (size_t j = 0; j < m; ++j) {
      double v = n(3 + i, 3 + j);
      for (int k = 0; k < 3; ++k)
        v -= block.npa[k][i] * t[k][j];
      naa(i, j) += v;
    }
  }
  block.used = true;
  return true;
}

// The fit of one pass of epoch-by-epoch positions with every ambiguity held at a value.
struct HeldFit {
  double vtpv = 0;          // weighted squared residuals
  size_t observations = 0;  // double differences
  size_t epochs = 0;        // epochs solved (three unknowns each)
  // Standard deviation of unit weight, `free` ambiguities counted as unknowns.
  double Sigma0(size_t free) const {
    const double redundancy = static_cast<double>(observations) -
                              3.0 * static_cast<double>(epochs) - static_cast<double>(free);
    return redundancy > 0 ? std::sqrt(std::max(vtpv, 0.0) / redundancy) : 0.0;
  }
};

// Solves every epoch on its own with the ambiguities held at `held` (by column, as the
// session's columns count from 0); moves sol's positions when `apply`. The sums are taken per
// chunk of epochs and added in chunk order, so they do not depend on the threads.
HeldFit HeldPass(std::span<const DdEpoch> epochs, const Vec3& base, const dd::References& refs,
                 const DdOptions& options, const std::vector<double>& held, KinematicSolution& sol,
                 bool apply) {
  const size_t n = epochs.size();
  const auto geometry = dd::SessionGeometry(epochs, base, sol.rover, options);
  dd::AmbiguityColumns columns;
  std::vector<std::vector<int>> column_of(n);
  for (size_t k = 0; k < n; ++k)
    column_of[k] = columns.Assign(geometry[k], refs, options.signals, 0);
  std::vector<HeldFit> parts(dd::kEpochChunks);
  const size_t chunks = dd::ForEpochChunks(n, options, [&](size_t chunk, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const auto& g = geometry[k];
      if (g.size() < 2) continue;
      NormalEquations ne(3);
      dd::AddCodeBlock(ne, g, 3, options);
      dd::AddPhaseBlock(ne, g, refs, column_of[k], 3, options, &held, 0);
      std::vector<double> dx;
      SymMatrix q(3);
      if (!ne.Solve(dx, &q)) continue;
      HeldFit& part = parts[chunk];
      part.vtpv += ne.weighted_ll();
      for (int c = 0; c < 3; ++c)
        part.vtpv -= dx[c] * ne.rhs()[c];
      part.observations += ne.observations();
      ++part.epochs;
      if (!apply) continue;
      for (int c = 0; c < 3; ++c)
        sol.rover[k][c] += dx[c];
      sol.covariance[k] = q;
    }
  });
  HeldFit total;
  for (size_t c = 0; c < chunks; ++c) {
    total.vtpv += parts[c].vtpv;
    total.observations += parts[c].observations;
    total.epochs += parts[c].epochs;
  }
  return total;
}

}  // namespace

KinematicSolution SolveKinematicPhase(std::span<const DdEpoch> epochs, const Vec3& base,
                                      std::span<const Vec3> rover_approx, const DdOptions& options,
                                      double min_ratio) {
  KinematicSolution sol;
  const size_t n = epochs.size();
  if (n == 0 || rover_approx.empty()) return sol;
  sol.rover.resize(n);
  sol.epoch_ok.assign(n, false);
  sol.covariance.assign(n, SymMatrix(3));
  // Start every epoch from its own code solution (one thread per epoch chunk; each epoch's
  // code solution iterates on its own, so the chunks need nothing of each other).
  DdOptions single = options;
  single.parallel = nullptr;
  dd::ForEpochChunks(n, options, [&](size_t, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const Vec3 start = rover_approx[std::min(k, rover_approx.size() - 1)];
      const BaselineSolution code = SolveCodeBaseline(epochs.subspan(k, 1), base, start, single);
      sol.rover[k] = code.ok ? code.rover : start;
    }
  });
  const dd::References refs = dd::PickReferences(epochs, base, sol.rover, options);
  sol.reference_sat = refs.empty() ? 0 : refs.begin()->second;
  const size_t signals = options.signals.size();

  SymMatrix naa_inv;
  dd::AmbiguityColumns columns;
  size_t supported = 0;
  for (int it = 0; it < options.iterations; ++it) {
    columns = dd::AmbiguityColumns();
    supported = 0;
    const auto geometry = dd::SessionGeometry(epochs, base, sol.rover, options);
    std::vector<std::vector<int>> column_of(n);
    for (size_t k = 0; k < n; ++k) {
      column_of[k] = columns.Assign(geometry[k], refs, options.signals, 3);
      size_t rows = 0;
      for (size_t i = 0; i < geometry[k].size() && signals > 0; ++i)
        if (column_of[k][i * signals] >= 0) ++rows;
      if (rows >= 4) ++supported;
    }
    const size_t m = columns.count();
    if (m == 0) return sol;
    // Each chunk of epochs sums its own reduced equations; the sums are added in chunk
    // order, so the result does not depend on the threads.
    std::vector<SymMatrix> naa_of(dd::kEpochChunks, SymMatrix(m));
    std::vector<std::vector<double>> ba_of(dd::kEpochChunks, std::vector<double>(m, 0.0));
    std::vector<EpochBlock> blocks(n);
    const size_t chunks = dd::ForEpochChunks(n, options, [&](size_t c, size_t from, size_t to) {
      for (size_t k = from; k < to; ++k) {
        if (geometry[k].size() < 2) continue;
        NormalEquations ne(3 + m);
        dd::AddCodeBlock(ne, geometry[k], 3 + m, options);
        dd::AddPhaseBlock(ne, geometry[k], refs, column_of[k], 3 + m, options);
        ReduceEpoch(ne, m, naa_of[c], ba_of[c], blocks[k]);
      }
    });
    SymMatrix naa(m);
    std::vector<double> ba(m, 0.0);
    for (size_t c = 0; c < chunks; ++c) {
      for (size_t i = 0; i < naa.v.size(); ++i)
        naa.v[i] += naa_of[c].v[i];
      for (size_t i = 0; i < m; ++i)
        ba[i] += ba_of[c][i];
    }
    if (!InvertSpd(naa, naa_inv)) return sol;
    std::vector<double> a(m, 0.0);
    for (size_t i = 0; i < m; ++i)
      for (size_t j = 0; j < m; ++j)
        a[i] += naa_inv(i, j) * ba[j];
    double largest_step = 0;
    for (size_t k = 0; k < n; ++k) {
      sol.epoch_ok[k] = blocks[k].used;
      if (!blocks[k].used) continue;
      std::vector<double> rhs = blocks[k].bp;
      for (int r = 0; r < 3; ++r)
        for (size_t c = 0; c < m; ++c)
          rhs[r] -= blocks[k].npa[r][c] * a[c];
      for (int r = 0; r < 3; ++r) {
        double dx = 0;
        for (int c = 0; c < 3; ++c)
          dx += blocks[k].p_inv(r, c) * rhs[c];
        sol.rover[k][r] += dx;
        largest_step = std::max(largest_step, std::fabs(dx));
      }
      sol.covariance[k] = blocks[k].p_inv;
    }
    sol.ambiguity_sats = columns.sats();
    sol.ambiguities = a;
    sol.ok = true;
    if (largest_step < 1e-4) break;
  }

  if (!sol.ok) return sol;
  for (const Signal s : options.signals)
    if (s == Signal::kIonoFree) {
      sol.why_not_fixed = "ionosphere-free ambiguities are not integers";
      return sol;
    }
  if (!options.fix_integers) {
    sol.why_not_fixed = "integer fixing is off";
    return sol;
  }
  if (supported < kMinFixEpochs) {
    sol.why_not_fixed = "too few epochs with five or more satellites";
    return sol;
  }
  const size_t m = columns.count();
  std::vector<bool> eligible(m);
  for (size_t c = 0; c < m; ++c)
    eligible[c] = columns.epochs()[c] >= kMinArcEpochs;
  FixPolicy policy;
  policy.min_ratio = min_ratio;
  const FixChoice choice = ChooseFix(sol.ambiguities, naa_inv, eligible, policy);
  sol.ratio = choice.ratio;
  if (!choice.ok) {
    sol.why_not_fixed = choice.why_not;
    return sol;
  }
  // With the integers known every epoch stands alone: phase double differences to the
  // millimetre, code along only to keep the normal equations whole. Ambiguities outside the
  // fixed subset keep their float values.
  std::vector<double> held = sol.ambiguities;
  for (size_t k = 0; k < choice.fixed.size(); ++k)
    held[choice.fixed[k]] = choice.integers[k];
  const KinematicSolution floating = sol;
  const double float_sigma0 =
      HeldPass(epochs, base, refs, options, sol.ambiguities, sol, false).Sigma0(m);
  for (int it = 0; it < 2; ++it)
    HeldPass(epochs, base, refs, options, held, sol, true);
  const double fixed_sigma0 =
      HeldPass(epochs, base, refs, options, held, sol, false).Sigma0(m - choice.fixed.size());
  if (!ResidualsAgree(fixed_sigma0, float_sigma0)) {
    sol = floating;
    char text[120];
    std::snprintf(text, sizeof text,
                  "fixed residuals disagree with the float ones (sigma0 %.2f against %.2f)",
                  fixed_sigma0, float_sigma0);
    sol.why_not_fixed = text;
    return sol;
  }
  sol.ambiguities = held;
  sol.fixed = true;
  return sol;
}

}  // namespace voxeng

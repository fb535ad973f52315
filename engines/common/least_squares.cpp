/*
 * Accumulates weighted normal equations N = A'WA, b = A'Wl and the sum l'Wl from single or
 * correlated observations, then solves them by an in-place Cholesky factor and forward and back
 * substitution. Add, AddCorrelated and Merge all update the same N, b, l'Wl and observation count,
 * so they may be mixed in any order before Solve. Solve works on a copy of N, leaving the
 * accumulated equations usable for further solves, and InvertSpd builds an inverse column by
 * column from the same factor.
 */
#include "least_squares.h"

#include <algorithm>
#include <cmath>

namespace voxeng {

void NormalEquations::Add(const std::vector<double>& a, double l, double w) {
  const size_t n = n_.n;
  for (size_t r = 0; r < n; ++r) {
    // A zero coefficient adds nothing to row r of N or to b[r], so sparse rows cost only their
    // nonzero entries in the outer loop.
    if (a[r] == 0) continue;
    for (size_t c = 0; c < n; ++c)
      n_(r, c) += a[r] * w * a[c];
    b_[r] += a[r] * w * l;
  }
  // Kept so that v'Pv can later be had as l'Wl - x'b without revisiting the observations.
  ll_ += l * w * l;
  ++count_;
}

void NormalEquations::AddCorrelated(const std::vector<std::vector<double>>& a,
                                    const std::vector<double>& l, const SymMatrix& w) {
  // Double-difference rows touch the three position unknowns and one ambiguity of many:
  // working on each row's nonzero entries keeps an epoch's cost independent of how many
  // ambiguities the session has.
  const size_t m = a.size(), n = n_.n;
  // Each row's nonzero columns are listed once, then reused for all m partner rows.
  std::vector<std::vector<size_t>> nonzero(m);
  for (size_t i = 0; i < m; ++i)
    for (size_t c = 0; c < n; ++c)
      if (a[i][c] != 0) nonzero[i].push_back(c);
  for (size_t i = 0; i < m; ++i)
    for (size_t k = 0; k < m; ++k) {
      const double wik = w(i, k);
      if (wik == 0) continue;
      for (const size_t r : nonzero[i]) {
        const double air = a[i][r] * wik;
        for (const size_t c : nonzero[k])
          n_(r, c) += air * a[k][c];
        b_[r] += air * l[k];
      }
      // Adds l[i] w(i,k) l[k], so after all pairs ll_ has grown by l'Wl of the whole group.
      ll_ += l[i] * wik * l[k];
    }
  // Each row counts as one observation, however strongly it is correlated with the others.
  count_ += m;
}

void NormalEquations::Merge(const NormalEquations& other) {
  // Elementwise sums over the length the two stores share.
  for (size_t k = 0; k < n_.v.size() && k < other.n_.v.size(); ++k)
    n_.v[k] += other.n_.v[k];
  for (size_t k = 0; k < b_.size() && k < other.b_.size(); ++k)
    b_[k] += other.b_[k];
  ll_ += other.ll_;
  count_ += other.count_;
}

// Column j first reduces the diagonal by the squares already in row j, then fills the column below
// it. Example: [[4,2],[2,5]] gives L00 = 2, L10 = 2/2 = 1, d = 5 - 1 = 4, L11 = 2. On failure the
// columns already done stay overwritten.
bool Cholesky(SymMatrix& m) {
  const size_t n = m.n;
  for (size_t j = 0; j < n; ++j) {
    double d = m(j, j);
    for (size_t k = 0; k < j; ++k)
      d -= m(j, k) * m(j, k);
    // Written as !(d > 0) so that a NaN pivot also fails.
    if (!(d > 0)) return false;
    m(j, j) = std::sqrt(d);
    for (size_t i = j + 1; i < n; ++i) {
      double s = m(i, j);
      for (size_t k = 0; k < j; ++k)
        s -= m(i, k) * m(j, k);
      m(i, j) = s / m(j, j);
    }
  }
  // Clears the upper triangle so that m holds L alone; the substitutions read only the lower one.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      m(i, j) = 0;
  return true;
}

namespace {
// Solves L L' x = b with the factor of Cholesky().
void SolveFactored(const SymMatrix& l, std::vector<double>& x) {
  const size_t n = l.n;
  // Forward substitution solves L y = b in place.
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < i; ++k)
      x[i] -= l(i, k) * x[k];
    x[i] /= l(i, i);
  }
  // Back substitution solves L' x = y, reading L'(i,k) as l(k,i); the post-decrement form lets the
  // unsigned index reach 0.
  for (size_t i = n; i-- > 0;) {
    for (size_t k = i + 1; k < n; ++k)
      x[i] -= l(k, i) * x[k];
    x[i] /= l(i, i);
  }
}
}  // namespace

bool InvertSpd(const SymMatrix& m, SymMatrix& inverse) {
  SymMatrix l = m;
  if (!Cholesky(l)) return false;
  // The inverse is only replaced once the factor succeeded; a failed call leaves it untouched.
  inverse = SymMatrix(m.n);
  std::vector<double> col(m.n);
  for (size_t c = 0; c < m.n; ++c) {
    std::fill(col.begin(), col.end(), 0.0);
    col[c] = 1.0;
    SolveFactored(l, col);
    for (size_t r = 0; r < m.n; ++r)
      inverse(r, c) = col[r];
  }
  return true;
}

bool NormalEquations::Solve(std::vector<double>& x, SymMatrix* covariance) const {
  SymMatrix l = n_;
  if (!Cholesky(l)) return false;
  x = b_;
  SolveFactored(l, x);
  // The covariance factors N again, and a failure here returns false with x already written.
  if (covariance && !InvertSpd(n_, *covariance)) return false;
  return true;
}

}  // namespace voxeng

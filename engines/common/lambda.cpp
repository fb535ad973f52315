#include "lambda.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace voxeng {

namespace {

// Dense n x n matrix, row-major, for the factor and the transformation.
struct Square {
  size_t n;
  std::vector<double> v;
  explicit Square(size_t size) : n(size), v(size * size, 0.0) {}
  double& operator()(size_t r, size_t c) { return v[r * n + c]; }
  double operator()(size_t r, size_t c) const { return v[r * n + c]; }
};

double Sign(double x) {
  return x <= 0 ? -1.0 : 1.0;
}

// Q = L' diag(d) L with L unit lower triangular, eliminated from the last row up: the
// search then runs from the last ambiguity (the best determined after the reduction) down.
bool FactorLtdl(const SymMatrix& q, Square& l, std::vector<double>& d) {
  const size_t n = q.n;
  Square a(n);
  a.v = q.v;
  for (size_t i = n; i-- > 0;) {
    d[i] = a(i, i);
    if (!(d[i] > 0)) return false;
    const double root = std::sqrt(d[i]);
    for (size_t j = 0; j <= i; ++j)
      l(i, j) = a(i, j) / root;
    for (size_t j = 0; j < i; ++j)
      for (size_t k = 0; k <= j; ++k)
        a(j, k) -= l(i, k) * l(i, j);
    const double diagonal = l(i, i);
    for (size_t j = 0; j <= i; ++j)
      l(i, j) /= diagonal;
  }
  return true;
}

// Integer Gauss transformation: column j loses round(L(i, j)) times column i, which leaves
// |L(i, j)| <= 1/2 and changes the ambiguities by an integer combination only.
void Gauss(Square& l, Square& z, size_t i, size_t j) {
  const double mu = std::round(l(i, j));
  if (mu == 0) return;
  for (size_t k = i; k < l.n; ++k)
    l(k, j) -= mu * l(k, i);
  for (size_t k = 0; k < l.n; ++k)
    z(k, j) -= mu * z(k, i);
}

// Swaps ambiguities j and j+1, updating the factor so that Q stays L' D L.
void Permute(Square& l, std::vector<double>& d, Square& z, size_t j, double delta) {
  const size_t n = l.n;
  const double eta = d[j] / delta;
  const double lambda = d[j + 1] * l(j + 1, j) / delta;
  d[j] = eta * d[j + 1];
  d[j + 1] = delta;
  for (size_t k = 0; k < j; ++k) {
    const double a0 = l(j, k), a1 = l(j + 1, k);
    l(j, k) = -l(j + 1, j) * a0 + a1;
    l(j + 1, k) = eta * a0 + lambda * a1;
  }
  l(j + 1, j) = lambda;
  for (size_t k = j + 2; k < n; ++k)
    std::swap(l(k, j), l(k, j + 1));
  for (size_t k = 0; k < n; ++k)
    std::swap(z(k, j), z(k, j + 1));
}

// Decorrelation: Gauss transformations and swaps until the conditional variances d are
// ordered (largest first) as far as integer transformations can order them.
void Reduce(Square& l, std::vector<double>& d, Square& z) {
  const size_t n = l.n;
  if (n < 2) return;
  size_t j = n - 2, k = n - 2;
  while (true) {
    if (j <= k)
      for (size_t i = j + 1; i < n; ++i)
        Gauss(l, z, i, j);
    const double delta = d[j] + l(j + 1, j) * l(j + 1, j) * d[j + 1];
    if (delta + 1e-6 < d[j + 1]) {
      Permute(l, d, z, j, delta);
      k = j;
      j = n - 2;
    } else if (j == 0) {
      break;
    } else {
      --j;
    }
  }
}

// Depth-first search of the two integer vectors nearest zs in the metric L' D L, the bound
// shrinking to the second-best distance found so far.
bool Search(const Square& l, const std::vector<double>& d, const std::vector<double>& zs,
            std::vector<double> found[2], double distance[2]) {
  const size_t n = l.n;
  constexpr long kMaxSteps = 2000000;  // a pathological covariance must not hang the engine
  Square s(n);
  std::vector<double> dist(n, 0.0), zb(n), z(n), step(n);
  size_t count = 0, worst = 0;
  double bound = INFINITY;
  size_t k = n - 1;
  zb[k] = zs[k];
  z[k] = std::round(zb[k]);
  double y = zb[k] - z[k];
  step[k] = Sign(y);
  for (long c = 0; c < kMaxSteps; ++c) {
    const double candidate = dist[k] + y * y / d[k];
    if (candidate < bound) {
      if (k != 0) {
        dist[--k] = candidate;
        for (size_t i = 0; i <= k; ++i)
          s(k, i) = s(k + 1, i) + (z[k + 1] - zb[k + 1]) * l(k + 1, i);
        zb[k] = zs[k] + s(k, k);
        z[k] = std::round(zb[k]);
        y = zb[k] - z[k];
        step[k] = Sign(y);
        continue;
      }
      if (count < 2) {
        if (count == 0 || candidate > distance[worst]) worst = count;
        found[count] = z;
        distance[count++] = candidate;
      } else if (candidate < distance[worst]) {
        found[worst] = z;
        distance[worst] = candidate;
        worst = distance[0] > distance[1] ? 0 : 1;
      }
      if (count == 2) bound = distance[worst];
      z[0] += step[0];
      y = zb[0] - z[0];
      step[0] = -step[0] - Sign(step[0]);
    } else {
      if (k == n - 1) return count == 2;
      ++k;
      z[k] += step[k];
      y = zb[k] - z[k];
      step[k] = -step[k] - Sign(step[k]);
    }
  }
  return false;
}

// x with Z' x = z (Z unimodular, so x is an integer vector): Gaussian elimination with
// partial pivoting, rounded at the end.
std::vector<double> SolveTransposed(const Square& z, const std::vector<double>& rhs) {
  const size_t n = z.n;
  Square a(n);
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < n; ++c)
      a(r, c) = z(c, r);
  std::vector<double> b = rhs;
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(a(r, col)) > std::fabs(a(pivot, col))) pivot = r;
    for (size_t c = 0; c < n; ++c)
      std::swap(a(col, c), a(pivot, c));
    std::swap(b[col], b[pivot]);
    for (size_t r = col + 1; r < n; ++r) {
      const double f = a(r, col) / a(col, col);
      if (f == 0) continue;
      for (size_t c = col; c < n; ++c)
        a(r, c) -= f * a(col, c);
      b[r] -= f * b[col];
    }
  }
  std::vector<double> x(n, 0.0);
  for (size_t r = n; r-- > 0;) {
    double v = b[r];
    for (size_t c = r + 1; c < n; ++c)
      v -= a(r, c) * x[c];
    x[r] = v / a(r, r);
  }
  for (double& v : x)
    v = std::round(v);
  return x;
}

}  // namespace

double IntegerCandidates::Ratio() const {
  if (best_distance <= 0) return second_distance > 0 ? INFINITY : 0.0;
  return second_distance / best_distance;
}

bool SearchIntegers(const std::vector<double>& a, const SymMatrix& q, IntegerCandidates& out) {
  const size_t n = a.size();
  if (n == 0 || q.n != n) return false;
  Square l(n), z(n);
  std::vector<double> d(n);
  if (!FactorLtdl(q, l, d)) return false;
  for (size_t k = 0; k < n; ++k)
    z(k, k) = 1.0;
  Reduce(l, d, z);
  // The search runs on z = Z' a; the integer part of a is taken off first so that the
  // search works near zero, where doubles keep every digit of the fraction.
  std::vector<double> whole(n), fraction(n), zs(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    whole[k] = std::floor(a[k]);
    fraction[k] = a[k] - whole[k];
  }
  for (size_t c = 0; c < n; ++c)
    for (size_t r = 0; r < n; ++r)
      zs[c] += z(r, c) * fraction[r];
  std::vector<double> found[2];
  double distance[2] = {0, 0};
  if (!Search(l, d, zs, found, distance)) return false;
  const int first = distance[0] <= distance[1] ? 0 : 1;
  std::vector<double> best = SolveTransposed(z, found[first]);
  std::vector<double> second = SolveTransposed(z, found[1 - first]);
  for (size_t k = 0; k < n; ++k) {
    best[k] += whole[k];
    second[k] += whole[k];
  }
  out.best = std::move(best);
  out.second = std::move(second);
  out.best_distance = distance[first];
  out.second_distance = distance[1 - first];
  return true;
}

}  // namespace voxeng

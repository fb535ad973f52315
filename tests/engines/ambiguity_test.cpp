// The integer ambiguity search and the choice of what to fix: the search must find the same two
// nearest integer vectors as an exhaustive enumeration (whatever the decorrelation does on the
// way), and the choice must refuse what it cannot trust and say why.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ambiguity_fix.h"
#include "lambda.h"

namespace voxeng {
namespace {

double Distance(const std::vector<double>& a, const SymMatrix& q_inverse,
                const std::vector<double>& z) {
  double d = 0;
  for (size_t r = 0; r < a.size(); ++r)
    for (size_t c = 0; c < a.size(); ++c)
      d += (a[r] - z[r]) * q_inverse(r, c) * (a[c] - z[c]);
  return d;
}

// A covariance like that of a short session's ambiguities: a few directions known to
// millimetres, the rest strongly correlated along the satellites' slow motion.
SymMatrix CorrelatedCovariance(size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  SymMatrix q(n);
  for (size_t k = 0; k < n + 2; ++k) {
    std::vector<double> v(n);
    for (double& x : v)
      x = u(rng);
    const double scale = k < 2 ? 4.0 : 0.01;  // two long axes, the rest short
    for (size_t r = 0; r < n; ++r)
      for (size_t c = 0; c < n; ++c)
        q(r, c) += scale * v[r] * v[c];
  }
  for (size_t r = 0; r < n; ++r)
    q(r, r) += 1e-3;
  return q;
}

// The two nearest integer vectors by trying every vector within `span` of the rounded float.
void Enumerate(const std::vector<double>& a, const SymMatrix& q_inverse, int span, double best[2]) {
  const size_t n = a.size();
  std::vector<int> offset(n, -span);
  best[0] = best[1] = INFINITY;
  while (true) {
    std::vector<double> z(n);
    for (size_t k = 0; k < n; ++k)
      z[k] = std::round(a[k]) + offset[k];
    const double d = Distance(a, q_inverse, z);
    if (d < best[0]) {
      best[1] = best[0];
      best[0] = d;
    } else if (d < best[1]) {
      best[1] = d;
    }
    size_t k = 0;
    while (k < n && ++offset[k] > span)
      offset[k++] = -span;
    if (k == n) break;
  }
}

TEST(IntegerSearch, FindsTheTwoNearestVectorsOfAnExhaustiveSearch) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-30.0, 30.0);
  for (size_t n = 2; n <= 5; ++n)
    for (int trial = 0; trial < 6; ++trial) {
      const SymMatrix q = CorrelatedCovariance(n, rng);
      SymMatrix q_inverse(n);
      ASSERT_TRUE(InvertSpd(q, q_inverse));
      std::vector<double> a(n);
      for (double& x : a)
        x = u(rng);
      IntegerCandidates found;
      ASSERT_TRUE(SearchIntegers(a, q, found));
      double expected[2];
      Enumerate(a, q_inverse, n <= 3 ? 7 : 4, expected);
      SCOPED_TRACE(testing::Message() << "n " << n << " trial " << trial);
      // The search is exact: the enumeration (over a box) can only find worse candidates.
      EXPECT_NEAR(found.best_distance, expected[0], 1e-6 * (1 + expected[0]));
      EXPECT_LE(found.second_distance, expected[1] * (1 + 1e-9) + 1e-9);
      EXPECT_NEAR(Distance(a, q_inverse, found.best), found.best_distance,
                  1e-6 * (1 + found.best_distance));
      EXPECT_NEAR(Distance(a, q_inverse, found.second), found.second_distance,
                  1e-6 * (1 + found.second_distance));
      for (size_t k = 0; k < n; ++k)
        EXPECT_EQ(found.best[k], std::round(found.best[k]));
    }
}

TEST(IntegerSearch, ARefusedCovarianceFixesNothing) {
  SymMatrix q(2);
  q(0, 0) = 1;
  q(1, 1) = 1;
  q(0, 1) = q(1, 0) = 1;  // singular
  IntegerCandidates found;
  EXPECT_FALSE(SearchIntegers({0.2, 0.3}, q, found));
  EXPECT_FALSE(SearchIntegers({}, SymMatrix(0), found));
}

SymMatrix Diagonal(const std::vector<double>& variances) {
  SymMatrix q(variances.size());
  for (size_t k = 0; k < variances.size(); ++k)
    q(k, k) = variances[k];
  return q;
}

TEST(FixChoice, ClearFloatsAreFixedAndIneligibleOnesNeverAre) {
  const std::vector<double> a = {3.02, -7.01, 11.97, 0.03, 5.4};
  const SymMatrix q = Diagonal({1e-3, 1e-3, 1e-3, 1e-3, 1e-3});
  const FixChoice c = ChooseFix(a, q, {true, true, true, true, false}, FixPolicy{});
  ASSERT_TRUE(c.ok) << c.why_not;
  EXPECT_EQ(c.fixed, (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(c.integers, (std::vector<double>{3, -7, 12, 0}));
  EXPECT_GE(c.ratio, 3.0);
}

TEST(FixChoice, AnAmbiguityHalfwayBetweenIntegersIsLeftOutOrTheFixRefused) {
  // The fourth float lies halfway and is the least precise: without it the rest are clear.
  const std::vector<double> a = {1.01, 2.0, -3.02, 4.5, 6.0};
  const FixChoice partial = ChooseFix(a, Diagonal({1e-3, 1e-3, 1e-3, 0.05, 1e-3}),
                                      std::vector<bool>(5, true), FixPolicy{});
  ASSERT_TRUE(partial.ok) << partial.why_not;
  EXPECT_EQ(partial.fixed, (std::vector<size_t>{0, 1, 2, 4}));
  // With only four, none may go: the fix is refused and says why.
  FixPolicy strict;
  strict.min_ambiguities = 5;
  const FixChoice refused =
      ChooseFix(a, Diagonal({1e-3, 1e-3, 1e-3, 0.05, 1e-3}), std::vector<bool>(5, true), strict);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.why_not.find("ratio"), std::string::npos) << refused.why_not;
  const FixChoice few = ChooseFix(a, Diagonal({1e-3, 1e-3, 1e-3, 1e-3, 1e-3}),
                                  {true, true, true, false, false}, FixPolicy{});
  EXPECT_FALSE(few.ok);
  EXPECT_NE(few.why_not.find("3 ambiguities"), std::string::npos) << few.why_not;
}

}  // namespace
}  // namespace voxeng

// The network adjustment on a triangle worked by hand: A known at the origin, B and C joined
// by three baselines of 1 cm sigma whose loop misses by 3 cm in height. Equal weights share the
// misclosure equally: B rises by 1 cm, C by 2 cm, every residual is 1 cm, the redundancy 3,
// v'Pv 3, and each residual's cofactor a third of its variance (standardised sqrt(3)).
#include <gtest/gtest.h>

#include <cmath>

#include "network_adjustment.h"

namespace voxeng::net {
namespace {

SymMatrix Sigma(double s) {
  SymMatrix c(3);
  for (size_t k = 0; k < 3; ++k)
    c(k, k) = s * s;
  return c;
}

std::vector<Baseline> Triangle(double blunder = 0) {
  return {{0, 1, {100, 0, 0}, Sigma(0.01), 1},
          {1, 2, {0, 100, blunder}, Sigma(0.01), 2},
          {0, 2, {100, 100, 0.03}, Sigma(0.01), 3}};
}

TEST(NetworkAdjustment, TriangleSharesItsMisclosure) {
  std::vector<Point> points(3);
  points[0].known = Vec3{0, 0, 0};
  for (const Constraint constraint : {Constraint::kMinimal, Constraint::kKnownPoints}) {
    const Adjustment a = Adjust(points, Triangle(), constraint);
    ASSERT_TRUE(a.ok) << a.why;
    EXPECT_NEAR(a.coordinates[1][2], 0.01, 1e-6);
    EXPECT_NEAR(a.coordinates[2][2], 0.02, 1e-6);
    EXPECT_NEAR(a.coordinates[2][0], 100, 1e-9);
    EXPECT_EQ(a.redundancy, 3u);
    EXPECT_NEAR(a.weighted_squares, 3.0, 1e-4);
    for (const BaselineResidual& r : a.residuals) {
      EXPECT_NEAR(std::fabs(r.residual[2]), 0.01, 1e-6);
      EXPECT_NEAR(std::fabs(r.standardised[2]), std::sqrt(3.0), 1e-3);
      EXPECT_FALSE(r.flagged);
    }
    // B's height: a third of the loop's variance reaches it (2/3 of 1e-4 m^2).
    EXPECT_NEAR(a.covariances[1](2, 2), 2.0e-4 / 3, 2e-6);
    EXPECT_TRUE(a.global_test_passed);  // 3 is well inside chi-square(3) at 95 % (7.81)
    EXPECT_NEAR(a.chi2_upper, 7.81, 0.1);
  }
  const auto loops = TriangleMisclosures(3, Triangle());
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_NEAR(loops[0].length, 0.03, 1e-9);

  // Half a metre more on B-C cannot hide in the noise.
  const Adjustment bad = Adjust(points, Triangle(0.5), Constraint::kMinimal);
  ASSERT_TRUE(bad.ok);
  EXPECT_FALSE(bad.global_test_passed);
  EXPECT_TRUE(bad.residuals[1].flagged);

  // Two points held 10 cm apart against a baseline that says otherwise: the known-point
  // adjustment pulls, the minimal one does not see it.
  points[1].known = Vec3{100, 0, 0.1};
  EXPECT_NEAR(Adjust(points, Triangle(), Constraint::kMinimal).weighted_squares, 3.0, 1e-4);
  EXPECT_FALSE(Adjust(points, Triangle(), Constraint::kKnownPoints).global_test_passed);

  // A point no baseline reaches cannot be adjusted.
  points.emplace_back();
  EXPECT_FALSE(Adjust(points, Triangle(), Constraint::kMinimal).ok);
}

TEST(NetworkAdjustment, OneSessionsIndependentBaselinesAreASpanningTree) {
  // Four receivers: six baselines, three independent, the shortest that join them all.
  const std::vector<Baseline> b = {{0, 1, {10, 0, 0}},   {0, 2, {0, 30, 0}}, {0, 3, {40, 0, 0}},
                                   {1, 2, {-10, 30, 0}}, {1, 3, {30, 0, 0}}, {2, 3, {40, -30, 0}}};
  EXPECT_EQ(IndependentOfSession(b, {0, 1, 2, 3, 4, 5}), (std::vector<size_t>{0, 1, 4}));
}

TEST(NetworkAdjustment, ChiSquareQuantiles) {
  // Table values at 95 %.
  EXPECT_NEAR(ChiSquareQuantile(0.95, 1), 3.84, 0.1);
  EXPECT_NEAR(ChiSquareQuantile(0.95, 10), 18.31, 0.1);
  EXPECT_NEAR(ChiSquareQuantile(0.95, 30), 43.77, 0.1);
}

}  // namespace
}  // namespace voxeng::net

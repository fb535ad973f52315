/*
 * Tests the single-precision inversion of a symmetric 3x3 matrix and the forming of covariances.
 * It then tests SetNavCoord and GetNavCoord on a job from BuildStreamJob. Storing an occupation's
 * coordinate recomputes its point's nav_mean, an average weighted by inverted covariance.
 * Coordinates whose covariance cannot be inverted are left out of that average.
 */
#include "job/navigation_mean.h"

#include <gtest/gtest.h>

#include <cmath>

#include "stream_job.h"

namespace vox {
namespace {

// The same sigma goes on all three axes. Correlations keep NavCoord's defaults.
NavCoord At(double x, double y, double z, float sigma = 1.0f) {
  NavCoord c;
  c.x = x, c.y = y, c.z = z;
  c.sx = c.sy = c.sz = sigma;
  return c;
}

TEST(InvertSymmetric3, InvertsAFullMatrixToSinglePrecision) {
  const SymMatrix3 m{4, 5, 6, 1, 2, 0.5};  // xx yy zz xy yz xz
  const auto inv = InvertSymmetric3(m);
  ASSERT_TRUE(inv.has_value());
  // m * inv must be the identity (to single precision).
  const double r00 = m.xx * inv->xx + m.xy * inv->xy + m.xz * inv->xz;
  const double r01 = m.xx * inv->xy + m.xy * inv->yy + m.xz * inv->yz;
  const double r12 = m.xy * inv->xz + m.yy * inv->yz + m.yz * inv->zz;
  const double r22 = m.xz * inv->xz + m.yz * inv->yz + m.zz * inv->zz;
  for (double off_diagonal : {r01, r12})
    EXPECT_NEAR(off_diagonal, 0, 1e-6);
  EXPECT_NEAR(r00, 1, 1e-6);
  EXPECT_NEAR(r22, 1, 1e-6);
  // The inverse entries are exactly representable as floats, so they were rounded to single
  // precision.
  EXPECT_EQ(inv->xx, static_cast<double>(static_cast<float>(inv->xx)));
  EXPECT_EQ(inv->xy, static_cast<double>(static_cast<float>(inv->xy)));
}

TEST(InvertSymmetric3, FailsOnEachPivotBelowTheLimit) {
  // The first pivot, xx, is 0.
  EXPECT_FALSE(InvertSymmetric3({0, 1, 1, 0, 0, 0}).has_value());
  // 1 - 1*1/1 = 0.
  EXPECT_FALSE(InvertSymmetric3({1, 1, 1, 1, 0, 0}).has_value());  // second pivot 0
  // After the first elimination yy stays 1, so zz - yz*yz/yy = 1 - 1 = 0.
  EXPECT_FALSE(InvertSymmetric3({1, 1, 1, 0, 1, 0}).has_value());  // third pivot 0
  // Exactly at the limit is accepted; just below it is not.
  EXPECT_TRUE(InvertSymmetric3({kPivotLimit, 1, 1, 0, 0, 0}).has_value());
  EXPECT_FALSE(InvertSymmetric3({9.99e-13, 1, 1, 0, 0, 0}).has_value());
}

TEST(CovarianceOf, FormsProductsInSinglePrecision) {
  NavCoord c = At(0, 0, 0, 0.1f);
  c.rxy = 0.3f;
  const SymMatrix3 m = CovarianceOf(c);
  EXPECT_EQ(m.xx, static_cast<double>(0.1f * 0.1f));
  // The float product 0.1f*0.1f differs from the double 0.01, which shows the multiply is done in
  // float.
  EXPECT_NE(m.xx, 0.1 * 0.1);
  // xy is rxy * sx * sy.
  EXPECT_EQ(m.xy, static_cast<double>(0.3f * 0.1f * 0.1f));
  EXPECT_EQ(m.yz, 0.0);
}

class NavCoordTest : public ::testing::Test {
 protected:
  // Each test gets a new job. The lock must be passed to every call.
  void SetUp() override { testing::BuildStreamJob(job); }
  JobModel job;
  TLock lock{"solution"};
};

TEST_F(NavCoordTest, TwoOccupationsAverageWithTheirWeights) {
  EXPECT_TRUE(SetNavCoord(*job.FindOccup(1), At(0, 0, 0), lock));
  const TPointItem& point = *job.FindPoint(1);
  EXPECT_TRUE(point.nav_mean_set);
  // With one occupation, the mean is that coordinate with its own sigma.
  EXPECT_NEAR(point.nav_mean.sx, 1.0f, 1e-6);

  EXPECT_TRUE(SetNavCoord(*job.FindOccup(2), At(1, 0, 0), lock));
  const NavCoord& m = point.nav_mean;
  EXPECT_NEAR(m.x, 0.5, 1e-9);
  EXPECT_NEAR(std::hypot(m.y, m.z), 0.0, 1e-12);
  // Two equal weights halve the variance, so sigma is 1/sqrt(2).
  for (float s : {m.sx, m.sy, m.sz})
    EXPECT_NEAR(s, 0.70710677f, 1e-6);
  EXPECT_EQ(m.rxy, 0.0f);
  // The lock is released again after each call.
  EXPECT_EQ(lock.owner(), 0u);
  // A less accurate occupation weighs less: a second sigma of 2 gives it a quarter.
  SetNavCoord(*job.FindOccup(2), At(3, 0, 0, 2.0f), lock);
  // A sigma of 2 gives weight 1/4, so (0*1 + 3*0.25) / 1.25 = 0.6.
  EXPECT_NEAR(m.x, 0.6, 1e-6);
}

TEST_F(NavCoordTest, SingularCoordinatesAreLeftOutOfTheMeanAndMakeNoneOnTheirOwn) {
  SetNavCoord(*job.FindOccup(1), At(2, 0, 0), lock);
  // A zero sigma gives a zero covariance, which has no inverse, so the mean stays at 2.
  SetNavCoord(*job.FindOccup(2), At(100, 0, 0, 0.0f), lock);  // zero sigma: cannot invert
  EXPECT_NEAR(job.FindPoint(1)->nav_mean.x, 2.0, 1e-9);
  // The coordinate is stored even so.
  EXPECT_TRUE(GetNavCoord(*job.FindOccup(2), lock).has_value());
  // A point with only singular coordinates keeps no mean.
  SetNavCoord(*job.FindOccup(3), At(5, 5, 5, 0.0f), lock);
  // Occupation 3 is the only one used for point 2, so no mean is set.
  EXPECT_FALSE(job.FindPoint(2)->nav_mean_set);
}

TEST_F(NavCoordTest, OccupationWithoutPointStoresButReportsFalse) {
  auto* o = job.occupations.Append(new TOccupItem(7));
  EXPECT_FALSE(GetNavCoord(*o, lock).has_value());
  // It returns false because the occupation has no point, yet the coordinate below is stored.
  EXPECT_FALSE(SetNavCoord(*o, At(1, 2, 3), lock));
  const auto stored = GetNavCoord(*o, lock);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->y, 2.0);
}

}  // namespace
}  // namespace vox

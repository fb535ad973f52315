// Least-squares adjustment of a network of GNSS baselines: each baseline is the difference of
// two points' Earth-centred coordinates, observed with a full 3 x 3 covariance. The model is
// linear, so one solve from approximate coordinates gives the adjustment.
//
// It is run twice: minimally constrained (one point held), where only the baselines decide and
// their residuals test them; then constrained to every known point with its sigma, which gives
// the coordinates to use. The global test compares the weighted sum of squared residuals with
// its chi-square distribution; each baseline's residuals are standardised by their own
// cofactors, so a blunder shows in its own baseline first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "geodesy.h"
#include "least_squares.h"

namespace voxeng::net {

struct Baseline {
  size_t from = 0, to = 0;  // point indices
  Vec3 delta{};             // to minus from (m)
  SymMatrix covariance{3};  // m^2
  int session = 0;          // caller's label, reported back
};

struct Point {
  std::optional<Vec3> known;   // held coordinates, when the point is a known one
  double known_sigma = 0.001;  // m, per coordinate
};

struct BaselineResidual {
  Vec3 residual{};       // adjusted minus observed (m)
  Vec3 standardised{};   // residual over its own sigma, per component
  double largest = 0;    // largest |standardised|
  bool flagged = false;  // largest beyond the critical value
};

struct Adjustment {
  bool ok = false;
  std::string why;                          // when not ok
  std::vector<Vec3> coordinates;            // per point
  std::vector<SymMatrix> covariances;       // per point, 3 x 3, m^2 (a priori)
  std::vector<BaselineResidual> residuals;  // per baseline
  size_t redundancy = 0;                    // observations minus unknowns
  double weighted_squares = 0;              // v'Pv
  double variance_factor = 0;               // v'Pv / redundancy
  double chi2_upper = 0;                    // the test's bound for v'Pv (95%)
  bool global_test_passed = true;           // v'Pv within the bound (true without redundancy)
};

enum class Constraint { kMinimal, kKnownPoints };

// Adjusts the baselines. kMinimal holds the first known point (else point 0) alone;
// kKnownPoints holds every known point with its sigma. Not ok when the points do not hang
// together through baselines, or a point has none.
Adjustment Adjust(const std::vector<Point>& points, const std::vector<Baseline>& baselines,
                  Constraint constraint);

// The value of chi-square with `dof` degrees of freedom that is exceeded with probability
// 1 - p (Wilson-Hilferty; within a few per cent from 3 degrees up).
double ChiSquareQuantile(double p, size_t dof);
// Standardised residuals beyond this flag their baseline (two-sided, 0.1 %).
inline constexpr double kCriticalStandardised = 3.29;

// One loop of three points and its misclosure: the sum of its baselines, each pair taken as
// the mean of its observations.
struct LoopMisclosure {
  size_t points[3] = {};
  Vec3 misclosure{};
  double length = 0;     // of the misclosure (m)
  double perimeter = 0;  // m
};
std::vector<LoopMisclosure> TriangleMisclosures(size_t point_count,
                                                const std::vector<Baseline>& baselines);

// Of the baselines of one session (every pair of its receivers), the independent ones: a
// spanning tree of the shortest, the rest being sums of these with the same errors. Returns
// indices into `baselines`.
std::vector<size_t> IndependentOfSession(const std::vector<Baseline>& baselines,
                                         const std::vector<size_t>& session);

}  // namespace voxeng::net

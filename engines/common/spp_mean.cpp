#include "spp_mean.h"

#include <algorithm>
#include <cmath>

namespace voxeng {

namespace {

// An epoch further from the median than this many robust spreads (and this many metres) is
// a blunder the mean does without.
constexpr double kBlunderSpreads = 5.0;
constexpr double kBlunderFloor = 3.0;
// A single epoch's covariance says little about the mean's: give it a code solution's metre.
constexpr double kSingleEpochVariance = 1.0;

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

Vec3 MedianPosition(const std::vector<EpochPosition>& epochs) {
  Vec3 m{};
  for (int c = 0; c < 3; ++c) {
    std::vector<double> v;
    for (const EpochPosition& e : epochs)
      v.push_back(e.position[c]);
    m[c] = Median(std::move(v));
  }
  return m;
}

std::vector<const EpochPosition*> WithoutBlunders(const std::vector<EpochPosition>& epochs) {
  const Vec3 median = MedianPosition(epochs);
  std::vector<double> distances;
  for (const EpochPosition& e : epochs)
    distances.push_back(Norm(e.position - median));
  const double limit = std::max(kBlunderFloor, kBlunderSpreads * 1.4826 * Median(distances));
  std::vector<const EpochPosition*> kept;
  for (size_t k = 0; k < epochs.size(); ++k)
    if (distances[k] <= limit) kept.push_back(&epochs[k]);
  return kept;
}

}  // namespace

NavigationMean WeightedMean(const std::vector<EpochPosition>& epochs, double correlation_seconds) {
  NavigationMean out;
  if (epochs.empty()) return out;
  const std::vector<const EpochPosition*> kept = WithoutBlunders(epochs);
  // Information-weighted mean: (sum W)^-1 sum W x, with W the inverse covariance of an epoch.
  const Vec3 origin = kept.front()->position;
  NormalEquations ne(3);
  std::vector<SymMatrix> weights;
  for (const EpochPosition* e : kept) {
    SymMatrix w(3);
    if (!InvertSpd(e->covariance, w)) w = SymMatrix(3);
    const Vec3 d = e->position - origin;
    std::vector<std::vector<double>> rows = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ne.AddCorrelated(rows, {d[0], d[1], d[2]}, w);
    weights.push_back(std::move(w));
  }
  std::vector<double> x;
  SymMatrix q(3);
  if (!ne.Solve(x, &q)) return out;
  out.ok = true;
  out.kept = kept.size();
  out.position = origin + Vec3{x[0], x[1], x[2]};
  // The epochs' scatter about the mean against their covariances, and the correlation in
  // time, scale the formal covariance.
  double chi2 = 0;
  for (size_t k = 0; k < kept.size(); ++k) {
    const Vec3 d = kept[k]->position - out.position;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        chi2 += d[r] * weights[k](r, c) * d[c];
  }
  const size_t n = kept.size();
  const double fit = n > 1 ? std::max(1.0, chi2 / (3.0 * (n - 1))) : 1.0;
  const double span = kept.back()->t - kept.front()->t;
  const double blocks = std::clamp(span / correlation_seconds + 1.0, 1.0, static_cast<double>(n));
  const double floor = n > 1 ? 0.0 : kSingleEpochVariance;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out.covariance(r, c) = q(r, c) * fit * (n / blocks) + (r == c ? floor : 0.0);
  return out;
}

}  // namespace voxeng

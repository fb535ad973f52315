/*
 * Chooses which float ambiguities to fix and to which integers. ChooseFix gathers the eligible
 * indices and runs SearchIntegers on their sub-vector and sub-covariance, accepting as soon as the
 * ratio reaches the policy's minimum. Otherwise it drops the ambiguity with the largest variance
 * and searches again. It stops when too few remain, when the drop limit is reached or when the
 * search fails. ResidualsAgree is a separate check on a fix's residuals.
 */
#include "ambiguity_fix.h"

#include <algorithm>
#include <cstdio>

#include "lambda.h"

namespace voxeng {

namespace {

// Counts are passed as doubles and printed with %.0f, so one helper serves every message; snprintf
// cuts anything past 159 characters.
std::string Text(const char* format, double a, double b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// How much the fixed standard deviation of unit weight may exceed the float one, and the
// level it may always reach.
constexpr double kMaxSigmaGrowth = 1.5;
constexpr double kNoiseSigma0 = 2.0;

}  // namespace

bool ResidualsAgree(double fixed_sigma0, double float_sigma0) {
  return fixed_sigma0 <= std::max(kMaxSigmaGrowth * float_sigma0, kNoiseSigma0);
}

FixChoice ChooseFix(const std::vector<double>& a, const SymMatrix& q,
                    const std::vector<bool>& eligible, const FixPolicy& policy) {
  FixChoice choice;
  std::vector<size_t> subset;
  // An index past the end of eligible counts as ineligible.
  for (size_t k = 0; k < a.size(); ++k)
    if (k < eligible.size() && eligible[k]) subset.push_back(k);
  if (subset.size() < policy.min_ambiguities) {
    choice.why_not =
        Text("%.0f ambiguities observed long enough to fix, %.0f needed",
             static_cast<double>(subset.size()), static_cast<double>(policy.min_ambiguities));
    return choice;
  }
  double best_ratio = 0;
  // This runs at most max_dropped + 1 searches, with one ambiguity removed after each failed one.
  for (size_t dropped = 0; dropped <= policy.max_dropped; ++dropped) {
    if (subset.size() < policy.min_ambiguities) break;
    const size_t n = subset.size();
    std::vector<double> sub(n);
    SymMatrix qs(n);
    for (size_t r = 0; r < n; ++r) {
      sub[r] = a[subset[r]];
      for (size_t c = 0; c < n; ++c)
        qs(r, c) = q(subset[r], subset[c]);
    }
    IntegerCandidates found;
    // A singular covariance ends the choice at once, without trying smaller subsets.
    if (!SearchIntegers(sub, qs, found)) {
      choice.why_not = "the ambiguities' covariance is singular";
      return choice;
    }
    const double ratio = found.Ratio();
    best_ratio = std::max(best_ratio, ratio);
    if (ratio >= policy.min_ratio) {
      choice.ok = true;
      choice.fixed = subset;
      choice.integers = found.best;
      choice.ratio = ratio;
      choice.distance = found.best_distance;
      return choice;
    }
    // Without the least precise ambiguity the rest may be clear.
    size_t worst = 0;
    for (size_t r = 1; r < n; ++r)
      if (qs(r, r) > qs(worst, worst)) worst = r;
    subset.erase(subset.begin() + static_cast<std::ptrdiff_t>(worst));
  }
  // On failure, the best ratio of all the subsets tried is reported.
  choice.ratio = best_ratio;
  choice.why_not = Text("ratio %.2f below %.2f", best_ratio, policy.min_ratio);
  return choice;
}

}  // namespace voxeng

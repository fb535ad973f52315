// One static vector solved from double differences: the baseline machinery of the static
// engines. The single-baseline engine solves each vector from its longest pair of
// occupations and stores it; the network engine solves every session's pair of a fused
// vector and adjusts them together before anything is stored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dd_params.h"
#include "session.h"
#include "work_pool.h"

namespace voxeng::io {

struct StaticVector {
  uint32_t id = 0;
  uint32_t points[2] = {};
  std::string names[2];
};

// The job's vectors with occupations, in job order.
std::vector<StaticVector> ListVectors();
// "vector N (A - B)", the prefix of every message about the vector.
std::string VectorLabel(const StaticVector& v);
// The occupations with data of the vector on each of its points.
void VectorOccupations(const StaticVector& v, std::vector<Occupation> on[2]);

// A baseline from one pair of occupations: the record as the static engine stores it (solved 0
// when there is none) and the covariance that weighs it in a network adjustment.
struct PairSolution {
  vox_VectorResult record{};
  SymMatrix covariance{3};
};

class VectorSolver {
 public:
  VectorSolver(const StaticVector& v, Reporter& report, unsigned epoch_threads,
               const EpochsDone& progress, const StopRequest& stop);

  // Solves the vector from its pair of occupations with the longest common span and stores
  // it; false (with a message saying why) when it has no solution.
  bool Run();
  // Solves the pair (an occupation on the vector's first point, one on its second) without
  // storing it; its messages name the vector followed by `label_suffix`.
  PairSolution RunPair(const Occupation& first, const Occupation& second,
                       const std::string& label_suffix);

 private:
  bool SolveSpan();
  bool Fail(const std::string& why);
  bool PickPair(const std::vector<Occupation>& bases, const std::vector<Occupation>& rovers);
  bool Solve(const BasePosition& base, const std::vector<DdEpoch>& all);
  void ChooseSignals(const std::vector<DdEpoch>& epochs, const Vec3& base, const Vec3& rover);
  void TakeIonoFreePosition(const std::vector<DdEpoch>& epochs, const Vec3& base_mark,
                            const Vec3& base_antenna, BaselineSolution& phase);
  double ReportedRms(const BaselineSolution& s, const std::vector<DdEpoch>& epochs,
                     const Vec3& base_antenna) const;
  SymMatrix NetworkCovariance(const BaselineSolution& s, const Vec3& at) const;
  void Store(const BasePosition& base, const BaselineSolution& s, uint32_t kind,
             const std::vector<DdEpoch>& epochs);
  void Keep(const vox_VectorResult& r);

  const StaticVector& v_;
  Reporter& report_;
  const StopRequest& stop_;
  WorkPool pool_;
  std::string label_;
  bool store_ = true;  // false: RunPair keeps the result in outcome_
  PairSolution outcome_;
  bool reversed_ = false;
  Occupation base_, rover_;
  TimeMs from_{}, to_{};
  Ephemerides eph_;
  BroadcastStore others_;
  DdParams params_{};
  DdOptions options_;
  std::optional<double> zenith_;  // relative zenith delay of the rover, when estimated
  bool iono_free_ = false;        // the fixed position is the ionosphere-free combination's
  std::string long_reason_;       // why the ionosphere keeps the baseline float
  std::string why_not_fixed_;
};

}  // namespace voxeng::io

#include "vector_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "iono_check.h"
#include "iono_free_position.h"
#include "local_covariance.h"
#include "troposphere_refine.h"

namespace voxeng::io {

namespace {

constexpr uint32_t kFixed = VOX_FIX_FIXED, kFloat = VOX_FIX_FLOAT, kCode = VOX_FIX_CODE;

// Fewer satellites than this at an epoch cannot place the rover.
constexpr size_t kMinSatellites = 4;
// Shorter baselines get no relative zenith delay.
constexpr double kZenithMinLength = 1000.0;  // m
// No fixed solution can honestly have a larger rms than this.
constexpr double kMaxFixedRms = 0.10;  // m

double Rms(const SymMatrix& cov) {
  const double trace = cov(0, 0) + cov(1, 1) + cov(2, 2);
  return trace > 0 ? std::sqrt(trace) : 0;
}

// The letters of the systems whose satellites took part ("GECJ").
std::string Systems(const std::vector<DdEpoch>& epochs) {
  bool seen[kGnssCount] = {};
  for (const DdEpoch& e : epochs)
    for (const DdSatellite& s : e.sats)
      if (s.system >= 0 && s.system < kGnssCount) seen[s.system] = true;
  std::string letters;
  for (const Gnss g : {Gnss::kGps, Gnss::kGalileo, Gnss::kBeidou, Gnss::kQzss})
    if (seen[static_cast<int>(g)]) letters += SystemLetter(g);
  return letters;
}

// The base is the end with a known position when only the second has one.
bool BaseIsSecond(const StaticVector& v) {
  const auto known0 = PointPosition(v.points[0]);
  const auto known1 = PointPosition(v.points[1]);
  return !(known0 && known0->site_type == VOX_SITE_KNOWN) && known1 &&
         known1->site_type == VOX_SITE_KNOWN;
}

}  // namespace

std::vector<StaticVector> ListVectors() {
  std::vector<StaticVector> out;
  void* stream = vox_OpenVectorStream();
  if (stream == nullptr) return out;
  vox_VectorData d;
  std::memset(&d, 0, sizeof d);
  while (vox_GetNextVector(stream, &d)) {
    d.first_point_name[63] = d.second_point_name[63] = 0;
    out.push_back(
        {d.id, {d.first_point_id, d.second_point_id}, {d.first_point_name, d.second_point_name}});
  }
  vox_CloseVectorStream(stream);
  return out;
}

std::string VectorLabel(const StaticVector& v) {
  char text[180];
  std::snprintf(text, sizeof text, "vector %u (%s - %s)", vox_ItemNumber(VOX_TAG_VECTOR, v.id),
                v.names[0].c_str(), v.names[1].c_str());
  return text;
}

void VectorOccupations(const StaticVector& v, std::vector<Occupation> on[2]) {
  void* stream = vox_OpenROccupStream(v.id, 1);
  if (stream == nullptr) return;
  vox_ROccupData r;
  while (vox_GetNextROccup(stream, &r)) {
    const auto o = GetOccupation(r.occupation_id);
    if (!o || o->epochs == 0) continue;
    for (int k = 0; k < 2; ++k)
      if (o->point_id == v.points[k]) on[k].push_back(*o);
  }
  vox_CloseROccupStream(stream);
}

VectorSolver::VectorSolver(const StaticVector& v, Reporter& report, unsigned epoch_threads,
                           const EpochsDone& progress, const StopRequest& stop)
    : v_(v),
      report_(report),
      stop_(stop),
      pool_(report.context(), epoch_threads),
      label_(VectorLabel(v)) {
  options_.parallel = &pool_.parallel();
  options_.progress = &progress;
}

bool VectorSolver::Run() {
  std::vector<Occupation> on[2];
  VectorOccupations(v_, on);
  for (int k = 0; k < 2; ++k)
    if (on[k].empty()) return Fail("no occupation with data on point " + v_.names[k]);
  reversed_ = BaseIsSecond(v_);
  if (!PickPair(on[reversed_ ? 1 : 0], on[reversed_ ? 0 : 1]))
    return Fail("the occupations of its points do not overlap in time");
  return SolveSpan();
}

PairSolution VectorSolver::RunPair(const Occupation& first, const Occupation& second,
                                   const std::string& label_suffix) {
  store_ = false;
  label_ += label_suffix;
  reversed_ = BaseIsSecond(v_);
  base_ = reversed_ ? second : first;
  rover_ = reversed_ ? first : second;
  if (!Overlap(base_, rover_, from_, to_))
    Fail("the occupations do not overlap in time");
  else
    SolveSpan();
  return outcome_;
}

void VectorSolver::Keep(const vox_VectorResult& r) {
  if (store_)
    vox_SetVectorResultEx(report_.writer(), v_.id, &r);
  else
    outcome_.record = r;
}

bool VectorSolver::Fail(const std::string& why) {
  report_.Message(kWarning, label_ + ": no solution: " + why);
  vox_VectorResult r;
  std::memset(&r, 0, sizeof r);
  r.reversed = reversed_ ? 1 : 0;
  Keep(r);
  return false;
}

bool VectorSolver::SolveSpan() {
  params_ = ItemDdParams(vox_GetVectorProperty, v_.id);
  options_.elevation_mask = params_.elevation_mask_deg * kDeg;
  eph_.Load(from_.seconds, to_.seconds + 1);
  if (eph_.Empty()) return Fail("no GPS broadcast ephemeris for the common span");
  // Both receivers' epochs are read at once, each through its own stream.
  std::vector<EpochObs> read[2];
  pool_.For(2, [&](size_t k) {
    read[k] =
        ReadSpanEpochs(k == 0 ? base_.id : rover_.id, params_.interval_ms, from_, to_, stop_, true);
  });
  // QZSS, Galileo and BeiDou join GPS, each system differenced against a reference of its
  // own (GLONASS, whose satellites send on frequencies of their own, stays out).
  others_.Load(from_.seconds, to_.seconds + 1);
  const std::vector<EpochObs>& base_epochs = read[0];
  const std::vector<EpochObs>& rover_epochs = read[1];
  if (stop_.Requested()) return Fail("stopped on request");
  const auto base = ResolveBase(base_, base_epochs, eph_);
  if (!base) return Fail("no position for the base point");
  const std::vector<DdEpoch> epochs = PairEpochs(base_epochs, rover_epochs, eph_, &others_);
  if (epochs.empty()) return Fail("no common epochs with satellites and ephemerides");
  return Solve(*base, epochs);
}

// The pair of occupations with the longest common span.
bool VectorSolver::PickPair(const std::vector<Occupation>& bases,
                            const std::vector<Occupation>& rovers) {
  const auto span = LongestOverlap(bases, rovers);
  if (!span) return false;
  base_ = span->base;
  rover_ = span->rover;
  from_ = span->from;
  to_ = span->to;
  return true;
}

bool VectorSolver::Solve(const BasePosition& base, const std::vector<DdEpoch>& all) {
  // An epoch with fewer than four satellites cannot place the rover on its own; over a few
  // minutes such epochs only pretend to (the geometry hardly changes), so they are left out.
  std::vector<DdEpoch> epochs;
  size_t most = 0;
  for (const DdEpoch& e : all) {
    most = std::max(most, e.sats.size());
    if (e.sats.size() >= kMinSatellites) epochs.push_back(e);
  }
  if (epochs.empty())
    return Fail("at most " + std::to_string(most) +
                " satellites with a broadcast orbit seen by both receivers at any epoch, " +
                std::to_string(kMinSatellites) + " needed");
  const Vec3 base_antenna = AntennaOf(base.mark, base_);
  // Start the rover from its navigation coordinates, else from the base itself: the code
  // solution converges from kilometres away.
  Vec3 start = base_antenna;
  if (const auto nav = NavCoord(rover_.id)) start = AntennaOf(*nav, rover_);
  const BaselineSolution code = SolveCodeBaseline(epochs, base_antenna, start, options_);
  if (!code.ok) return Fail("too few satellites in common for a code solution");
  if (stop_.Requested()) return Fail("stopped on request");
  ChooseSignals(epochs, base_antenna, code.rover);
  BaselineSolution best = code;
  uint32_t kind = kCode;
  BaselineSolution phase =
      SolvePhaseBaseline(epochs, base_antenna, code.rover, options_, params_.min_ratio);
  DdOptions three = options_;
  if (phase.ok && !phase.fixed && AnyThirdFrequency(epochs) && JoinThirdFrequency(three)) {
    BaselineSolution joint =
        SolvePhaseBaseline(epochs, base_antenna, code.rover, three, params_.min_ratio);
    if (joint.ok && joint.fixed) {
      phase = joint;
      options_ = three;
    }
  }
  // Below a kilometre the two sites share their atmosphere: a zenith delay estimated there
  // only trades the height for noise.
  if (phase.ok && phase.fixed && Norm(phase.rover - base_antenna) >= kZenithMinLength) {
    BaselineSolution refined = phase;
    double zenith = 0;
    if (RefineWithZenithDelay(epochs, base_antenna, refined, options_, zenith)) {
      phase = refined;
      zenith_ = zenith;
    }
    // A fix whose rms exceeds what a fix can have is not one.
    const double rms = ReportedRms(phase, epochs, base_antenna);
    if (rms > kMaxFixedRms) {
      char text[120];
      std::snprintf(text, sizeof text, "rms %.3f m of the fixed solution over %.3f m", rms,
                    kMaxFixedRms);
      options_.fix_integers = false;
      zenith_.reset();
      phase = SolvePhaseBaseline(epochs, base_antenna, code.rover, options_, params_.min_ratio);
      phase.why_not_fixed = text;
    }
  }
  if (phase.ok && phase.fixed) TakeIonoFreePosition(epochs, base.mark, base_antenna, phase);
  if (phase.ok && (phase.fixed || Rms(phase.covariance) < Rms(code.covariance))) {
    best = phase;
    kind = phase.fixed ? kFixed : kFloat;
  }
  if (!phase.fixed) why_not_fixed_ = phase.ok ? phase.why_not_fixed : "no carrier-phase solution";
  Store(base, best, kind, epochs);
  return true;
}

// From the IonoFreeFrom length on, the differential ionosphere costs an L1 position more than
// the combination's noise does; below it (and when it does not solve) L1 stays.
void VectorSolver::TakeIonoFreePosition(const std::vector<DdEpoch>& epochs, const Vec3& base_mark,
                                        const Vec3& base_antenna, BaselineSolution& phase) {
  if (Norm(phase.rover - base_antenna) < params_.iono_free_from_km * 1000.0) return;
  const auto ecef = [](const Vec3& enu, const Vec3& at) {
    return EnuToEcef(IonoFreeCentreShift(enu), EcefToGeodetic(at));
  };
  const Vec3 base_shift = ecef(base_.l2_from_l1_enu, base_mark);
  const Vec3 rover_shift = ecef(rover_.l2_from_l1_enu, phase.rover);
  DdOptions o = options_;
  o.estimate_zenith = zenith_.has_value();
  iono_free_ = IonoFreePosition(epochs, base_antenna, base_shift, rover_shift, o, phase);
}

// Both frequencies with integers, unless the ionosphere does not cancel between the ends.
void VectorSolver::ChooseSignals(const std::vector<DdEpoch>& epochs, const Vec3& base,
                                 const Vec3& rover) {
  const double length = Norm(rover - base);
  const bool dual = MostlyDualFrequency(epochs);
  std::string no_cancel;
  if (length > kLongBaseline) {
    char text[160];
    std::snprintf(text, sizeof text, "the baseline (%.1f km) is longer than %.0f km", length / 1000,
                  kLongBaseline / 1000);
    no_cancel = text;
  } else if (dual) {
    no_cancel = IonosphereReason(DdIonosphereChange(epochs, base, std::span(&rover, 1), options_));
  }
  long_reason_ = voxeng::ChooseSignals(dual, no_cancel, options_);
}

double VectorSolver::ReportedRms(const BaselineSolution& s, const std::vector<DdEpoch>& epochs,
                                 const Vec3& base_antenna) const {
  return io::ReportedRms(s.covariance, epochs.size(), epochs.back().t_base - epochs.front().t_base,
                         true, Norm(s.rover - base_antenna), zenith_.has_value());
}

// The weight of a session baseline in a network: its formal covariance, already scaled by the
// solution's own a-posteriori variance, plus a small floor along east, north and up. Neither
// the correlated-epoch inflation nor the troposphere allowance of the reported rms go in:
// they are the caution for one vector judged alone, and in a network they weighed every
// baseline so loosely (variance factor 0.1 to 0.2 over clean simulated networks) that a 5 cm
// blunder on a mark seen twice passed the global test. The floor keeps a long session from
// claiming a sub-millimetre baseline that the troposphere and multipath never allow. Errors
// that grow with the length and that sessions share (orbits, ionosphere) are the network's
// to add to its points, since no repeat or loop can reveal them.
SymMatrix VectorSolver::NetworkCovariance(const BaselineSolution& s, const Vec3& at) const {
  constexpr double kFloorHorizontal = 0.001, kFloorVertical = 0.002;  // m
  const double floor[3] = {kFloorHorizontal, kFloorHorizontal, kFloorVertical};
  SymMatrix local(3);
  for (size_t i = 0; i < 3; ++i)
    local(i, i) = floor[i] * floor[i];
  const SymMatrix added = EnuToEcefCovariance(local, at);
  SymMatrix c = s.covariance;
  for (size_t p = 0; p < 3; ++p)
    for (size_t q = 0; q < 3; ++q)
      c(p, q) += added(p, q);
  return c;
}

void VectorSolver::Store(const BasePosition& base, const BaselineSolution& s, uint32_t kind,
                         const std::vector<DdEpoch>& epochs) {
  const Vec3 rover_mark = MarkOf(s.rover, rover_);
  const Vec3 baseline = rover_mark - base.mark;
  const double rms =
      io::ReportedRms(s.covariance, epochs.size(), epochs.back().t_base - epochs.front().t_base,
                      kind != kCode, Norm(baseline), zenith_.has_value());
  vox_VectorResult r;
  std::memset(&r, 0, sizeof r);
  r.solved = 1;
  r.reversed = reversed_ ? 1 : 0;
  for (int c = 0; c < 3; ++c) {
    r.base[c] = base.mark[c];
    r.baseline[c] = baseline[c];
  }
  r.base_rms = static_cast<float>(base.rms);
  r.baseline_rms = static_cast<float>(rms);
  r.solution_flags = kind;
  r.stored_a[0] = static_cast<uint32_t>(s.observations);
  r.stored_a[1] = static_cast<uint32_t>(epochs.size());
  r.stored_a[2] = static_cast<uint32_t>(s.reference_sat);
  r.stored_a[3] = static_cast<uint32_t>(s.ambiguities.size());
  r.stored_b = static_cast<float>(rms);
  // A perfect fit makes the ratio unbounded; a float must still hold it.
  r.stored_c = static_cast<float>(std::min(s.ratio, 1.0e6));
  r.stored_d[0] = base_.id;
  r.stored_d[1] = rover_.id;
  // The nominal seconds: a receiver tags its epochs a few ms either side of them.
  r.stored_d[2] = static_cast<uint32_t>(std::floor(epochs.front().t_base + 0.5));
  r.stored_d[3] = static_cast<uint32_t>(std::floor(epochs.back().t_base + 0.5));
  r.stored_e = static_cast<float>(std::min(s.sigma0, 1.0e9));
  r.stored_f = static_cast<float>(base.rms);
  Keep(r);
  outcome_.covariance = NetworkCovariance(s, base.mark);

  static const char* const kKinds[] = {"", "fixed", "float", "code"};
  char text[320];
  std::snprintf(text, sizeof text,
                ": %s solution from %zu epochs, %zu double differences, base %s: "
                "dX %.4f dY %.4f dZ %.4f m, length %.4f m, rms %.4f m, ratio %.1f",
                kKinds[kind], epochs.size(), s.observations, base.source.c_str(), baseline[0],
                baseline[1], baseline[2], Norm(baseline), rms, s.ratio);
  std::string line = label_ + text + (", systems " + Systems(epochs));
  if (options_.signals.size() == 3) line += ", three frequencies";
  if (iono_free_) line += ", ionosphere-free horizontal";
  if (zenith_) {
    std::snprintf(text, sizeof text, ", relative zenith delay %.1f mm", *zenith_ * 1000.0);
    line += text;
  }
  if (kind == kFixed && s.fixed_count < s.ambiguities.size()) {
    std::snprintf(text, sizeof text, ", %zu of %zu ambiguities fixed", s.fixed_count,
                  s.ambiguities.size());
    line += text;
  }
  report_.Message(kInfo, line);
  // Why not, on a line of its own: a message keeps 255 characters in the result file, and
  // the summary takes most of them.
  if (kind != kFixed) {
    const std::string& why = !long_reason_.empty() ? long_reason_ : why_not_fixed_;
    report_.Message(kInfo, label_ + ": not fixed: " +
                               (why.empty() ? std::string("no carrier-phase solution") : why));
  }
}

}  // namespace voxeng::io

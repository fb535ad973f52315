// The reference static engine: per vector, a baseline from double-differenced observations
// (GPS, Galileo, BeiDou, QZSS; L1 and L2 where both are there) of one occupation on each
// point. It solves the code double differences first, then the carrier phase with float
// ambiguities and, when the integer candidates are clearly separated, the fixed solution; it
// stores the best of these. Where the ionosphere does not cancel between the ends (a baseline
// over 20 km, or a double-differenced ionosphere that drifts, see iono_check.h) it uses the
// ionosphere-free combination with float ambiguities and says why.
//
// What the vector result carries (the values vox stores as received):
//   solution_flags bits 0-1: 1 fixed phase, 2 float phase, 3 code only
//   stored_a: double differences used, common epochs, reference satellite, ambiguities
//   stored_b: baseline rms (m), also in baseline_rms; stored_c: ratio of the integer fix
//   stored_d: base occupation, rover occupation, first and last common epoch (GPS seconds)
//   stored_e: a-posteriori sigma of unit weight; stored_f: rms of the base position (m)
// The baseline runs mark to mark; the antenna offsets of both occupations are taken off.
//
// Threads: _eng_ProcessGroupMT hands the vectors to NumCPUs threads of the engine's own, each
// registered with vox_InitNewThread and writing through its own context; the vector list is
// read before they start and shared read-only, the next vector is taken with an atomic index.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dd_params.h"
#include "iono_check.h"
#include "session.h"
#include "step_progress.h"
#include "troposphere_refine.h"
#include "work_pool.h"

namespace {

using namespace voxeng;
using io::kError;
using io::kInfo;
using io::kWarning;

io::StopRequest g_stop;

constexpr uint32_t kFixed = VOX_FIX_FIXED, kFloat = VOX_FIX_FLOAT, kCode = VOX_FIX_CODE;

// Fewer satellites than this at an epoch cannot place the rover.
constexpr size_t kMinSatellites = 4;
// Shorter baselines get no relative zenith delay.
constexpr double kZenithMinLength = 1000.0;  // m
// No fixed solution can honestly have a larger rms than this.
constexpr double kMaxFixedRms = 0.10;  // m

struct Vector {
  uint32_t id = 0;
  uint32_t points[2] = {};
  std::string names[2];
};

std::vector<Vector> ListVectors() {
  std::vector<Vector> out;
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

std::string Label(const Vector& v) {
  char text[180];
  std::snprintf(text, sizeof text, "vector %u (%s - %s)", vox_ItemNumber(VOX_TAG_VECTOR, v.id),
                v.names[0].c_str(), v.names[1].c_str());
  return text;
}

// The occupations of the vector on each of its points.
void Occupations(const Vector& v, std::vector<io::Occupation> on[2]) {
  void* stream = vox_OpenROccupStream(v.id, 1);
  if (stream == nullptr) return;
  vox_ROccupData r;
  while (vox_GetNextROccup(stream, &r)) {
    const auto o = io::GetOccupation(r.occupation_id);
    if (!o || o->epochs == 0) continue;
    for (int k = 0; k < 2; ++k)
      if (o->point_id == v.points[k]) on[k].push_back(*o);
  }
  vox_CloseROccupStream(stream);
}

double Rms(const SymMatrix& cov) {
  const double trace = cov(0, 0) + cov(1, 1) + cov(2, 2);
  return trace > 0 ? std::sqrt(trace) : 0;
}

class VectorSolver {
 public:
  VectorSolver(const Vector& v, io::Reporter& report, unsigned epoch_threads,
               const EpochsDone& progress)
      : v_(v), report_(report), pool_(report.context(), epoch_threads) {
    options_.parallel = &pool_.parallel();
    options_.progress = &progress;
  }

  // Solves and stores the vector; false (with a message saying why) when it has no solution.
  bool Run() {
    params_ = ItemDdParams(vox_GetVectorProperty, v_.id);
    options_.elevation_mask = params_.elevation_mask_deg * kDeg;
    std::vector<io::Occupation> on[2];
    Occupations(v_, on);
    for (int k = 0; k < 2; ++k)
      if (on[k].empty()) return Fail("no occupation with data on point " + v_.names[k]);
    // The base is the end with a known position when only the second has one.
    const auto known0 = io::PointPosition(v_.points[0]);
    const auto known1 = io::PointPosition(v_.points[1]);
    reversed_ = !(known0 && known0->site_type == VOX_SITE_KNOWN) && known1 &&
                known1->site_type == VOX_SITE_KNOWN;
    if (!PickPair(on[reversed_ ? 1 : 0], on[reversed_ ? 0 : 1]))
      return Fail("the occupations of its points do not overlap in time");

    eph_.Load(from_.seconds, to_.seconds + 1);
    if (eph_.Empty()) return Fail("no GPS broadcast ephemeris for the common span");
    // Both receivers' epochs are read at once, each through its own stream.
    std::vector<io::EpochObs> read[2];
    pool_.For(2, [&](size_t k) {
      read[k] = io::ReadSpanEpochs(k == 0 ? base_.id : rover_.id, params_.interval_ms, from_, to_,
                                   g_stop, true);
    });
    // QZSS, Galileo and BeiDou join GPS, each system differenced against a reference of its
    // own (GLONASS, whose satellites send on frequencies of their own, stays out).
    others_.Load(from_.seconds, to_.seconds + 1);
    const std::vector<io::EpochObs>& base_epochs = read[0];
    const std::vector<io::EpochObs>& rover_epochs = read[1];
    if (g_stop.Requested()) return Fail("stopped on request");
    const auto base = io::ResolveBase(base_, base_epochs, eph_);
    if (!base) return Fail("no position for the base point");
    const std::vector<DdEpoch> epochs = io::PairEpochs(base_epochs, rover_epochs, eph_, &others_);
    if (epochs.empty()) return Fail("no common epochs with satellites and ephemerides");
    return Solve(*base, epochs);
  }

 private:
  bool Fail(const std::string& why) {
    report_.Message(kWarning, Label(v_) + ": no solution: " + why);
    vox_VectorResult r;
    std::memset(&r, 0, sizeof r);
    r.reversed = reversed_ ? 1 : 0;
    vox_SetVectorResultEx(report_.writer(), v_.id, &r);
    return false;
  }

  // The pair of occupations with the longest common span.
  bool PickPair(const std::vector<io::Occupation>& bases,
                const std::vector<io::Occupation>& rovers) {
    double best = 0;
    for (const auto& b : bases)
      for (const auto& r : rovers) {
        TimeMs from, to;
        if (b.id == r.id || !io::Overlap(b, r, from, to)) continue;
        const double length = io::Seconds(to) - io::Seconds(from);
        if (length > best) {
          best = length;
          base_ = b;
          rover_ = r;
          from_ = from;
          to_ = to;
        }
      }
    return best > 0;
  }

  bool Solve(const io::BasePosition& base, const std::vector<DdEpoch>& all) {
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
    const Vec3 base_antenna = io::AntennaOf(base.mark, base_);
    // Start the rover from its navigation coordinates, else from the base itself: the code
    // solution converges from kilometres away.
    Vec3 start = base_antenna;
    if (const auto nav = io::NavCoord(rover_.id)) start = io::AntennaOf(*nav, rover_);
    const BaselineSolution code = SolveCodeBaseline(epochs, base_antenna, start, options_);
    if (!code.ok) return Fail("too few satellites in common for a code solution");
    if (g_stop.Requested()) return Fail("stopped on request");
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
    if (phase.ok && (phase.fixed || Rms(phase.covariance) < Rms(code.covariance))) {
      best = phase;
      kind = phase.fixed ? kFixed : kFloat;
    }
    if (!phase.fixed) why_not_fixed_ = phase.ok ? phase.why_not_fixed : "no carrier-phase solution";
    Store(base, best, kind, epochs);
    return true;
  }

  // Both frequencies with integers, unless the ionosphere does not cancel between the ends.
  void ChooseSignals(const std::vector<DdEpoch>& epochs, const Vec3& base, const Vec3& rover) {
    const double length = Norm(rover - base);
    const bool dual = MostlyDualFrequency(epochs);
    std::string no_cancel;
    if (length > kLongBaseline) {
      char text[160];
      std::snprintf(text, sizeof text, "the baseline (%.1f km) is longer than %.0f km",
                    length / 1000, kLongBaseline / 1000);
      no_cancel = text;
    } else if (dual) {
      no_cancel =
          IonosphereReason(DdIonosphereChange(epochs, base, std::span(&rover, 1), options_));
    }
    long_reason_ = voxeng::ChooseSignals(dual, no_cancel, options_);
  }

  double ReportedRms(const BaselineSolution& s, const std::vector<DdEpoch>& epochs,
                     const Vec3& base_antenna) const {
    return io::ReportedRms(s.covariance, epochs.size(),
                           epochs.back().t_base - epochs.front().t_base, true,
                           Norm(s.rover - base_antenna), zenith_.has_value());
  }

  // The letters of the systems whose satellites took part ("GECJ").
  static std::string Systems(const std::vector<DdEpoch>& epochs) {
    bool seen[kGnssCount] = {};
    for (const DdEpoch& e : epochs)
      for (const DdSatellite& s : e.sats)
        if (s.system >= 0 && s.system < kGnssCount) seen[s.system] = true;
    std::string letters;
    for (const Gnss g : {Gnss::kGps, Gnss::kGalileo, Gnss::kBeidou, Gnss::kQzss})
      if (seen[static_cast<int>(g)]) letters += SystemLetter(g);
    return letters;
  }

  void Store(const io::BasePosition& base, const BaselineSolution& s, uint32_t kind,
             const std::vector<DdEpoch>& epochs) {
    const Vec3 rover_mark = io::MarkOf(s.rover, rover_);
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
    vox_SetVectorResultEx(report_.writer(), v_.id, &r);

    static const char* const kKinds[] = {"", "fixed", "float", "code"};
    char text[320];
    std::snprintf(text, sizeof text,
                  ": %s solution from %zu epochs, %zu double differences, base %s: "
                  "dX %.4f dY %.4f dZ %.4f m, length %.4f m, rms %.4f m, ratio %.1f",
                  kKinds[kind], epochs.size(), s.observations, base.source.c_str(), baseline[0],
                  baseline[1], baseline[2], Norm(baseline), rms, s.ratio);
    std::string line = Label(v_) + text + (", systems " + Systems(epochs));
    if (options_.signals.size() == 3) line += ", three frequencies";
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
      report_.Message(kInfo, Label(v_) + ": not fixed: " +
                                 (why.empty() ? std::string("no carrier-phase solution") : why));
    }
  }

  const Vector& v_;
  io::Reporter& report_;
  io::WorkPool pool_;
  bool reversed_ = false;
  io::Occupation base_, rover_;
  TimeMs from_{}, to_{};
  io::Ephemerides eph_;
  io::BroadcastStore others_;
  DdParams params_{};
  DdOptions options_;
  std::optional<double> zenith_;  // relative zenith delay of the rover, when estimated
  std::string long_reason_;       // why the ionosphere keeps the baseline float
  std::string why_not_fixed_;
};

// The passes the estimators make over a vector's epochs, as measured on long sessions (the
// code iterations, the float and fixed phase adjustments, the zenith-delay refinement).
constexpr double kPassesPerVector = 16.0;

// The work a vector is expected to take: the epochs of the shorter of its two ends.
double ExpectedWork(const Vector& v) {
  std::vector<io::Occupation> on[2];
  Occupations(v, on);
  const uint32_t interval_ms = ItemDdParams(vox_GetVectorProperty, v.id).interval_ms;
  double epochs[2] = {0, 0};
  for (int k = 0; k < 2; ++k)
    for (const io::Occupation& o : on[k])
      epochs[k] = std::max(epochs[k], io::EpochsAtInterval(o, interval_ms));
  return kPassesPerVector * std::min(epochs[0], epochs[1]);
}

// Solves vectors taken one by one from the shared index until none is left.
void Work(const std::vector<Vector>& vectors, std::atomic<size_t>& next, io::Reporter& report,
          io::StepProgress& progress, unsigned epoch_threads) {
  for (size_t k; !g_stop.Requested() && (k = next.fetch_add(1)) < vectors.size();) {
    try {
      VectorSolver(vectors[k], report, epoch_threads, progress.Counter(k)).Run();
    } catch (const std::exception& e) {
      report.Message(kError, Label(vectors[k]) + ": no solution: " + e.what());
    } catch (...) {
      report.Message(kError, Label(vectors[k]) + ": no solution: internal failure");
    }
    progress.Finish(k);
  }
}

// Runs Work on `threads` threads of the engine's own, each with a result writer of its own;
// the calling thread reports the progress meanwhile (through the task's writer, which is its
// own). False when no thread could be started.
bool WorkOnThreads(const std::vector<Vector>& vectors, std::atomic<size_t>& next,
                   const vox_ThreadContext& context, io::StepProgress& progress, uint32_t threads,
                   unsigned epoch_threads) {
  std::atomic<uint32_t> running{0};
  std::vector<std::thread> pool;
  for (uint32_t t = 0; t < threads; ++t) {
    try {
      ++running;
      pool.emplace_back([&, base = context]() mutable {
        vox_InitNewThread(&base);
        io::Reporter own(&base);
        Work(vectors, next, own, progress, epoch_threads);
        vox_DeleteThread(&base);
        --running;
      });
    } catch (...) {
      --running;
      break;  // no more threads: those started do the rest
    }
  }
  while (running.load() > 0) {
    progress.Report(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  for (auto& t : pool)
    t.join();
  return !pool.empty();
}

uint32_t RunGroup(vox_ThreadContext* context, uint32_t threads) {
  g_stop.Clear();
  io::Reporter report(context);
  report.Introduce("kra_static.eng");
  const std::vector<Vector> vectors = ListVectors();
  if (vectors.empty()) {
    report.Message(kWarning, "static engine: the job has no vector with occupations");
    report.Progress(100);
    return 1;
  }
  std::vector<uint32_t> ids;
  for (const Vector& v : vectors)
    ids.push_back(v.id);
  for (const std::string& w : RefusedDdParams(vox_GetVectorProperty, ids))
    report.Message(kWarning, "static engine: " + w);
  // The vectors' units follow the occupations' (the raw filter's) in the job's progress.
  const io::JobUnits units = io::CountJobUnits();
  std::vector<double> expected;
  for (const Vector& v : vectors)
    expected.push_back(ExpectedWork(v));
  io::StepProgress progress(report, units.occupations, units.vectors, expected);
  std::atomic<size_t> next{0};
  // The threads go to the vectors first; with fewer vectors than threads, each vector's
  // epoch work takes the rest.
  const uint32_t all = std::max<uint32_t>(threads, 1);
  threads = std::clamp<uint32_t>(all, 1, static_cast<uint32_t>(vectors.size()));
  const unsigned epoch_threads = std::max<uint32_t>(1, all / threads);
  if (threads == 1 || !WorkOnThreads(vectors, next, *context, progress, threads, epoch_threads))
    Work(vectors, next, report, progress, epoch_threads);
  if (g_stop.Requested()) {
    report.Message(kWarning, "static engine: stopped on request");
    return 1;
  }
  progress.Report();
  return 1;
}

uint32_t Guarded(vox_ThreadContext* context, uint32_t threads) {
  if (context == nullptr) return 0;
  try {
    return RunGroup(context, threads);
  } catch (...) {
    return 0;
  }
}

}  // namespace

VOX_ENGINE_REQUIRED_EXPORTS(0x00010000u, "kra_static", 1u)
VOX_ENGINE_EXPORT const char* VOX_CALL _eng_GetEngineDescription(void) {
  return "Static GPS baselines from double differences (code, float and fixed L1 phase)";
}
VOXENG_EXPORT_DD_PARAMETERS()
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_BreakProcess(void) {
  g_stop.Request();
  return 1;
}
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_ProcessGroup(vox_ThreadContext* context) {
  return Guarded(context, 1);
}
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_ProcessGroupMT(vox_ThreadContext* context) {
  return Guarded(context, vox_GetThreadCount());
}

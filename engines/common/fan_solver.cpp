/*
 * Solves the rays of kinematic fans one fan at a time. FanSolver::Run reads the fan's parameters,
 * picks the base and rover occupations with the longest common span, loads ephemerides, reads and
 * pairs both receivers' epochs, and hands them to Solve. Solve finds code positions, chooses the
 * signals, solves the carrier phase, and writes the fan result and one ray per solved epoch. Every
 * failure goes through Fail, which stores a zeroed fan result. RunFanGroup lists the job's fans,
 * weights them on the progress bar and runs the caller's solve for each, catching its exceptions.
 */
#include "fan_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>

#include "broadcast.h"
#include "dd_geometry.h"
#include "dd_params.h"
#include "dop.h"
#include "iono_check.h"
#include "session.h"
#include "work_pool.h"

namespace voxeng::io {

namespace {

// The ray kinds written to the ray flags and tallied in RayCount.
constexpr uint32_t kFixed = VOX_FIX_FIXED, kFloat = VOX_FIX_FLOAT, kCode = VOX_FIX_CODE;

// The root of the trace of the top-left 3x3 block, that is, the 3D position rms; a non-positive
// trace gives 0.
double Rms(const SymMatrix& cov) {
  const double trace = cov(0, 0) + cov(1, 1) + cov(2, 2);
  return trace > 0 ? std::sqrt(trace) : 0;
}

// Rays written, counted by kind, for the summary message.
struct RayCount {
  size_t fixed = 0, floating = 0, code = 0;
};

class FanSolver {
 public:
  // options_ keeps pointers to the pool's parallel runner and to the caller's progress, so both
  // must outlive every solve that uses these options.
  FanSolver(const Fan& f, Reporter& report, const EpochsDone& progress, unsigned threads,
            const StopRequest& stop)
      : f_(f), report_(report), progress_(progress), stop_(stop), pool_(report.context(), threads) {
    options_.parallel = &pool_.parallel();
    options_.progress = &progress;
  }

  // The steps run in a fixed order. The parameters come first because their elevation mask and
  // interval feed what follows, and the occupation pair fixes from_ and to_, which bound the
  // ephemerides and the epochs read. An empty GPS store fails, but an empty store for the other
  // systems does not, and the fan is then solved from GPS alone.
  bool Run(const FanOccupations& occupations) {
    params_ = ItemDdParams(vox_GetFanProperty, f_.id);
    options_.elevation_mask = params_.elevation_mask_deg * kDeg;
    const std::vector<Occupation>& bases = occupations.bases;
    const std::vector<Occupation>& rovers = occupations.rovers;
    if (bases.empty()) return Fail("no occupation with data on the base point");
    if (rovers.empty()) return Fail("no occupation of the rover file");
    if (!PickPair(bases, rovers)) return Fail("the base and rover data do not overlap in time");

    // from_ and to_ carry milliseconds that .seconds drops; the extra second at the end covers
    // them.
    eph_.Load(from_.seconds, to_.seconds + 1);
    if (eph_.Empty()) return Fail("no GPS broadcast ephemeris for the common span");
    // QZSS, Galileo and BeiDou join GPS, each system differenced against a reference of its
    // own (GLONASS, whose satellites send on frequencies of their own, stays out).
    others_.Load(from_.seconds, to_.seconds + 1);
    const auto base_epochs = ReadSpanEpochs(base_.id, params_.interval_ms, from_, to_, stop_, true);
    const auto rover_epochs =
        ReadSpanEpochs(rover_.id, params_.interval_ms, from_, to_, stop_, true);
    // Checked after both reads, so epochs read only in part are never paired.
    if (stop_.Requested()) return Fail("stopped on request");
    const auto base = ResolveBase(base_, base_epochs, eph_);
    if (!base) return Fail("no position for the base point");
    const std::vector<DdEpoch> epochs = PairEpochs(base_epochs, rover_epochs, eph_, &others_);
    if (epochs.empty()) return Fail("no common epochs with satellites and ephemerides");
    return Solve(*base, epochs);
  }

 private:
  // Always returns false, so a caller can return Fail(...). The zeroed result stores the fan with
  // no position.
  bool Fail(const std::string& why) {
    report_.Message(kWarning, FanLabel(f_) + ": no solution: " + why);
    vox_FanResult r;
    std::memset(&r, 0, sizeof r);
    vox_SetFanResultEx(report_.writer(), f_.id, &r);
    return false;
  }

  // Keeps the base and rover occupations with the longest common span; returns false when no pair
  // overlaps in time.
  bool PickPair(const std::vector<Occupation>& bases, const std::vector<Occupation>& rovers) {
    const auto span = LongestOverlap(bases, rovers);
    if (!span) return false;
    base_ = span->base;
    rover_ = span->rover;
    from_ = span->from;
    to_ = span->to;
    return true;
  }

  bool Solve(const BasePosition& base, const std::vector<DdEpoch>& epochs) {
    // Sets base_antenna_, which ChooseSignals and WriteRays read, so it must come before both.
    const Vec3 base_antenna = base_antenna_ = AntennaOf(base.mark, base_);
    // Code positions epoch by epoch, each starting from the one before (in chunks of epochs
    // over the engine's threads, each chunk from the navigation position).
    std::vector<BaselineSolution> code(epochs.size());
    // Epochs whose code solution fails keep the base antenna as their approximate rover position.
    std::vector<Vec3> approx(epochs.size(), base_antenna);
    Vec3 first = base_antenna;
    // Without a navigation position of the rover, every chunk starts from the base antenna.
    if (const auto nav = NavCoord(rover_.id)) first = AntennaOf(*nav, rover_);
    DdOptions single = options_;
    // Each per-epoch solve runs inside a chunk already spread over the pool, so it gets no
    // parallel runner of its own.
    single.parallel = nullptr;
    dd::ForEpochChunks(epochs.size(), options_, [&](size_t, size_t from, size_t to) {
      Vec3 start = first;
      for (size_t k = from; k < to && !stop_.Requested(); ++k) {
        code[k] = SolveCodeBaseline(std::span(&epochs[k], 1), base_antenna, start, single);
        // A failed epoch leaves start unchanged, so the next epoch starts from the last good
        // position.
        if (code[k].ok) start = approx[k] = code[k].rover;
      }
    });
    const size_t code_ok =
        std::count_if(code.begin(), code.end(), [](const BaselineSolution& c) { return c.ok; });
    if (stop_.Requested()) return Fail("stopped on request");
    // Computes long_reason_ and passes options_ to the signal choice before the phase solution
    // reads them.
    ChooseSignals(epochs, code, approx);
    if (code_ok == 0) return Fail("too few satellites in common at every epoch");
    KinematicSolution phase =
        SolveKinematicPhase(epochs, base_antenna, approx, options_, params_.min_ratio);
    // A third frequency is tried only for a float solution, and on a copy of the options. The
    // joint solution and its options replace the first ones only if it fixes, so a float
    // three-frequency result never displaces the dual-frequency one.
    DdOptions three = options_;
    if (phase.ok && !phase.fixed && !stop_.Requested() && AnyThirdFrequency(epochs) &&
        JoinThirdFrequency(three)) {
      KinematicSolution joint =
          SolveKinematicPhase(epochs, base_antenna, approx, three, params_.min_ratio);
      if (joint.ok && joint.fixed) {
        phase = std::move(joint);
        options_ = three;
      }
    }
    if (stop_.Requested()) return Fail("stopped on request");

    vox_FanResult result;
    std::memset(&result, 0, sizeof result);
    // The fan result carries the base mark and is written before any ray.
    result.has_position = 1;
    for (int c = 0; c < 3; ++c)
      result.position[c] = base.mark[c];
    vox_SetFanResultEx(report_.writer(), f_.id, &result);
    const RayCount count = WriteRays(epochs, code, phase);
    // A stop during the rays ends the solve without the summary, while the fan result already
    // holds the base mark.
    if (stop_.Requested()) return false;

    // snprintf cuts the summary at 319 characters rather than overflowing.
    char text[320];
    std::snprintf(text, sizeof text,
                  ": %zu rays of %zu common epochs (%zu fixed, %zu float, %zu code), base %s, "
                  "ambiguities %s, ratio %.1f",
                  count.fixed + count.floating + count.code, epochs.size(), count.fixed,
                  count.floating, count.code, base.source.c_str(),
                  phase.fixed ? "fixed" : (phase.ok ? "float" : "unsolved"), phase.ratio);
    report_.Message(
        kInfo, FanLabel(f_) + text + (options_.signals.size() == 3 ? ", three frequencies" : ""));
    // Why not, on a line of its own: a message keeps 255 characters in the result file.
    if (!phase.fixed) {
      // The baseline or ionosphere reason takes precedence over the phase solver's own.
      const std::string& why = !long_reason_.empty() ? long_reason_ : phase.why_not_fixed;
      report_.Message(kInfo, FanLabel(f_) + ": not fixed: " +
                                 (why.empty() ? std::string("no carrier-phase solution") : why));
    }
    return true;
  }

  // Both frequencies with integers, unless the ionosphere does not cancel between the base
  // and the rover: the fan is as long as the rover's farthest code position from the base.
  void ChooseSignals(const std::vector<DdEpoch>& epochs, const std::vector<BaselineSolution>& code,
                     const std::vector<Vec3>& approx) {
    // Only epochs with a code position count toward the longest distance; a rover position 23.4 km
    // out prints as "23.4 km".
    double longest = 0;
    for (size_t k = 0; k < epochs.size(); ++k)
      if (code[k].ok) longest = std::max(longest, Norm(code[k].rover - base_antenna_));
    const bool dual = MostlyDualFrequency(epochs);
    std::string no_cancel;
    if (longest > kLongBaseline) {
      char text[160];
      std::snprintf(text, sizeof text, "the rover goes %.1f km from the base, more than %.0f km",
                    longest / 1000, kLongBaseline / 1000);
      no_cancel = text;
    } else if (dual) {
      no_cancel = IonosphereReason(DdIonosphereChange(epochs, base_antenna_, approx, options_));
    }
    // The returned reason is kept for the not-fixed message.
    long_reason_ = voxeng::ChooseSignals(dual, no_cancel, options_);
  }

  RayCount WriteRays(const std::vector<DdEpoch>& epochs, const std::vector<BaselineSolution>& code,
                     const KinematicSolution& phase) {
    RayCount count;
    TRayStream* rays = vox_OpenRayStream(f_.id, 0);
    for (size_t k = 0; k < epochs.size(); ++k) {
      if (stop_.Requested()) break;
      Vec3 antenna;
      SymMatrix cov(3);
      uint32_t kind;
      // Phase is used when it is fixed, when the epoch has no code position, or when its rms is
      // below the code rms. Epochs outside phase.epoch_ok or not solved by phase fall back to
      // code, and epochs with neither write no ray.
      const bool use_phase =
          phase.ok && k < phase.epoch_ok.size() && phase.epoch_ok[k] &&
          (phase.fixed || !code[k].ok || Rms(phase.covariance[k]) < Rms(code[k].covariance));
      if (use_phase) {
        antenna = phase.rover[k];
        cov = phase.covariance[k];
        kind = phase.fixed ? kFixed : kFloat;
      } else if (code[k].ok) {
        antenna = code[k].rover;
        cov = code[k].covariance;
        kind = kCode;
      } else {
        continue;
      }
      (kind == kFixed ? count.fixed : kind == kFloat ? count.floating : count.code)++;
      std::vector<Vec3> sats;
      for (const DdSatellite& s : epochs[k].sats)
        sats.push_back(s.broadcast ? EvaluateBroadcast(*s.broadcast, epochs[k].t_rover).position
                                   : EvaluateBroadcast(*s.orbit, epochs[k].t_rover).position);
      const Vec3 mark = MarkOf(antenna, rover_);
      vox_RayData ray;
      std::memset(&ray, 0, sizeof ray);
      ray.time = ToTimeMs(epochs[k].t_rover);
      for (int c = 0; c < 3; ++c)
        ray.position[c] = mark[c];
      ray.values[0] = static_cast<uint32_t>(code[k].ok ? code[k].observations : 0);
      ray.values[1] = static_cast<uint32_t>(phase.reference_sat);
      const double rms = ReportedRms(cov, 1, 0, kind != kCode, Norm(antenna - base_antenna_));
      // The rms in mm is capped at 4e9 so it fits in 32 bits.
      ray.values[2] = static_cast<uint32_t>(std::min(rms * 1000.0, 4.0e9));
      ray.flags = kind;
      ray.hdop = static_cast<float>(Hdop(antenna, sats, 0.0));
      ray.satellites = static_cast<uint32_t>(epochs[k].sats.size());
      vox_SetNextRayEx(report_.writer(), rays, &ray);
      // Reports progress in steps of 64 epochs, after epochs 63, 127 and so on; a remainder under
      // 64 is not reported here.
      if (k % 64 == 63) progress_(64);
    }
    // Also reached after a stop breaks the loop, so the stream is closed either way.
    vox_CloseRayStream(rays);
    return count;
  }

  const Fan& f_;
  Reporter& report_;
  const EpochsDone& progress_;
  const StopRequest& stop_;
  Occupation base_, rover_;
  TimeMs from_{}, to_{};
  Ephemerides eph_;
  BroadcastStore others_;
  DdParams params_{};
  WorkPool pool_;
  DdOptions options_;
  Vec3 base_antenna_{};
  std::string long_reason_;  // why the ionosphere keeps the fan float
};

// The passes the estimators make over a fan's epochs, as measured on long sessions (code
// positions, the geometry, the float and fixed phase solutions, the rays).
constexpr double kPassesPerFan = 23.0;

// The work a fan is expected to take: the epochs of its rover.
double ExpectedWork(const Fan& f) {
  // Only occupations off the base point count, and the longest of them sets the work; with no base
  // point, every occupation counts. Multiplied by kPassesPerFan, this weighs the fans against each
  // other on the progress bar.
  const uint32_t interval_ms = ItemDdParams(vox_GetFanProperty, f.id).interval_ms;
  double epochs = 0;
  if (void* stream = vox_OpenROccupStream(f.id, 0)) {
    vox_ROccupData r;
    while (vox_GetNextROccup(stream, &r)) {
      const auto o = GetOccupation(r.occupation_id);
      if (o && (f.base_point == 0 || o->point_id != f.base_point))
        epochs = std::max(epochs, EpochsAtInterval(*o, interval_ms));
    }
    vox_CloseROccupStream(stream);
  }
  return kPassesPerFan * epochs;
}

}  // namespace

std::vector<Fan> ListFans() {
  std::vector<Fan> out;
  void* stream = vox_OpenFanStream();
  if (stream == nullptr) return out;
  vox_FanData d;
  std::memset(&d, 0, sizeof d);
  while (vox_GetNextFan(stream, &d)) {
    // Ends both names within their 64-character buffers in case a record fills them.
    d.base_point_name[63] = d.rover_file_name[63] = 0;
    out.push_back({d.id, d.base_point_id, d.rover_file_id, d.base_point_name, d.rover_file_name});
  }
  vox_CloseFanStream(stream);
  return out;
}

std::string FanLabel(const Fan& f) {
  char text[180];
  // snprintf cuts a label with long names at 179 characters.
  std::snprintf(text, sizeof text, "fan %u (%s - %s)", vox_ItemNumber(VOX_TAG_FAN, f.id),
                f.base_name.c_str(), f.rover_name.c_str());
  return text;
}

FanOccupations FanOccupationsOf(const Fan& f) {
  FanOccupations out;
  void* stream = vox_OpenROccupStream(f.id, 0);
  if (stream == nullptr) return out;
  vox_ROccupData r;
  while (vox_GetNextROccup(stream, &r)) {
    const auto o = GetOccupation(r.occupation_id);
    // Occupations not found or without epochs are left out.
    if (!o || o->epochs == 0) continue;
    // An occupation on the base point counts as a base even if it belongs to the rover file, and
    // with no base point none is a base. Files are compared through vox_ItemId on both sides.
    if (f.base_point != 0 && o->point_id == f.base_point)
      out.bases.push_back(*o);
    else if (vox_ItemId(VOX_TAG_FILE, o->file_id) == vox_ItemId(VOX_TAG_FILE, f.rover_file))
      out.rovers.push_back(*o);
  }
  vox_CloseROccupStream(stream);
  return out;
}

bool SolveFan(const Fan& f, const FanOccupations& occupations, Reporter& report,
              const EpochsDone& progress, unsigned threads, const StopRequest& stop) {
  // Uses a fresh solver per call, so nothing carries over from one fan to the next.
  return FanSolver(f, report, progress, threads, stop).Run(occupations);
}

uint32_t RunFanGroup(vox_ThreadContext* context, const char* engine_file, const char* engine_name,
                     StopRequest& stop, const SolveOneFan& solve) {
  // Clears a stop left over from an earlier call.
  stop.Clear();
  Reporter report(context);
  report.Introduce(engine_file);
  const std::string prefix = std::string(engine_name) + ": ";
  const std::vector<Fan> fans = ListFans();
  if (fans.empty()) {
    report.Message(kWarning, prefix + "the job has no fan");
    report.Progress(100);
    // The group call returns 1 on every path.
    return 1;
  }
  std::vector<uint32_t> ids;
  for (const Fan& f : fans)
    ids.push_back(f.id);
  for (const std::string& w : RefusedDdParams(vox_GetFanProperty, ids))
    report.Message(kWarning, prefix + w);
  // The fans' units come last in the job's progress, after the occupations' and the vectors'.
  const JobUnits units = CountJobUnits();
  std::vector<double> expected;
  for (const Fan& f : fans)
    expected.push_back(ExpectedWork(f));
  // Each fan's share of units.fans follows its expected work.
  StepProgress progress(report, units.occupations + units.vectors, units.fans, expected);
  for (size_t k = 0; k < fans.size() && !stop.Requested(); ++k) {
    // An exception from one fan is reported and the next fan still runs; Finish follows in either
    // case.
    try {
      solve(fans[k], report, progress.Counter(k));
    } catch (const std::exception& e) {
      report.Message(kError, FanLabel(fans[k]) + ": no solution: " + e.what());
    } catch (...) {
      report.Message(kError, FanLabel(fans[k]) + ": no solution: internal failure");
    }
    progress.Finish(k);
  }
  // A stop skips the final progress report.
  if (stop.Requested()) {
    report.Message(kWarning, prefix + "stopped on request");
    return 1;
  }
  progress.Report();
  return 1;
}

}  // namespace voxeng::io

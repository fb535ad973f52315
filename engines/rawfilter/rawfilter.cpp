// The reference raw filter: once per occupation, single-point positions epoch by epoch from
// the broadcast ephemerides of every constellation (GPS, GLONASS, Galileo, BeiDou, QZSS), or
// the job's precise orbits where it has them, then the occupation's navigation coordinates as
// the weighted mean of those positions. The epochs are read twice: the first pass measures
// how well each system's codes fit, the second weighs the systems by it. Along the way it
// writes an NMEA fix per epoch (vox drops them when the occupation has no GGAPath), reports
// progress and leaves a plot of the residuals.
//
// Navigation coordinates are stored for the mark: the antenna offsets of the occupation are
// taken off, because vox folds them into the point's navigation mean.
//
// Threads: vox may call _eng_ProcessOccupation on several threads at once; each call works
// on its own objects and writes through its own context. The stop request is shared. Each
// call splits its epochs over threads of its own (see OccupationFilter) when the job's
// NumCPUs leaves some to spare, with results identical to one thread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_store.h"
#include "chunk_readers.h"
#include "dd_params.h"
#include "dop.h"
#include "precise_store.h"
#include "sdk_io.h"
#include "spp_mean.h"
#include "spp_solver.h"
#include "work_pool.h"

namespace {

using namespace voxeng;
using io::kError;
using io::kInfo;
using io::kWarning;

io::StopRequest g_stop;
std::atomic<int> g_running{0};

// Epoch positions are correlated over minutes (multipath, atmosphere), so the mean of an
// occupation improves with its length in such blocks, not with its epoch count.
constexpr double kCorrelationSeconds = 300.0;

struct EpochFix {
  EpochPosition position;
  std::vector<std::pair<SatId, double>> residuals;  // satellite, m
  std::vector<bool> iono_free;                      // parallel to residuals
};

std::string Label(const io::Occupation& o) {
  char text[96];
  std::snprintf(text, sizeof text, "occupation %u (%s)", vox_ItemNumber(VOX_TAG_OCCUPATION, o.id),
                o.name.c_str());
  return text;
}

std::string SatelliteName(SatId sat) {
  const Gnss system = SystemOf(sat);
  const unsigned number = vox_SatNumber(sat) - (system == Gnss::kQzss ? 32u : 0u);
  char text[8];
  std::snprintf(text, sizeof text, "%s%02u", SystemLetter(system), number);
  return text;
}

// The raw filter has no parameter block of its own (vox hands the job's keys to the job's
// engine alone): it takes the job's ElevationMask when the job set one and its engine is one
// of the reference engines, whose block says so by its layout tag; else the solver's own
// default. One mask for the whole job is what a user setting it expects; the default of the
// double differences (15 deg) is no setting of the user's, and single points need the low
// satellites more than double differences do.
double JobElevationMask() {
  DdParams p;
  std::memset(&p, 0, sizeof p);
  p.head.allocated = sizeof p;
  if (vox_GetSolutionProperty(0, &p.head) && IsDdParams(p) && (p.given & kGivenElevationMask) &&
      p.elevation_mask_deg >= 0 && p.elevation_mask_deg <= 60)
    return p.elevation_mask_deg * kDeg;
  return SppOptions{}.elevation_mask;
}

// Precise clocks of BeiDou refer to a signal pair of their own (not the broadcast clock's
// B3I), which the group delays here do not model: BeiDou stays on its broadcast orbits.
bool UsePrecise(Gnss system) {
  return system != Gnss::kBeidou;
}

// The epoch's satellites as the solver takes them, each with the ephemeris valid at the
// epoch; satellites without one stay out.
SppEpoch ReadEpoch(void* stream, const vox_EpochData& e, const io::BroadcastStore& store,
                   const io::PreciseStore& precise) {
  SppEpoch epoch;
  epoch.time = TimeMs{e.seconds, e.ms};
  epoch.t = io::Seconds(epoch.time);
  vox_EpochSatData s;
  std::memset(&s, 0, sizeof s);
  while (vox_GetEpochDataEx(stream, &s)) {
    SppObservation o = SppObservationOf(s);
    if (o.sat != 0) o.orbit = store.Find(o.sat, epoch.t);
    if (o.orbit != nullptr && UsePrecise(o.system)) o.precise = precise.Find(o.sat, epoch.t);
    if (o.orbit != nullptr) epoch.sats.push_back(o);
    std::memset(&s, 0, sizeof s);
  }
  return epoch;
}

EpochFix FixOf(const SppEpoch& epoch, const SppSolution& sol) {
  EpochFix fix;
  fix.position.t = epoch.t;
  fix.position.position = sol.position;
  fix.position.covariance = sol.covariance;
  for (size_t k = 0; k < epoch.sats.size(); ++k) {
    if (!sol.sats[k].used) continue;
    fix.residuals.emplace_back(epoch.sats[k].sat, sol.sats[k].residual);
    fix.iono_free.push_back(sol.sats[k].iono_free);
  }
  return fix;
}

// How well each system's codes fit their weights over an occupation: the mean square of the
// residuals in units of their sigma. Scales() turns it into each system's sigma factor
// against the best-fitting system, so that a receiver whose codes of one system carry biases
// (GLONASS channels, a C/A code paired with P on L2) leans on the others.
class SystemFit {
 public:
  void Add(const SppEpoch& epoch, const SppSolution& sol) {
    for (size_t k = 0; k < epoch.sats.size(); ++k) {
      const SppSatellite& s = sol.sats[k];
      if (!s.used || !(s.sigma > 0)) continue;
      const int system = static_cast<int>(epoch.sats[k].system);
      squares_[system] += (s.residual / s.sigma) * (s.residual / s.sigma);
      counts_[system] += 1;
    }
  }
  void Merge(const SystemFit& other) {
    for (int s = 0; s < kGnssCount; ++s) {
      squares_[s] += other.squares_[s];
      counts_[s] += other.counts_[s];
    }
  }
  void Scales(double* scale) const {
    double best = 0;
    for (int s = 0; s < kGnssCount; ++s)
      if (counts_[s] >= kMinResiduals && (best == 0 || Mean(s) < best)) best = Mean(s);
    for (int s = 0; s < kGnssCount; ++s)
      scale[s] = best > 0 && counts_[s] >= kMinResiduals
                     ? std::clamp(std::sqrt(Mean(s) / best), 1.0, kMaxScale)
                     : 1.0;
  }

 private:
  static constexpr double kMinResiduals = 30;
  static constexpr double kMaxScale = 4.0;
  double Mean(int s) const { return squares_[s] / counts_[s]; }
  double squares_[kGnssCount] = {};
  double counts_[kGnssCount] = {};
};

double EpochHdop(const SppSolution& sol, double mask) {
  std::vector<Vec3> sats;
  for (const SppSatellite& s : sol.sats)
    if (s.used) sats.push_back(s.satellite);
  return Hdop(sol.position, sats, mask);
}

vox_NavSolutionData NmeaFix(const SppEpoch& epoch, const Vec3& mark, int used, double hdop) {
  vox_NavSolutionData nav;
  std::memset(&nav, 0, sizeof nav);
  nav.seconds = epoch.time.seconds;
  nav.ms = epoch.time.ms;
  nav.sat_count = static_cast<uint32_t>(used);
  nav.x = mark[0];
  nav.y = mark[1];
  nav.z = mark[2];
  nav.hdop = hdop;
  return nav;
}

void StoreNavCoord(const io::Occupation& o, const Vec3& mark, const SymMatrix& cov) {
  vox_NavCoordData nav;
  std::memset(&nav, 0, sizeof nav);
  nav.x = mark[0];
  nav.y = mark[1];
  nav.z = mark[2];
  const double s[3] = {std::sqrt(std::max(cov(0, 0), 0.0)), std::sqrt(std::max(cov(1, 1), 0.0)),
                       std::sqrt(std::max(cov(2, 2), 0.0))};
  // Clamped so that the narrowing to float cannot overflow, whatever the epochs gave.
  const auto sigma = [&](int i) { return static_cast<float>(std::min(s[i], 1.0e9)); };
  const auto correlation = [&](int i, int j) {
    return s[i] * s[j] > 0 ? static_cast<float>(std::clamp(cov(i, j) / (s[i] * s[j]), -1.0, 1.0))
                           : 0.0f;
  };
  nav.sx = sigma(0);
  nav.sy = sigma(1);
  nav.sz = sigma(2);
  nav.rxy = correlation(0, 1);
  nav.rxz = correlation(0, 2);
  nav.ryz = correlation(1, 2);
  vox_SetNavCoord(o.id, &nav);
}

// The residual curves: one line per satellite, the epoch time on line 1.
void PlotResiduals(void* writer, const std::vector<EpochFix>& fixes) {
  std::map<SatId, bool> sats;  // satellite -> seen with the ionosphere-free combination
  for (const auto& f : fixes)
    for (size_t k = 0; k < f.residuals.size(); ++k)
      sats[f.residuals[k].first] = sats[f.residuals[k].first] || f.iono_free[k];
  if (sats.empty()) return;
  vox_PlotStream* plot = vox_OpenPlotStreamEx(writer);
  if (plot == nullptr) return;
  std::map<SatId, int> line;
  for (const auto& [sat, iono_free] : sats) {
    const int index = 2 + static_cast<int>(line.size());
    line[sat] = index;
    const Gnss system = SystemOf(sat);
    const char* single = system == Gnss::kGalileo  ? " E1"
                         : system == Gnss::kBeidou ? " B1I"
                                                   : " CA";
    const std::string name = SatelliteName(sat) + (iono_free ? " IonoFree" : single);
    vox_SetLine(plot, index, 0, 0, name.c_str(), nullptr);
  }
  for (const auto& l : line)
    vox_CreatePlot(plot, 0, l.second, 0);
  uint32_t epoch = 0;
  for (const auto& f : fixes) {
    vox_SendData(plot, 1, epoch, f.position.t);
    for (const auto& r : f.residuals)
      vox_SendData(plot, line[r.first], epoch, r.second);
    ++epoch;
  }
  vox_ClosePlotStream(plot);
}

// What a report of this occupation's progress starts from. vox turns a report through the
// task's own writer into (units done * 100 + percent) / all units, one unit per occupation,
// vector and fan, and counts no unit done for an occupation: on the job thread the percent
// carries the occupations before this one, so the bar moves through all of them. A thread of
// vox's own counts by itself (0 to 100 each).
int OccupationIndex(uint32_t occupation_id);
int ProgressBase(const vox_ThreadContext* context) {
  if (context == nullptr || (context->flags & VOX_CONTEXT_OWN_THREAD) != 0) return 0;
  return OccupationIndex(context->id) * 100;
}

// Where the occupation stands in the job's list (the count when it is not there).
int OccupationIndex(uint32_t occupation_id) {
  int before = 0;
  if (void* stream = vox_OpenSolOccupStream()) {
    vox_OccupationData d;
    std::memset(&d, 0, sizeof d);
    while (vox_GetNextSolOccup(stream, &d) &&
           vox_ItemNumber(VOX_TAG_OCCUPATION, d.id) !=
               vox_ItemNumber(VOX_TAG_OCCUPATION, occupation_id)) {
      ++before;
      std::memset(&d, 0, sizeof d);
    }
    vox_CloseSolOccupStream(stream);
  }
  return before;
}

void NoPosition(io::Reporter& report, const io::Occupation& o, const std::string& why) {
  report.Message(kWarning, Label(o) + why + "; no navigation position");
  report.Progress(ProgressBase(report.context()) + 100);
}

// What one chunk of epochs gave in one pass.
struct ChunkResult {
  SystemFit fit;
  uint32_t epochs = 0, excluded = 0;
  std::vector<EpochFix> fixes;            // second pass only
  std::vector<vox_NavSolutionData> nmea;  // second pass only, parallel to fixes
};

// How many threads share the epochs of one occupation: the job's NumCPUs, less those vox
// already spends on other occupations at the same time (it runs up to NumCPUs at once).
unsigned EpochThreads() {
  const unsigned cpus = std::max<uint32_t>(1, vox_GetThreadCount());
  unsigned occupations = 0;
  if (void* stream = vox_OpenSolOccupStream()) {
    vox_OccupationData d;
    std::memset(&d, 0, sizeof d);
    while (occupations < cpus && vox_GetNextSolOccup(stream, &d)) {
      ++occupations;
      std::memset(&d, 0, sizeof d);
    }
    vox_CloseSolOccupStream(stream);
  }
  return std::max(1u, cpus / std::max(1u, occupations));
}

// The epoch work of one occupation over the engine's threads. The epochs are cut into fixed
// chunks of the span, each solved from the Earth's centre and then from the epoch before, and
// the chunks' results are combined in chunk order: the outcome is the same on any number of
// threads.
class OccupationFilter {
 public:
  OccupationFilter(const io::Occupation& o, const io::BroadcastStore& store,
                   const io::PreciseStore& precise, io::Reporter& report, unsigned threads)
      : progress_base_(ProgressBase(report.context())),
        o_(o),
        store_(store),
        precise_(precise),
        report_(report),
        chunks_(o.first, o.last),
        readers_(o.id),
        caller_(std::this_thread::get_id()),
        pool_(report.context(), threads) {}

  // One pass over every epoch with these options; false when part of the epochs could not
  // be read.
  bool Pass(int pass, const SppOptions& options, std::vector<ChunkResult>& results) {
    results.assign(rawfilter::kEpochChunks, ChunkResult{});
    pool_.For(rawfilter::kEpochChunks, [&](size_t c) { SolveChunk(pass, c, options, results[c]); });
    return !unread_.load();
  }

  unsigned threads() const { return static_cast<unsigned>(pool_.threads()); }
  // Epochs solved by each thread over both passes, the caller's first.
  std::vector<uint64_t> WorkSplit() const {
    std::vector<uint64_t> split;
    for (const auto& [thread, epochs] : work_)
      split.insert(thread == caller_ ? split.begin() : split.end(), epochs);
    return split;
  }

 private:
  void SolveChunk(int pass, size_t c, SppOptions options, ChunkResult& r) {
    rawfilter::ChunkReader* reader = readers_.Acquire(chunks_.Start(c));
    if (reader == nullptr) {
      unread_.store(true);
      return;
    }
    const int64_t end = chunks_.Start(c + 1);
    options.initial = Vec3{};
    while (reader->has_epoch && rawfilter::Milliseconds(reader->epoch) < end &&
           !g_stop.Requested()) {
      const SppEpoch epoch = ReadEpoch(reader->stream, reader->epoch, store_, precise_);
      reader->Next();
      ++r.epochs;
      const SppSolution sol = SolveSpp(epoch, options);
      if (sol.ok) {
        options.initial = sol.position;
        r.excluded += static_cast<uint32_t>(sol.excluded);
        r.fit.Add(epoch, sol);
        if (pass == 1) {
          const Vec3 mark = io::MarkOf(sol.position, o_);
          r.nmea.push_back(NmeaFix(epoch, mark, sol.used, EpochHdop(sol, options.elevation_mask)));
          r.fixes.push_back(FixOf(epoch, sol));
        }
      }
      Progress();
    }
    readers_.Release(reader);
    std::lock_guard<std::mutex> lock(work_mutex_);
    work_[std::this_thread::get_id()] += r.epochs;
  }

  // Only the calling thread reports, through its own context.
  void Progress() {
    const uint64_t done = done_.fetch_add(1) + 1;
    if (o_.epochs != 0 && std::this_thread::get_id() == caller_)
      report_.Progress(progress_base_ +
                       static_cast<int>(std::min<uint64_t>(99, done * 50 / o_.epochs)));
  }

  const int progress_base_;
  const io::Occupation& o_;
  const io::BroadcastStore& store_;
  const io::PreciseStore& precise_;
  io::Reporter& report_;
  const rawfilter::EpochChunks chunks_;
  rawfilter::ChunkReaders readers_;
  const std::thread::id caller_;
  std::atomic<uint64_t> done_{0};
  std::atomic<bool> unread_{false};
  std::mutex work_mutex_;
  std::map<std::thread::id, uint64_t> work_;
  io::WorkPool pool_;  // last: its threads end before the members they use
};

std::string ThreadSplit(const OccupationFilter& filter) {
  if (filter.threads() < 2) return "";
  std::string text = "; epochs per thread";
  const char* separator = " ";
  for (uint64_t epochs : filter.WorkSplit()) {
    text += separator + std::to_string(epochs);
    separator = " + ";
  }
  return text;
}

void ProcessOccupation(const vox_ThreadContext* context) {
  io::Reporter report(context);
  // Named once a job, by the call for its first occupation.
  if (OccupationIndex(context->id) == 0) report.Introduce("kra_rawfilter.dll");
  const auto occupation = io::GetOccupation(context->id);
  if (!occupation) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "occupation %u: unknown or without a raw file; no navigation position",
                  vox_ItemNumber(VOX_TAG_OCCUPATION, context->id));
    report.Message(kWarning, text);
    return;
  }
  const io::Occupation& o = *occupation;
  // This stream carries the NMEA fixes, written in epoch order once every chunk is solved.
  // Closed on every way out, a failure thrown from a thread included.
  std::unique_ptr<void, int32_t(VOX_CALL*)(void*)> output(
      o.epochs ? vox_OpenEpochStream(o.id, 0, nullptr, nullptr) : nullptr, vox_CloseEpochStream);
  if (output == nullptr) return NoPosition(report, o, ": no epochs");
  io::BroadcastStore store;
  store.Load(o.first.seconds, o.last.seconds + 1);
  if (store.Empty()) return NoPosition(report, o, ": no broadcast ephemeris");
  io::PreciseStore precise;
  precise.Load(o.first.seconds, o.last.seconds + 1);

  SppOptions options;
  options.elevation_mask = JobElevationMask();
  OccupationFilter filter(o, store, precise, report, EpochThreads());
  // A first pass measures how each system's codes fit; the second weighs them by it.
  std::vector<ChunkResult> first, second;
  bool read = filter.Pass(0, options, first);
  SystemFit first_fit;
  for (const ChunkResult& r : first)
    first_fit.Merge(r.fit);
  first_fit.Scales(options.system_scale);
  read = read && filter.Pass(1, options, second);
  if (g_stop.Requested()) {
    report.Message(kWarning, Label(o) + ": stopped on request; no navigation position");
    return;
  }
  if (!read) return NoPosition(report, o, ": its raw file could not be read again");
  std::vector<EpochFix> fixes;
  uint32_t epochs = 0, excluded = 0;
  for (ChunkResult& r : second) {
    epochs += r.epochs;
    excluded += r.excluded;
    for (const vox_NavSolutionData& nav : r.nmea)
      vox_SetEpochNavSolutionEx(output.get(), &nav);
    std::move(r.fixes.begin(), r.fixes.end(), std::back_inserter(fixes));
    r = ChunkResult{};
  }
  output.reset();  // the NMEA file is complete before the summary

  std::vector<EpochPosition> positions;
  for (const EpochFix& f : fixes)
    positions.push_back(f.position);
  const NavigationMean mean = WeightedMean(positions, kCorrelationSeconds);
  if (!mean.ok) {
    char text[160];
    std::snprintf(text, sizeof text,
                  ": none of %u epochs could be solved (too few satellites with an ephemeris)",
                  epochs);
    return NoPosition(report, o, text);
  }
  const Vec3 mark = io::MarkOf(mean.position, o);
  StoreNavCoord(o, mark, mean.covariance);
  PlotResiduals(report.writer(), fixes);
  const SymMatrix& cov = mean.covariance;
  char text[256];
  std::snprintf(text, sizeof text,
                ": %zu of %u epochs solved, %zu kept for the mean, %u satellite codes left out "
                "as faults (elevation mask %.0f deg); navigation position %.3f %.3f %.3f (sigma "
                "%.2f %.2f %.2f m)",
                fixes.size(), epochs, mean.kept, excluded, options.elevation_mask / kDeg, mark[0],
                mark[1], mark[2], std::sqrt(cov(0, 0)), std::sqrt(cov(1, 1)), std::sqrt(cov(2, 2)));
  report.Message(kInfo, Label(o) + text + ThreadSplit(filter));
  report.Progress(ProgressBase(report.context()) + 100);
}

}  // namespace

VOX_ENGINE_REQUIRED_EXPORTS(0x00010000u, "kra_rawfilter", 0u)
VOX_ENGINE_EXPORT const char* VOX_CALL _eng_GetEngineDescription(void) {
  return "Single-point positions of every constellation and navigation coordinates per occupation";
}

VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_BreakProcess(void) {
  g_stop.Request();
  return 1;
}

VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_ProcessOccupation(vox_ThreadContext* context) {
  if (context == nullptr) return 0;
  // A new run clears an old stop request; calls running beside it keep theirs.
  if (g_running.fetch_add(1) == 0) g_stop.Clear();
  uint32_t result = 1;
  try {
    ProcessOccupation(context);
  } catch (const std::exception& e) {
    io::Reporter(context).Message(kError, std::string("raw filter failed: ") + e.what());
    result = 0;
  } catch (...) {
    result = 0;
  }
  g_running.fetch_sub(1);
  return result;
}

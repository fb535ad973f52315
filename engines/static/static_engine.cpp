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

#include "step_progress.h"
#include "vector_solver.h"

namespace {

using namespace voxeng;
using io::kError;
using io::kInfo;
using io::kWarning;

io::StopRequest g_stop;

using Vector = io::StaticVector;

// The passes the estimators make over a vector's epochs, as measured on long sessions (the
// code iterations, the float and fixed phase adjustments, the zenith-delay refinement).
constexpr double kPassesPerVector = 16.0;

// The work a vector is expected to take: the epochs of the shorter of its two ends.
double ExpectedWork(const Vector& v) {
  std::vector<io::Occupation> on[2];
  io::VectorOccupations(v, on);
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
      io::VectorSolver(vectors[k], report, epoch_threads, progress.Counter(k), g_stop).Run();
    } catch (const std::exception& e) {
      report.Message(kError, io::VectorLabel(vectors[k]) + ": no solution: " + e.what());
    } catch (...) {
      report.Message(kError, io::VectorLabel(vectors[k]) + ": no solution: internal failure");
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
  const std::vector<Vector> vectors = io::ListVectors();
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
  return io::GuardedGroup(context, [&] { return RunGroup(context, 1); });
}
VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_ProcessGroupMT(vox_ThreadContext* context) {
  return io::GuardedGroup(context, [&] { return RunGroup(context, vox_GetThreadCount()); });
}

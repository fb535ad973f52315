// The raw filter's per-epoch cost: one single-point solution of a synthetic epoch, timed
// beside the previous GPS-only solver on the same GPS satellites, and alone on an epoch of
// three constellations (the simulator's orbits, turned in their planes for Galileo and
// BeiDou), about as many satellites as a receiver of every constellation sees.
//   vox_bench_single_point [--rounds N]
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_common.h"
#include "point_solution.h"
#include "spp_solver.h"
#include "survey.h"

namespace {

using namespace voxeng;

constexpr double kC = VOX_SPEED_OF_LIGHT;
constexpr double kPreviousTarget = 1.0;  // the new solver may cost no more per GPS epoch

struct Scene {
  Vec3 receiver{};
  double t = 0;
  std::vector<Broadcast> orbits;
};

Scene MakeScene() {
  voxsim::SurveyOptions o;
  o.start = voxsim::GpsSecondsOf(2024, 3, 15, 9, 0, 0);
  o.duration = 60;
  o.interval = 10;
  const voxsim::Survey survey = voxsim::MakeSurvey(o);
  Scene s;
  s.receiver = survey.base.Antenna();
  s.t = o.start;
  const Gnss systems[] = {Gnss::kGps, Gnss::kGalileo, Gnss::kBeidou};
  const unsigned system_bits[] = {0, 3, 2};
  for (int k = 0; k < 3; ++k) {
    for (size_t i = 0; i < survey.satellites.size(); ++i) {
      Broadcast b;
      b.kepler = survey.BroadcastAt(survey.satellites[i], s.t);
      b.kepler.m0 += 2.1 * k;  // another place in the same planes
      b.kepler.omega0 += 0.7 * k;
      b.system = systems[k];
      b.sat = static_cast<SatId>((system_bits[k] << 8) | (i + 6));  // BeiDou past its GEOs
      s.orbits.push_back(b);
    }
  }
  return s;
}

SppEpoch Observe(const Scene& s, bool gps_only) {
  SppEpoch e;
  e.t = s.t;
  for (const Broadcast& b : s.orbits) {
    if (gps_only && b.system != Gnss::kGps) continue;
    double travel = 0.07;
    SatelliteState st;
    Vec3 at{};
    for (int k = 0; k < 3; ++k) {
      st = EvaluateBroadcast(b, s.t - travel);
      at = RotateForTravel(st.position, travel);
      travel = Norm(at - s.receiver) / kC;
    }
    if (Look(s.receiver, at).elevation < 10 * kDeg) continue;
    const double rho = Norm(at - s.receiver) + 300.0 - kC * st.clock;
    SppObservation o;
    o.sat = b.sat;
    o.system = b.system;
    o.first = rho + 3.0;
    o.second = rho + 5.0;
    o.orbit = &b;
    e.sats.push_back(o);
  }
  return e;
}

// CPU microseconds per call of f, the median of the rounds.
template <typename F>
double MicrosPerCall(F&& f, int calls) {
  const double start = voxbench::ThreadCpuSeconds();
  for (int k = 0; k < calls; ++k)
    f();
  return (voxbench::ThreadCpuSeconds() - start) * 1e6 / calls;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  for (int k = 1; k + 1 < argc; ++k)
    if (std::strcmp(argv[k], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[k + 1]));
  const Scene scene = MakeScene();
  const SppEpoch gps = Observe(scene, true), all = Observe(scene, false);
  std::vector<RangeObservation> previous;
  for (const SppObservation& o : gps.sats)
    previous.push_back({o.sat, &o.orbit->kepler, (2.546 * o.first - 1.546 * o.second), true});
  SppOptions options;
  options.initial = scene.receiver;
  PointOptions previous_options;
  previous_options.initial = scene.receiver;
  constexpr int kCalls = 2000;
  std::vector<double> now_gps, before_gps, now_all;
  volatile double sink = 0;
  for (int r = 0; r < rounds; ++r) {
    before_gps.push_back(MicrosPerCall(
        [&] { sink = sink + SolvePoint(gps.t, previous, previous_options).position[0]; }, kCalls));
    now_gps.push_back(
        MicrosPerCall([&] { sink = sink + SolveSpp(gps, options).position[0]; }, kCalls));
    now_all.push_back(
        MicrosPerCall([&] { sink = sink + SolveSpp(all, options).position[0]; }, kCalls));
  }
  const double a = voxbench::Median(now_gps), b = voxbench::Median(before_gps);
  std::printf(
      "single point: GPS epoch of %zu satellites %.1f us (previous solver %.1f us); "
      "three systems, %zu satellites %.1f us\n",
      gps.sats.size(), a, b, all.sats.size(), voxbench::Median(now_all));
  voxbench::Row("single point per epoch, GPS", voxbench::Format("%.1f us", a),
                voxbench::Format("%.1f us (previous solver)", b), voxbench::Format("%.2fx", a / b),
                "<= 1.0x", a / b <= kPreviousTarget ? "ok" : "MISS");
  voxbench::Row("single point per epoch, three systems",
                voxbench::Format("%.1f us", voxbench::Median(now_all)), "-", "-", "-", "ok");
  return 0;
}

#include "iono_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "dd_geometry.h"

namespace voxeng {

namespace {

// The sums of a straight-line fit to one unbroken arc of a satellite's double difference,
// with time and values relative to the arc's first epoch (the ambiguities make the values
// themselves large).
struct Arc {
  size_t last_epoch = 0;
  size_t count = 0;
  double t0 = 0, v0 = 0;
  double st = 0, stt = 0, sv = 0, stv = 0;

  void Add(double t, double v) {
    t -= t0;
    v -= v0;
    ++count;
    st += t;
    stt += t * t;
    sv += v;
    stv += t * v;
  }
};

bool HasBoth(const dd::SatGeometry& g) {
  return g.HasPhase(Signal::kL1) && g.HasPhase(Signal::kL2);
}

// The L1 ionospheric delay (m, up to a constant) in a satellite's geometry-free phase: L2 is
// delayed gamma times as much as L1, and the phase advances where the code is delayed.
double GeometryFreeIono(const dd::SatGeometry& g) {
  const double ratio = g.obs->wavelength2 / g.obs->wavelength;
  return (g.Phase(Signal::kL1) - g.Phase(Signal::kL2)) / (ratio * ratio - 1.0);
}

// The squares of the arcs' fitted lines about their means, over the values that made them.
struct Drift {
  double squares = 0;
  size_t samples = 0;
  void Close(const Arc& a) {
    if (a.count < 2) return;
    const double n = static_cast<double>(a.count);
    const double sxx = a.stt - a.st * a.st / n, sxy = a.stv - a.st * a.sv / n;
    if (sxx > 0) squares += sxy * sxy / sxx;
    samples += a.count;
  }
};

}  // namespace

IonosphereChange DdIonosphereChange(std::span<const DdEpoch> epochs, const Vec3& base,
                                    std::span<const Vec3> rovers, const DdOptions& o) {
  DdOptions first = o;
  first.signals = {Signal::kL1};
  const auto geometry = dd::SessionGeometry(epochs, base, rovers, first);
  const dd::References refs = dd::PickReferences(geometry, Signal::kL1);
  std::map<int, Arc> open;  // by satellite
  Drift drift;
  for (size_t k = 0; k < geometry.size(); ++k) {
    const auto& g = geometry[k];
    for (const auto& [system, ref_sat] : refs) {
      const size_t ref = dd::ReferenceIndex(g, refs, system);
      const bool ref_ok = ref < g.size() && HasBoth(g[ref]) && !g[ref].Slipped(Signal::kIonoFree);
      for (size_t j = 0; j < g.size(); ++j) {
        if (j == ref || g[j].obs->system != system || !HasBoth(g[j])) continue;
        auto it = open.find(g[j].obs->sat);
        // An arc ends where either satellite lost lock or was missing for an epoch.
        if (it != open.end() &&
            (!ref_ok || it->second.last_epoch + 1 != k || g[j].Slipped(Signal::kIonoFree))) {
          drift.Close(it->second);
          open.erase(it);
          it = open.end();
        }
        if (!ref_ok) continue;
        const double v = GeometryFreeIono(g[j]) - GeometryFreeIono(g[ref]);
        if (it == open.end()) {
          Arc arc;
          arc.t0 = epochs[k].t_base;
          arc.v0 = v;
          it = open.emplace(g[j].obs->sat, arc).first;
        }
        it->second.last_epoch = k;
        it->second.Add(epochs[k].t_base, v);
      }
    }
  }
  for (const auto& [sat, arc] : open)
    drift.Close(arc);
  IonosphereChange out;
  out.samples = drift.samples;
  if (drift.samples > 0) out.drift = std::sqrt(drift.squares / static_cast<double>(drift.samples));
  return out;
}

std::string IonosphereReason(const IonosphereChange& change) {
  if (change.samples < kIonosphereMinSamples || change.drift <= kIonosphereDriftLimit) return "";
  char text[160];
  std::snprintf(text, sizeof text,
                "the double-differenced ionosphere does not cancel (it drifts by %.0f mm rms "
                "over the session, more than %.0f mm)",
                change.drift * 1000, kIonosphereDriftLimit * 1000);
  return text;
}

}  // namespace voxeng

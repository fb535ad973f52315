/*
 * Builds the double-differenced code and phase observation equations of a base and a rover for
 * relative positioning. Geometry turns each epoch's observations into satellite geometry, with a
 * transmit-time state per receiver, and drops satellites below the mask. PickReferences chooses a
 * reference satellite per system over the session. AmbiguityColumns gives each unbroken phase arc
 * its own unknown. AddCodeBlock and AddPhaseBlock then append correlated rows, weighted by
 * DdWeights, to NormalEquations. SessionGeometry, ForEpochChunks and AccumulateEpochs spread
 * epochs over the optional parallel callback, giving each chunk its own normal equations, which
 * are merged at the end.
 */
#include "dd_geometry.h"

#include <algorithm>
#include <cmath>

#include "broadcast.h"
#include "point_solution.h"
#include "troposphere.h"

namespace voxeng::dd {

namespace {

// gamma = (f1/f2)^2 of the satellite's two frequencies.
double GammaOf(const DdSatellite& s) {
  // Wavelengths vary inversely with frequency, so wavelength2 / wavelength is f1 / f2; for GPS
  // 0.2442 / 0.1903 = 1.283, squared about 1.647.
  const double r = s.wavelength2 / s.wavelength;
  return r * r;
}

size_t ChunkCount(size_t epoch_count) {
  // At least one chunk even for zero epochs, so the divisor in ForEpochChunks is never zero, and
  // never more than kEpochChunks.
  return std::min(kEpochChunks, std::max<size_t>(epoch_count, 1));
}

double IonoFreeOf(const DdSatellite& s, double first_m, double second_m) {
  const double gamma = GammaOf(s);
  // The same formula as IonoFree in combinations.h, but with the satellite's own gamma, so it also
  // serves GLONASS, Galileo and BeiDou pairs.
  return (gamma * first_m - second_m) / (gamma - 1.0);
}

}  // namespace

bool SatGeometry::HasPhase(Signal s) const {
  // A zero phase means no observation; a signal counts only when both receivers have it.
  const bool first = obs->base_phase != 0 && obs->rover_phase != 0;
  const bool second = obs->base_phase2 != 0 && obs->rover_phase2 != 0;
  switch (s) {
    case Signal::kL5:
      return obs->base_phase3 != 0 && obs->rover_phase3 != 0;
    case Signal::kL1:
      return first;
    case Signal::kL2:
      return second;
    case Signal::kIonoFree:
      // The ionosphere-free phase is usable only when both ionosphere-free codes are present as
      // well.
      return first && second && HasCode(true);
  }
  return false;
}

bool SatGeometry::HasCode(bool iono_free) const {
  return obs->base_code != 0 && obs->rover_code != 0 &&
         (!iono_free || (obs->base_code2 != 0 && obs->rover_code2 != 0));
}

double SatGeometry::Code(bool iono_free) const {
  // Between-receiver single difference, rover minus base.
  const double first = obs->rover_code - obs->base_code;
  if (!iono_free) return first;
  return IonoFreeOf(*obs, first, obs->rover_code2 - obs->base_code2);
}

double SatGeometry::Phase(Signal s) const {
  // Phases are held in cycles and turned into metres with each signal's wavelength.
  const double first = obs->wavelength * (obs->rover_phase - obs->base_phase);
  const double second = obs->wavelength2 * (obs->rover_phase2 - obs->base_phase2);
  switch (s) {
    case Signal::kL1:
      return first;
    case Signal::kL2:
      return second;
    case Signal::kIonoFree:
      return IonoFreeOf(*obs, first, second);
    case Signal::kL5:
      return obs->wavelength3 * (obs->rover_phase3 - obs->base_phase3);
  }
  return 0;
}

double SatGeometry::AmbiguityScale(Signal s) const {
  switch (s) {
    case Signal::kL1:
      return obs->wavelength;
    case Signal::kL2:
      return obs->wavelength2;
    case Signal::kIonoFree:
      // The ionosphere-free ambiguity is estimated directly in metres, while the others are in
      // cycles scaled by their wavelength.
      return 1.0;
    case Signal::kL5:
      return obs->wavelength3;
  }
  return 1.0;
}

bool SatGeometry::Slipped(Signal s) const {
  switch (s) {
    case Signal::kL1:
      return obs->slip;
    case Signal::kL2:
      return obs->slip2;
    case Signal::kIonoFree:
      return obs->slip || obs->slip2;
    case Signal::kL5:
      return obs->slip3;
  }
  // An unknown signal is reported as slipped, which makes AmbiguityColumns start a new arc.
  return true;
}

double NoiseFactor(Signal s) {
  // With gamma about 1.647 this gives sqrt(3.713) / 0.647, about 2.98 times the single-frequency
  // sigma.
  if (s != Signal::kIonoFree) return 1.0;
  // sqrt(gamma^2 + 1) / (gamma - 1) for L1/L2; the other pairs lie close to it.
  return std::sqrt(kGamma * kGamma + 1.0) / (kGamma - 1.0);
}

double CodeNoiseFactor(bool iono_free) {
  return iono_free ? NoiseFactor(Signal::kIonoFree) : 1.0;
}

std::vector<SatGeometry> Geometry(const DdEpoch& e, const Vec3& base, const Vec3& rover,
                                  const DdOptions& o) {
  std::vector<SatGeometry> out;
  const Geodetic gb = EcefToGeodetic(base), gr = EcefToGeodetic(rover);
  for (const DdSatellite& s : e.sats) {
    // Code on both receivers is required because it fixes the transmit time.
    if ((!s.orbit && !s.broadcast) || s.base_code == 0 || s.rover_code == 0) continue;
    // Each receiver gets its own transmit state, since t_base and t_rover, the ranges and the
    // Earth rotation during travel all differ.
    const TransmitState sb = s.broadcast
                                 ? StateAtTransmit(*s.broadcast, e.t_base, s.base_code, base)
                                 : StateAtTransmit(*s.orbit, e.t_base, s.base_code, base);
    const TransmitState sr = s.broadcast
                                 ? StateAtTransmit(*s.broadcast, e.t_rover, s.rover_code, rover)
                                 : StateAtTransmit(*s.orbit, e.t_rover, s.rover_code, rover);
    SatGeometry g;
    g.obs = &s;
    g.elevation = Look(base, sb.state.position).elevation;
    // The elevation mask is judged from the base only.
    if (g.elevation < o.elevation_mask) continue;
    const Vec3 lr = sr.state.position - rover;
    const double rho_r = Norm(lr), rho_b = Norm(sb.state.position - base);
    g.unit_rover = (1.0 / rho_r) * lr;
    // Single difference of geometric ranges. The rover's unit vector is kept for the partial
    // derivatives in PositionRow.
    g.computed = rho_r - rho_b;
    if (o.troposphere) {
      const double el_r = Look(rover, sr.state.position).elevation;
      // The slant delay is taken at each receiver's own height and elevation, and the base's is
      // subtracted.
      g.computed += TroposphereDelay(gr.lat, gr.height, el_r) -
                    TroposphereDelay(gb.lat, gb.height, g.elevation);
    }
    out.push_back(g);
  }
  return out;
}

SymMatrix DdWeights(const std::vector<SatGeometry>& g, size_t ref, const std::vector<size_t>& rows,
                    double sigma) {
  // Single differences of variance 2 sigma^2 / sin^2(el); the reference's is shared by every
  // row, which correlates them.
  const size_t m = rows.size();
  // The reference variance fills every element and each row adds its own on the diagonal. For two
  // rows this gives [[vref+v1, vref], [vref, vref+v2]]. The inverse is returned as the weight
  // matrix AddCorrelated takes.
  SymMatrix c(m);
  const double vref = 2.0 / ElevationWeight(sigma, g[ref].elevation);
  for (size_t i = 0; i < m; ++i) {
    for (size_t k = 0; k < m; ++k)
      c(i, k) = vref;
    c(i, i) += 2.0 / ElevationWeight(sigma, g[rows[i]].elevation);
  }
  SymMatrix w(m);
  InvertSpd(c, w);
  return w;
}

namespace {

// Wet mapping: how much more delay a slanted path collects than the zenith one.
double WetMapping(double elevation) {
  // Floored at sin = 0.1 (about 5.7 degrees), so the mapping never exceeds 10; at 30 degrees it is
  // 2.
  return 1.0 / std::max(std::sin(elevation), 0.1);
}

}  // namespace

std::vector<double> PositionRow(const SatGeometry& j, const SatGeometry& ref, size_t unknowns,
                                const DdOptions& o) {
  std::vector<double> row(unknowns, 0.0);
  for (int c = 0; c < 3; ++c)
    row[c] = -j.unit_rover[c] + ref.unit_rover[c];
  if (o.estimate_zenith && unknowns > 3)
    row[3] = WetMapping(j.elevation) - WetMapping(ref.elevation);
  return row;
}

References PickReferences(std::span<const DdEpoch> epochs, const Vec3& base,
                          std::span<const Vec3> rovers, const DdOptions& o) {
  const auto geometry = SessionGeometry(epochs, base, rovers, o);
  // References are picked on the first signal, or L1 when none is listed. L5 gets separate picks
  // under its own key because other satellites may track it.
  References refs = PickReferences(geometry, o.signals.empty() ? Signal::kL1 : o.signals.front());
  if (std::find(o.signals.begin(), o.signals.end(), Signal::kL5) != o.signals.end())
    for (const auto& [system, sat] : PickReferences(geometry, Signal::kL5))
      refs[ReferenceKey(system, Signal::kL5)] = sat;
  return refs;
}

References PickReferences(const std::vector<std::vector<SatGeometry>>& geometry, Signal first) {
  // system -> sat -> (epochs, summed elevation)
  std::map<int, std::map<int, std::pair<int, double>>> seen;
  for (const auto& epoch : geometry)
    for (const SatGeometry& g : epoch)
      if (g.HasPhase(first)) {
        auto& s = seen[g.obs->system][g.obs->sat];
        ++s.first;
        s.second += g.elevation;
      }
  References refs;
  for (const auto& [system, sats] : seen) {
    std::pair<int, double> score{-1, 0};
    for (const auto& [sat, s] : sats)
      if (s > score) {
        score = s;
        refs[system] = sat;
      }
  }
  return refs;
}

size_t ReferenceIndex(const std::vector<SatGeometry>& g, const References& refs, int system,
                      const Signal* s) {
  // The signal's own key is tried first, then the plain system key. A null signal means L1.
  auto it = refs.find(ReferenceKey(system, s ? *s : Signal::kL1));
  if (it == refs.end()) it = refs.find(system);
  // g.size() signals that the reference is not in this epoch or lacks phase on the signal.
  if (it == refs.end()) return g.size();
  for (size_t r = 0; r < g.size(); ++r)
    if (g[r].obs->sat == it->second && (s ? g[r].HasPhase(*s) : g[r].HasPhase(Signal::kL1)))
      return r;
  return g.size();
}

namespace {

std::vector<int> SystemsOf(const std::vector<SatGeometry>& g) {
  // Systems in order of first appearance, which keeps row order fixed from run to run.
  std::vector<int> systems;
  for (const SatGeometry& s : g)
    if (std::find(systems.begin(), systems.end(), s.obs->system) == systems.end())
      systems.push_back(s.obs->system);
  return systems;
}

}  // namespace

void AddCodeBlock(NormalEquations& ne, const std::vector<SatGeometry>& g, size_t unknowns,
                  const DdOptions& o) {
  const bool iono_free = o.iono_free_code;
  for (const int system : SystemsOf(g)) {
    // Code needs no ambiguity, so its reference is simply the highest satellite with code in each
    // epoch, independent of the phase references.
    size_t ref = g.size();
    for (size_t k = 0; k < g.size(); ++k)
      if (g[k].obs->system == system && g[k].HasCode(iono_free) &&
          (ref == g.size() || g[k].elevation > g[ref].elevation))
        ref = k;
    if (ref == g.size()) continue;
    std::vector<size_t> rows;
    std::vector<std::vector<double>> a;
    std::vector<double> l;
    const double ref_obs = g[ref].Code(iono_free);
    for (size_t k = 0; k < g.size(); ++k) {
      if (k == ref || g[k].obs->system != system || !g[k].HasCode(iono_free)) continue;
      rows.push_back(k);
      a.push_back(PositionRow(g[k], g[ref], unknowns, o));
      // Observed minus computed double difference.
      l.push_back(g[k].Code(iono_free) - ref_obs - (g[k].computed - g[ref].computed));
    }
    if (!rows.empty())
      ne.AddCorrelated(a, l, DdWeights(g, ref, rows, o.code_sigma * CodeNoiseFactor(iono_free)));
  }
}

void AddPhaseBlock(NormalEquations& ne, const std::vector<SatGeometry>& g, const References& refs,
                   const std::vector<int>& column, size_t unknowns, const DdOptions& o,
                   const std::vector<double>* known, size_t first_known) {
  const size_t signals = o.signals.size();
  for (size_t s = 0; s < signals; ++s) {
    const Signal signal = o.signals[s];
    for (const int system : SystemsOf(g)) {
      const size_t ref = ReferenceIndex(g, refs, system, &signal);
      if (ref == g.size()) continue;
      std::vector<size_t> rows;
      std::vector<std::vector<double>> a;
      std::vector<double> l;
      const double ref_phase = g[ref].Phase(signal);
      for (size_t k = 0; k < g.size(); ++k) {
        // column is laid out epoch satellite by signal: index k * signals + s, with -1 meaning no
        // unknown.
        const int col = column[k * signals + s];
        if (k == ref || col < 0 || g[k].obs->system != system || !g[k].HasPhase(signal)) continue;
        rows.push_back(k);
        auto row = PositionRow(g[k], g[ref], unknowns, o);
        const double scale = g[k].AmbiguityScale(signal);
        // known is indexed from first_known, and NaN marks an unresolved ambiguity. An unresolved
        // one gets its column estimated; a resolved one is moved into the observation, and its
        // column stays zero.
        double n = known ? (*known)[static_cast<size_t>(col) - first_known] : NAN;
        if (std::isnan(n)) {
          row[static_cast<size_t>(col)] = scale;
          n = 0;
        }
        a.push_back(row);
        l.push_back(g[k].Phase(signal) - ref_phase - scale * n - (g[k].computed - g[ref].computed));
      }
      if (!rows.empty())
        ne.AddCorrelated(a, l, DdWeights(g, ref, rows, o.phase_sigma * NoiseFactor(signal)));
    }
  }
}

double VarianceFactor(const NormalEquations& ne, const std::vector<double>& x) {
  // Assumes x solves the normal equations, so v'Pv = l'Pl - x'u. The result is the a posteriori
  // unit-weight sigma, or 0 when there is no redundancy.
  double vtpv = ne.weighted_ll();
  for (size_t r = 0; r < x.size(); ++r)
    vtpv -= x[r] * ne.rhs()[r];
  const double redundancy = static_cast<double>(ne.observations()) - x.size();
  return redundancy > 0 ? std::sqrt(std::max(vtpv, 0.0) / redundancy) : 0.0;
}

std::vector<int> AmbiguityColumns::Assign(const std::vector<SatGeometry>& g, const References& refs,
                                          const std::vector<Signal>& signals, size_t first) {
  const size_t count = signals.size();
  std::vector<int> column(g.size() * count, -1);
  std::map<std::pair<int, int>, size_t> still_open;
  for (size_t s = 0; s < count; ++s) {
    const Signal signal = signals[s];
    for (size_t k = 0; k < g.size(); ++k) {
      const int sat = g[k].obs->sat;
      // Without its reference the epoch has no double difference of this system and signal;
      // a column there would have no observation at all, and its arc ends here.
      const size_t ref = ReferenceIndex(g, refs, g[k].obs->system, &signal);
      if (ref == g.size() || ref == k || !g[k].HasPhase(signal)) continue;
      const std::pair<int, int> key{sat, static_cast<int>(signal)};
      // open_ carries arcs between calls, so Assign must see each epoch once and in time order. An
      // arc goes on only when it was open in the previous epoch and has not slipped; otherwise a
      // new column is appended.
      auto it = open_.find(key);
      size_t arc;
      if (it != open_.end() && !g[k].Slipped(signal)) {
        arc = it->second;
      } else {
        arc = sat_of_column_.size();
        sat_of_column_.push_back(sat);
        signal_of_column_.push_back(signal);
        epochs_of_column_.push_back(0);
      }
      ++epochs_of_column_[arc];
      // Columns are offset by first, the count of non-ambiguity unknowns placed before them.
      column[k * count + s] = static_cast<int>(first + arc);
      still_open[key] = arc;
    }
  }
  open_ = std::move(still_open);  // a satellite missing from this epoch starts a new arc
  return column;
}

std::vector<std::vector<SatGeometry>> SessionGeometry(std::span<const DdEpoch> epochs,
                                                      const Vec3& base,
                                                      std::span<const Vec3> rovers,
                                                      const DdOptions& o) {
  std::vector<std::vector<SatGeometry>> out(epochs.size());
  auto body = [&](size_t k) {
    // A single rover position serves every epoch, and with fewer positions than epochs the last
    // one is reused; rovers must hold at least one.
    out[k] = Geometry(epochs[k], base, rovers[std::min(k, rovers.size() - 1)], o);
  };
  // Each call writes only its own out[k], so parallel runs share no written state. Progress is
  // reported once, with the whole epoch count.
  if (o.parallel && *o.parallel)
    (*o.parallel)(epochs.size(), body);
  else
    for (size_t k = 0; k < epochs.size(); ++k)
      body(k);
  if (o.progress && *o.progress) (*o.progress)(epochs.size());
  return out;
}

size_t ForEpochChunks(size_t epoch_count, const DdOptions& o,
                      const std::function<void(size_t chunk, size_t from, size_t to)>& body) {
  const size_t chunks = ChunkCount(epoch_count);
  auto run = [&](size_t c) {
    // Integer split into near-equal ranges: 10 epochs in 4 chunks gives 0-2, 2-5, 5-7 and 7-10.
    const size_t from = epoch_count * c / chunks, to = epoch_count * (c + 1) / chunks;
    body(c, from, to);
    if (o.progress && *o.progress) (*o.progress)(to - from);
  };
  if (o.parallel && *o.parallel && chunks > 1)
    (*o.parallel)(chunks, run);
  else
    for (size_t c = 0; c < chunks; ++c)
      run(c);
  return chunks;
}

NormalEquations AccumulateEpochs(
    size_t epoch_count, size_t unknowns, const DdOptions& o,
    const std::function<void(size_t epoch, NormalEquations& ne)>& add) {
  // One NormalEquations per chunk, so parallel chunks never write the same one. They are merged
  // afterwards in chunk order.
  std::vector<NormalEquations> parts(ChunkCount(epoch_count), NormalEquations(unknowns));
  ForEpochChunks(epoch_count, o, [&](size_t c, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k)
      add(k, parts[c]);
  });
  NormalEquations total(unknowns);
  for (const NormalEquations& part : parts)
    total.Merge(part);
  return total;
}

}  // namespace voxeng::dd

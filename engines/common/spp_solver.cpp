#include "spp_solver.h"

#include <algorithm>
#include <cmath>

#include "troposphere.h"

namespace voxeng {

namespace {

constexpr double kC = VOX_SPEED_OF_LIGHT;
// The thin shell at which the ionosphere's slant delay is mapped to the vertical.
constexpr double kEarthRadius = 6371.0e3;
constexpr double kShellHeight = 350.0e3;
// What a single-frequency satellite's ionosphere costs in weight: the epoch's estimate is
// good to about a third of itself, and without one the delay is metres.
constexpr double kIonoEstimateShare = 0.3;
constexpr double kIonoUnknownSigma = 3.0;
// The receiver's own delay between its two signals enters the estimate as a constant.
constexpr double kIonoEstimateFloor = 1.0;
// GLONASS codes carry inter-frequency biases per channel, BeiDou's geostationary satellites
// multipath that hardly averages: their codes count as noisier.
constexpr double kGlonassSigmaFactor = 3.0;
constexpr double kGeostationarySigmaFactor = 2.0;
constexpr int kMaxIterations = 10;
// The C/A-to-P bias of a satellite, as a combination that mixes the two carries it (m).
constexpr double kMixedPairSigma = 1.0;

struct Prepared {
  size_t index = 0;  // in the epoch
  Gnss system = Gnss::kGps;
  int clock_group = 0;  // the receiver clock it shares (see ClockGroupOf)
  Vec3 position{};      // at transmit time, in the Earth-fixed frame of that time
  double clock = 0;
  double range = 0;         // m, corrected for the group delays; ionosphere-free when dual
  double iono_first = 0;    // m, the first signal's ionosphere (dual only)
  double first_hz = 0;      // carrier of the first signal
  double noise_factor = 1;  // of the combination and the system, times code_sigma
  double bias_sigma = 0;    // m, of a bias the code keeps whatever the elevation
  bool dual = false;
};

double Squared(double v) {
  return v * v;
}

double IonoMapping(double elevation) {
  return 1.0 / std::sqrt(1.0 - Squared(kEarthRadius / (kEarthRadius + kShellHeight) *
                                       std::cos(elevation)));
}

// Receivers delay the second BeiDou generation's signals by metres more or less than the
// third's (their signal structures differ), so each generation gets a receiver clock of its
// own; every other system has one.
constexpr int kBeidou3First = 19;
constexpr int kBeidou3Group = kGnssCount;

int ClockGroupOf(const SppObservation& o) {
  const int precise = o.precise != nullptr ? kSppBroadcastClocks : 0;
  if (o.system == Gnss::kBeidou && vox_SatNumber(o.sat) >= kBeidou3First)
    return kBeidou3Group + precise;
  return static_cast<int>(o.system) + precise;
}

double Elevation(const Vec3& los, double range, const Vec3& up) {
  return std::asin(std::clamp(Dot(los, up) / range, -1.0, 1.0));
}

bool Geostationary(const SppObservation& o) {
  return o.system == Gnss::kBeidou && vox_SatNumber(o.sat) <= 5;
}

bool Prepare(const SppEpoch& epoch, size_t k, Prepared& p) {
  const SppObservation& o = epoch.sats[k];
  if (o.orbit == nullptr || o.first == 0) return false;
  const Broadcast& b = *o.orbit;
  const int channel = b.system == Gnss::kGlonass ? b.glonass.channel : 0;
  p.index = k;
  p.system = o.system;
  p.clock_group = ClockGroupOf(o);
  p.first_hz = FirstFrequency(b.system, channel);
  const GroupDelays delays = GroupDelaysOf(b);
  const double p1 = o.first - kC * delays.first;
  double factor = 1.0;
  if (o.second != 0) {
    const double gamma = Squared(p.first_hz / SecondFrequency(b.system, channel));
    const double p2 = o.second - kC * delays.second;
    p.dual = true;
    p.range = (gamma * p1 - p2) / (gamma - 1.0);
    p.iono_first = (p2 - p1) / (gamma - 1.0);
    factor = std::sqrt(gamma * gamma + 1.0) / (gamma - 1.0);
    if (o.mixed) p.bias_sigma = kMixedPairSigma;
  } else {
    p.range = p1;
  }
  if (o.system == Gnss::kGlonass) factor *= kGlonassSigmaFactor;
  if (Geostationary(o)) factor *= kGeostationarySigmaFactor;
  p.noise_factor = factor;
  // The transmit time follows from the code alone; the Earth's rotation during the travel
  // is applied per iteration, from the geometric range.
  const TransmitState ts = o.precise != nullptr
                               ? PreciseStateAtTransmit(*o.precise, epoch.t, o.first)
                               : StateAtTransmit(b, epoch.t, o.first, Vec3{});
  p.position = RotateForTravel(ts.state.position, -ts.travel);
  p.clock = ts.state.clock;
  return std::isfinite(p.position[0]) && std::isfinite(p.clock);
}

// The unknowns of one adjustment: position, then one clock per system present.
struct Columns {
  int of_system[kSppClocks];
  int count = 3;
  Columns() { std::fill(std::begin(of_system), std::end(of_system), -1); }
  int Of(int group) {
    int& c = of_system[group];
    if (c < 0) c = count++;
    return c;
  }
};

struct Row {
  size_t prepared = 0;
  std::vector<double> a;
  double misclosure = 0;
  double variance = 0;
  double elevation = 0;
};

class Adjustment {
 public:
  Adjustment(const std::vector<Prepared>& prepared, const SppOptions& options)
      : prepared_(prepared), options_(options) {}

  // Iterates from `position` and `clocks` with the satellites of `active`; false when the
  // epoch cannot be solved.
  bool Run(const std::vector<bool>& active, Vec3& position, double* clocks) {
    for (int it = 0; it < kMaxIterations; ++it) {
      const bool near_earth = Norm(position) > 6.0e6;
      Columns columns;
      BuildRows(active, position, clocks, near_earth, columns);
      if (static_cast<int>(rows_.size()) < columns.count) return false;
      NormalEquations ne(columns.count);
      for (const Row& r : rows_)
        ne.Add(r.a, r.misclosure, 1.0 / r.variance);
      std::vector<double> dx;
      q_ = SymMatrix(columns.count);
      if (!ne.Solve(dx, &q_)) return false;
      for (int c = 0; c < 3; ++c)
        position[c] += dx[c];
      for (int s = 0; s < kSppClocks; ++s)
        if (columns.of_system[s] >= 0) clocks[s] += dx[columns.of_system[s]];
      columns_ = columns;
      const double step = std::sqrt(Squared(dx[0]) + Squared(dx[1]) + Squared(dx[2]));
      if (near_earth && step < 1e-3) {
        // Residuals at the converged position (the last step moved it by under a mm).
        for (Row& r : rows_)
          for (int c = 0; c < columns.count; ++c)
            r.misclosure -= r.a[c] * dx[c];
        return true;
      }
    }
    return false;
  }

  const std::vector<Row>& rows() const { return rows_; }
  const SymMatrix& cofactor() const { return q_; }
  int unknowns() const { return columns_.count; }

 private:
  void BuildRows(const std::vector<bool>& active, const Vec3& position, const double* clocks,
                 bool near_earth, Columns& columns) {
    rows_.clear();
    const Geodetic place = near_earth ? EcefToGeodetic(position) : Geodetic{};
    const Vec3 up = EnuBasis(place)[2];
    const Weather weather = StandardWeather(place.height);
    const double zenith_dry = ZenithHydrostatic(weather, place.lat, place.height);
    const double zenith_wet = ZenithWet(weather);
    const double vertical_iono = near_earth ? VerticalIono(active, position, up) : 0.0;
    const bool iono_known = vertical_iono_known_;
    for (size_t k = 0; k < prepared_.size(); ++k) {
      if (!active[k]) continue;
      const Prepared& p = prepared_[k];
      Row r;
      r.prepared = k;
      const Vec3 sat = Rotated(p, position);
      const Vec3 los = sat - position;
      const double rho = Norm(los);
      r.elevation = kPi / 2;
      double tropo = 0, iono = 0, iono_sigma = 0;
      if (near_earth) {
        r.elevation = Elevation(los, rho, up);
        if (r.elevation < options_.elevation_mask) continue;
        if (options_.troposphere) tropo = MappedTroposphere(zenith_dry, zenith_wet, r.elevation);
        if (!p.dual) {
          iono = iono_known ? vertical_iono * IonoMapping(r.elevation) *
                                  Squared(VOX_GPS_L1_HZ / p.first_hz)
                            : 0.0;
          iono_sigma =
              iono_known ? kIonoEstimateShare * iono + kIonoEstimateFloor : kIonoUnknownSigma;
        }
      }
      const double s = std::max(std::sin(r.elevation), 0.1);
      r.variance = Squared(options_.code_sigma * p.noise_factor) * (1.0 + 1.0 / (s * s)) +
                   Squared(iono_sigma) + Squared(p.bias_sigma);
      r.variance *= Squared(options_.system_scale[static_cast<int>(p.system)]);
      const int clock_column = columns.Of(p.clock_group);
      r.a.assign(kSppClocks + 3, 0.0);
      for (int c = 0; c < 3; ++c)
        r.a[c] = -los[c] / rho;
      r.a[clock_column] = 1.0;
      const double computed = rho + clocks[p.clock_group] - kC * p.clock + tropo + iono;
      r.misclosure = p.range - computed;
      rows_.push_back(std::move(r));
    }
    for (Row& r : rows_)
      r.a.resize(columns.count);
  }

  // The vertical ionosphere on GPS L1 seen by the active dual-frequency satellites (their
  // mean, each mapped to the vertical); 0 with vertical_iono_known_ false when there are none.
  double VerticalIono(const std::vector<bool>& active, const Vec3& position, const Vec3& up) {
    double sum = 0;
    int count = 0;
    for (size_t k = 0; k < prepared_.size(); ++k) {
      const Prepared& p = prepared_[k];
      if (!active[k] || !p.dual) continue;
      const Vec3 los = p.position - position;
      const double elevation = Elevation(los, Norm(los), up);
      if (elevation < options_.elevation_mask) continue;
      sum += p.iono_first * Squared(p.first_hz / VOX_GPS_L1_HZ) / IonoMapping(elevation);
      ++count;
    }
    vertical_iono_known_ = count > 0;
    return count > 0 ? std::max(sum / count, 0.0) : 0.0;
  }

  static Vec3 Rotated(const Prepared& p, const Vec3& receiver) {
    const bool known = Norm(receiver) > 6.0e6;
    const double travel = known ? Norm(p.position - receiver) / kC : 0.0;
    return RotateForTravel(p.position, travel);
  }

  const std::vector<Prepared>& prepared_;
  const SppOptions& options_;
  std::vector<Row> rows_;
  SymMatrix q_;
  Columns columns_;
  bool vertical_iono_known_ = false;
};

// Standardised residual of each row: v / sqrt(its variance minus what the fit explains).
std::vector<double> Standardised(const Adjustment& adj) {
  std::vector<double> w;
  const SymMatrix& q = adj.cofactor();
  for (const Row& r : adj.rows()) {
    double explained = 0;
    for (int i = 0; i < adj.unknowns(); ++i)
      for (int j = 0; j < adj.unknowns(); ++j)
        explained += r.a[i] * q(i, j) * r.a[j];
    const double qv = r.variance - explained;
    w.push_back(qv > 1e-9 * r.variance ? std::fabs(r.misclosure) / std::sqrt(qv) : 0.0);
  }
  return w;
}

// The geometry's dilution of the position, all satellites weighted alike; 0 when singular.
double Pdop(const Adjustment& adj) {
  NormalEquations ne(adj.unknowns());
  for (const Row& r : adj.rows())
    ne.Add(r.a, 0.0, 1.0);
  std::vector<double> x;
  SymMatrix q(adj.unknowns());
  if (!ne.Solve(x, &q)) return 0;
  return std::sqrt(q(0, 0) + q(1, 1) + q(2, 2));
}

double Sigma0(const Adjustment& adj) {
  const int redundancy = static_cast<int>(adj.rows().size()) - adj.unknowns();
  if (redundancy <= 0) return 0;
  double vtpv = 0;
  for (const Row& r : adj.rows())
    vtpv += Squared(r.misclosure) / r.variance;
  return std::sqrt(vtpv / redundancy);
}

// Which satellites take part: the dual-frequency ones, and the single-frequency ones too when
// the dual ones alone leave no redundancy for the residual test.
std::vector<bool> ChooseActive(const std::vector<Prepared>& prepared, bool& single) {
  bool seen[kSppClocks] = {};
  int dual = 0, systems = 0;
  for (const Prepared& p : prepared) {
    if (!p.dual) continue;
    ++dual;
    bool& s = seen[p.clock_group];
    systems += s ? 0 : 1;
    s = true;
  }
  single = dual < 3 + systems + 2;
  std::vector<bool> active(prepared.size());
  for (size_t k = 0; k < prepared.size(); ++k)
    active[k] = prepared[k].dual || single;
  return active;
}

void Fill(const Adjustment& adj, const std::vector<Prepared>& prepared, SppSolution& sol) {
  for (const Row& r : adj.rows()) {
    SppSatellite& s = sol.sats[prepared[r.prepared].index];
    s.used = true;
    s.iono_free = prepared[r.prepared].dual;
    s.elevation = r.elevation;
    s.residual = r.misclosure;
    s.sigma = std::sqrt(r.variance);
    s.satellite = prepared[r.prepared].position;
  }
  sol.used = static_cast<int>(adj.rows().size());
  sol.sigma0 = Sigma0(adj);
  const double scale = std::max(1.0, Squared(sol.sigma0));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      sol.covariance(r, c) = adj.cofactor()(r, c) * scale;
}

}  // namespace

SppSolution SolveSpp(const SppEpoch& epoch, const SppOptions& options) {
  SppSolution sol;
  sol.sats.resize(epoch.sats.size());
  std::vector<Prepared> prepared;
  for (size_t k = 0; k < epoch.sats.size(); ++k) {
    Prepared p;
    if (Prepare(epoch, k, p)) prepared.push_back(p);
  }
  std::vector<bool> active = ChooseActive(prepared, sol.single_frequency);
  Vec3 position = options.initial;
  double clocks[kSppClocks] = {};
  Adjustment adj(prepared, options);
  for (;;) {
    if (!adj.Run(active, position, clocks)) return sol;
    const int redundancy = static_cast<int>(adj.rows().size()) - adj.unknowns();
    if (redundancy < 2 || sol.excluded >= options.max_exclusions) break;
    const std::vector<double> w = Standardised(adj);
    const size_t worst = std::max_element(w.begin(), w.end()) - w.begin();
    const bool blunder = std::fabs(adj.rows()[worst].misclosure) > options.blunder_m;
    if (!blunder && (w[worst] < options.outlier_limit || Sigma0(adj) < options.fit_limit)) break;
    const size_t k = adj.rows()[worst].prepared;
    active[k] = false;
    sol.sats[prepared[k].index].excluded = true;
    ++sol.excluded;
  }
  sol.pdop = Pdop(adj);
  if (!(sol.pdop > 0) || sol.pdop > options.max_pdop) return sol;
  sol.ok = true;
  sol.position = position;
  std::copy(std::begin(clocks), std::end(clocks), std::begin(sol.clocks));
  Fill(adj, prepared, sol);
  return sol;
}

}  // namespace voxeng

#include "broadcast.h"

#include <cmath>

#include "broadcast_glonass.h"
#include "combinations.h"

namespace voxeng {

double ToeSeconds(const vox_GpsOrbitParams& p) {
  return p.week * VOX_GPS_WEEK_SECONDS + p.toe;
}

namespace {

// What tells the Keplerian systems apart: their gravitational constant, Earth rotation rate,
// time scale and, for BeiDou's geostationary satellites, the frame the orbit is given in.
struct KeplerFrame {
  double mu = VOX_GPS_MU;
  double omega_e = VOX_GPS_OMEGA_E;
  double system_minus_gps = 0;  // s: the system's time scale minus GPS time
  bool geostationary = false;
};

constexpr KeplerFrame kGpsFrame{};

struct Orbit {
  Vec3 position;
  double eccentric_anomaly;
};

double SystemToe(const vox_GpsOrbitParams& p) {
  return p.week * VOX_GPS_WEEK_SECONDS + p.toe;
}

// t in the system's own time scale.
Orbit Position(const vox_GpsOrbitParams& p, double t, const KeplerFrame& f) {
  const double a = p.sqrt_a * p.sqrt_a;
  const double tk = t - SystemToe(p);
  const double n = std::sqrt(f.mu / (a * a * a)) + p.delta_n;
  const double m = p.m0 + n * tk;
  double e_anom = m;
  for (int k = 0; k < 30; ++k) {  // Newton on Kepler's equation
    const double step = (e_anom - p.e * std::sin(e_anom) - m) / (1.0 - p.e * std::cos(e_anom));
    e_anom -= step;
    if (std::fabs(step) < 1e-15) break;
  }
  const double nu =
      std::atan2(std::sqrt(1.0 - p.e * p.e) * std::sin(e_anom), std::cos(e_anom) - p.e);
  const double phi = nu + p.omega;
  const double s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);
  const double u = phi + p.cus * s2 + p.cuc * c2;
  const double r = a * (1.0 - p.e * std::cos(e_anom)) + p.crs * s2 + p.crc * c2;
  const double i = p.i0 + p.idot * tk + p.cis * s2 + p.cic * c2;
  const double xp = r * std::cos(u), yp = r * std::sin(u);
  const double ci = std::cos(i), si = std::sin(i);
  if (!f.geostationary) {
    const double node = p.omega0 + (p.omega_dot - f.omega_e) * tk - f.omega_e * p.toe;
    const double cn = std::cos(node), sn = std::sin(node);
    return {{xp * cn - yp * ci * sn, xp * sn + yp * ci * cn, yp * si}, e_anom};
  }
  // Geostationary BeiDou orbits are given in a frame tilted by -5 degrees about x and not
  // turning with the Earth: rotate the inertial-like position into the Earth-fixed frame.
  const double node = p.omega0 + p.omega_dot * tk - f.omega_e * p.toe;
  const double cn = std::cos(node), sn = std::sin(node);
  const Vec3 g{xp * cn - yp * ci * sn, xp * sn + yp * ci * cn, yp * si};
  const double tilt = -5.0 * kDeg;
  const double ct = std::cos(tilt), st = std::sin(tilt);
  const Vec3 tilted{g[0], ct * g[1] + st * g[2], -st * g[1] + ct * g[2]};
  const double w = f.omega_e * tk;
  const double cw = std::cos(w), sw = std::sin(w);
  return {{cw * tilted[0] + sw * tilted[1], -sw * tilted[0] + cw * tilted[1], tilted[2]}, e_anom};
}

// Clock reference time in the system's time scale (toc shares toe's week, except when the two
// straddle a week boundary).
double SystemToc(const vox_GpsOrbitParams& p) {
  double toc = p.week * VOX_GPS_WEEK_SECONDS + p.toc;
  const double d = toc - SystemToe(p);
  if (d > VOX_GPS_WEEK_SECONDS / 2)
    toc -= VOX_GPS_WEEK_SECONDS;
  else if (d < -VOX_GPS_WEEK_SECONDS / 2)
    toc += VOX_GPS_WEEK_SECONDS;
  return toc;
}

// t in GPS time. Without velocity (left zero) the evaluation costs a third.
SatelliteState EvaluateKepler(const vox_GpsOrbitParams& p, double t, const KeplerFrame& f,
                              bool with_velocity = true) {
  SatelliteState s;
  const double ts = t + f.system_minus_gps;
  const Orbit o = Position(p, ts, f);
  s.position = o.position;
  if (with_velocity) {
    // Central difference: the orbit is smooth enough that 0.5 s leaves errors far below a
    // millimetre per second.
    const Vec3 ahead = Position(p, ts + 0.5, f).position;
    const Vec3 behind = Position(p, ts - 0.5, f).position;
    s.velocity = ahead - behind;
  }
  const double dt = ts - SystemToc(p);
  // -2 sqrt(mu) / c^2, with the system's own mu.
  const double f_rel = -2.0 * std::sqrt(f.mu) / (VOX_SPEED_OF_LIGHT * VOX_SPEED_OF_LIGHT);
  s.relativity = f_rel * p.e * p.sqrt_a * std::sin(o.eccentric_anomaly);
  s.clock = p.af0 + p.af1 * dt + p.af2 * dt * dt + s.relativity;
  return s;
}

// The transmit-time state of a pseudorange for any orbit evaluator (GPS time in, state out).
template <typename Evaluate>
TransmitState TransmitWith(const Evaluate& evaluate, double t_receive, double range,
                           const Vec3& receiver) {
  TransmitState ts;
  // The pseudorange already holds the satellite clock offset, so t_receive - range/c is the
  // transmit time on the satellite's clock; one correction puts it on GPS time.
  double tx = t_receive - range / VOX_SPEED_OF_LIGHT;
  tx -= evaluate(tx).clock;
  ts.state = evaluate(tx);
  ts.transmit_time = tx;
  ts.travel = t_receive - tx;
  const bool known = receiver[0] != 0 || receiver[1] != 0 || receiver[2] != 0;
  if (known) {
    // Geometric travel time, iterated once: the rotation depends on it only weakly.
    for (int k = 0; k < 2; ++k)
      ts.travel =
          Norm(RotateForTravel(ts.state.position, ts.travel) - receiver) / VOX_SPEED_OF_LIGHT;
  }
  ts.state.position = RotateForTravel(ts.state.position, ts.travel);
  ts.state.velocity = RotateForTravel(ts.state.velocity, ts.travel);
  return ts;
}

}  // namespace

double TocSeconds(const vox_GpsOrbitParams& p) {
  return SystemToc(p);
}

SatelliteState EvaluateBroadcast(const vox_GpsOrbitParams& p, double t) {
  return EvaluateKepler(p, t, kGpsFrame);
}

double L1Clock(const vox_GpsOrbitParams& p, const SatelliteState& s) {
  return s.clock - p.tgd;
}

Vec3 RotateForTravel(const Vec3& position, double travel) {
  const double w = VOX_GPS_OMEGA_E * travel;
  const double c = std::cos(w), s = std::sin(w);
  return {c * position[0] + s * position[1], -s * position[0] + c * position[1], position[2]};
}

TransmitState StateAtTransmit(const vox_GpsOrbitParams& p, double t_receive, double range,
                              const Vec3& receiver) {
  return TransmitWith([&](double t) { return EvaluateKepler(p, t, kGpsFrame); }, t_receive, range,
                      receiver);
}

// ---- every constellation ---------------------------------------------------------------

namespace {

constexpr double kGalileoMu = 3.986004418e14;
constexpr double kBeidouMu = 3.986004418e14;
constexpr double kBeidouOmegaE = 7.2921150e-5;
constexpr double kBeidouMinusGps = -14.0;  // BDT runs 14 s behind GPS time
constexpr int kQzssFirst = 33;             // QZSS J01 travels as GPS 33
constexpr int kBeidouLastGeostationary = 5;
constexpr double kBeidouB1IHz = 1561.098e6;
constexpr double kBeidouB3IHz = 1268.52e6;
constexpr double kE5bHz = 1207.14e6;  // Galileo E5b, BeiDou B2I

// The fit windows vox itself gives each system (either side of the reference time).
constexpr double kKeplerValidity = 7200.0;
constexpr double kGalileoBeidouValidity = 3600.0;
constexpr double kGlonassValidity = 900.0;

KeplerFrame FrameOf(const Broadcast& b) {
  KeplerFrame f;
  switch (b.system) {
    case Gnss::kGalileo:
      f.mu = kGalileoMu;
      break;
    case Gnss::kBeidou:
      f.mu = kBeidouMu;
      f.omega_e = kBeidouOmegaE;
      f.system_minus_gps = kBeidouMinusGps;
      f.geostationary = vox_SatNumber(b.sat) <= kBeidouLastGeostationary;
      break;
    default:
      break;
  }
  return f;
}

bool PlausibleKepler(const vox_GpsOrbitParams& p) {
  return p.health == 0 && p.sqrt_a > 1000.0 && p.e >= 0 && p.e < 0.1;
}

}  // namespace

Gnss SystemOf(SatId sat) {
  const unsigned number = vox_SatNumber(sat);
  switch (vox_SatSystem(sat)) {
    case VOX_SYS_GPS:
      return number >= kQzssFirst ? Gnss::kQzss : Gnss::kGps;
    case VOX_SYS_GLONASS:
      return Gnss::kGlonass;
    case VOX_SYS_BDS:
      return Gnss::kBeidou;
    case VOX_SYS_GALILEO:
      return Gnss::kGalileo;
    default:
      return Gnss::kSbas;
  }
}

const char* SystemLetter(Gnss system) {
  static const char* const kLetters[kGnssCount] = {"G", "R", "E", "C", "J", "S"};
  return kLetters[static_cast<int>(system)];
}

bool BroadcastFromRecord(const vox_EphemerisData& rec, Broadcast& out) {
  out = Broadcast{};
  out.sat = rec.head.sat;
  out.system = SystemOf(rec.head.sat);
  out.reference = rec.head.seconds + rec.head.ms / 1000.0;
  switch (out.system) {
    case Gnss::kGps:
    case Gnss::kQzss:
    case Gnss::kBeidou:
      if (!vox_GpsOrbitFromEphemeris(&rec, &out.kepler) || !PlausibleKepler(out.kepler))
        return false;
      out.validity = out.system == Gnss::kBeidou ? kGalileoBeidouValidity : kKeplerValidity;
      out.reference = SystemToe(out.kepler) - FrameOf(out).system_minus_gps;
      return true;
    case Gnss::kGalileo:
      if (!vox_GalileoOrbitFromEphemeris(&rec, &out.kepler) || !PlausibleKepler(out.kepler))
        return false;
      out.validity = kGalileoBeidouValidity;
      out.reference = SystemToe(out.kepler);
      return true;
    case Gnss::kGlonass: {
      if (vox_GlonassHealth(&rec) != 0) return false;
      GlonassOrbit& g = out.glonass;
      g.tb = out.reference;
      for (int k = 0; k < 3; ++k) {
        g.position[k] = rec.glonass.position[k];
        g.velocity[k] = rec.glonass.velocity[k];
        g.acceleration[k] = rec.glonass.acceleration[k];
      }
      g.tau_n = vox_GlonassTauN(&rec);
      g.gamma_n = vox_GlonassGammaN(&rec);
      g.channel = vox_GlonassChannel(&rec);
      out.validity = kGlonassValidity;
      return Norm(g.position) > 1.0e7;
    }
    default:
      return false;
  }
}

SatelliteState EvaluateBroadcast(const Broadcast& b, double t) {
  if (b.system == Gnss::kGlonass) return EvaluateGlonass(b.glonass, t);
  return EvaluateKepler(b.kepler, t, FrameOf(b));
}

double SingleFrequencyClock(const Broadcast& b, const SatelliteState& s) {
  return b.system == Gnss::kGlonass ? s.clock : s.clock - b.kepler.tgd;
}

TransmitState StateAtTransmit(const Broadcast& b, double t_receive, double range,
                              const Vec3& receiver) {
  if (b.system == Gnss::kGlonass)
    return TransmitWith([&](double t) { return EvaluateGlonass(b.glonass, t); }, t_receive, range,
                        receiver);
  const KeplerFrame frame = FrameOf(b);
  return TransmitWith([&](double t) { return EvaluateKepler(b.kepler, t, frame, false); },
                      t_receive, range, receiver);
}

double FirstFrequency(Gnss system, int glonass_channel) {
  switch (system) {
    case Gnss::kGlonass:
      return kGlonassG1Hz + glonass_channel * kGlonassG1StepHz;
    case Gnss::kBeidou:
      return kBeidouB1IHz;
    case Gnss::kSbas:
      return 0;
    default:  // GPS, QZSS L1 and Galileo E1 share the frequency
      return VOX_GPS_L1_HZ;
  }
}

double SecondFrequency(Gnss system, int glonass_channel) {
  switch (system) {
    case Gnss::kGps:
    case Gnss::kQzss:
      return VOX_GPS_L2_HZ;
    case Gnss::kGlonass:
      return kGlonassG2Hz + glonass_channel * kGlonassG2StepHz;
    case Gnss::kGalileo:
      return kL5Hz;
    case Gnss::kBeidou:
      return kBeidouB3IHz;
    default:
      return 0;
  }
}

double ThirdFrequency(Gnss system) {
  switch (system) {
    case Gnss::kGps:
    case Gnss::kQzss:
      return kL5Hz;
    case Gnss::kGalileo:
    case Gnss::kBeidou:
      return kE5bHz;
    default:
      return 0;
  }
}

}  // namespace voxeng

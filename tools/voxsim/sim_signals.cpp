/*
 * Simulates what a GPS receiver measures. ReceiverClock gives a drifting clock offset, and
 * ReceiverSim::Observe turns a satellite and an antenna position at a receiver time tag into code
 * and phase observables. It adds the light-time range, the clock difference, the troposphere, the
 * ionosphere, multipath, noise and per-arc integer ambiguities. Arc state per satellite lives in
 * the map arcs_ and is reset whenever the satellite drops below the elevation mask. An optional
 * second generator adds L5 without changing the L1/L2 draws.
 */
#include "sim_signals.h"

#include <algorithm>
#include <cmath>

namespace voxsim {

namespace {
constexpr double kC = VOX_SPEED_OF_LIGHT;
constexpr double kPi = std::numbers::pi;
constexpr double kLambda1 = kC / VOX_GPS_L1_HZ;
constexpr double kLambda2 = kC / VOX_GPS_L2_HZ;
// kGamma is (f1/f2)², the factor that scales the L1 ionospheric delay and group delay to L2.
// kGamma5 does the same for L5.
constexpr double kGamma = (VOX_GPS_L1_HZ / VOX_GPS_L2_HZ) * (VOX_GPS_L1_HZ / VOX_GPS_L2_HZ);
constexpr double kL5Hz = 1176.45e6;
constexpr double kLambda5 = kC / kL5Hz;
constexpr double kGamma5 = (VOX_GPS_L1_HZ / kL5Hz) * (VOX_GPS_L1_HZ / kL5Hz);
}  // namespace

// The offset starts within ±0.4 ms and the drift within ±5e-8 s/s.
ReceiverClock::ReceiverClock(uint64_t seed, double t0) : rng_(seed), t_(t0) {
  offset_ = rng_.Uniform(-4e-4, 4e-4);
  drift_ = rng_.Uniform(-5e-8, 5e-8);
}

// Times must not go backwards. For example, with t_ = 0 and t = 2.5, two steps run and the result
// is offset_ + drift_ × 0.5. An earlier t takes no step and extrapolates backwards.
double ReceiverClock::At(double t) {
  // Random walk of the drift, one step per second of elapsed time.
  while (t_ + 1.0 <= t) {
    offset_ += drift_;
    drift_ += 2e-11 * rng_.Gauss();
    t_ += 1.0;
  }
  return offset_ + drift_ * (t - t_);
}

// L5 has its own generator, so rng_'s sequence, and with it the L1/L2 data, is identical with or
// without --l5.
ReceiverSim::ReceiverSim(uint64_t seed, double t0, double zenith_wet, double extra_tec, bool l5)
    : rng_(seed),
      rng5_(l5 ? std::optional<Random>(seed ^ 0x4C35u) : std::nullopt),
      clock_(seed * 0x9E3779B97F4A7C15ull + 1, t0),
      zenith_wet_(zenith_wet),
      extra_tec_(extra_tec) {}

double SimTroposphere(const voxeng::Geodetic& place, double elevation, double zenith_wet) {
  // Standard pressure at the height, Saastamoinen hydrostatic zenith delay, and a mapping
  // function of the 1/sqrt form (a different one from the engines', as in real life).
  const double h = std::clamp(place.height, -500.0, 9000.0);
  const double pressure = 1013.25 * std::pow(1.0 - 2.2557e-5 * h, 5.2568);
  const double zhd = 0.0022768 * pressure / (1.0 - 0.00266 * std::cos(2 * place.lat) - 0.28e-6 * h);
  const double ce = std::cos(elevation);
  // At the zenith ce = 0 and the factor is 1. At the horizon ce = 1 and the factor is 1/sqrt(1 −
  // 1/1.001²), about 22.4; the 1.001 keeps it finite.
  const double map = 1.0 / std::sqrt(1.0 - (ce / 1.001) * (ce / 1.001));
  return (zhd + zenith_wet) * map;
}

double SimIonosphereL1(const voxeng::Geodetic& place, double elevation, double azimuth, double t,
                       double extra_tec) {
  // Thin shell at 350 km: pierce point, then a daytime cosine bump of vertical TEC over a
  // night-time floor, varying with local time and latitude.
  const double re = 6371e3, hs = 350e3;
  const double z = kPi / 2 - elevation;
  // zp is the zenith angle at the shell height, and psi is the Earth-central angle between the
  // receiver and the pierce point.
  const double zp = std::asin(re / (re + hs) * std::sin(z));
  const double psi = z - zp;
  const double lat = std::asin(std::sin(place.lat) * std::cos(psi) +
                               std::cos(place.lat) * std::sin(psi) * std::cos(azimuth));
  const double lon = place.lon + psi * std::sin(azimuth) / std::cos(lat);
  // Longitude in radians becomes hours through 12/π. The +240 h, a whole number of days, keeps
  // fmod's argument positive, so the result stays in 0 to 24.
  const double local_hours = std::fmod(t / 3600.0 + lon * 12.0 / kPi + 240.0, 24.0);
  const double day = std::cos(2 * kPi * (local_hours - 14.0) / 24.0);
  // Vertical TEC is 6 TECU at night and up to 24 at the equator at 14 h local time, plus
  // extra_tec.
  const double vtec =
      6.0 + 18.0 * std::max(day, 0.0) * std::cos(lat) * std::cos(lat) + extra_tec;  // TECU
  const double slant = 1.0 / std::cos(zp);
  // 40.3 × TEC / f² is the L1 group delay in metres, with 1 TECU = 1e16 electrons/m².
  return 40.3e16 * vtec * slant / (VOX_GPS_L1_HZ * VOX_GPS_L1_HZ);
}

bool ReceiverSim::Observe(const SimSatellite& sat, double t_tag, const Vec3& antenna,
                          Observables& out) {
  // All satellites at one tag share one clock offset, and At runs once per new tag.
  if (t_tag != last_clock_t_) {
    clock_offset_ = clock_.At(t_tag);
    last_clock_t_ = t_tag;
  }
  const double t_receive = t_tag - clock_offset_;  // true GPS time of reception
  // Light time: the signal left the satellite `travel` seconds earlier, while the Earth (and
  // the receiver with it) turned by omega_e * travel.
  double travel = 0.075;
  SatTruth st;
  Vec3 sat_pos{};
  // The light-time iteration starts from 0.075 s. Each pass re-evaluates the satellite at the
  // earlier emission time, rotated about the z axis by Earth's turn, and recomputes the range.
  for (int k = 0; k < 4; ++k) {
    st = TrueState(sat, t_receive - travel);
    const double w = VOX_GPS_OMEGA_E * travel;
    sat_pos = {std::cos(w) * st.position[0] + std::sin(w) * st.position[1],
               -std::sin(w) * st.position[0] + std::cos(w) * st.position[1], st.position[2]};
    travel = voxeng::Norm(sat_pos - antenna) / kC;
  }
  const double rho = travel * kC;
  const voxeng::LookAngles look = voxeng::Look(antenna, sat_pos);
  out.elevation = look.elevation;
  // Erasing the arc means the satellite's next rise starts a new arc, with new ambiguities and
  // multipath phases.
  if (look.elevation < kElevationMask) {
    arcs_.erase(sat.prn);
    return false;
  }
  auto [it, fresh] = arcs_.try_emplace(sat.prn);
  Arc& arc = it->second;
  if (fresh) {
    arc.n1 = rng_.Integer(-200000, 200000);
    arc.n2 = rng_.Integer(-200000, 200000);
    for (double& p : arc.mp_phase)
      p = rng_.Uniform(0, 2 * kPi);
    arc.mp_period[0] = rng_.Uniform(180, 600);
    arc.mp_period[1] = rng_.Uniform(40, 120);
  }
  // n5 is drawn only for a fresh arc and only from rng5_, so rng_'s order is unchanged.
  if (fresh && rng5_) arc.n5 = rng5_->Integer(-200000, 200000);
  out.new_arc = fresh;
  const voxeng::Geodetic place = voxeng::EcefToGeodetic(antenna);
  const double tropo = SimTroposphere(place, look.elevation, zenith_wet_);
  const double iono = SimIonosphereL1(place, look.elevation, look.azimuth, t_receive, extra_tec_);
  const double s = std::sin(look.elevation);
  // Multipath: two slow sinusoids per arc, stronger near the horizon.
  const double mp_scale = std::min(1.0 / s, 4.0);
  const double mp =
      mp_scale * (0.25 * std::sin(2 * kPi * t_tag / arc.mp_period[0] + arc.mp_phase[0]) +
                  0.10 * std::sin(2 * kPi * t_tag / arc.mp_period[1] + arc.mp_phase[1]));
  const double mp_phase =
      mp_scale * 0.004 * std::sin(2 * kPi * t_tag / arc.mp_period[0] + arc.mp_phase[2]);
  // common holds the terms shared by code and phase: the range, the receiver clock minus the
  // satellite clock, and the troposphere.
  const double common = rho + kC * (clock_offset_ - st.clock) + tropo;
  const double code_sigma = 0.25 * mp_scale, phase_sigma = 0.002 * mp_scale;
  // The ionosphere delays code and advances phase, hence +iono here and −iono in l1/l2. L2 and L5
  // scale it by their gamma.
  out.p1 = common + kC * sat.tgd + iono + mp + code_sigma * rng_.Gauss();
  out.p2 =
      common + kGamma * kC * sat.tgd + kGamma * iono + 1.2 * mp + 1.3 * code_sigma * rng_.Gauss();
  // Phase is in cycles, with the arc's integer ambiguity added after the division by the
  // wavelength.
  out.l1 = (common - iono + mp_phase + phase_sigma * rng_.Gauss()) / kLambda1 + arc.n1;
  out.l2 = (common - kGamma * iono + mp_phase + phase_sigma * rng_.Gauss()) / kLambda2 + arc.n2;
  if (rng5_) {
    out.p5 = common + kGamma5 * kC * sat.tgd + kGamma5 * iono + 1.1 * mp +
             0.8 * code_sigma * rng5_->Gauss();
    out.l5 =
        (common - kGamma5 * iono + mp_phase + phase_sigma * rng5_->Gauss()) / kLambda5 + arc.n5;
  }
  // The value runs from 32 at the horizon to 50 at the zenith, following sin e.
  out.cn0 = static_cast<uint8_t>(std::lround(32.0 + 18.0 * s));
  return true;
}

}  // namespace voxsim

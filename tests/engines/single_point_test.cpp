// The single-point solver, its navigation mean and the precise orbit interpolation on
// synthetic epochs whose every range is computed from known orbits, clocks and ionosphere:
// what comes out must be the truth, and a blunder, a single-frequency satellite or a far-off
// epoch must not move it.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "broadcast.h"
#include "precise_orbit.h"
#include "spp_mean.h"
#include "spp_solver.h"
#include "survey.h"

namespace {

using namespace voxeng;

constexpr double kC = VOX_SPEED_OF_LIGHT;

struct Scene {
  Vec3 receiver{};
  double t = 0;
  std::vector<Broadcast> orbits;
};

// The simulator's GPS orbits, every third one relabelled as a Galileo satellite: two systems
// with their own receiver clocks, over one station.
Scene MakeScene() {
  voxsim::SurveyOptions o;
  o.start = voxsim::GpsSecondsOf(2024, 3, 15, 9, 0, 0);
  o.duration = 60;
  o.interval = 10;
  o.seed = 7;
  const voxsim::Survey survey = voxsim::MakeSurvey(o);
  Scene s;
  s.receiver = survey.base.Antenna();
  s.t = o.start;
  for (size_t k = 0; k < survey.satellites.size(); ++k) {
    Broadcast b;
    b.kepler = survey.BroadcastAt(survey.satellites[k], s.t);
    b.kepler.tgd = 0;
    const bool galileo = k % 3 == 0;
    b.system = galileo ? Gnss::kGalileo : Gnss::kGps;
    b.sat = static_cast<SatId>((galileo ? 3u << 8 : 0u) | (k + 1));
    s.orbits.push_back(b);
  }
  return s;
}

// The geometric range and satellite clock of a signal received at the scene's station.
double TrueRange(const Scene& s, const Broadcast& b, double& sat_clock, double& elevation) {
  double travel = 0.07;
  SatelliteState st;
  Vec3 at{};
  for (int k = 0; k < 4; ++k) {
    st = EvaluateBroadcast(b, s.t - travel);
    at = RotateForTravel(st.position, travel);
    travel = Norm(at - s.receiver) / kC;
  }
  sat_clock = st.clock;
  elevation = Look(s.receiver, at).elevation;
  return Norm(at - s.receiver);
}

constexpr double kClockGps = 1234.5, kClockGalileo = 1250.0;  // m
constexpr double kZenithIono = 4.0;                           // m on L1

// The slant factor of a thin ionospheric shell 350 km up.
double IonoMapping(double elevation) {
  const double r = 6371.0 / (6371.0 + 350.0) * std::cos(elevation);
  return 1.0 / std::sqrt(1.0 - r * r);
}

// The epoch seen by the station: dual-frequency codes with ionosphere and receiver clocks.
SppEpoch Observe(const Scene& s) {
  SppEpoch e;
  e.t = s.t;
  for (const Broadcast& b : s.orbits) {
    double clock = 0, elevation = 0;
    const double rho = TrueRange(s, b, clock, elevation);
    if (elevation < 10 * kDeg) continue;
    const double f1 = FirstFrequency(b.system), f2 = SecondFrequency(b.system);
    const double iono = kZenithIono * IonoMapping(elevation);
    const double common = rho + (b.system == Gnss::kGps ? kClockGps : kClockGalileo) - kC * clock;
    SppObservation o;
    o.sat = b.sat;
    o.system = b.system;
    o.first = common + iono;
    o.second = common + iono * (f1 / f2) * (f1 / f2);
    o.orbit = &b;
    e.sats.push_back(o);
  }
  return e;
}

SppOptions NoTroposphere() {
  SppOptions o;
  o.troposphere = false;
  return o;
}

TEST(SinglePoint, EverySystemWithItsOwnClockGivesTheTruthAndTooFewSatellitesNone) {
  const Scene s = MakeScene();
  const SppEpoch e = Observe(s);
  ASSERT_GE(e.sats.size(), 9u);
  const SppSolution sol = SolveSpp(e, NoTroposphere());
  ASSERT_TRUE(sol.ok);
  EXPECT_LT(Norm(sol.position - s.receiver), 0.01);
  EXPECT_NEAR(sol.clocks[static_cast<int>(Gnss::kGps)], kClockGps, 0.01);
  EXPECT_NEAR(sol.clocks[static_cast<int>(Gnss::kGalileo)], kClockGalileo, 0.01);
  EXPECT_EQ(sol.used, static_cast<int>(e.sats.size()));
  EXPECT_EQ(sol.excluded, 0);
  EXPECT_FALSE(sol.single_frequency);
  SppEpoch few = e;
  few.sats.resize(4);  // four satellites, two systems: five unknowns
  EXPECT_FALSE(SolveSpp(few, NoTroposphere()).ok);
  EXPECT_FALSE(SolveSpp(SppEpoch{}, NoTroposphere()).ok);
}

// A satellite that lost its second code keeps its full ionosphere: while enough
// dual-frequency satellites remain it stays out instead of dragging the epoch by metres. With
// too few, single-frequency ones join with the ionosphere the dual ones measured: a position
// within decimetres rather than the metres of the raw delay.
TEST(SinglePoint, SingleFrequencySatellitesStayOutUnlessTooFewDualOnesRemain) {
  const Scene s = MakeScene();
  SppEpoch e = Observe(s);
  e.sats[1].second = 0;
  e.sats[4].second = 0;
  const SppSolution sol = SolveSpp(e, NoTroposphere());
  ASSERT_TRUE(sol.ok);
  EXPECT_LT(Norm(sol.position - s.receiver), 0.01);
  EXPECT_FALSE(sol.sats[1].used);
  EXPECT_FALSE(sol.sats[4].used);
  EXPECT_TRUE(sol.sats[0].used && sol.sats[0].iono_free);

  for (size_t k = 4; k < e.sats.size(); ++k)
    e.sats[k].second = 0;
  const SppSolution borrowed = SolveSpp(e, NoTroposphere());
  ASSERT_TRUE(borrowed.ok);
  EXPECT_TRUE(borrowed.single_frequency);
  EXPECT_TRUE(borrowed.sats.back().used);
  EXPECT_LT(Norm(borrowed.position - s.receiver), 0.5);
}

TEST(SinglePoint, ABlunderIsLeftOutAndTheRestGivesTheTruth) {
  const Scene s = MakeScene();
  for (const double blunder : {25.0, 400.0}) {
    SppEpoch e = Observe(s);
    e.sats[2].first += blunder;
    e.sats[2].second += blunder;
    const SppSolution sol = SolveSpp(e, NoTroposphere());
    ASSERT_TRUE(sol.ok) << blunder;
    EXPECT_TRUE(sol.sats[2].excluded) << blunder;
    EXPECT_FALSE(sol.sats[2].used) << blunder;
    EXPECT_EQ(sol.excluded, 1) << blunder;
    EXPECT_LT(Norm(sol.position - s.receiver), 0.01) << blunder;
  }
}

// A satellite record as vox delivers it: codes in seconds of travel, plus whatever whole
// seconds separate the file's time scale from the satellite's.
vox_EpochSatData Record(SatId sat, std::initializer_list<std::pair<int, double>> codes,
                        double scale_seconds = 0) {
  vox_EpochSatData r{};
  r.sat = sat;
  for (const auto& [slot, metres] : codes) {
    r.presence |= 1u << (2 * slot);
    r.values[2 * slot] = metres / kC + scale_seconds;
  }
  return r;
}

TEST(SinglePointObservations, EachSystemTakesItsSignalPairAndItsTravelTimeAlone) {
  constexpr double a = 21.0e6, b = 21.0e6 + 7.5, c = 21.0e6 + 3.0;
  struct Case {
    const char* what;
    vox_EpochSatData record;
    double first, second;
    bool mixed;
  };
  const Case cases[] = {
      {"GPS, both P codes", Record(5, {{VOX_SLOT_L1C, c}, {VOX_SLOT_L1P, a}, {VOX_SLOT_L2P, b}}), a,
       b, false},
      {"GPS, P1 filled from C/A",
       Record(5, {{VOX_SLOT_L1C, a}, {VOX_SLOT_L1P, a}, {VOX_SLOT_L2P, b}}), a, b, true},
      {"GPS, civil codes only", Record(5, {{VOX_SLOT_L1C, a}, {VOX_SLOT_L2C, b}}), a, b, false},
      {"GPS, L1 only", Record(5, {{VOX_SLOT_L1C, a}}), a, 0, false},
      {"QZSS: L1C slot is C/A, L2C",
       Record(34, {{VOX_SLOT_L1C, a}, {VOX_SLOT_L1P, c}, {VOX_SLOT_L2C, b}}), a, b, false},
      {"GLONASS, 18 s ahead", Record(0x105, {{VOX_SLOT_L1C, a}, {VOX_SLOT_L2C, b}}, 18), a, b,
       false},
      {"Galileo: E1 and E5a",
       Record(0x30B, {{VOX_SLOT_L1C, a}, {VOX_SLOT_L1P, b}, {VOX_SLOT_L2C, c}}), a, b, false},
      {"BeiDou, 14 s ahead: B1I and B3I",
       Record(0x21A, {{VOX_SLOT_L1C, a}, {VOX_SLOT_L2C, c}, {VOX_SLOT_L5X, b}}, 14), a, b, false},
      {"GPS in a UTC file, 18 s behind", Record(5, {{VOX_SLOT_L1C, a}, {VOX_SLOT_L2C, b}}, -18), a,
       b, false},
  };
  for (const Case& t : cases) {
    const SppObservation o = SppObservationOf(t.record);
    EXPECT_EQ(o.sat, t.record.sat) << t.what;
    EXPECT_NEAR(o.first, t.first, 1e-4) << t.what;
    EXPECT_NEAR(o.second, t.second, 1e-4) << t.what;
    EXPECT_EQ(o.mixed, t.mixed) << t.what;
  }
  EXPECT_EQ(SppObservationOf(Record(0x41A, {{VOX_SLOT_L1C, a}})).sat, 0) << "SBAS";
  EXPECT_EQ(SppObservationOf(Record(5, {{VOX_SLOT_L2P, b}})).sat, 0) << "no first code";
}

// The broadcast clock refers to a pair of signals (GPS L1/L2 P, BeiDou B3I alone): the
// group delays make each code refer to it, and leave the GPS combination untouched.
TEST(SinglePointObservations, GroupDelaysReferEachCodeToTheBroadcastClock) {
  Broadcast gps, beidou;
  gps.kepler.tgd = beidou.kepler.tgd = 5e-9;
  beidou.system = Gnss::kBeidou;
  const GroupDelays g = GroupDelaysOf(gps), c = GroupDelaysOf(beidou);
  const double gamma = std::pow(VOX_GPS_L1_HZ / VOX_GPS_L2_HZ, 2);
  EXPECT_DOUBLE_EQ(g.first, 5e-9);
  EXPECT_NEAR((gamma * g.first - g.second) / (gamma - 1), 0.0, 1e-20);
  EXPECT_DOUBLE_EQ(c.first, 5e-9);
  EXPECT_DOUBLE_EQ(c.second, 0.0);
  Broadcast glonass;
  glonass.system = Gnss::kGlonass;
  EXPECT_DOUBLE_EQ(GroupDelaysOf(glonass).first, 0.0);
}

EpochPosition At(double t, const Vec3& p, double sigma) {
  EpochPosition e;
  e.t = t;
  e.position = p;
  for (int k = 0; k < 3; ++k)
    e.covariance(k, k) = sigma * sigma;
  return e;
}

TEST(NavigationMean, WeighsEpochsByTheirCovarianceAndDropsBlunders) {
  const Vec3 truth{4627851.6, 119640.2, 4372993.8};
  std::vector<EpochPosition> epochs;
  for (int k = 0; k < 20; ++k)
    epochs.push_back(At(30.0 * k, truth + Vec3{k % 2 ? 0.5 : -0.5, 0, 0}, 1.0));
  epochs.push_back(At(600, truth + Vec3{0, 0, 2.5}, 100.0));  // poor epoch: counts little
  epochs.push_back(At(630, truth + Vec3{0, 60.0, 0}, 1.0));   // blunder: left out
  const NavigationMean mean = WeightedMean(epochs, 300.0);
  ASSERT_TRUE(mean.ok);
  EXPECT_EQ(mean.kept, 21u);
  EXPECT_LT(Norm(mean.position - truth), 0.01);
  // Twenty epochs over ten minutes are about three independent ones, not twenty.
  EXPECT_GT(mean.covariance(0, 0), 0.25 / 20);
  EXPECT_LT(mean.covariance(0, 0), 1.0);
  EXPECT_FALSE(WeightedMean({}, 300.0).ok);
}

// Samples every 15 minutes of a broadcast orbit, interpolated between them, give the orbit
// back within millimetres; the clock between two samples is their line, relativity added.
TEST(PreciseOrbit, InterpolatesPositionsAndClocksBetweenSamples) {
  const Scene s = MakeScene();
  const Broadcast& b = s.orbits[0];
  std::vector<PreciseSample> samples;
  for (int k = -8; k <= 8; ++k) {
    const SatelliteState st = EvaluateBroadcast(b, s.t + 900.0 * k);
    samples.push_back({s.t + 900.0 * k, st.position, 1e-4 + 1e-9 * k});
  }
  const PreciseOrbit orbit(samples);
  for (const double dt : {-2000.0, 333.3, 450.0, 3000.0}) {
    const double t = s.t + dt;
    ASSERT_TRUE(orbit.Covers(t)) << dt;
    const SatelliteState p = orbit.Evaluate(t);
    const SatelliteState q = EvaluateBroadcast(b, t);
    EXPECT_LT(Norm(p.position - q.position), 0.005) << dt;
    EXPECT_NEAR(p.clock - p.relativity, 1e-4 + 1e-9 * dt / 900.0, 1e-15) << dt;
    // -2 r.v / c^2 and the broadcast's eccentric-anomaly form differ by the orbit's
    // perturbations: a centimetre.
    EXPECT_NEAR(p.relativity, q.relativity, 5e-11) << dt;
  }
  EXPECT_FALSE(orbit.Covers(s.t - 8 * 900.0 - 1));
  EXPECT_FALSE(orbit.Covers(s.t + 8 * 900.0));
  samples[9].clock = 0;  // a sample without a clock
  EXPECT_FALSE(PreciseOrbit(samples).Covers(s.t + 900.0 + 10));
}

}  // namespace

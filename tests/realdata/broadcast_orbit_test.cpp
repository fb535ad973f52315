// The engines' broadcast orbits and clocks of every constellation on real data of one hour
// at TLSE (2022-01-01: the IGS merged navigation file, the station's observations, the IGS
// final GPS orbits). A wrong time scale (BeiDou's 14 s), a missed frame rotation (BeiDou's
// geostationary satellites), a wrong constant or a broken GLONASS integration moves a
// satellite by kilometres; honest broadcast orbits stay within metres.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "base/sat.h"
#include "broadcast.h"
#include "realdata.h"
#include "support/process.h"
#include "troposphere.h"

namespace vox::test {
namespace {

using voxeng::operator+;
using voxeng::operator-;

// TLSE's antenna reference point: the mark (ITRF2014) and the antenna height.
constexpr std::array<double, 3> kTlseMark = {4627851.6019, 119640.2436, 4372993.7558};
constexpr double kTlseAntennaHeight = 1.053;

std::string Gunzip(const std::string& gz, const ScratchDir& scratch) {
  const std::string out = scratch.File(std::filesystem::path(gz).stem().string());
  int status = 0;
  RunCommand("gzip -dc '" + gz + "' > '" + out + "'", status);
  return status == 0 ? out : std::string();
}

SatId SatOf(char system, int number) {
  switch (system) {
    case 'G':
      return MakeSatId(SatSystem::kGps, number);
    case 'J':
      return MakeSatId(SatSystem::kGps, number + 32);
    case 'R':
      return MakeSatId(SatSystem::kGlonass, number);
    case 'E':
      return MakeSatId(SatSystem::kGalileo, number);
    case 'C':
      return MakeSatId(SatSystem::kBds, number);
    default:
      return 0;
  }
}

class TlseHour : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string dir = EvalDir();
    if (dir.empty()) return;
    scratch_ = std::make_unique<ScratchDir>();
    obs_ = Gunzip(dir + "/tlse_2022/TLSE00FRA_R_20220010000_01H_30S_MO.rnx.gz", *scratch_);
    sp3_ = Gunzip(dir + "/tlse_2022/igs21906.sp3.gz", *scratch_);
    const std::string nav =
        Gunzip(dir + "/tlse_2022/BRDC00IGS_R_20220010000_01D_MN.rnx.gz", *scratch_);
    data_ = std::make_unique<Converted>(obs_, std::vector<std::string>{nav});
  }
  static void TearDownTestSuite() { data_.reset(), scratch_.reset(); }
  void SetUp() override {
    if (data_ == nullptr) GTEST_SKIP() << "the evaluation data (gnss-eval) is not present";
    ASSERT_EQ(data_->run.exit_code, 0) << data_->run.err;
  }

  // The ephemeris an engine would pick: the nearest reference time within the validity.
  static bool Pick(SatId sat, double t, voxeng::Broadcast& out) {
    const unsigned index = SatIndexOf(sat);
    if (sat == 0 || index >= static_cast<unsigned>(kSatIndexCount)) return false;
    double best_dt = 1e30;
    voxeng::Broadcast b;
    for (const TNavEphemItem* e = data_->ephemerides.head(index); e != nullptr; e = e->next) {
      if (voxeng::BroadcastFromRecord(e->data, b) && std::fabs(b.reference - t) <= b.validity &&
          std::fabs(b.reference - t) < best_dt) {
        out = b;
        best_dt = std::fabs(b.reference - t);
      }
    }
    return best_dt < 1e29;
  }

  static inline std::unique_ptr<ScratchDir> scratch_;
  static inline std::unique_ptr<Converted> data_;
  static inline std::string obs_, sp3_;
};

// The IGS final orbits of that year are GPS only.
TEST_F(TlseHour, GpsOrbitsAgreeWithThePreciseOrbitsWithinMetres) {
  std::vector<double> errors;
  for (const TextSp3Sample& s : ReadTextSp3(sp3_)) {
    voxeng::Broadcast b;
    const double t = GpsSeconds(s.year, s.month, s.day, s.hour, s.minute, s.second);
    if (s.system != 'G' || !Pick(SatOf(s.system, s.number), t, b)) continue;
    const voxeng::SatelliteState st = voxeng::EvaluateBroadcast(b, t);
    errors.push_back(Distance({st.position[0], st.position[1], st.position[2]},
                              {s.x * 1000, s.y * 1000, s.z * 1000}));
  }
  ASSERT_GT(errors.size(), 1000u);
  std::sort(errors.begin(), errors.end());
  EXPECT_LT(errors[errors.size() / 2], 3.0);
  EXPECT_LT(errors.back(), 10.0);
}

// Every system's code ranges, from the known antenna, against its orbits and clocks: after
// taking each epoch's receiver clock of the system off (the median), what remains is the
// ionosphere, multipath and the broadcast errors, metres at most.
TEST_F(TlseHour, EverySystemsOrbitsAndClocksExplainItsCodeRangesAtTheKnownStation) {
  const TextObs obs = ReadTextObs(obs_);
  const voxeng::Vec3 mark{kTlseMark[0], kTlseMark[1], kTlseMark[2]};
  const voxeng::Geodetic place = voxeng::EcefToGeodetic(mark);
  const voxeng::Vec3 antenna = mark + voxeng::EnuToEcef({0, 0, kTlseAntennaHeight}, place);
  const std::map<char, std::string> first_code = {
      {'G', "C1C"}, {'R', "C1C"}, {'E', "C1X"}, {'C', "C2I"}};
  std::map<char, std::vector<double>> residuals;
  bool geostationary = false;
  for (size_t k = 0; k < obs.epochs.size(); k += 4) {
    const TextEpoch& e = obs.epochs[k];
    const double t = GpsSeconds(e.year, e.month, e.day, e.hour, e.minute, e.second);
    std::map<char, std::vector<double>> epoch;
    for (const TextSat& s : e.sats) {
      const auto code = first_code.find(s.system);
      if (code == first_code.end()) continue;
      const std::vector<std::string>& types = obs.TypesOf(s.system);
      const auto at = std::find(types.begin(), types.end(), code->second);
      if (at == types.end() || size_t(at - types.begin()) >= s.values.size()) continue;
      const std::optional<double> range = s.values[at - types.begin()];
      voxeng::Broadcast b;
      if (!range || !Pick(SatOf(s.system, s.number), t, b)) continue;
      const voxeng::TransmitState ts = voxeng::StateAtTransmit(b, t, *range, antenna);
      const double elevation = voxeng::Look(antenna, ts.state.position).elevation;
      if (elevation < 15 * voxeng::kDeg) continue;
      const double modelled = voxeng::Norm(ts.state.position - antenna) -
                              VOX_SPEED_OF_LIGHT * voxeng::SingleFrequencyClock(b, ts.state) +
                              voxeng::TroposphereDelay(place.lat, place.height, elevation);
      epoch[s.system].push_back(*range - modelled);
      if (s.system == 'C' && s.number <= 5) geostationary = true;
    }
    for (auto& [system, values] : epoch) {
      if (values.size() < 3) continue;
      std::vector<double> sorted = values;
      std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
      const double clock = sorted[sorted.size() / 2];
      for (double v : values)
        residuals[system].push_back(std::fabs(v - clock));
    }
  }
  EXPECT_TRUE(geostationary) << "no geostationary BeiDou satellite was checked";
  for (char system : {'G', 'R', 'E', 'C'}) {
    std::vector<double>& r = residuals[system];
    ASSERT_GT(r.size(), 100u) << system;
    std::sort(r.begin(), r.end());
    const double median = r[r.size() / 2], p95 = r[r.size() * 95 / 100];
    std::printf("%c: %zu ranges, median %.2f m, 95%% %.2f m, worst %.2f m\n", system, r.size(),
                median, p95, r.back());
    EXPECT_LT(median, 3.0) << system;
    EXPECT_LT(p95, 10.0) << system;
  }
}

}  // namespace
}  // namespace vox::test

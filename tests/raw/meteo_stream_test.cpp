// The meteorological stream over tracks filled by the scan of real raw files.
#include <gtest/gtest.h>

#include "raw/meteo_stream.h"
#include "scan_test_util.h"
#include "support/fields.h"

namespace vox::test {
namespace {

using voxtools::RawMeteoSample;
using voxtools::RawOrder;
using voxtools::RawWriter;

// The day used both in the files' raw time stamps and in the absolute TimeMs values the tests
// expect back.
constexpr uint32_t kDay = 13204;

// Turns a second of kDay into an absolute time. For example, At(10) is kDay * 86400 + 10 seconds
// with 0 ms.
TimeMs At(uint32_t s, uint16_t ms = 0) {
  return TimeMs{kDay * 86400 + s, ms};
}

// One meteorological record to write, timed by its second and milliseconds within kDay. A test
// that gives only pressure gets a temperature of 20.
struct Sample {
  uint32_t second;
  uint16_t ms;
  float pressure;
  float temperature = 20.0f;
};

// Scans a file with the given meteorological records (and a position without height).
struct MeteoFile : ScanRun {
  // Writes a raw file in the given byte order: a GPS time reference on kDay, the optional meteo
  // position, one meteo record per Sample, then the end of data. Run then scans the file, which
  // fills the inherited meteo track list.
  MeteoFile(RawOrder order, const std::vector<Sample>& samples,
            std::optional<std::vector<double>> xyz = {}) {
    RawWriter w(order);
    w.Header().TimeRef("GPS", {0, kDay});
    if (xyz) w.MeteoPosition(1, xyz, {});
    for (const Sample& s : samples) {
      RawMeteoSample m;
      // The raw time is milliseconds of the day plus the day. For example, {20, 500} becomes 20500
      // ms.
      m.time = {s.second * 1000 + s.ms, kDay};
      m.pressure = s.pressure;
      m.temperature = s.temperature;
      w.MeteoSample(m);
    }
    w.EndOfData();
    Run(w);
  }
  // Returns a cursor on the scanned file's track. It is null when the scan made no track for the
  // file.
  std::unique_ptr<MeteoCursor> Open() { return OpenMeteoCursor(meteo, file->id); }
};

// On a failed query this records a test failure but still returns the zero-initialised data, so
// the caller's checks run on zeros.
vox_MeteoData Query(MeteoCursor& c, const TimeMs& t) {
  vox_MeteoData d{};
  EXPECT_TRUE(QueryMeteo(c, t, d));
  return d;
}

// Parameterised on byte order, so every stream test runs once on a little-endian file and once on
// a big-endian file.
class MeteoStreamTest : public ::testing::TestWithParam<RawOrder> {};

TEST_P(MeteoStreamTest, FileWithoutMeteoRecordsHasNoStream) {
  MeteoFile f(GetParam(), {});
  ASSERT_EQ(f.status, kScanComplete);
  EXPECT_TRUE(f.meteo.empty());
  EXPECT_FALSE(f.Open());
}

// Before the first sample (5 s against 10 s), the answer is the first sample unchanged, with its
// own time rather than the asked time. After the last sample, the answer is the last sample with
// its 500 ms and temperature 25.
TEST_P(MeteoStreamTest, OutsideTheSamplesTheNearestComesWhole) {
  MeteoFile f(GetParam(), {{10, 0, 1000.0f}, {20, 500, 1002.0f, 25.0f}});
  auto c = f.Open();
  ASSERT_TRUE(c);
  vox_MeteoData d = Query(*c, At(5));
  EXPECT_EQ(test::Fields(d.seconds, d.pressure), test::Fields(At(10).seconds, 1000.0f))
      << "the sample's own time";
  d = Query(*c, At(30));
  EXPECT_EQ(test::Fields(d.seconds, d.ms, d.pressure, d.temperature),
            test::Fields(At(20).seconds, 500, 1002.0f, 25.0f));
  EXPECT_EQ(d.humidity, 50.0f) << "missing humidity takes its default";
}

// Halfway between two samples comes the mean at the asked time; milliseconds count.
TEST_P(MeteoStreamTest, HalfwayBetweenTwoSamplesIsTheMean) {
  // Both pairs sit at equal distance around 11 s: 10.0 to 12.0, and 10.9 to 11.1. Both must
  // therefore give pressure 1001 and temperature 10.5. The second pair only works if milliseconds
  // enter the fraction.
  const std::vector<Sample> pairs[] = {{{10, 0, 1000.0f, 10.0f}, {12, 0, 1002.0f, 11.0f}},
                                       {{10, 900, 1000.0f, 10.0f}, {11, 100, 1002.0f, 11.0f}}};
  for (const std::vector<Sample>& samples : pairs) {
    MeteoFile f(GetParam(), samples);
    auto c = f.Open();
    ASSERT_TRUE(c);
    const vox_MeteoData d = Query(*c, At(11));
    EXPECT_EQ(test::Fields(d.seconds, d.ms, d.pressure, d.temperature),
              test::Fields(At(11).seconds, 0, 1001.0f, 10.5f));
  }
}

// The queries go forward, then back to 5 s and 0.5 s, so the cursor must start over when the time
// falls behind it. Worked: 19 s is 0.9 of the way from 1010 to 1030, giving 1028. 0.5 s gives 1000
// + 0.05 * 10 = 1000.5.
TEST_P(MeteoStreamTest, FallingTimesStartOverAndStillInterpolate) {
  MeteoFile f(GetParam(), {{0, 0, 1000.0f}, {10, 0, 1010.0f}, {20, 0, 1030.0f}});
  auto c = f.Open();
  for (const auto& [t, pressure] : {std::pair{At(15), 1020.0f},
                                    {At(19), 1028.0f},
                                    {At(5), 1005.0f},
                                    {At(0, 500), 1000.5f},
                                    {At(20), 1030.0f}})
    EXPECT_EQ(Query(*c, t).pressure, pressure) << t.seconds << "." << t.ms;
}

// The last two samples share 10 s. After the end, the last one written (1005) comes. At exactly 10
// s, the earlier twin comes whole, not a mean of the two.
TEST_P(MeteoStreamTest, TwoSamplesWithOneTimeGiveTheEarlier) {
  MeteoFile f(GetParam(), {{5, 0, 990.0f}, {10, 0, 1000.0f}, {10, 0, 1005.0f}});
  auto c = f.Open();
  EXPECT_EQ(Query(*c, At(30)).pressure, 1005.0f) << "the last sample after the end";
  EXPECT_EQ(Query(*c, At(10)).pressure, 1000.0f) << "between the twins: the earlier, whole";
}

TEST_P(MeteoStreamTest, HeightComesFromAPositionWithoutHeight) {
  // The point lies on the x axis, 250 m beyond the WGS84 equatorial radius, so its ellipsoidal
  // height is 250 m. The query reports that height.
  MeteoFile f(GetParam(), {{10, 0, 1000.0f}}, std::vector<double>{6378137.0 + 250.0, 0.0, 0.0});
  auto c = f.Open();
  EXPECT_FLOAT_EQ(Query(*c, At(10)).height, 250.0f);
  ASSERT_FALSE(f.meteo.empty());
  // The pressure sensor's position, with the height it now has; the other sensors get none.
  EXPECT_TRUE(f.meteo.head()->positions[kPressureSensor].flags & MeteoPositionRecord::kHeightBit);
  EXPECT_EQ(f.meteo.head()->positions[kTemperatureSensor].flags, 0);
}

// Gives the two instances the readable suffixes Little and Big.
INSTANTIATE_TEST_SUITE_P(Orders, MeteoStreamTest,
                         ::testing::Values(RawOrder::kLittle, RawOrder::kBig),
                         [](const auto& info) {
                           return std::string(info.param == RawOrder::kBig ? "Big" : "Little");
                         });

TEST(MeteoInterpolation, DifferencesAreFormedInSinglePrecision) {
  // Engines compare against values computed this way; a double-precision difference would
  // move the last bit of results like this one.
  vox_MeteoData a{}, b{}, out{};
  a.seconds = 100, a.pressure = 1013.246f, a.humidity = 0.1f;
  b.seconds = 103, b.pressure = 1000.1f, b.humidity = 99.7f;
  InterpolateMeteo(a, b, TimeMs{101, 0}, out);
  const double q = 1.0 / 3.0;
  // Expected value: the difference is taken in float first, then widened. q is 1/3 because 101 is
  // a third of the way from 100 to 103.
  EXPECT_EQ(out.pressure,
            static_cast<float>(double{a.pressure} + double{b.pressure - a.pressure} * q));
  EXPECT_EQ(out.humidity,
            static_cast<float>(double{a.humidity} + double{b.humidity - a.humidity} * q));
  EXPECT_EQ(out.seconds, 101u);
}

// A track with a sensor but no samples still opens. The query then fails, writes only the asked
// time, and leaves the other fields as they were (pressure stays 3).
TEST(MeteoInterpolation, TrackWithoutSamplesAnswersOnlyTheTime) {
  MeteoTrackList tracks;
  MeteoSensorRecord sensor;
  sensor.selector = 1;
  TrackForFile(tracks, 7)->SetSensor(sensor);
  auto c = OpenMeteoCursor(tracks, 7);
  ASSERT_TRUE(c);
  vox_MeteoData d{};
  d.pressure = 3.0f;
  EXPECT_FALSE(QueryMeteo(*c, TimeMs{55, 5}, d));
  EXPECT_EQ(test::Fields(d.seconds, d.ms, d.pressure), test::Fields(55u, 5, 3.0f));
}

}  // namespace
}  // namespace vox::test

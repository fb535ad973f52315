#include "results/nmea_output.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "base/ellipsoid.h"
#include "base/gps_time.h"
#include "job/leap_seconds.h"
#include "result_test_util.h"
#include "support/faulty_files.h"

namespace vox {
namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

std::string Field(const NmeaAngle& a, bool longitude) {
  char text[32];
  std::snprintf(text, sizeof text, longitude ? "%05u.%07u,%c" : "%04u.%07u,%c", a.degrees_minutes,
                a.fraction, a.hemisphere);
  return text;
}

TEST(NmeaFields, LatitudeAndLongitude) {
  EXPECT_EQ(Field(NmeaLatitude(45.5 * kRadiansPerDegree), false), "4530.0000000,N");
  EXPECT_EQ(Field(NmeaLatitude(-33.25 * kRadiansPerDegree), false), "3315.0000000,S");
  EXPECT_EQ(Field(NmeaLongitude(350.0 * kRadiansPerDegree), true), "01000.0000000,W");
  EXPECT_EQ(Field(NmeaLongitude(-10.0 * kRadiansPerDegree), true), "01000.0000000,W");
  EXPECT_EQ(Field(NmeaLongitude(11.5 * kRadiansPerDegree), true), "01130.0000000,E");
  // 59.99999999 minutes of 12 degrees round up to a whole minute, which carries.
  const double degrees = 12.0 + 59.99999999 / 60.0;
  EXPECT_EQ(Field(NmeaLatitude(degrees * kRadiansPerDegree), false), "1300.0000000,N");
}

TEST(NmeaFields, ChecksumIsUpperCaseXorBetweenDollarAndStar) {
  std::string s = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00\r\n";
  PutNmeaChecksum(s);
  EXPECT_EQ(s.substr(s.size() - 5), "*47\r\n");
  std::string z = "$GPZDA,201530.00,04,07,2002,00,00*00\r\n";
  PutNmeaChecksum(z);
  EXPECT_EQ(z.substr(z.size() - 5), "*60\r\n");
}

TEST(NmeaTime, LeapSecondsMoveTheTimeBackAndUncoveredTimesUseTheLatestKnownCount) {
  const TimeMs t = TimeMsFromDate(2018, 3, 1, 12, 0, 0);
  const NmeaUtc utc = NmeaUtcTime(t, 18);
  EXPECT_EQ(std::tuple(utc.hhmmss, utc.day, utc.month, utc.year), std::tuple(115942u, 1, 3, 2018));
  // Across midnight the date goes back as well.
  const NmeaUtc early = NmeaUtcTime(TimeMsFromDate(2018, 1, 1, 0, 0, 5), 18);
  EXPECT_EQ(std::tuple(early.hhmmss, early.day, early.month, early.year),
            std::tuple(235947u, 31, 12, 2017));

  LeapTable leaps;
  EXPECT_EQ(NmeaLeapSeconds(leaps, TimeMsFromDate(2017, 3, 1)), 18u);
  // The built-in table ends in mid-2017; later times keep its last count.
  EXPECT_EQ(NmeaLeapSeconds(leaps, TimeMsFromDate(2021, 3, 1)), 18u);
  EXPECT_EQ(NmeaLeapSeconds(leaps, TimeMsFromDate(2016, 3, 1)), 17u);
}

TEST(NmeaTime, ZoneFromTheClocksWhenTheValueIs28800) {
  using platform::LocalDateTime;
  using platform::UtcDateTime;
  const LocalDateTime local{2020, 2, 1, 7, 0, 0};
  const UtcDateTime utc{2020, 1, 31, 23, 0, 0};
  EXPECT_EQ(NmeaZoneSeconds(-3600, local, utc), -3600);
  EXPECT_EQ(NmeaZoneSeconds(28800, local, utc), -28800);  // local a day ahead, month wrap
  EXPECT_EQ(NmeaZoneSeconds(28800, LocalDateTime{2020, 2, 29, 20, 0, 0},
                            UtcDateTime{2020, 3, 1, 2, 0, 0}),
            21600);  // a day behind, leap-year February
  EXPECT_EQ(NmeaZoneSeconds(28800, LocalDateTime{2020, 6, 1, 12, 30, 0},
                            UtcDateTime{2020, 6, 1, 10, 0, 0}),
            -9000);
}

NmeaFix FixAt(double lat_deg, double lon_deg, double height) {
  const Cartesian c = GeodeticToCartesian(
      GpsEllipsoid(), Geodetic{lat_deg * kRadiansPerDegree, lon_deg * kRadiansPerDegree, height});
  NmeaFix fix;
  fix.time = TimeMsFromDate(2017, 3, 1, 12, 0, 0);
  fix.time.ms = 250;
  fix.x = c.x, fix.y = c.y, fix.z = c.z, fix.hdop = 1.25f, fix.satellites = 7, fix.quality = 4;
  return fix;
}

TEST(NmeaSentences, ZdaWithZoneThenGga) {
  const std::string text = FormatNmeaFix(FixAt(45.5, 350.0, 100.0), true, -19800, 18);
  EXPECT_EQ(text.substr(0, 38), "$GPZDA,115942.25,01,03,2017,-5,30*76\r\n");
  const size_t gga = text.find("$GPGGA");
  ASSERT_NE(gga, std::string::npos);
  EXPECT_EQ(
      text.substr(gga),
      "$GPGGA,115942.250,4530.0000000,N,01000.0000000,W,4,07,1.2,100.0000,M,0.0,M,,0000*40\r\n");
}

class NmeaOutputTest : public testing::Test {
 protected:
  LeapTable leaps;
};

// Counts the ZDA and the other sentences of a text.
std::pair<size_t, size_t> ZdaAndGga(const std::string& text) {
  size_t zda = 0, gga = 0;
  for (size_t at = 0; (at = text.find('$', at)) != std::string::npos; ++at)
    (text.compare(at, 6, "$GPZDA") == 0 ? zda : gga) += 1;
  return {zda, gga};
}

TEST_F(NmeaOutputTest, FirstFixWritesZdaThenGgaAndLaterFixesOnlyGga) {
  const std::string path = test::TempPath("out.nmea");
  NmeaOutput out(leaps);
  ASSERT_TRUE(out.Open(path));
  EXPECT_TRUE(out.Write(FixAt(45.5, 350.0, 100.0)));
  EXPECT_TRUE(out.Write(FixAt(-33.25, 151.2, -20.0)));
  EXPECT_EQ(out.sentences(), 2u);
  ASSERT_TRUE(out.Close());
  const std::string text = test::ReadFile(path);
  EXPECT_EQ(ZdaAndGga(text), std::make_pair(size_t{1}, size_t{2}));
  EXPECT_NE(text.find(",3315.0000000,S,"), std::string::npos);
  // Checksums: ChecksumIsUpperCaseXorBetweenDollarAndStar here, and the independent parser
  // on the whole job's NMEA file (probe_results_job_test).
}

// Opening again keeps the open file (an old file is replaced whole: OnlyAWholeFileTakes...,
// an earlier output's by a later one: ProbeOtherJobTest.ARayThatIsNotANumber...).
TEST_F(NmeaOutputTest, OpeningAgainKeepsTheOpenFile) {
  const std::string path = test::TempPath("again.nmea");
  NmeaOutput out(leaps);
  ASSERT_TRUE(out.Open(path));
  EXPECT_TRUE(out.Write(FixAt(10, 10, 0)));
  ASSERT_TRUE(out.Open(path));
  EXPECT_TRUE(out.Write(FixAt(10, 10, 0)));
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ZdaAndGga(test::ReadFile(path)), std::make_pair(size_t{1}, size_t{2}));
}

TEST_F(NmeaOutputTest, WithoutAPathOrAFileNothingIsWrittenAndNoOpenIsRetried) {
  NmeaOutput no_path(leaps);
  EXPECT_FALSE(no_path.Open(""));
  EXPECT_FALSE(no_path.Write(FixAt(10, 10, 0)));
  const std::string folder = test::TempPath("late-folder");
  std::filesystem::remove_all(folder);
  NmeaOutput out(leaps);
  EXPECT_FALSE(out.Open(folder + "/out.nmea"));
  // The folder appearing later changes nothing: the stream goes on without the output.
  std::filesystem::create_directories(folder);
  EXPECT_FALSE(out.Open(folder + "/out.nmea"));
  EXPECT_FALSE(out.Write(FixAt(10, 10, 0)));
  EXPECT_EQ(out.sentences(), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder + "/out.nmea"));
}

// The output's name goes only to a file written whole: while the output is open and after a
// full disk, an earlier file stays as it was, and no partial file is left beside it.
TEST_F(NmeaOutputTest, OnlyAWholeFileTakesTheOutputsName) {
  const std::string path = test::TempPath("whole.nmea");
  const auto leftovers = [&] {
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
      count += entry.path().filename().string().rfind("whole.nmea.", 0) == 0;
    return count;
  };
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full disk" : "room enough");
    test::WriteFile(path, "earlier");
    test::FaultyFiles files;
    if (full) files.LimitFileSize(1000);
    NmeaOutput out(leaps);
    ASSERT_TRUE(out.Open(path));
    for (int i = 0; i < 1000; ++i)
      out.Write(FixAt(10, 10, 0));
    EXPECT_EQ(test::ReadFile(path), "earlier");
    const Status closed = out.Close();
    EXPECT_EQ(closed.ok(), !full) << closed.message();
    if (full) {
      EXPECT_EQ(closed.message().rfind("NMEA output '" + path + "': cannot write", 0), 0u);
      EXPECT_EQ(test::ReadFile(path), "earlier");
    } else {
      EXPECT_EQ(ZdaAndGga(test::ReadFile(path)), std::make_pair(size_t{1}, size_t{1000}));
    }
    EXPECT_EQ(leftovers(), 0);
  }
}

}  // namespace
}  // namespace vox

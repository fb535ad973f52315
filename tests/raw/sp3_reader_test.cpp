#include "raw/sp3_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "base/gps_time.h"
#include "support/scratch.h"

namespace vox {
namespace {

const SatId kG01 = MakeSatId(SatSystem::kGps, 1);

// The format yields exactly 60 characters, which the Recognition test asserts: '#' in column 0,
// the version in column 1, 'P' in column 2, the year in columns 3-6, a space in column 7, the
// month in columns 8-9, a space in column 10, the day in columns 11-12 and a space in column 13.
std::string HeaderLine(char version, int year, int epochs) {
  char line[128];
  std::snprintf(line, sizeof line, "#%cP%4d %2d %2d %2d %2d %11.8f %7d ORBIT IGS05 HLM  IGS",
                version, year, 7, 1, 0, 0, 0.0, epochs);
  return line;
}

std::string EpochLine(int hour, int minute, double seconds) {
  char line[64];
  std::snprintf(line, sizeof line, "*  2010  7  1 %2d %2d %11.8f", hour, minute, seconds);
  return line;
}

// Coordinates are written in the file's units; the reader scales them, so 18392.619117 is stored
// as 18392619.117 and a clock of 12.5 becomes 12.5e-6 stored as a float.
std::string PositionLine(char system, int number, double x, double y, double z, double clock) {
  char line[96];
  std::snprintf(line, sizeof line, "P%c%02d%14.6f%14.6f%14.6f%14.6f", system, number, x, y, z,
                clock);
  return line;
}

class Sp3ReaderTest : public ::testing::Test {
 protected:
  // Header with announced epochs and satellites, then body lines; returns the read status.
  int Read(int epochs, int satellites, const std::vector<std::string>& body) {
    std::string text = HeaderLine('c', 2010, epochs) + "\n";
    text += "## 1590 345600.00000000   900.00000000 55378 0.0000000000000\n";
    char plus[64];
    // The number on this line is the announced satellite count; the epoch-count argument goes into
    // the header line instead.
    std::snprintf(plus, sizeof plus, "+  %3d   G01G02", satellites);
    text += std::string(plus) + "\n++         0  2\n%c G  cc GPS ccc\n/* comment\n";
    for (const std::string& line : body)
      text += line + "\n";
    return ReadText(text);
  }
  int ReadText(const std::string& text) {
    TBufFile file;
    EXPECT_TRUE(file.OpenRead(test::WriteFile(scratch_.File("orbit.sp3"), text)));
    return ReadPreciseOrbitFile(file, store_);
  }

  test::ScratchDir scratch_;
  PreciseStore store_;
};

// This is midnight of the date in the header, so an epoch at 00:15:30.5 is expected as
// kDay.seconds + 930 with 500 ms.
const TimeMs kDay = TimeMsFromDate(2010, 7, 1);

TEST(Sp3Header, Recognition) {
  const std::string good = HeaderLine('c', 2010, 96);
  ASSERT_EQ(good.size(), 60u);
  EXPECT_TRUE(IsPreciseOrbitHeader(good));
  EXPECT_TRUE(IsPreciseOrbitHeader(good + "\r"));
  EXPECT_TRUE(IsPreciseOrbitHeader(HeaderLine('a', 1970, 96)));
  EXPECT_TRUE(IsPreciseOrbitHeader(HeaderLine('b', 2070, 96)));
  // A trailing "\r" is accepted, but any other extra character rejects the line, as does a line
  // one character short.
  EXPECT_FALSE(IsPreciseOrbitHeader(good + " "));  // 61 characters
  EXPECT_FALSE(IsPreciseOrbitHeader(good.substr(0, 59)));
  EXPECT_FALSE(IsPreciseOrbitHeader(HeaderLine('c', 1969, 96)));
  EXPECT_FALSE(IsPreciseOrbitHeader(HeaderLine('c', 2071, 96)));
  EXPECT_FALSE(IsPreciseOrbitHeader(HeaderLine('d', 2010, 96)));
  std::string velocity = good;
  velocity[2] = 'V';
  EXPECT_TRUE(IsPreciseOrbitHeader(velocity));
  // A wrong character in a fixed column, month 13, day 0.
  for (const auto& [column, text] :
       {std::pair{0, "X"}, {2, "X"}, {7, "X"}, {10, "X"}, {13, "X"}, {8, "13"}, {11, " 0"}}) {
    std::string bad = good;
    bad.replace(column, std::string(text).size(), text);
    EXPECT_FALSE(IsPreciseOrbitHeader(bad)) << column;
  }
}

// A second sample in the same second is the store's to drop (PreciseStore's own test).
TEST_F(Sp3ReaderTest, ReadsPositionsAndSkipsUncountedLines) {
  // The header announces three satellites. The velocity and "EP" lines are not counted, the 'X'
  // line is counted but not stored, and a blank system letter is read as GPS, which gives G01 its
  // second sample.
  const int status = Read(
      2, 3,
      {EpochLine(0, 0, 0.0), PositionLine('G', 1, 18392.619117, 7490.690408, -17846.346485, 12.5),
       "VG01  1234.5 1234.5 1234.5 0.0",  // velocity: not counted
       "EP  55    48    78     91  -12  34", PositionLine('J', 1, 1.0, 2.0, 3.0, 0.0),  // GPS 33
       PositionLine('X', 2, 1.0, 2.0, 3.0, 0.0),  // counted, not used
       EpochLine(0, 15, 30.5), PositionLine(' ', 1, 4.0, 5.0, 6.0, -1.0),
       PositionLine('R', 24, 7.0, 8.0, 9.0, 0.0),
       PositionLine('R', 25, 7.0, 8.0, 9.0, 0.0),  // no such slot
       "EOF"});
  EXPECT_EQ(status, kPreciseFileComplete);

  const PreciseSample* g01 = store_.first(SatIndexOf(kG01));
  ASSERT_NE(g01, nullptr);
  EXPECT_TRUE(g01->time == kDay);
  for (const auto& [got, want] :
       {std::pair{g01->x, 18392619.117}, {g01->y, 7490690.408}, {g01->z, -17846346.485}})
    EXPECT_DOUBLE_EQ(got, want);
  EXPECT_EQ(g01->clock, static_cast<float>(12.5e-6));
  ASSERT_NE(g01->next, nullptr);
  EXPECT_TRUE(g01->next->time == (TimeMs{kDay.seconds + 930, 500}));
  EXPECT_EQ(g01->next->x, 4000.0);
  EXPECT_EQ(store_.count(SatIndexOf(kG01)), 2u);

  for (const auto& [sat, count] : {std::pair{MakeSatId(SatSystem::kGps, 33), 1u},
                                   {MakeSatId(SatSystem::kGps, 2), 0u},
                                   {MakeSatId(SatSystem::kGlonass, 24), 1u}})
    EXPECT_EQ(store_.count(SatIndexOf(sat)), count) << sat;
  // The store holds four samples in total: two for G01 and one each for GPS 33 and GLONASS 24,
  // while R25 has no slot and is not stored.
  uint32_t total = 0;
  for (unsigned i = 0; i < kSatIndexCount; ++i)
    total += store_.count(i);
  EXPECT_EQ(total, 4u);
}

TEST_F(Sp3ReaderTest, EpochWithMissingPositionLinesDoesNotSwallowTheNextEpoch) {
  EXPECT_EQ(
      Read(2, 2,
           {EpochLine(0, 0, 0.0), PositionLine('G', 1, 1.0, 1.0, 1.0, 0.0), EpochLine(0, 15, 0.0),
            PositionLine('G', 1, 2.0, 2.0, 2.0, 0.0), PositionLine('G', 2, 3.0, 3.0, 3.0, 0.0)}),
      kPreciseFileComplete);
  const PreciseSample* g01 = store_.first(SatIndexOf(kG01));
  ASSERT_NE(g01, nullptr);
  ASSERT_NE(g01->next, nullptr);
  EXPECT_EQ(g01->next->time.seconds, kDay.seconds + 900);
  EXPECT_EQ(g01->next->x, 2000.0);
  EXPECT_EQ(store_.first(SatIndexOf(MakeSatId(SatSystem::kGps, 2)))->time.seconds,
            kDay.seconds + 900);
}

TEST_F(Sp3ReaderTest, Statuses) {
  // Ends within the positions of an epoch, and before an announced epoch: samples stay.
  EXPECT_EQ(Read(2, 2, {EpochLine(0, 0, 0.0), PositionLine('G', 1, 1.0, 1.0, 1.0, 0.0)}),
            kPreciseFileEnded);
  EXPECT_EQ(store_.count(SatIndexOf(kG01)), 1u);
  EXPECT_EQ(Read(3, 1, {EpochLine(0, 0, 0.0), PositionLine('G', 1, 1.0, 1.0, 1.0, 0.0)}),
            kPreciseFileEnded);
  // An unexpected line where an epoch line belongs.
  EXPECT_EQ(Read(2, 1, {EpochLine(0, 0, 0.0), PositionLine('G', 1, 1.0, 1.0, 1.0, 0.0), "EOF"}),
            kPreciseFileMalformed);
  EXPECT_EQ(Read(1, 1, {PositionLine('G', 1, 1.0, 1.0, 1.0, 0.0)}), kPreciseFileMalformed);

  const std::string first = HeaderLine('c', 2010, 1) + "\n";
  // Replacing the first three characters changes only the version to 'd', which Recognition shows
  // is rejected.
  EXPECT_EQ(ReadText("#dP" + first.substr(3)), kPreciseFileMalformed);
  EXPECT_EQ(ReadText(first + "# 1590\n+   1\n"), kPreciseFileMalformed);
  EXPECT_EQ(ReadText(first + "## 1590\n-   1\n"), kPreciseFileMalformed);
  // A header followed by just the "##" line runs out before the satellite lines and reports Ended
  // rather than Malformed.
  EXPECT_EQ(ReadText(first + "## 1590\n"), kPreciseFileEnded);
}

std::string DataFile(const char* name) {
  return std::string(VOX_SHARED_DIR) + "/data/gnss/" + name;
}

// Every sample of a real orbit file is compared with its text by the real-data tests.
TEST(Sp3RealFiles, HeaderPaddedTo80ColumnsIsNotTaken) {
  TBufFile file;
  ASSERT_TRUE(file.OpenRead(DataFile("esa15253.sp3")));
  EXPECT_FALSE(IsPreciseOrbitFile(file));
}

}  // namespace
}  // namespace vox

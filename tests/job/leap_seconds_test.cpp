#include "job/leap_seconds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "base/gps_time.h"
#include "vox/vox_sdk_leap.h"

namespace vox {
namespace {

// Every case starts from a new table, which holds the built-in rows as the library's does at load.
class LeapTableTest : public ::testing::Test {
 protected:
  bool ReadText(const char* text) {
    JobSection reader(text);
    return table.ReadSection(reader);
  }

  LeapTable table;
};

TEST_F(LeapTableTest, NewTableHoldsTheBuiltInRows) {
  const TimeMs origin{0, 0};
  EXPECT_EQ(table.Get(origin), 0u);
  ASSERT_EQ(table.Rows().size(), 19u);
  EXPECT_EQ(table.Get(TimeMsFromDate(2016, 3, 15)), 17u);
  EXPECT_EQ(table.Get(TimeMsFromDate(2017, 3, 1)), 18u);
  EXPECT_EQ(table.Get(TimeMsFromDate(2020, 3, 1)), kLeapUnknown);
  // Span bounds: 1 s from 1981-07-01 on, the last row ends at 2017-07-01.
  EXPECT_EQ(table.Get(TimeMsFromDate(1981, 7, 1)), 1u);
  EXPECT_EQ(table.Get(TimeMs{TimeMsFromDate(1981, 7, 1).seconds - 1, 0}), 0u);
  EXPECT_EQ(table.Rows().back().end, TimeMsFromDate(2017, 7, 1).seconds);
}

TEST_F(LeapTableTest, ChangesBetweenTwoTimes) {
  EXPECT_EQ(table.Changes(TimeMsFromDate(2016, 6, 1), TimeMsFromDate(2017, 2, 1)), 1u);
  EXPECT_EQ(table.Changes(TimeMsFromDate(2017, 2, 1), TimeMsFromDate(2016, 6, 1)), 0xFFFFFFFFu);
  // A time no row holds counts as 0.
  EXPECT_EQ(table.Changes(TimeMsFromDate(2016, 6, 1), TimeMsFromDate(2021, 1, 1)),
            static_cast<uint32_t>(-17));
}

TEST_F(LeapTableTest, RowAppendedAtRunTimeCoversItsHalfYear) {
  EXPECT_EQ(table.Set(TimeMsFromDate(2020, 3, 10), 18), 18u);
  const LeapRow row = table.Rows().back();
  EXPECT_EQ(std::tuple(row.begin, row.end),
            std::tuple(TimeMsFromDate(2020, 1, 1).seconds, TimeMsFromDate(2020, 7, 1).seconds));
  EXPECT_EQ(table.Get(TimeMsFromDate(2020, 5, 1)), 18u);
  EXPECT_EQ(table.Get(TimeMsFromDate(2020, 9, 1)), kLeapUnknown);
  // A covered time keeps its value whatever the caller says.
  EXPECT_EQ(table.Set(TimeMsFromDate(2016, 3, 1), 99), 17u);
  EXPECT_EQ(table.Get(TimeMsFromDate(2016, 3, 1)), 17u);
}

// A first job's raw data registering a row before anything asked must not leave that row as
// the whole table: the next job's query for another half-year still finds the built-in row.
TEST_F(LeapTableTest, RowRegisteredFirstJoinsTheBuiltInRows) {
  EXPECT_EQ(table.Set(TimeMsFromDate(2020, 9, 10), 18), 18u);
  EXPECT_EQ(table.Rows().size(), 20u);
  EXPECT_EQ(table.Get(TimeMsFromDate(2016, 3, 1)), 17u);
  EXPECT_EQ(table.Get(TimeMsFromDate(2020, 12, 1)), 18u);
}

TEST_F(LeapTableTest, FullTableRefusesNewRows) {
  for (int i = 0; i < 13; ++i)
    ASSERT_EQ(table.Set(TimeMsFromDate(2020 + i, 2, 1), i), static_cast<uint32_t>(i));
  EXPECT_EQ(table.Set(TimeMsFromDate(2040, 2, 1), 40), kLeapUnknown);
  EXPECT_EQ(table.Rows().size(), 32u);
}

// Each section and the rows it leaves: (leap seconds, end) of each; none keeps the old table.
TEST_F(LeapTableTest, SectionsGiveTheirValidEntriesAndTheEndYearCountsOnTheLastOnly) {
  const auto end = [](int year, int month) { return TimeMsFromDate(year, month, 1).seconds; };
  const std::pair<const char*, std::vector<std::pair<uint32_t, uint32_t>>> cases[] = {
      {"[JOB]\nName=x\n[LEAP_SEC]\nNum=2\n0=1980.0\n1=2500.0\n", {{0, end(1980, 7)}}},
      {"[LEAP_SEC]\nNum=7\n5=1990.0,1995.0\n6=1991.0 , 1993.5\n",
       {{5, end(1991, 1)}, {6, end(1993, 7)}}},
      {"[LEAP_SEC]\nNum=3\n0=\n2=abc\n", {}},
      {"[LEAP_SEC]\nNum=0\n0=1990.0\n", {}},
      {"[JOB]\nNum=1\n0=1990.0\n", {}}};
  for (const auto& [text, rows] : cases) {
    LeapTable fresh;
    JobSection reader(text);
    EXPECT_EQ(fresh.ReadSection(reader), !rows.empty()) << text;
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const LeapRow& row : fresh.Rows())
      got.emplace_back(row.leap_seconds, row.end);
    if (!rows.empty()) {
      EXPECT_EQ(got, rows) << text;
    } else {
      EXPECT_EQ(got.size(), 19u) << text;
    }
  }
}

// Found by the job fuzz target: "Num=31980980" kept the job thread looking up (and tracing)
// millions of absent entries. The last entry ends the text, with no line feed after it.
TEST_F(LeapTableTest, AHugeEntryCountIsReadInTimeBoundedByTheSection) {
  for (const char* num : {"31980980", "2147483647"}) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        ReadText((std::string("[LEAP_SEC]\nNum=") + num + "\n2=abc\n0=2006.0\n1=1981.5").c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << num;
    // The entries that are there are read as ever.
    ASSERT_EQ(table.Rows().size(), 2u);
    EXPECT_EQ(std::tuple(table.Rows()[0].leap_seconds, table.Rows()[1].leap_seconds),
              std::tuple(0u, 1u));
  }
}

TEST_F(LeapTableTest, MoreThan32ValidEntriesKeepTheFirst32) {
  std::string text = "[LEAP_SEC]\nNum=40\n";
  for (int i = 0; i < 40; ++i)
    text += std::to_string(i) + "=" + std::to_string(1981 + i) + "\n";
  ASSERT_TRUE(ReadText(text.c_str()));
  const auto rows = table.Rows();
  ASSERT_EQ(rows.size(), 32u);
  EXPECT_EQ(std::tuple(rows.back().leap_seconds, rows.back().end),
            std::tuple(31u, TimeMsFromDate(2012, 7, 1).seconds));
}

TEST(DecimalYearToGps, HalfYearsAndLimits) {
  EXPECT_EQ(DecimalYearToGps(1980.0), 0u);
  EXPECT_EQ(DecimalYearToGps(1979.5), 0u);
  EXPECT_EQ(DecimalYearToGps(1980.5), TimeMsFromDate(1980, 7, 1).seconds);
  EXPECT_EQ(DecimalYearToGps(2017.2), TimeMsFromDate(2017, 7, 1).seconds);
  EXPECT_EQ(DecimalYearToGps(std::nan("")), 0u);
  EXPECT_EQ(DecimalYearToGps(1e300), 0xFFFFFFFFu);
}

TEST(LeapExports, NullPointersAreRefused) {
  const TimeMs t{0, 0};
  EXPECT_EQ(vox_GetLeapSeconds(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(vox_GetLeapChanges(&t, nullptr), 0u);
  EXPECT_EQ(vox_SetLeapSeconds(nullptr, 3), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace vox

// Data preparation on damaged input: every kind of damage the scans work around, and a
// navigation file that serves none of the observations, leaves a warning message (stored
// type 4) in the result file naming the file and the place; whole files leave none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raw_writer.h"
#include "run/data_preparation.h"
#include "run/job_parse.h"
#include "run/task.h"
#include "support/scratch.h"

namespace vox {
namespace {

using voxtools::RawSatellite;
using voxtools::RawSignal;
using voxtools::RawWriter;

constexpr uint32_t kDay = 13204;  // March 2016

RawSatellite Gps(unsigned number) {
  return {static_cast<uint16_t>(voxtools::SatCode51('G', number)),
          0,
          0,
          {RawSignal::Tag51(16, 2.0e7, 1.0e8)}};
}

// An observation file of four epochs a second apart; offsets notes where each record begins.
RawWriter Observations(std::vector<size_t>& offsets, bool time_reference = true) {
  RawWriter w;
  w.Header();
  if (time_reference) w.TimeRef("GPS", {0, kDay});
  for (uint32_t s = 1; s <= 4; ++s) {
    offsets.push_back(w.offset());
    w.Epoch(51, 1000 * s, {Gps(3), Gps(7)});
  }
  w.EndOfData();
  return w;
}

// A navigation file with one GPS ephemeris of the given day.
RawWriter Navigation(uint32_t day) {
  RawWriter w;
  w.Header('N');
  w.TimeRef("GPS", {0, day});
  voxtools::RawGpsEphemeris eph;
  eph.number = 3;
  eph.time = {7200000, day};
  w.GpsEphemeris(eph);
  w.EndOfData();
  return w;
}

std::string Text(const RawWriter& w, size_t cut = std::string::npos) {
  const std::vector<uint8_t>& b = w.bytes();
  return std::string(b.begin(), b.begin() + std::min(cut, b.size()));
}

// The first lines of the shared precise orbit file (an orbit of 2010).
std::string PreciseLines(size_t count) {
  std::string out;
  const std::vector<std::string> lines =
      test::Lines(test::ReadFile(VOX_SHARED_DIR "/data/gnss/igs15904.sp3"));
  for (size_t i = 0; i < count && i < lines.size(); ++i)
    out += lines[i] + "\n";
  return out;
}

class DataPreparationTest : public ::testing::Test {
 protected:
  // Prepares a job of the given files (file contents by name), one occupation on the first;
  // returns the warning messages of the result file.
  std::vector<std::string> Warnings(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string sections = "NumFiles=" + std::to_string(files.size()) +
                           "\nNumPoints=1\nNumOccups=1\n[POINT:1]\nName=P\n[OCCUP:1]\nFile=1\n"
                           "Point=1\n";
    for (size_t i = 0; i < files.size(); ++i) {
      test::WriteFile(scratch_.File(files[i].first), files[i].second);
      sections += "[FILE:" + std::to_string(i + 1) + "]\nName=" + files[i].first + "\n";
    }
    TTask task;
    const std::string result = scratch_.File("prep.res");
    EXPECT_TRUE(ParseJobIntoTask(task, test::JobText("Prep", result, sections),
                                 scratch_.File("prep.job"), 1));
    EXPECT_TRUE(task.result_file.Open());
    static_cast<void>(PrepareData(task));
    EXPECT_TRUE(task.result_file.Close());
    return test::MessageTexts(result, VOX_MSG_RECORD_WARNING);
  }
  std::string Path(const std::string& name) { return scratch_.File(name); }

  test::ScratchDir scratch_;
  test::TempDirEnv temp_{scratch_, false};
};

TEST_F(DataPreparationTest, EachDamagedInputLeavesAWarningRecordNamingFileAndPlace) {
  std::vector<size_t> at;
  const RawWriter whole = Observations(at);
  std::vector<size_t> undated_at;
  const RawWriter undated = Observations(undated_at, false);
  RawWriter damaged;
  damaged.Header().TimeRef("GPS", {0, kDay});
  const size_t short_record = damaged.offset();
  damaged.Begin(13).U8(3).End();  // a GPS ephemeris record of one byte
  damaged.Epoch(51, 1000, {Gps(3)}).EndOfData();

  const std::string obs = "raw file '" + Path("obs.raw") + "': ";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> expected;
  };
  for (const Case& c :
       {Case{"whole files", {{"obs.raw", Text(whole)}, {"nav.raw", Text(Navigation(kDay))}}, {}},
        Case{"raw file cut inside a record",
             {{"obs.raw", Text(whole, at[2] + 6)}},
             {obs + "cut short inside the record at byte offset " + std::to_string(at[2]) +
              "; nothing after it was read"}},
        Case{"raw file cut in its header",
             {{"obs.raw", Text(whole, 9)}},
             {obs + "cut short in its file header"}},
        Case{"record too short for its kind",
             {{"obs.raw", Text(damaged)}},
             {obs +
              "1 damaged record(s) (too short for their kind) skipped in whole or in "
              "part, the first at byte offset " +
              std::to_string(short_record)}},
        Case{"epochs before any time reference",
             {{"obs.raw", Text(undated)}},
             {obs + "4 epoch record(s) before any time reference, the first at byte offset " +
              std::to_string(undated_at[0]) + "; their dates are unknown"}},
        Case{"navigation file of another day",
             {{"obs.raw", Text(whole)}, {"nav.raw", Text(Navigation(kDay + 3))}},
             {"navigation file '" + Path("nav.raw") +
              "': its data serve 04 Mar 2016 00:00:00 to 04 Mar 2016 04:00:00, none of the "
              "occupations' epochs"}},
        Case{"precise orbit file cut short, of another year",
             {{"obs.raw", Text(whole)}, {"orbit.sp3", PreciseLines(100)}},
             {"precise orbit file '" + Path("orbit.sp3") +
                  "': cut short after line 100, before all the epochs its header announces",
              "navigation file '" + Path("orbit.sp3") + "': its data serve "}}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> warnings = Warnings(c.files);
    ASSERT_EQ(warnings.size(), c.expected.size());
    for (size_t i = 0; i < warnings.size(); ++i)
      EXPECT_EQ(warnings[i].substr(0, c.expected[i].size()), c.expected[i]);
  }
}

}  // namespace
}  // namespace vox

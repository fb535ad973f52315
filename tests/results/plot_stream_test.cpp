#include "results/plot_stream.h"

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "result_test_util.h"

namespace vox {
namespace {

using test::At;

PlotLine Parsed(const std::string& name) {
  PlotLine line;
  ParsePlotLineName(line, name);
  return line;
}

TEST(PlotLineNames, SatellitesAndSignals) {
  struct Case {
    const char* name;
    uint16_t flags, sat_a, sat_b;
  };
  const Case cases[] = {
      {"G05-G12 L1", 0x100 | 1, 5, 12},
      {"R07 L2C", 0x400 | 2, 135, 0},
      {"E11 IonoFree", 5, 256 + 11, 0},
      {"G05-G12 L1-L2", 0x100 | 4, 5, 12},
      {"C30 B1I", 0x400 | 1, 320 + 30, 0},
      {"G01 L1+L2", 3, 1, 0},
      {"J02 E5AQ", 6, 192 + 2, 0},
      {"G01L1", 1, 1, 0},  // the signal may follow the digits directly
      {"Total", 0, 0, 0},
      // A name that ends inside the satellite part, or right after it, has no signal part.
      {"G05", 0, 5, 0},
      {"G05-G1", 0, 5, 0},
      {"G05   ", 0, 5, 0},
      // Equality is over the whole rest: "L1 " is not "L1".
      {"G05 L1 ", 0, 5, 0},
  };
  for (const Case& c : cases) {
    const PlotLine l = Parsed(c.name);
    EXPECT_EQ(std::tuple(l.flags, l.sat_a, l.sat_b), std::tuple(c.flags, c.sat_a, c.sat_b))
        << c.name;
  }
}

class PlotStreamTest : public testing::Test {
 protected:
  void OpenWriter(uint32_t version) {
    path_ = test::TempPath("plot.res");
    writer_.set_path(path_);
    writer_.result_version = version;
    ASSERT_TRUE(writer_.Open());
  }
  std::vector<test::RawRecord> CloseAndRead() {
    EXPECT_TRUE(writer_.Close());
    return test::SplitRecords(test::ReadBytes(path_));
  }
  std::string path_;
  TResultFile writer_;
};

// Lines, modes, options and epochs are read back field by field from a whole job's result
// file (probe_results_job_test); here what that job does not send: the largest index, a time
// line's name, a line without a name, and epoch times that round to the millisecond.
TEST_F(PlotStreamTest, LineBoundsNamesAndEpochTimes) {
  OpenWriter(101);
  auto stream = OpenPlotStream(writer_);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->SetLine(1, 0, "G05 L1", "m"), 1);
  EXPECT_EQ(std::tuple(stream->line(1).flags, stream->line(1).name), std::tuple(0, ""));
  EXPECT_EQ(stream->SetLine(0xFFFFFFFF, 0, "G05 L1", nullptr), 0);
  EXPECT_EQ(stream->SetLine(9, 0, nullptr, "c"), 1);
  EXPECT_EQ(stream->line(9).flags, 0x20);
  EXPECT_EQ(stream->CreatePlot(1024), 0);  // nothing written
  stream->SendData(1, 1, 86400.0 * 3 + 12.3456);
  stream->SendData(9, 1, 1.5);
  ClosePlotStream(stream.release());
  const auto records = CloseAndRead();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(std::tuple(At<uint32_t>(records[1].payload, 0), At<uint32_t>(records[1].payload, 4)),
            std::tuple(12346u, 3u));
}

TEST_F(PlotStreamTest, CloseWithoutDataWritesNothingAndEmptyEpochWritesCountZero) {
  OpenWriter(101);
  ClosePlotStream(OpenPlotStream(writer_).release());
  EXPECT_EQ(ClosePlotStream(nullptr), 1);
  auto stream = OpenPlotStream(writer_);
  stream->SendData(1, 5, 10.0);
  ClosePlotStream(stream.release());
  const auto records = CloseAndRead();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(At<uint16_t>(records[1].payload, 10), 0);
}

TEST_F(PlotStreamTest, The1025thValueIsDropped) {
  OpenWriter(101);
  auto stream = OpenPlotStream(writer_);
  for (int i = 0; i < 1025; ++i)
    stream->SendData(2, 1, i);
  EXPECT_EQ(stream->value_count(), 1024);
  ClosePlotStream(stream.release());
  const auto records = CloseAndRead();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].payload.size(), 12u + 1024 * 6);
  EXPECT_EQ(At<float>(records[1].payload, 12 + 1023 * 6 + 2), 1023.0f);
}

// The older records of result version 100 (one-byte satellites, values on lines whose
// satellite does not fit a byte dropped) are read back field by field in
// probe_results_job_test (ResultVersion100PlotStreamsWriteTheOlderRecords).

}  // namespace
}  // namespace vox

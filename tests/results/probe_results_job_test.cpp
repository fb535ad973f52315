// A whole job through voxrun whose engine (the probe, in its results mode) stores known
// records through every result function, on the task's writer and on a thread writer of its
// own: the result file read back with the reader library holds every field as the record
// layouts say, voxdump prints it completely, and the fan's NMEA file passes an independent
// parser.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "probe_values.h"
#include "result_reader.h"
#include "support/gps_epochs.h"
#include "support/process.h"
#include "support/scratch.h"

namespace vox::test {
namespace {

using namespace probe_values;
using tools::Record;

// ---- What the result file must hold, worked out from the record layouts.

tools::RecTime Raw(const TimeMs& t) {
  return {(t.seconds % 86400) * 1000 + t.ms, t.seconds / 86400};
}

void ExpectTime(const tools::RecTime& got, const TimeMs& want) {
  EXPECT_EQ(got.day, Raw(want).day);
  EXPECT_EQ(got.ms_of_day, Raw(want).ms_of_day);
}

// A satellite record with the record flags and the one- or two-byte satellite codes its case
// must become.
struct SatelliteWant {
  uint16_t flags, code_a, code_b;
};

void ExpectSatellite(const Record& r, const CopyCase& c, uint32_t seed, uint16_t counter,
                     const SatelliteWant& want) {
  SCOPED_TRACE("copy kind " + std::to_string(c.kind) + " seed " + std::to_string(seed));
  const uint8_t kinds[12] = {0, 0, 0, 0, 0, 39, 0, 0, 38, 0, 52, 55};
  ASSERT_EQ(r.kind, kinds[c.kind]);
  const auto& s = std::get<tools::SatelliteRec>(r.body);
  const bool timed = c.kind == 5 || c.kind == 10;
  EXPECT_EQ(std::tuple(s.flags, s.plot_counter, s.code_a, s.code_b, s.timed),
            std::tuple(want.flags, counter, want.code_a, want.code_b, timed));
  if (timed) {
    const vox_CopyDataRec in = Satellite(c.obs_flags, c.a, c.b, seed);
    ExpectTime(s.time1, in.satellite.time1);
    ExpectTime(s.time2, in.satellite.time2);
    EXPECT_EQ(std::tuple(s.value, s.value_f), std::tuple(in.satellite.value, in.satellite.value_f));
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(s.values[i], in.satellite.values[i]);
  } else {
    for (uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ(s.values[i], seed * 10 + i);
  }
}

void ExpectSpan(const tools::SpanFields& got, const vox_CopyDataRec& in, bool vector,
                const std::string& name) {
  const auto expect = [&](const auto& span) {
    ExpectTime(got.start, span.start);
    ExpectTime(got.end, span.end);
    EXPECT_EQ(std::tuple(got.value1, got.value2, got.value, got.name),
              std::tuple(span.value1, span.value2, span.value, name));
  };
  vector ? expect(in.vector_span) : expect(in.fan_span);
}

void ExpectVector(const Record& r, const vox_VectorResult& in, uint8_t kind, uint32_t flags) {
  ASSERT_EQ(r.kind, kind);
  const auto& v = std::get<tools::VectorRec>(r.body);
  EXPECT_EQ(std::tuple(v.number, v.flags), std::tuple(1u, flags)) << std::hex << v.flags;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v.base[i], in.base[i]);
    EXPECT_EQ(v.baseline[i], in.baseline[i]);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v.values_32[i], in.stored_d[i]);
    EXPECT_EQ(v.values_80[i], in.stored_a[i]);
  }
  EXPECT_EQ(std::tuple(v.value_48, v.value_52, v.value_96, v.value_100, v.has_span, v.has_extra),
            std::tuple(in.stored_e, in.stored_f, in.stored_b, in.stored_c, kind == 40,
                       (flags & 0x1000) != 0));
  if (kind == 40) {
    EXPECT_EQ(std::tuple(v.from_point, v.to_point),
              in.reversed ? std::tuple(2u, 1u) : std::tuple(1u, 2u));
    ExpectSpan(v.span, VectorSpan(), true, "Span-V");
  }
  if (v.has_extra) {
    EXPECT_EQ(std::tuple(v.extra_marker, v.extra), std::tuple(1u, in.extra));
  }
}

void ExpectPlotLine(const Record& r, uint16_t stream, const PlotLine& line, uint16_t flags,
                    uint16_t a, uint16_t b) {
  ASSERT_EQ(r.kind, 53);
  const auto& l = std::get<tools::PlotLineRec>(r.body);
  EXPECT_EQ(std::tuple(l.stream_id, l.index, l.flags, l.sat_a, l.sat_b, l.name),
            std::tuple(stream, line.index, flags, a, b, line.name));
}

// A plot epoch of either version; its values as (index, flags, satellite a and b, value),
// of which v101 records carry the index and v100 records the flags and satellites.
void ExpectPlotEpoch(const Record& r, bool v101, uint16_t stream, double time,
                     const std::vector<tools::PlotValue>& values) {
  ASSERT_EQ(r.kind, v101 ? 54 : 37);
  const auto& e = std::get<tools::PlotEpochRec>(r.body);
  const uint64_t ms = static_cast<uint64_t>(std::llround(time * 1000.0));
  EXPECT_EQ(std::tuple(e.v101, e.time.day, e.time.ms_of_day, e.stream_id),
            std::tuple(v101, ms / 86400000, ms % 86400000, stream));
  ASSERT_EQ(e.values.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const tools::PlotValue &got = e.values[i], &want = values[i];
    EXPECT_EQ(std::tuple(got.index, got.flags, got.sat_a, got.sat_b, got.value),
              std::tuple(want.index, want.flags, want.sat_a, want.sat_b, want.value));
  }
}

class ProbeResultsJobTest : public ::testing::Test {
 protected:
  void SetUp() override { Run(1); }

  // Runs the job with the probe's results mode (1, or 2 for a last ray that is not a number).
  void Run(int mode, int version = 101, const std::string& gga = "fan.nmea") {
    for (const char* name : {"a.raw", "b.raw"})
      ASSERT_TRUE(WriteGpsEpochs(scratch_.File(name), kDay, 36000, 4, {3}));
    const std::string job =
        WriteFile(scratch_.File("job.txt"),
                  JobText("Results", result_,
                          ProbeJobLines(probe_) + "ResultVersion=" + std::to_string(version) +
                              "\nProbeResults=" + std::to_string(mode) +
                              "\n"
                              "NumFiles=2\nNumPoints=2\nNumOccups=2\nNumVectors=1\nNumFans=1\n"
                              "[FILE:1]\nName=a.raw\n[FILE:2]\nName=b.raw\n"
                              "[POINT:1]\nName=Base\n[POINT:2]\nName=Rover\n"
                              "[OCCUP:1]\nFile=1\nPoint=1\n[OCCUP:2]\nFile=2\nPoint=2\n"
                              "[VECTOR:1]\nPoints=1,2\n"
                              "[FAN:1]\nPoint=1\nRover=2\nGGAPath=" +
                              gga + "\n"));
    ASSERT_EQ(RunVoxrun(job), 0);
    read_ = tools::ReadResultFile(result_);
  }

  // The engine's records: from the solution start (kind 30) on, messages left out.
  std::vector<Record> EngineRecords() const {
    std::vector<Record> out;
    bool started = false;
    for (const Record& r : read_.records) {
      started = started || r.kind == 30;
      if (started && r.kind != 29 && r.kind != 0) out.push_back(r);
    }
    return out;
  }

  static std::vector<uint8_t> Kinds(const std::vector<Record>& records) {
    std::vector<uint8_t> kinds;
    for (const Record& r : records)
      kinds.push_back(r.kind);
    return kinds;
  }

  ScratchDir scratch_;
  TempDirEnv temp_{scratch_, true};
  std::string result_ = scratch_.File("job.res");
  std::string probe_ = scratch_.File("probe.txt");
  tools::ReadResult read_;
};

TEST_F(ProbeResultsJobTest, EveryResultFunctionReportsWhatItDid) {
  const std::vector<std::string> lines = Lines(ReadFile(probe_));
  auto has = [&](const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  };
  EXPECT_TRUE(has("results start=1 counter=0 copied=4"));
  EXPECT_TRUE(has("results vector=1,1,2 none=0 short_span=0 span=1"));
  EXPECT_TRUE(has("results fan=1,1 span=1"));
  EXPECT_TRUE(has("results rays=1,1,1 null=0"));
  EXPECT_TRUE(has("plot set=4 time_line=1 beyond=0 sent=6 close=1"));
  EXPECT_TRUE(has("results thread init=1 own_writer=1 start=1 copied=2 delete=0"));
  EXPECT_EQ(lines.back(), "end");
}

TEST_F(ProbeResultsJobTest, TheResultFileHoldsEveryFieldAsStored) {
  ASSERT_FALSE(read_.fault) << read_.fault->what;
  ASSERT_FALSE(read_.records.empty());
  EXPECT_EQ(read_.records.back().kind, 0);
  const std::vector<Record> r = EngineRecords();
  ASSERT_EQ(Kinds(r), std::vector<uint8_t>({30, 39, 38, 52, 55, 33, 40, 40, 35, 41, 36, 36,
                                            36, 53, 53, 53, 53, 54, 54, 30, 55, 39, 53, 54}));

  // Solution start: the type as sent, bits 25, 27 and 28 of the flags cleared.
  const auto& start = std::get<tools::SolutionStartRec>(r[0].body);
  EXPECT_EQ(std::tuple(start.type, start.flags), std::tuple(2u, 0xE5FFFFFFu));
  // Satellite records: kind 9 raised the plot counter of the task's writer to 1.
  const SatelliteWant satellites[4] = {
      {0x8511, 0x86, 0xC3}, {0x226, 4, 0}, {0x8107, 0x101, 0x42}, {0x306, 0x148, 0x83}};
  for (uint32_t k = 0; k < 4; ++k)
    ExpectSatellite(r[1 + k], kCopyCases[k], k + 1, 1, satellites[k]);

  // Vector 1 before its span, then reversed and unsolved with the extra value, then the
  // conflicting solution (baseline rms above 1 m + 10 ppm: 0x40000000).
  ExpectVector(r[5], VectorFirst(), 33, 0x80000000u | 2 | 8 | 0x30 | 0x300 | 0x400);
  ExpectVector(r[6], VectorSecond(), 40, 0x3F000000u | 0x40000 | 0x800 | 1 | 0x200 | 0x1000);
  ExpectVector(r[7], VectorConflict(), 40, 0xC0000000u | 3 | 0x100);

  // The fan without and with its span (name cut to 15 characters).
  const auto& fan1 = std::get<tools::FanRec>(r[8].body);
  EXPECT_EQ(std::tuple(fan1.number, fan1.flags, fan1.has_span), std::tuple(1u, 0x80000000u, false));
  const auto& fan2 = std::get<tools::FanRec>(r[9].body);
  EXPECT_EQ(std::tuple(fan2.number, fan2.flags, fan2.has_span, fan2.fan_id),
            std::tuple(1u, 0x80000000u, true, VOX_TAG_FAN | 1u));
  ExpectSpan(fan2.span, FanSpan(), false, "Span-F-12345678");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fan1.position[i], kFan1[i]);
    EXPECT_EQ(fan2.position[i], kFan2[i]);
  }

  // Rays: bit 3 moves to bit 31, bits outside 0x7FFC0407 go; positions relative to the fan.
  const uint32_t ray_flags[3] = {0x3, 0x80000402u, 0x40001};
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("ray " + std::to_string(k));
    const auto& ray = std::get<tools::RayRec>(r[10 + k].body);
    const vox_RayData in = Ray(k);
    EXPECT_EQ(std::tuple(ray.fan, ray.flags), std::tuple(1u, ray_flags[k]));
    ExpectTime(ray.time, in.time);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ray.offset[i], in.position[i] - kFan2[i]);
      EXPECT_EQ(ray.values[i], in.values[i]);
    }
    EXPECT_EQ(std::tuple(ray.hdop, ray.satellites), std::tuple(in.hdop, in.satellites));
  }

  // The main plot stream: id 2 (kind 9 took the counter to 1), four lines, two epochs.
  ExpectPlotLine(r[13], 2, kMainLines[0], 0x210 | 0x100 | 1, 5, 12);
  ExpectPlotLine(r[14], 2, kMainLines[1], 0x20 | 0x400 | 2, 128 + 7, 0);
  ExpectPlotLine(r[15], 2, kMainLines[2], 5, 256 + 11, 0);
  ExpectPlotLine(r[16], 2, kMainLines[3], 0x4007, 0, 0);
  ExpectPlotEpoch(r[17], true, 2, kPlotTime, {{0, 0, 0, 0, 1.5f}, {2, 0, 0, 0, 2.5f}});
  ExpectPlotEpoch(r[18], true, 2, kPlotTime + 1.0, {{3, 0, 0, 0, 3.5f}, {7, 0, 0, 0, 7.5f}});

  // The thread's block, whole: its own writer counts its own plot streams from 1.
  const auto& thread_start = std::get<tools::SolutionStartRec>(r[19].body);
  EXPECT_EQ(std::tuple(thread_start.type, thread_start.flags),
            std::tuple(3u, 0x12345678u & 0xE5FFFFFFu));
  ExpectSatellite(r[20], kThreadCases[0], 50, 0, {0x130, 0x164, 0x54});
  ExpectSatellite(r[21], kThreadCases[1], 51, 0, {0x400, 0xDB, 0});
  ExpectPlotLine(r[22], 1, kThreadLine, 0x100 | 0x400 | 1, 320 + 3, 320 + 4);
  ExpectPlotEpoch(r[23], true, 1, kPlotTime + 9.0, {{5, 0, 0, 0, 5.5f}});
}

TEST_F(ProbeResultsJobTest, VoxdumpPrintsEveryRecord) {
  int status = 0;
  const std::string out =
      RunCommand(std::string("'") + VOXDUMP_PATH + "' '" + result_ + "' 2>&1", status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  std::vector<std::string> records;
  for (const std::string& l : Lines(out))
    if (l.rfind("@", 0) == 0) records.push_back(l);
  ASSERT_EQ(records.size(), read_.records.size()) << out;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string kind =
        tools::KindName(read_.records[i].kind) + "(" + std::to_string(read_.records[i].kind) + ")";
    EXPECT_EQ(records[i].rfind("@" + std::to_string(read_.records[i].offset) + " " + kind, 0), 0u)
        << records[i];
  }
  EXPECT_NE(records.back().find("end(0)"), std::string::npos);
  EXPECT_EQ(out.find("fault"), std::string::npos) << out;
}

TEST_F(ProbeResultsJobTest, TheFansNmeaFileHoldsOneSentencePerRay) {
  const std::string path = scratch_.File("fan.nmea");
  const std::string text = ReadFile(path);
  const std::vector<std::string> sentences = Lines(text);
  ASSERT_EQ(sentences.size(), 4u) << text;
  EXPECT_EQ(sentences[0].rfind("$GPZDA,", 0), 0u);
  // UTC is GPS time less the 17 leap seconds of 2016; quality 2, 5 and 0 by the ray flags.
  // The time, quality, satellites and HDOP fields of each GGA sentence.
  const std::vector<std::string> wanted[3] = {{"095943.250", "2", "07", "0.5"},
                                              {"095944.250", "5", "08", "1.5"},
                                              {"095945.250", "0", "09", "2.5"}};
  for (int k = 0; k < 3; ++k) {
    std::vector<std::string> field;
    std::istringstream in(sentences[1 + k]);
    for (std::string f; std::getline(in, f, ',');)
      field.push_back(f);
    ASSERT_GE(field.size(), 10u) << sentences[1 + k];
    EXPECT_EQ(field[0], "$GPGGA");
    EXPECT_EQ((std::vector<std::string>{field[1], field[6], field[7], field[8]}), wanted[k]);
  }

  // The same file through an independent parser, where one could be installed.
  const std::string node_modules = std::string(VOX_BUILD_DIR) + "/npm/node_modules";
  if (std::system("node --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "node is not installed: independent NMEA check skipped";
  const std::string command = "NODE_PATH='" + node_modules +
                              "' node '" VOX_RESULTS_TEST_DIR "/nmea_check.js' '" + path + "' 2>&1";
  int status = 0;
  const std::string out = RunCommand(command, status);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "npm package nmea-simple not in " << node_modules
                 << " (npm could not install it): independent NMEA check skipped";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(Lines(out).size(), 4u) << out;
}

// Jobs of the other modes: each test runs its own.
class ProbeOtherJobTest : public ProbeResultsJobTest {
 protected:
  void SetUp() override {}
};

// A ray whose position is not a number (an engine's failed solution) is stored as it came and
// left out of the NMEA file, whose sentences could not say anything sound about it.
TEST_F(ProbeOtherJobTest, ARayThatIsNotANumberIsStoredAndLeftOutOfTheNmeaFile) {
  Run(2);
  const std::vector<std::string> lines = Lines(ReadFile(probe_));
  EXPECT_EQ(lines.back(), "end");
  size_t rays = 0;
  for (const Record& r : read_.records)
    rays += r.kind == 36;
  EXPECT_EQ(rays, 4u);
  // The NaN ray came through a second ray stream, whose opening replaced the fan's NMEA file:
  // nothing was written to it, not even the ZDA sentence that a first fix brings.
  EXPECT_TRUE(Lines(ReadFile(scratch_.File("fan.nmea"))).empty());
}

// A fan's NMEA file that cannot be made costs the job nothing but that file, and the result
// file says so, with an error message that names the file and the reason.
TEST_F(ProbeOtherJobTest, ALostNmeaFileLeavesAnErrorMessageInTheResultFile) {
  Run(1, 101, "gone/fan.nmea");
  std::vector<std::string> errors;
  for (const std::string& text : MessageTexts(result_, VOX_MSG_RECORD_ERROR))
    if (text.rfind("NMEA output", 0) == 0) errors.push_back(text);
  // One for each ray stream the probe opens on the fan; the rays are still stored.
  EXPECT_EQ(std::count_if(read_.records.begin(), read_.records.end(),
                          [](const Record& r) { return r.kind == 36; }),
            3);
  EXPECT_EQ(errors, std::vector<std::string>(2, "NMEA output '" + scratch_.File("gone/fan.nmea") +
                                                    "': cannot create: No such file or directory"));
}

// With result version 100 the plot streams write the older records: line descriptions of kind
// 4, epochs of kind 37 that carry each value's line flags and one-byte satellites, so that a
// value on a line whose satellite does not fit a byte (GALILEO, BDS) is dropped.
TEST_F(ProbeOtherJobTest, ResultVersion100PlotStreamsWriteTheOlderRecords) {
  Run(1, 100);
  ASSERT_FALSE(read_.fault) << read_.fault->what;
  const std::vector<Record> r = EngineRecords();
  ASSERT_EQ(Kinds(r), std::vector<uint8_t>({30, 39, 38, 52, 55, 33, 40, 40, 35, 41, 36, 36,
                                            36, 4,  4,  4,  4,  37, 37, 30, 55, 39, 4,  37}));
  const PlotLine* lines[5] = {&kMainLines[0], &kMainLines[1], &kMainLines[2], &kMainLines[3],
                              &kThreadLine};
  const size_t at[5] = {13, 14, 15, 16, 22};
  for (size_t i = 0; i < 5; ++i) {
    const auto& l = std::get<tools::PlotLineRec>(r[at[i]].body);
    EXPECT_EQ(std::tuple(l.v101, l.index, l.value, l.name),
              std::tuple(false, lines[i]->index, 3, lines[i]->name));
  }
  ExpectPlotEpoch(r[17], false, 2, kPlotTime, {{0, 0x311, 5, 12, 1.5f}, {0, 0x422, 135, 0, 2.5f}});
  // E11 (267) does not fit a byte: only line 7 remains.
  ExpectPlotEpoch(r[18], false, 2, kPlotTime + 1.0, {{0, 0x4007, 0, 0, 7.5f}});
  // The thread's C03-C04 line loses its only value; the epoch is still written, empty.
  ExpectPlotEpoch(r[23], false, 1, kPlotTime + 9.0, {});
}

}  // namespace
}  // namespace vox::test

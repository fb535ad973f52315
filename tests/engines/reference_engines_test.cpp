// The reference engines on simulated surveys with fixed seeds: the raw filter, the static and
// the kinematic engine are run as the pipeline runs them (parsed job, scanned files, engine
// floating-point mode, the library's callbacks) and their results are read back from the
// result file and compared with the simulator's truth. The engines bind to this executable's
// copy of the library, which exports its symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/platform.h"
#include "result_reader.h"
#include "run/data_preparation.h"
#include "run/engine_threads.h"
#include "run/job_parse.h"
#include "run/run_state.h"
#include "run/task.h"
#include "support/scratch.h"
#include "survey.h"
#include "vox/vox_engine.h"

namespace vox {
namespace {

using voxeng::Vec3;
using voxeng::operator-;
using voxeng::operator+;

struct Results {
  std::vector<tools::VectorRec> vectors;
  std::vector<tools::FanRec> fans;
  std::vector<tools::RayRec> rays;
  std::vector<std::string> messages;
  size_t plot_epochs = 0;
  bool complete = false;  // read to its end record without a fault

  bool HasMessage(const std::string& part) const {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
  }
};

Results Read(const std::string& path) {
  const tools::ReadResult file = tools::ReadResultFile(path);
  Results r{tools::RecordsOf<tools::VectorRec>(file),
            tools::RecordsOf<tools::FanRec>(file),
            tools::RecordsOf<tools::RayRec>(file),
            {},
            tools::RecordsOf<tools::PlotEpochRec>(file).size(),
            tools::EndsWhole(file)};
  for (const auto& m : tools::RecordsOf<tools::MessageRec>(file))
    r.messages.push_back(m.text);
  return r;
}

// Removes the GPS ephemeris records (tags 13 and 45) from a little-endian raw file.
void StripEphemerides(const std::string& path) {
  const std::string bytes = test::ReadFile(path);
  std::string out;
  size_t at = 0;
  while (at + 3 <= bytes.size()) {
    const uint8_t tag = static_cast<uint8_t>(bytes[at]);
    const size_t length = static_cast<uint8_t>(bytes[at + 1]) |
                          (static_cast<size_t>(static_cast<uint8_t>(bytes[at + 2])) << 8);
    if (length < 3 || at + length > bytes.size()) break;
    if (tag != 13 && tag != 45) out.append(bytes, at, length);
    at += length;
    if (tag == 0) break;
  }
  out.append(bytes, at, std::string::npos);
  test::WriteFile(path, out);
}

class ReferenceEngines : public ::testing::Test {
 protected:
  void TearDown() override {
    TheRun().current_task.store(nullptr);
    TheRun().break_flag.store(0);
  }

  void Simulate(double duration, double interval, int job_type, uint64_t seed = 7) {
    voxsim::SurveyOptions o;
    o.start = voxsim::GpsSecondsOf(2024, 3, 15, 9, 0, 0);
    o.duration = duration;
    o.interval = interval;
    o.seed = seed;
    o.job_type = job_type;
    o.folder = folder_;
    survey_ = voxsim::MakeSurvey(o);
    ASSERT_EQ(voxsim::WriteSurvey(survey_), "");
    job_ = test::ReadFile(folder_ + "/survey.job");
  }

  // Puts the line "key=value" at the start of a section, e.g. After("[OCCUP:1]", "GGAPath=x").
  void After(const std::string& header, const std::string& line) {
    const size_t at = job_.find(header + "\n");
    ASSERT_NE(at, std::string::npos) << header;
    job_.insert(at + header.size() + 1, line + "\n");
  }
  // Gives key a new value in a section that has it.
  void Set(const std::string& header, const std::string& key, const std::string& value) {
    const size_t section = job_.find(header + "\n");
    const size_t at = job_.find("\n" + key + "=", section);
    ASSERT_NE(section, std::string::npos) << header;
    ASSERT_LT(at, job_.find("\n[", section + 1)) << header << " has no " << key;
    const size_t from = at + key.size() + 2;
    job_.replace(from, job_.find('\n', from) - from, value);
  }
  void Replace(const std::string& from, const std::string& to) {
    const size_t at = job_.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    job_.replace(at, from.size(), to);
  }

  // Runs the raw filter over the occupations, then (unless null) the engine's group call, on
  // this thread in the engines' floating-point mode; returns what the result file holds.
  Results Run(const char* engine_path, uint32_t cpus, bool break_at_start = false) {
    After("[JOB]", std::string("EnginePath=") + (engine_path ? engine_path : KRA_STATIC));
    const std::string job_path = test::WriteFile(folder_ + "/survey.job", job_);
    if (!ParseJobIntoTask(*task_, job_, job_path, cpus)) {
      for (const auto& log : temp_.EngineLogTexts())
        ADD_FAILURE() << log;
      ADD_FAILURE() << "job not parsed";
      return {};
    }
    TheRun().current_task.store(task_.get());
    EXPECT_TRUE(task_->result_file.Open());
    EXPECT_TRUE(PrepareData(*task_));
    if (break_at_start) TheRun().break_flag.store(1);
    platform::SetEngineFloatingPointMode();
    auto raw_filter = TEngine::Load(KRA_RAWFILTER);
    EXPECT_TRUE(raw_filter->loaded());
    task_->current_engine.store(raw_filter.get());
    for (uint32_t n = 1; n <= 3; ++n) {
      vox_ThreadContext context = MakeThreadContext(*task_, 0, vox_ItemId(VOX_TAG_OCCUPATION, n));
      raw_filter->ProcessOccupation(&context);
    }
    task_->current_engine.store(nullptr);
    if (engine_path != nullptr) {
      TEngine* engine = task_->engines->processing();
      EXPECT_TRUE(engine && engine->loaded());
      task_->current_engine.store(engine);
      vox_ThreadContext context = MakeThreadContext(*task_, task_->engine_flags(), 1);
      group_result_ = cpus > 1 ? engine->ProcessGroupMT(&context) : engine->ProcessGroup(&context);
      task_->current_engine.store(nullptr);
    }
    platform::RestoreDefaultFloatingPointMode();
    EXPECT_TRUE(task_->result_file.Close());
    return Read(folder_ + "/result.bin");
  }

  std::optional<vox_NavCoordData> Nav(uint32_t occupation) {
    vox_NavCoordData nav;
    if (!vox_GetNavCoord(occupation, &nav)) return std::nullopt;
    return nav;
  }

  test::ScratchDir scratch_;
  test::TempDirEnv temp_{scratch_, false};
  std::string folder_ = scratch_.File("survey");
  voxsim::Survey survey_;
  std::string job_;
  std::unique_ptr<TTask> task_ = std::make_unique<TTask>();
  uint32_t group_result_ = 0;
};

TEST_F(ReferenceEngines, RawFilterFindsEveryStationWithinMetresAndWritesItsOutputs) {
  Simulate(900, 5, 1);
  After("[OCCUP:1]", "GGAPath=base.gga");
  const Results r = Run(nullptr, 1);
  // Navigation coordinates are the marks: the antenna heights are taken off.
  for (const auto& [occupation, mark] :
       {std::pair{1u, survey_.base.mark}, std::pair{2u, survey_.rover.mark}}) {
    const auto nav = Nav(occupation);
    ASSERT_TRUE(nav) << occupation;
    EXPECT_LT(voxeng::Norm(Vec3{nav->x, nav->y, nav->z} - mark), 3.0) << occupation;
    for (float s : {nav->sx, nav->sy, nav->sz}) {
      EXPECT_GT(s, 0.0f);
      EXPECT_LT(s, 3.0f);
    }
    EXPECT_LE(std::fabs(nav->rxy), 1.0f);
  }
  // The moving receiver gets a mean too, with a spread that says it moved.
  const auto track = Nav(3);
  ASSERT_TRUE(track);
  EXPECT_GT(track->sx + track->sy + track->sz, 10.0f);

  // One fix per epoch in the occupation that asked for NMEA, and none for the others.
  const auto gga = test::FileLines(folder_ + "/base.gga");
  ASSERT_EQ(gga.size(), survey_.EpochCount() + 1);
  EXPECT_EQ(gga[0].rfind("$GPZDA", 0), 0u);
  EXPECT_EQ(gga[1].rfind("$GPGGA", 0), 0u);
  EXPECT_NE(gga[1].find(",1,"), std::string::npos);  // quality 1: a navigation fix
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/rover.gga"));
  // Residual curves for every occupation's epochs, and a summary per occupation.
  EXPECT_EQ(r.plot_epochs, 3 * survey_.EpochCount());
  EXPECT_TRUE(r.HasMessage("occupation 1 (BASE): 181 of 181 epochs solved"));
  EXPECT_TRUE(r.complete);
}

// A station alone in its job: the raw filter splits its epochs over its own threads in fixed
// chunks combined in order, so two threads give bit for bit what one gives.
TEST_F(ReferenceEngines, RawFilterOnTwoThreadsGivesWhatOneGives) {
  Simulate(600, 2, 1);
  Replace("NumOccups=3", "NumOccups=1");
  Replace("NumVectors=1", "NumVectors=0");
  Replace("NumFans=1", "NumFans=0");
  After("[OCCUP:1]", "GGAPath=base.gga");
  struct Output {
    vox_NavCoordData nav{};
    std::vector<std::string> gga, messages;
    size_t plot_epochs = 0;
  };
  Output out[2];
  for (uint32_t cpus : {1u, 2u}) {
    task_ = std::make_unique<TTask>();
    const Results r = Run(nullptr, cpus);
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(task_->thread_writers.empty());
    Output& o = out[cpus - 1];
    const auto nav = Nav(1);
    ASSERT_TRUE(nav) << cpus;
    o.nav = *nav;
    o.gga = test::FileLines(folder_ + "/base.gga");
    o.messages = r.messages;
    o.plot_epochs = r.plot_epochs;
  }
  EXPECT_EQ(std::memcmp(&out[0].nav, &out[1].nav, sizeof out[0].nav), 0);
  EXPECT_LT(voxeng::Norm(Vec3{out[0].nav.x, out[0].nav.y, out[0].nav.z} - survey_.base.mark), 3.0);
  EXPECT_EQ(out[0].gga.size(), survey_.EpochCount() + 1);
  EXPECT_EQ(out[0].gga, out[1].gga);
  EXPECT_EQ(out[0].plot_epochs, out[1].plot_epochs);
  // The summaries agree up to the second's account of its threads, which both shared.
  const auto summary = [](const std::vector<std::string>& messages) {
    for (const std::string& m : messages)
      if (m.rfind("occupation 1 (BASE): 301 of 301 epochs solved", 0) == 0) return m;
    return std::string();
  };
  const std::string one = summary(out[0].messages), two = summary(out[1].messages);
  ASSERT_FALSE(one.empty());
  ASSERT_EQ(two.rfind(one + "; epochs per thread ", 0), 0u) << two;
  unsigned first = 0, second = 0;
  ASSERT_EQ(std::sscanf(two.c_str() + one.size(), "; epochs per thread %u + %u", &first, &second),
            2);
  // Both passes are accounted for. How the chunks fall between the threads is the scheduler's
  // choice (on a busy machine one thread may take them all), so it is not checked here; the
  // bench prints the split.
  EXPECT_EQ(first + second, 2 * 301u);
}

// Three vectors on two threads (the single-thread group call runs in the tests below): each
// fixed to centimetres, whichever end is known.
TEST_F(ReferenceEngines, StaticVectorsOnThreadsAgreeWhicheverEndIsKnown) {
  Simulate(1800, 10, 1);
  Replace("NumVectors=1", "NumVectors=3");
  // Vector 3 takes every third epoch of its own; its unreadable mask keeps the default.
  // Vector 3's ratio out of range gives the default too; each is said once.
  job_ +=
      "[VECTOR:2]\nPoints=2,1\n[VECTOR:3]\nPoints=1,2\nInterval=30\nElevationMask=high\n"
      "MinRatio=500\n";
  const Results r = Run(KRA_STATIC, 2);
  EXPECT_EQ(group_result_, 1u);
  ASSERT_EQ(r.vectors.size(), 3u);
  const Vec3 truth = survey_.rover.mark - survey_.base.mark;
  for (const auto& v : r.vectors) {
    SCOPED_TRACE(v.number);
    ASSERT_EQ(v.flags & VOX_RESULT_SOLVED, VOX_RESULT_SOLVED);
    // Vector 2 runs from ROVER to BASE: solved from the known end, marked reversed.
    EXPECT_EQ((v.flags & 0x800u) != 0, v.number == 2);
    const Vec3 got{v.baseline[0], v.baseline[1], v.baseline[2]};
    EXPECT_LT(voxeng::Norm(got - truth), 0.02);
    EXPECT_EQ(v.values_80[1], v.number == 3 ? 61u : 181u);  // common epochs used
    EXPECT_EQ(v.flags & 3u, 1u) << "not fixed: ratio " << v.value_100;
    EXPECT_GE(v.value_100, 3.0f);  // ratio of the integer fix
    // The rms is that of a fixed baseline, stored with the record.
    EXPECT_GT(v.value_96, 0.0f);
    EXPECT_LT(v.value_96, 0.02f);
  }
  // The base of vector 1 is the known mark (the threads write in the order they finish).
  const auto first = std::find_if(r.vectors.begin(), r.vectors.end(),
                                  [](const tools::VectorRec& v) { return v.number == 1; });
  ASSERT_NE(first, r.vectors.end());
  EXPECT_LT(voxeng::Norm(Vec3{first->base[0], first->base[1], first->base[2]} - survey_.base.mark),
            1e-3);
  EXPECT_TRUE(r.HasMessage("vector 1 (BASE - ROVER): fixed solution"));
  EXPECT_TRUE(
      r.HasMessage("ElevationMask=high is not a value from 0 to 60 degrees; the default 15 "
                   "is used"));
  EXPECT_TRUE(r.HasMessage("MinRatio=500 is not a value from 1 to 100; the default 3 is used"));
  // The sites' wet delays differ in the simulation; the fixed solution estimated it.
  EXPECT_TRUE(r.HasMessage("relative zenith delay"));
  // Every worker thread's block reached the job's file.
  EXPECT_TRUE(task_->thread_writers.empty());
  EXPECT_TRUE(r.complete);
}

TEST_F(ReferenceEngines, KinematicRaysFollowTheTrack) {
  Simulate(900, 5, 2);
  const Results r = Run(KRA_KINEMATIC, 1);
  EXPECT_EQ(group_result_, 1u);
  ASSERT_EQ(r.fans.size(), 1u);
  const double* base = r.fans[0].position;
  EXPECT_LT(voxeng::Norm(Vec3{base[0], base[1], base[2]} - survey_.base.mark), 1e-3);
  ASSERT_EQ(r.rays.size(), survey_.EpochCount());
  double worst = 0, sum2 = 0;
  size_t fixed = 0;
  for (const auto& ray : r.rays) {
    const Vec3 position =
        Vec3{base[0], base[1], base[2]} + Vec3{ray.offset[0], ray.offset[1], ray.offset[2]};
    const double error = voxeng::Norm(position - survey_.KinematicAt(ray.time.gps_seconds()));
    worst = std::max(worst, error);
    sum2 += error * error;
    fixed += (ray.flags & 3u) == 1u;
    EXPECT_GT(ray.hdop, 0.0f);
    EXPECT_GE(ray.satellites, 4u);
  }
  EXPECT_LT(worst, 1.0);
  EXPECT_EQ(fixed, r.rays.size()) << "rms " << std::sqrt(sum2 / r.rays.size());
  EXPECT_LT(std::sqrt(sum2 / r.rays.size()), 0.05);
  // One GGA line per ray, with the fixed quality.
  const auto gga = test::FileLines(folder_ + "/fan.gga");
  ASSERT_EQ(gga.size(), r.rays.size() + 1);
  EXPECT_NE(gga[1].find(",4,"), std::string::npos);
}

TEST_F(ReferenceEngines, EmptyAndDisjointOccupationsGetReasonsNotSolutions) {
  Simulate(600, 10, 1);
  // The rover's occupation lies after its data: no epochs. The track's occupation ends before
  // the base's begins, so a vector between them cannot be formed.
  Set("[OCCUP:2]", "Start", "16141:32400000");
  Set("[OCCUP:2]", "End", "16141:33000000");
  Replace("NumPoints=2", "NumPoints=3");
  Replace("NumVectors=1", "NumVectors=2");
  After("[OCCUP:3]", "Point=3");
  Set("[OCCUP:3]", "End", "16140:32600000");
  Set("[OCCUP:1]", "Start", "16140:32700000");
  job_ += "[POINT:3]\nName=TRACKPT\n[VECTOR:2]\nPoints=1,3\n";
  const Results r = Run(KRA_STATIC, 1);
  EXPECT_EQ(group_result_, 1u);
  EXPECT_TRUE(r.HasMessage("occupation 2 (ROVER): no epochs; no navigation position"));
  EXPECT_FALSE(Nav(2));
  EXPECT_TRUE(
      r.HasMessage("vector 1 (BASE - ROVER): no solution: no occupation with data on "
                   "point ROVER"));
  EXPECT_TRUE(
      r.HasMessage("vector 2 (BASE - TRACKPT): no solution: the occupations of its "
                   "points do not overlap in time"));
  // Both vectors still get a record, unsolved.
  ASSERT_EQ(r.vectors.size(), 2u);
  for (const auto& v : r.vectors) {
    EXPECT_EQ(v.flags & VOX_RESULT_SOLVED, 0u);
    EXPECT_EQ(voxeng::Norm(Vec3{v.baseline[0], v.baseline[1], v.baseline[2]}), 0.0);
  }
  EXPECT_TRUE(r.complete);
}

TEST_F(ReferenceEngines, NoEphemerisMeansMessagesForEveryStep) {
  Simulate(300, 10, 2);
  for (const char* file : {"/base.raw", "/rover.raw", "/kinematic.raw"})
    StripEphemerides(folder_ + file);
  Results r = Run(KRA_KINEMATIC, 1);
  EXPECT_EQ(group_result_, 1u);
  EXPECT_TRUE(r.HasMessage("occupation 1 (BASE): no broadcast ephemeris"));
  EXPECT_FALSE(Nav(1));
  EXPECT_TRUE(
      r.HasMessage("fan 1 (BASE - kinematic.raw): no solution: no GPS broadcast ephemeris"));
  EXPECT_TRUE(r.rays.empty());
  ASSERT_EQ(r.fans.size(), 1u);
  EXPECT_EQ(r.fans[0].flags, 0u);
  EXPECT_TRUE(r.complete);
}

TEST_F(ReferenceEngines, AStopRequestEndsEveryEngineEarlyAndCleanly) {
  Simulate(600, 5, 1);
  const Results r = Run(KRA_STATIC, 2, /*break_at_start=*/true);
  // The first progress report asks the engine to stop: no position, no baseline, a reason,
  // and a result file that still ends properly.
  EXPECT_FALSE(Nav(1));
  EXPECT_TRUE(r.HasMessage("stopped on request"));
  for (const auto& v : r.vectors)
    EXPECT_EQ(v.flags & VOX_RESULT_SOLVED, 0u);
  EXPECT_TRUE(task_->thread_writers.empty());
  EXPECT_TRUE(r.complete);
}

// What two frequencies cannot settle, on both engines. Rovers that see more ionosphere than
// the base a few kilometres away: a fix of L1 and L2 would take the difference into wrong
// integers (their float solution is half a metre off), so both engines see the drift, say so,
// and keep the ionosphere-free combination with float ambiguities, within centimetres. Thirty
// seconds at 1 s: L1 and L2 leave the integer search open (ratios 8.5 and 4.8, below the limits
// set here), and L5 decides it; the L1/L2 reference of GPS (G17) sends no L5, so the third
// frequency is differenced against a reference of its own.
TEST_F(ReferenceEngines, WhatTwoFrequenciesCannotSettleEndsFloatOrFixedByTheThird) {
  const struct {
    const char* what;
    double duration, interval, extra_tec;
    uint64_t seed;
    bool l5;
    const char* message;
    uint32_t status;  // vector and ray flags: 1 fixed, 2 float
    double vector_limit;
  } cases[] = {
      {"drifting ionosphere", 1800, 10, 1.5, 7, false,
       "not fixed: the double-differenced ionosphere does not cancel (it drifts by ", 2, 0.10},
      {"third frequency", 30, 1, 0, 3, true, ", three frequencies", 1, 0.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Simulate(c.duration, c.interval, 1, c.seed);
    voxsim::SurveyOptions options = survey_.options;
    options.rover_extra_tec = c.extra_tec;  // TECU: 1.5 is about 25 cm more delay at the zenith
    options.l5 = c.l5;
    survey_ = voxsim::MakeSurvey(options);
    ASSERT_EQ(voxsim::WriteSurvey(survey_), "");
    if (c.l5) {
      After("[VECTOR:1]", "MinRatio=12");
      After("[FAN:1]", "MinRatio=7");
    }
    const std::string job = job_;
    for (const bool fan : {false, true}) {
      SCOPED_TRACE(fan);
      job_ = job;
      task_ = std::make_unique<TTask>();
      const Results r = Run(fan ? KRA_KINEMATIC : KRA_STATIC, 1);
      EXPECT_TRUE(r.HasMessage(c.message));
      if (!fan) {
        ASSERT_EQ(r.vectors.size(), 1u);
        EXPECT_EQ(r.vectors[0].flags & 3u, c.status);
        const Vec3 got{r.vectors[0].baseline[0], r.vectors[0].baseline[1],
                       r.vectors[0].baseline[2]};
        EXPECT_LT(voxeng::Norm(got - (survey_.rover.mark - survey_.base.mark)), c.vector_limit);
        continue;
      }
      ASSERT_EQ(r.fans.size(), 1u);
      ASSERT_EQ(r.rays.size(), survey_.EpochCount());
      const double* base = r.fans[0].position;
      double sum2 = 0;
      for (const auto& ray : r.rays) {
        EXPECT_EQ(ray.flags & 3u, c.status);
        const Vec3 at =
            Vec3{base[0], base[1], base[2]} + Vec3{ray.offset[0], ray.offset[1], ray.offset[2]};
        const double error = voxeng::Norm(at - survey_.KinematicAt(ray.time.gps_seconds()));
        sum2 += error * error;
      }
      EXPECT_LT(std::sqrt(sum2 / r.rays.size()), 0.15);
    }
  }
}

// The raw filter masks with the job's ElevationMask when the job sets one, and else with its
// own default: the static engine's default is meant for double differences.
TEST_F(ReferenceEngines, RawFilterTakesTheJobsMaskOnlyWhenTheJobSetsOne) {
  Simulate(300, 30, 1);
  const std::string job = job_;
  for (const auto& [line, mask] : {std::pair{"", "10"}, std::pair{"ElevationMask=20", "20"}}) {
    job_ = job;
    After("[JOB]", line);
    task_ = std::make_unique<TTask>();
    EXPECT_TRUE(Run(nullptr, 1).HasMessage(std::string("(elevation mask ") + mask + " deg)"))
        << line;
  }
}

}  // namespace
}  // namespace vox

// Whole jobs through the shared library with the reference engines found under their default
// names beside it: the job files name no engine at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "demo_report.h"
#include "network.h"
#include "result_reader.h"
#include "support/scratch.h"
#include "survey.h"
#include "vox/vox_host.h"

namespace vox::test {
namespace {

using voxeng::Vec3;
using voxeng::operator-;
using voxeng::operator+;

// The process keeps the first callback it is given, so one callback serves every test.
struct HostState {
  std::atomic<uint32_t> exit_code{VOX_EXIT_STILL_ACTIVE};
  std::atomic<vox_ControlHandle> handle{nullptr};
  std::atomic<uint32_t> break_at{0};  // progress at which to send a break; 0: never
  std::atomic<bool> break_sent{false};
  std::mutex progress_lock;
  std::vector<uint32_t> progress;  // every value the host was told, in order
};
HostState g_host;

void VOX_CALL OnHostEvent(void*, uint32_t code, uint32_t value) {
  if (code == VOX_CALLBACK_EXIT_CODE) g_host.exit_code.store(value);
  if (code == VOX_CALLBACK_PROGRESS) {
    std::lock_guard<std::mutex> lock(g_host.progress_lock);
    g_host.progress.push_back(value);
  }
  if (code == VOX_CALLBACK_PROGRESS && g_host.break_at.load() != 0 &&
      value >= g_host.break_at.load() && !g_host.break_sent.exchange(true)) {
    if (vox_ControlHandle h = g_host.handle.load()) SendEngineControl(h, VOX_CMD_BREAK, 0);
  }
}

struct Outcome {
  uint32_t exit_code = VOX_EXIT_STILL_ACTIVE;
  tools::ReadResult file;
  std::string logs;
  template <class T>
  std::vector<T> All() const {
    return tools::RecordsOf<T>(file);
  }
  bool HasMessage(const std::string& start) const {
    for (const auto& m : All<tools::MessageRec>())
      if (m.text.rfind(start, 0) == 0) return true;
    return false;
  }
  // The pipeline ran the raw filter found by its default name (it logs the load).
  bool EnginesScheduled() const { return logs.find("kra_rawfilter.dll") != std::string::npos; }
};

class ReferenceJobs : public ::testing::Test {
 protected:
  void Simulate(double duration, double interval, int job_type, int bases = 1) {
    voxsim::SurveyOptions o;
    o.start = voxsim::GpsSecondsOf(2024, 3, 15, 9, 0, 0);
    o.duration = duration;
    o.interval = interval;
    o.seed = 11;
    o.job_type = job_type;
    o.bases = bases;
    o.folder = folder_;
    survey_ = voxsim::MakeSurvey(o);
    ASSERT_EQ(voxsim::WriteSurvey(survey_), "");
  }

  // Runs the job, breaking at the given progress (0: never), and waits for its end.
  Outcome RunJob(uint32_t break_at = 0, const std::string& name = "survey.job") {
    g_host.exit_code.store(VOX_EXIT_STILL_ACTIVE);
    g_host.break_sent.store(false);
    g_host.break_at.store(break_at);
    g_host.handle.store(nullptr);
    g_host.progress.clear();
    const std::string job = folder_ + "/" + name;
    vox_ControlHandle h = RunProcess(job.c_str());
    Outcome out;
    if (h == nullptr) return out;
    g_host.handle.store(h);
    vox_HostCallbackPair pair{OnHostEvent, nullptr};
    SendEngineControl(h, VOX_CMD_SET_CALLBACK, reinterpret_cast<uintptr_t>(&pair));
    for (int i = 0; i < 1200 && g_host.exit_code.load() == VOX_EXIT_STILL_ACTIVE; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_host.handle.store(nullptr);
    out.exit_code = g_host.exit_code.load();
    out.file = tools::ReadResultFile(folder_ + "/result.bin");
    for (const auto& log : temp_.EngineLogTexts())
      out.logs += log;
    return out;
  }

  ScratchDir scratch_;
  TempDirEnv temp_{scratch_, true};
  std::string folder_ = scratch_.File("survey");
  voxsim::Survey survey_;
};

TEST_F(ReferenceJobs, StaticJobFindsTheEnginesByDefaultName) {
  Simulate(1800, 10, 1);
  const Outcome out = RunJob();
  ASSERT_TRUE(out.EnginesScheduled()) << out.logs;
  EXPECT_EQ(out.exit_code, 0u) << out.logs;
  EXPECT_TRUE(tools::EndsWhole(out.file));
  // Every occupation's record carries the raw filter's navigation coordinates.
  const auto occupations = out.All<tools::OccupationRec>();
  ASSERT_EQ(occupations.size(), 3u);
  const Vec3 base_nav{occupations[0].nav[0], occupations[0].nav[1], occupations[0].nav[2]};
  EXPECT_LT(voxeng::Norm(base_nav - survey_.base.mark), 3.0);
  const auto vectors = out.All<tools::VectorRec>();
  ASSERT_EQ(vectors.size(), 1u);
  const Vec3 got{vectors[0].baseline[0], vectors[0].baseline[1], vectors[0].baseline[2]};
  EXPECT_LT(voxeng::Norm(got - (survey_.rover.mark - survey_.base.mark)), 0.02);

  // The demo's report names the solution and measures it against the truth file.
  voxdemo::Truth truth;
  ASSERT_TRUE(voxdemo::ReadTruth(folder_ + "/truth.txt", truth));
  std::ostringstream report;
  EXPECT_TRUE(voxdemo::Report(out.file, truth, {folder_ + "/none.gga"}, report));
  EXPECT_NE(report.str().find("vector 1: fixed"), std::string::npos) << report.str();
  EXPECT_NE(report.str().find("truth BASE -> ROVER: difference 0.0"), std::string::npos);
  EXPECT_NE(report.str().find("occupation 1 (BASE): navigation position"), std::string::npos);
  EXPECT_NE(report.str().find("none.gga: not written"), std::string::npos);

  // Each engine names itself once (the raw filter once a job), before its other messages.
  std::vector<std::string> texts;
  for (const auto& m : out.All<tools::MessageRec>())
    texts.push_back(m.text);
  const auto first = [&](const std::string& part) {
    return std::find_if(texts.begin(), texts.end(),
                        [&](const std::string& t) { return t.find(part) != std::string::npos; }) -
           texts.begin();
  };
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "vox reference engine: kra_rawfilter.dll"), 1);
  EXPECT_LT(first("vox reference engine: kra_rawfilter.dll"), first("occupation 1 (BASE): "));
  EXPECT_LT(first("vox reference engine: kra_static.eng"), first("vector 1 (BASE - ROVER): "));
  EXPECT_LT(first("vector 1 (BASE - ROVER): "), static_cast<long>(texts.size()));

  // The bar moves through the raw filter's units (3 occupations of 5 units) and the vector's
  // (60 to 80) in small steps, never back. The callback is set once the job runs, so the
  // first values may be missed.
  std::unique_lock<std::mutex> lock(g_host.progress_lock);
  const std::vector<uint32_t> progress = g_host.progress;
  lock.unlock();
  ASSERT_FALSE(progress.empty());
  uint32_t last = progress[0], largest_step = 0;
  for (size_t k = 1; k < progress.size(); ++k) {
    EXPECT_GT(progress[k], last);
    if (last < 80) largest_step = std::max(largest_step, progress[k] - last);
    last = progress[k];
  }
  EXPECT_GE(last, 80u);
  EXPECT_LE(largest_step, 5u) << ::testing::PrintToString(progress);
}

// A single-site job, then a multi-site one whose static engine first ties BASE2 to the known
// BASE: the fan's rays come from BASE2, the base nearer the track, as accurate as from one
// known base (all fixed, rms within the 5 cm of the kinematic engine's own test).
TEST_F(ReferenceJobs, KinematicJobsWriteRaysFromTheNearestBase) {
  for (const int bases : {1, 2}) {
    SCOPED_TRACE(bases);
    Simulate(600, 5, 2, bases);
    const Outcome out = RunJob();
    ASSERT_TRUE(out.EnginesScheduled()) << out.logs;
    EXPECT_EQ(out.exit_code, 0u) << out.logs;
    const auto fans = out.All<tools::FanRec>();
    ASSERT_EQ(fans.size(), 1u);
    const Vec3 base{fans[0].position[0], fans[0].position[1], fans[0].position[2]};
    const Vec3 mark = bases == 1 ? survey_.base.mark : survey_.more_bases[0].mark;
    EXPECT_LT(voxeng::Norm(base - mark), 0.01);
    const auto rays = out.All<tools::RayRec>();
    ASSERT_EQ(rays.size(), survey_.EpochCount());
    double sum2 = 0;
    for (const auto& ray : rays) {
      const Vec3 p = base + Vec3{ray.offset[0], ray.offset[1], ray.offset[2]};
      sum2 += std::pow(voxeng::Norm(p - survey_.KinematicAt(ray.time.gps_seconds())), 2);
      EXPECT_EQ(ray.flags & 3u, 1u);  // fixed
    }
    EXPECT_LT(std::sqrt(sum2 / rays.size()), 0.05);
    EXPECT_EQ(ReadFile(folder_ + "/fan.gga").find("$GPZDA"), 0u);
    if (bases == 2) {
      EXPECT_TRUE(out.HasMessage("fan 1 (BASE - kinematic.raw): rays from base BASE2 (solved)"));
    }
  }
}

// A simulated network through the default multi-site engine: its repeated vectors are fused,
// every session's baselines solved and adjusted, and the adjustment shows a blunder; the
// surveyor drops the flagged session from the job and the rest passes.
TEST_F(ReferenceJobs, SimulatedNetworkIsAdjustedAndItsBlunderFound) {
  const std::string folder = folder_;
  struct Case {
    int blunder;  // session with a wrong antenna height, 0: none
    bool drop;    // rerun without that session
    uint64_t seed = 1;
  };
  // Seed 4's ionosphere left its marks 6 mm out horizontally on L1 baselines alone.
  for (const Case c : {Case{0, false}, Case{2, false}, Case{2, true}, Case{0, false, 4}}) {
    SCOPED_TRACE(c.blunder + 10 * c.drop + 100 * static_cast<int>(c.seed));
    voxsim::NetworkOptions o;
    o.survey.start = voxsim::GpsSecondsOf(2024, 3, 15, 9, 0, 0);
    o.survey.duration = 3600;
    o.survey.interval = 30;
    o.survey.seed = c.seed;
    o.survey.folder = folder + std::to_string(c.blunder) + "s" + std::to_string(c.seed);
    o.blunder_session = c.blunder;
    voxsim::Network net = voxsim::MakeNetwork(o);
    // Dropping a session: its occupations (and with them its vectors) leave the job.
    if (c.drop)
      std::erase_if(net.occupations, [&](const auto& occ) { return occ.session + 1 == c.blunder; });
    ASSERT_EQ(voxsim::WriteNetwork(net), "");
    const std::string job = ReadFile(o.survey.folder + "/network.job");
    folder_ = o.survey.folder;
    const Outcome out = RunJob(0, "network.job");
    EXPECT_EQ(out.exit_code, 0u) << out.logs;
    // 6 marks, 4 receivers, 3 sessions: 18 session baselines, 3 of them repeated.
    const auto vectors = out.All<tools::VectorRec>();
    if (!c.drop) {
      EXPECT_EQ(vectors.size(), 15u);
    }
    for (const auto& v : vectors) {
      int a = 0, b = 0;
      ASSERT_EQ(std::sscanf(job.c_str() + job.find("[VECTOR:" + std::to_string(v.number) + "]"),
                            "[VECTOR:%*d]\nPoints=%d,%d", &a, &b),
                2);
      const Vec3 truth = net.marks[b - 1].mark - net.marks[a - 1].mark;
      EXPECT_LT(voxeng::Norm(Vec3{v.baseline[0], v.baseline[1], v.baseline[2]} - truth), 0.03)
          << v.number;
    }
    const bool clean = c.blunder == 0 || c.drop;
    std::string global;
    int marks = 0, loops = 0, worst_session = 0;
    double worst = 0, chi2 = 0;  // chi2: the marks' errors against their own sigmas
    for (const auto& m : out.All<tools::MessageRec>()) {
      const std::string& t = m.text;
      if (t.rfind("minimally constrained adjustment: global test ", 0) == 0) global = t;
      int session = 0;
      double largest = 0;
      const size_t at = t.find(" session ");
      if (at != std::string::npos && t.find(": residual ") != std::string::npos &&
          std::sscanf(t.c_str() + at, " session %d", &session) == 1 &&
          std::sscanf(t.c_str() + t.find("largest "), "largest %lf", &largest) == 1 &&
          largest > worst) {
        worst = largest;
        worst_session = session;
      }
      // Misclosures within 1 cm + 1 ppm (mm over km: 1 ppm is 1 mm a kilometre).
      double misclosure = 0, perimeter = 0;
      if (clean && std::sscanf(t.c_str(),
                               "loop %*s - %*s - %*s misclosure dX %*f dY %*f dZ %*f "
                               "mm, %lf mm over %lf km",
                               &misclosure, &perimeter) == 2) {
        ++loops;
        EXPECT_LT(misclosure, 10 + perimeter) << t;
      }
      char name[16] = {};
      Vec3 x{}, sigma{};
      if (clean && std::sscanf(t.c_str(),
                               "adjusted %15[^:]: X %lf Y %lf Z %lf m, sigma X %*f Y %*f Z %*f "
                               "mm, E %lf N %lf U %lf",
                               name, &x[0], &x[1], &x[2], &sigma[0], &sigma[1], &sigma[2]) == 7) {
        ++marks;
        const int k = std::atoi(name + 1) - 1;
        const voxeng::Geodetic at_mark = voxeng::EcefToGeodetic(net.marks[k].mark);
        const Vec3 enu = voxeng::EcefToEnu(x - net.marks[k].mark, at_mark);
        if (!c.drop) {  // two sessions alone place the marks less well
          EXPECT_LT(std::hypot(enu[0], enu[1]), 0.005) << t;
          EXPECT_LT(std::abs(enu[2]), 0.010) << t;
        }
        for (int i = 0; i < 3; ++i)
          chi2 += enu[i] * enu[i] / std::max(1e-12, sigma[i] * sigma[i] * 1e-6);
      }
    }
    if (clean) {
      EXPECT_EQ(marks, 6);
      EXPECT_GT(loops, 0);
      // Chi-square with 18 degrees of freedom (6 marks, 3 components) at 95%.
      EXPECT_LT(chi2, 28.87);
      EXPECT_NE(global.find("global test passed"), std::string::npos) << global;
      EXPECT_LT(worst, 3.29);
    } else {
      EXPECT_NE(global.find("global test FAILED"), std::string::npos) << global;
      EXPECT_EQ(worst_session, c.blunder);
    }
  }
}

TEST_F(ReferenceJobs, BreakInTheMiddleEndsWithCodeTenAndAWholeResultFile) {
  Simulate(1800, 5, 2);
  const Outcome out = RunJob(/*break_at=*/5);
  ASSERT_TRUE(out.EnginesScheduled()) << out.logs;
  EXPECT_TRUE(g_host.break_sent.load());
  EXPECT_EQ(out.exit_code, static_cast<uint32_t>(VOX_EXIT_BREAK)) << out.logs;
  EXPECT_TRUE(tools::EndsWhole(out.file)) << (out.file.fault ? out.file.fault->what : "");
  // voxdump reads it to its end record too (exit code 0: no fault).
  const std::string command =
      std::string(VOXDUMP_PATH) + " " + folder_ + "/result.bin > " + folder_ + "/dump.txt";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace vox::test

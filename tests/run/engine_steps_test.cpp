// The engine steps on a parsed job, with the scheduling engine (tests/engines/
// schedule_engine.cpp) as raw filter and as group engine: the order and grouping of what
// reaches the result file, the worker limit, breaks, engines that throw or fault, and which
// group call a job gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "run/engine_steps.h"
#include "run/job_parse.h"
#include "run/raw_filter.h"
#include "run/run_state.h"
#include "run/task.h"
#include "support/scratch.h"

namespace vox {
namespace {

#define ENGINE_DIR VOX_TEST_ENGINE_DIR "/"

// One result record, reduced to what these tests compare: "msg <text>" or "occ <number>".
std::vector<std::string> Summary(const std::string& result_path) {
  std::vector<std::string> out;
  for (const test::ResultRecord& r : test::ReadResultRecords(result_path)) {
    if (r.kind == 29) out.push_back("msg " + test::MessageText(r));
    if (r.kind == 34) {
      const uint32_t id = r.payload[0] | r.payload[1] << 8 | r.payload[2] << 16;
      out.push_back("occ " + std::to_string(id));
    }
  }
  return out;
}

class EngineStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VOX_TEST_RECORD", record_.c_str(), 1);
    for (const char* name : kSettings)
      unsetenv(name);
  }
  void TearDown() override {
    for (const char* name : kSettings)
      unsetenv(name);
    unsetenv("VOX_TEST_RECORD");
    TheRun().current_task.store(nullptr);
    TheRun().break_flag.store(0);
  }

  // A job of n occupations, each on a point of its own, run with the given keys.
  std::string Job(int occupations, const std::string& keys,
                  const std::string& raw_filter = "test_schedule.eng") {
    std::string text = test::JobText(
        "Sched", result_,
        "RawfiltPath=" ENGINE_DIR + raw_filter + "\nNumPoints=" + std::to_string(occupations) +
            "\nNumOccups=" + std::to_string(occupations) + "\n" + keys);
    for (int n = 1; n <= occupations; ++n) {
      const std::string k = std::to_string(n);
      text += "[POINT:" + k + "]\nName=P" + k + "\n[OCCUP:" + k + "]\nPoint=" + k + "\n";
    }
    return text;
  }

  // Parses the job into task, opens its result file and makes the task current.
  bool Prepare(const std::string& text, TTask& task) {
    if (!ParseJobIntoTask(task, text, scratch_.File("sched.job"), 1)) return false;
    if (!task.result_file.Open()) return false;
    TheRun().current_task.store(&task);
    return true;
  }
  bool Prepare(const std::string& text) { return Prepare(text, task_); }

  std::vector<std::string> Finish() {
    EXPECT_TRUE(task_.result_file.Close());
    return Summary(result_);
  }

  std::vector<std::string> Calls() { return test::FileLines(record_); }

  // The calls whose line starts with prefix.
  std::vector<std::string> CallsOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : Calls())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  static constexpr const char* kSettings[] = {
      "SCHED_SLOW_MS",  "SCHED_THROW_OCC",    "SCHED_FAULT_OCC", "SCHED_DIVIDE_OCC",
      "SCHED_STACK_KB", "SCHED_GROUP_RESULT", "SCHED_GROUP_FAIL"};
  test::ScratchDir scratch_;
  test::TempDirEnv temp_{scratch_, false};
  std::string result_ = scratch_.File("sched.res");
  std::string record_ = scratch_.File("calls.txt");
  TTask task_;
};

size_t OccupationRecords(const std::vector<std::string>& records) {
  return std::count_if(records.begin(), records.end(),
                       [](const std::string& r) { return r.rfind("occ ", 0) == 0; });
}

// The records each occupation leaves: its two messages and its occupation record.
std::vector<std::string> OccupationBlock(int n) {
  const std::string k = std::to_string(n);
  return {"msg begin " + k, "msg end " + k, "occ " + k};
}

// Up to the largest pool: 32 workers writing and merging their thread files at once (the case
// the thread sanitizer build exercises hardest).
TEST_F(EngineStepsTest, WorkersTakeTheOccupationsAtMostNumCpusAtATimeAndMergeEveryBlockWhole) {
  for (const auto& [occupations, workers, slow_ms] : {std::tuple{10, 4, "40"}, {64, 32, "5"}}) {
    SCOPED_TRACE(workers);
    std::remove(record_.c_str());
    setenv("SCHED_SLOW_MS", slow_ms, 1);
    TTask task;
    ASSERT_TRUE(Prepare(Job(occupations, "NumCPUs=" + std::to_string(workers) + "\n"), task));
    EXPECT_TRUE(RunRawFilterStep(task));
    EXPECT_TRUE(task.thread_writers.empty());
    EXPECT_EQ(task.current_engine.load(), nullptr);
    EXPECT_TRUE(task.result_file.Close());
    const std::vector<std::string> records = Summary(result_);

    int most = 0;
    for (const std::string& l : CallsOf("occ ")) {
      EXPECT_NE(l.find("flags=00000040"), std::string::npos) << l;  // a thread writer's context
      most = std::max(most, std::atoi(l.substr(l.find("running=") + 8).c_str()));
    }
    EXPECT_EQ(CallsOf("occ ").size(), static_cast<size_t>(occupations));
    EXPECT_LE(most, workers);
    EXPECT_GE(most, 2);
    // Every worker's records come as one block, whatever order the workers finished in.
    for (int n = 1; n <= occupations; ++n) {
      const std::vector<std::string> block = OccupationBlock(n);
      EXPECT_NE(std::search(records.begin(), records.end(), block.begin(), block.end()),
                records.end())
          << "occupation " << n;
    }
    EXPECT_EQ(records.front(), "msg RawFilter");
    EXPECT_EQ(records.size(), 1 + 3u * occupations + 2);
    EXPECT_TRUE(temp_.TempFiles("VOX").empty());  // every thread file merged and deleted
  }
}

TEST_F(EngineStepsTest, ABreakBeforeTheFirstOccupationProcessesNone) {
  for (const char* cpus : {"NumCPUs=1\n", "NumCPUs=4\n"}) {
    SCOPED_TRACE(cpus);
    TTask task;
    ASSERT_TRUE(Prepare(Job(3, cpus), task));
    TheRun().break_flag.store(1);
    EXPECT_TRUE(RunRawFilterStep(task));
    EXPECT_TRUE(task.result_file.Close());
    EXPECT_EQ(Summary(result_),
              (std::vector<std::string>{"msg RawFilter", "msg RawFilter - OK", "msg "}));
    EXPECT_TRUE(CallsOf("occ ").empty());
    TheRun().break_flag.store(0);
  }
}

TEST_F(EngineStepsTest, ABreakDuringTheRunStopsDispatchAndReachesTheRawFilter) {
  setenv("SCHED_SLOW_MS", "200", 1);  // the whole run would take a second: the break is sooner
  ASSERT_TRUE(Prepare(Job(10, "NumCPUs=2\n")));
  std::thread breaker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TheRun().break_flag.store(1);
  });
  EXPECT_TRUE(RunRawFilterStep(task_));
  breaker.join();
  Finish();
  EXPECT_LT(CallsOf("occ ").size(), 10u);
  EXPECT_FALSE(CallsOf("break proc").empty());  // a worker's progress callback ran the check
}

TEST_F(EngineStepsTest, WorkerStacksHoldTheGuardAnEngineFrameOf40KiBAndTheCallbacks) {
  setenv("SCHED_STACK_KB", "40", 1);
  ASSERT_TRUE(Prepare(Job(4, "NumCPUs=4\n")));
  EXPECT_TRUE(RunRawFilterStep(task_));
  EXPECT_EQ(OccupationRecords(Finish()), 4u);
  // The library's own frames below the engine (thread start, guard, counted call) stay
  // small: at least 48 KiB of the 64 are left to the engine.
  for (const std::string& l : CallsOf("stack proc"))
    EXPECT_GE(std::atol(l.substr(l.find("free=") + 5).c_str()), 48 * 1024) << l;
}

// Starts every second worker it is asked for; the others "cannot be created".
std::unique_ptr<platform::Thread> StartEverySecond(platform::ThreadProc proc, void* argument,
                                                   size_t stack_bytes) {
  static int calls = 0;
  if (++calls % 2 == 0) return nullptr;
  return platform::StartThread(proc, argument, stack_bytes);
}

std::unique_ptr<platform::Thread> StartNone(platform::ThreadProc, void*, size_t) {
  return nullptr;
}

TEST_F(EngineStepsTest, AWorkerThatCannotBeStartedCostsItsOccupationAndDoesNotHangTheRun) {
  ASSERT_TRUE(Prepare(Job(6, "NumCPUs=2\n")));
  std::unique_ptr<TEngine> raw_filter;
  ASSERT_TRUE(LoadEngineInto(raw_filter, ENGINE_DIR "test_schedule.eng"));
  EXPECT_TRUE(RunRawFilterMulti(task_, *raw_filter, StartEverySecond));
  EXPECT_TRUE(RunRawFilterMulti(task_, *raw_filter, StartNone));
  EXPECT_TRUE(task_.thread_writers.empty());
  EXPECT_TRUE(temp_.TempFiles("VOX").empty());
  EXPECT_EQ(OccupationRecords(Finish()), 3u);
  EXPECT_EQ(CallsOf("occ ").size(), 3u);
}

// ---------------------------------------------------------------- the engine step

std::string EngineKeys(const std::string& type, const std::string& cpus, bool multi_site) {
  std::string keys =
      "Type=" + type + "\nNumCPUs=" + cpus + "\nEnginePath=" ENGINE_DIR "test_schedule.eng\n";
  if (multi_site) keys += "Multisite=1\n";
  return keys;
}

TEST_F(EngineStepsTest, OnlySingleSiteJobsWithSeveralThreadsGetTheThreadedGroupCall) {
  struct Case {
    const char* type;
    const char* cpus;
    bool multi_site;
    const char* call;
  };
  for (const Case& c : {Case{"1", "4", false, "groupMT proc id=1 flags=00000004"},
                        Case{"1", "1", false, "group proc id=1 flags=00000004"},
                        Case{"1", "32", true, "group proc id=1 flags=00000004"}}) {
    SCOPED_TRACE(std::string(c.cpus) + (c.multi_site ? " multi-site" : ""));
    std::remove(record_.c_str());
    TTask task;
    ASSERT_TRUE(Prepare(Job(1, EngineKeys(c.type, c.cpus, c.multi_site)), task));
    EXPECT_TRUE(RunEngineStep(task));
    EXPECT_EQ(CallsOf("group"), std::vector<std::string>{c.call});
    EXPECT_EQ(task.current_engine.load(), nullptr);
    EXPECT_TRUE(task.result_file.Close());
  }
}

TEST_F(EngineStepsTest, MultiSiteKinematicJobsRunTheStaticEngineFirstAndStopOnItsFailure) {
  const std::string keys =
      EngineKeys("2", "4", true) + "[STATIC]\nEnginePath=" ENGINE_DIR "test_schedule_static.eng\n";
  for (const char* result : {"1", "0", "3"}) {
    SCOPED_TRACE(result);
    std::remove(record_.c_str());
    setenv("SCHED_GROUP_RESULT", result, 1);
    TTask task;
    ASSERT_TRUE(Prepare(Job(1, keys), task));
    const bool ok = std::string(result) == "1";
    EXPECT_EQ(RunEngineStep(task), ok);
    std::vector<std::string> expected = {"group static id=1 flags=00000004"};
    if (ok) expected.push_back("group proc id=1 flags=00000004");
    EXPECT_EQ(CallsOf("group"), expected);
    EXPECT_TRUE(task.result_file.Close());
  }
}

// Every way an engine call can fail leaves one error message naming the engine, the call,
// what it worked on and why; an occupation's message lands in its own block, right after
// what the call wrote before failing, also from a worker's thread writer, and the other
// occupations keep their records.
TEST_F(EngineStepsTest, EachEngineFaultKindLeavesAnErrorRecord) {
  struct Case {
    const char* setting;  // SCHED_* setting (value "2" for occupations), or an engine file
    const char* value;
    bool group;
    std::string expected;  // the error message starts with it
  };
  const std::string occ = "engine 'test_schedule.eng': ProcessOccupation on occupation 2 failed: ";
  const std::string group = "engine 'test_schedule.eng': ProcessGroup on the job failed: ";
  const std::string missing = "the library does not export it";
  for (const Case& c :
       {Case{"SCHED_THROW_OCC", "2", false, occ + "exception: schedule engine: asked to throw"},
        Case{"SCHED_FAULT_OCC", "2", false, occ + "invalid memory access"},
        Case{"SCHED_DIVIDE_OCC", "2", false, occ + "floating-point"},
        Case{"test_bare.dll", "", false,
             "engine 'test_bare.dll': ProcessOccupation on every occupation failed: " + missing},
        Case{"SCHED_GROUP_FAIL", "1", true, group + "exception: schedule engine: group call"},
        Case{"SCHED_GROUP_FAIL", "2", true, group + "invalid memory access"},
        Case{"SCHED_GROUP_FAIL", "3", true, group + "floating-point"},
        Case{"SCHED_GROUP_RESULT", "3", true, group + "it returned 3"},
        Case{"SCHED_GROUP_RESULT", "0", true, group + "it returned 0"},
        Case{"test_bare.dll", "", true,
             "engine 'test_bare.dll': ProcessGroup on the job failed: " + missing}}) {
    for (const char* cpus : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.setting) + "=" + c.value + " NumCPUs=" + cpus);
      for (const char* name : kSettings)
        unsetenv(name);
      const bool bare = std::string(c.setting) == "test_bare.dll";
      if (!bare) setenv(c.setting, c.value, 1);
      std::string keys = std::string("NumCPUs=") + cpus + "\n";
      if (c.group)
        keys = "Type=1\nNumCPUs=1\nEnginePath=" ENGINE_DIR +
               std::string(bare ? c.setting : "test_schedule.eng") + "\n";
      TTask task;
      ASSERT_TRUE(Prepare(Job(3, keys, !c.group && bare ? c.setting : "test_schedule.eng"), task));
      EXPECT_EQ(c.group ? RunEngineStep(task) : !RunRawFilterStep(task).ok(), false);
      EXPECT_TRUE(task.result_file.Close());
      const std::vector<std::string> errors = test::MessageTexts(result_, VOX_MSG_RECORD_ERROR);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].substr(0, c.expected.size()), c.expected) << errors[0];
      if (!c.group && !bare) {
        const std::vector<std::string> records = Summary(result_);
        const auto at = std::find(records.begin(), records.end(), "msg begin 2");
        ASSERT_NE(at, records.end());
        EXPECT_EQ(at[1], "msg " + errors[0]);
        // Only the failed occupation loses its record; failed workers are collected too.
        for (const char* n : {"1", "2", "3"})
          EXPECT_EQ(std::count(records.begin(), records.end(), std::string("occ ") + n), *n != '2');
        EXPECT_TRUE(task.thread_writers.empty());
      }
      if (c.group) break;  // a group call always runs on the job thread
    }
  }
}

}  // namespace
}  // namespace vox

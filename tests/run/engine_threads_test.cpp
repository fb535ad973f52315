// Thread writers, the two engine callbacks and the progress arithmetic, on a task made
// current by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "run/engine_threads.h"
#include "run/run_state.h"
#include "run/task.h"
#include "support/fields.h"
#include "support/scratch.h"

namespace vox {
namespace {

// Set by SetUp to the running test's vector and cleared in TearDown, so progress events arriving
// outside a test are dropped.
std::vector<uint32_t>* g_progress_events = nullptr;

void RecordEvent(void*, uint32_t code, uint32_t value) {
  if (code == kCallbackProgress && g_progress_events != nullptr)
    g_progress_events->push_back(value);
}

class EngineThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterHostCallback(RecordEvent, nullptr);  // first registration in this process wins
    // The registered callback outlives each test; pointing it at this test's vector is what keeps
    // each test's events apart.
    g_progress_events = &events_;
    // Progress is never lowered, so a value left by an earlier test, such as 99, would otherwise
    // swallow every report here.
    TheRun().progress.store(0);
    task_.result_file.set_path(scratch_.File("job.res"));
    ASSERT_TRUE(task_.result_file.Open());
    // The callbacks receive only a writer pointer, so the task is made current before any test
    // calls them.
    TheRun().current_task.store(&task_);
  }
  void TearDown() override {
    // InitNewThread unmasked floating-point traps on this thread, as on an engine thread.
    platform::RestoreDefaultFloatingPointMode();
    // task_ dies with the fixture, so it must not stay current for the next test.
    TheRun().current_task.store(nullptr);
    g_progress_events = nullptr;
  }

  // Engine flags 4 and id 1; the 4 comes back in the low bits of every callback answer below.
  vox_ThreadContext NewThread() {
    vox_ThreadContext c = MakeThreadContext(task_, 4, 1);
    EXPECT_EQ(InitNewThread(task_, &c), 1u);
    return c;
  }

  test::ScratchDir scratch_;
  test::TempDirEnv temp_{scratch_, false};
  TTask task_;
  std::vector<uint32_t> events_;
};

// The sum of the thread writers' reports over the units, never lowered and below 100; a
// negative percentage changes nothing but is still answered.
TEST_F(EngineThreadsTest, ThreadWritersReportTheirSumOverTheUnits) {
  task_.total_units = 2;
  vox_ThreadContext a = NewThread();
  vox_ThreadContext b = NewThread();
  ProgressProc(a.writer, 50);
  ProgressProc(b.writer, 70);
  EXPECT_EQ(TheRun().progress.load(), 60u);  // (50 + 70) / 2
  // a's 10 replaces its 50, so the sum becomes 10 + 70 = 80; 80 / 2 = 40 is below 60 and is
  // dropped.
  ProgressProc(a.writer, 10);
  EXPECT_EQ(task_.worker_progress_sum, 80u);
  EXPECT_EQ(TheRun().progress.load(), 60u);
  EXPECT_EQ(ProgressProc(a.writer, -5), VOX_TAG_RECEIVER | 4u);
  EXPECT_EQ(task_.worker_progress_sum, 80u);
  EXPECT_EQ(static_cast<TResultFile*>(a.writer)->progress, 10u);
  task_.total_units = 1;
  // With one unit, a's 100 gives 100 + 70 = 170 and b's gives 200; both are capped at 99.
  ProgressProc(a.writer, 100);
  ProgressProc(b.writer, 100);  // sum 200 over 1 unit
  EXPECT_EQ(TheRun().progress.load(), 99u);
  // 25 is a's first report alone (50 / 2); the dropped 40 and the repeated 99 were never sent.
  EXPECT_EQ(events_, (std::vector<uint32_t>{25, 60, 99}));
  DeleteThread(task_, &a);
  DeleteThread(task_, &b);
}

TEST_F(EngineThreadsTest, TaskWriterProgressCountsDoneUnitsCapsAt99AndAnswersWithTheFlags) {
  EXPECT_EQ(TaskWriterProgress(1, 4, 50), 37);  // (100 + 50) / 4
  // (3 * 100 + 100) / 3 = 133 is capped at 99; a zero total or a negative percentage gives -1.
  EXPECT_EQ(TaskWriterProgress(3, 3, 100), 99);
  EXPECT_EQ(TaskWriterProgress(0, 0, 50), -1);
  EXPECT_EQ(TaskWriterProgress(1, 4, -1), -1);

  // With no units, the report leaves progress at 0.
  task_.total_units = 0;
  ProgressProc(&task_.result_file, 50);
  EXPECT_EQ(TheRun().progress.load(), 0u);
  task_.total_units = 2;
  task_.done_units = 1;
  // (1 * 100 + 50) / 2 = 75.
  ProgressProc(&task_.result_file, 50);
  EXPECT_EQ(TheRun().progress.load(), 75u);
  ProgressProc(&task_.result_file, 0);  // 50: lower, dropped and not sent
  EXPECT_EQ(TheRun().progress.load(), 75u);
  EXPECT_EQ(events_, (std::vector<uint32_t>{75}));
  // The callbacks answer with the engine flags and bit 31.
  task_.job.engine_flags = 6;
  EXPECT_EQ(ProgressProc(&task_.result_file, 0), VOX_CALLBACK_DONE | 6u);
  EXPECT_EQ(MessageProc(&task_.result_file, VOX_MSG_INFO, "x"), VOX_CALLBACK_DONE | 6u);
  EXPECT_EQ(MessageProc(nullptr, VOX_MSG_INFO, "x"), 0u);
}

TEST_F(EngineThreadsTest, NewThreadGetsItsOwnWriterFlagAndCallbacks) {
  task_.result_file.nesting_depth = 2;
  task_.result_file.result_version = 101;
  vox_ThreadContext c = MakeThreadContext(task_, 0, 7);
  // The callbacks are cleared so the check shows InitNewThread filling them in.
  c.progress = nullptr;
  c.message = nullptr;
  ASSERT_EQ(InitNewThread(task_, &c), 1u);
  auto* writer = static_cast<TResultFile*>(c.writer);
  ASSERT_NE(writer, &task_.result_file);
  // The 0 passed as flags comes back as 64, and the task writer's nesting depth and result version
  // are copied to the new writer.
  EXPECT_EQ(test::Fields(c.flags, c.id, c.progress, c.message, writer->nesting_depth,
                         writer->result_version),
            test::Fields(64u, 7u, &ProgressProc, &MessageProc, 2, 101u));
  EXPECT_EQ(temp_.TempFiles("VOX").size(), 1u);
  EXPECT_EQ(DeleteThread(task_, &c), 0u);
  EXPECT_EQ(c.writer, nullptr);
}

TEST_F(EngineThreadsTest, ThreadFilesAreMergedOneBlockPerThreadInReleaseOrder) {
  vox_ThreadContext a = NewThread();
  vox_ThreadContext b = NewThread();
  MessageProc(a.writer, VOX_MSG_INFO, "a1");
  MessageProc(b.writer, VOX_MSG_INFO, "b1");
  MessageProc(a.writer, VOX_MSG_INFO, "a2");
  MessageProc(b.writer, VOX_MSG_INFO, "b2");
  EXPECT_EQ(temp_.TempFiles("VOX").size(), 2u);

  // b is released first, so its block precedes a's even though a wrote first; the interleaved
  // messages come out grouped by thread.
  DeleteThread(task_, &b);
  DeleteThread(task_, &a);
  EXPECT_TRUE(temp_.TempFiles("VOX").empty());
  ASSERT_TRUE(task_.result_file.Close());

  std::vector<std::string> records;  // the kinds, and the text of each message
  for (const auto& r : test::ReadResultRecords(scratch_.File("job.res")))
    records.push_back(std::to_string(r.kind) + test::MessageText(r));
  EXPECT_EQ(records, (std::vector<std::string>{"1", "29b1", "29b2", "29a1", "29a2", "0"}));
}

// A released thread counts as 100 whatever it last reported, once.
TEST_F(EngineThreadsTest, ReleasingTwiceOrReleasingTheTaskWriterIsHarmless) {
  task_.total_units = 10;
  vox_ThreadContext a = NewThread();
  vox_ThreadContext copy = a;
  ProgressProc(a.writer, 40);
  EXPECT_EQ(task_.worker_progress_sum, 40u);
  // Release replaces a's 40 with 100 in the sum; the repeated and stale releases below must not
  // add it again.
  DeleteThread(task_, &a);
  EXPECT_EQ(DeleteThread(task_, &a), 0u);     // writer already taken out
  EXPECT_EQ(DeleteThread(task_, &copy), 0u);  // stale copy of a released writer
  // This context never went through InitNewThread; releasing it must leave the task's result file
  // open.
  vox_ThreadContext plain = MakeThreadContext(task_, 4, 1);
  EXPECT_EQ(DeleteThread(task_, &plain), 0u);
  EXPECT_TRUE(task_.result_file.is_open());
  EXPECT_EQ(ProgressProc(copy.writer, 50), VOX_CALLBACK_DONE | 4u);  // unknown writer: ignored
  EXPECT_EQ(task_.worker_progress_sum, 100u);
}

TEST(TaskTest, UnreleasedThreadWritersLeaveNoFilesBehind) {
  test::ScratchDir scratch;
  test::TempDirEnv temp(scratch, false);
  {
    // The task is destroyed without DeleteThread; its destruction alone must remove the thread
    // file.
    auto task = std::make_unique<TTask>();
    vox_ThreadContext c = MakeThreadContext(*task, 4, 1);
    InitNewThread(*task, &c);
    EXPECT_EQ(temp.TempFiles("VOX").size(), 1u);
  }
  // No fixture TearDown runs here, so the traps InitNewThread unmasked are restored by hand.
  platform::RestoreDefaultFloatingPointMode();
  EXPECT_TRUE(temp.TempFiles("VOX").empty());
}

}  // namespace
}  // namespace vox

// The result file when the disk misbehaves under it: the disk fills up part-way, its folder
// disappears before the job closes it, the merge cannot map a thread file, or a thread file
// cannot be created. In every case the writer must say it failed, and what is left on disk
// must be the previous file or a clean run of complete records. The faults are played by the
// test file system; the job test of the faults room fills a real disk in a child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "results/result_file.h"
#include "run/engine_threads.h"
#include "run/run_state.h"
#include "run/task.h"
#include "support/faulty_files.h"
#include "support/scratch.h"

namespace vox {
namespace {

namespace fs = std::filesystem;

// The kinds of a result file's records; fails the test on anything that is not a clean
// sequence of whole frames from the header on.
std::vector<uint8_t> FramedKinds(const std::string& bytes) {
  size_t whole = 0;
  std::vector<uint8_t> kinds;
  for (const test::ResultRecord& r : test::SplitResultRecords(bytes, &whole))
    kinds.push_back(r.kind);
  EXPECT_EQ(whole, bytes.size()) << "a cut or broken frame";
  if (!kinds.empty()) {
    EXPECT_EQ(kinds.front(), kKindHeader);
  }
  return kinds;
}

class ResultFileFaultTest : public ::testing::Test {
 protected:
  test::ScratchDir scratch_;
};

// A result file the disk cannot take whole never takes the place of the previous one: the
// close says why, the previous file stays byte for byte, and nothing is left beside it.
TEST_F(ResultFileFaultTest, AFullDiskFailsTheCloseAndKeepsThePreviousFile) {
  const std::string path = scratch_.File("full.res");
  const std::vector<uint8_t> payload(997, 0x5A);
  // Limits that fall inside the header, inside a record, and beyond the first buffer; and a
  // file that sits whole in the buffer until the close, whose last flush is the one refused.
  for (const auto& [limit, records] :
       {std::pair{7, 400}, {15 + 500, 400}, {300007, 400}, {40, 1}}) {
    SCOPED_TRACE("size limit " + std::to_string(limit));
    test::WriteFile(path, "previous results");
    test::FaultyFiles files;
    files.LimitFileSize(limit);
    TResultFile f(path);
    ASSERT_TRUE(f.Open());
    for (int i = 0; i < records; ++i)
      f.WriteRecord(kKindVector, payload.data(), payload.size());
    const Status closed = f.Close();
    EXPECT_FALSE(closed) << "the close must report the lost records";
    // The reason is the full disk's, taken when the write failed, not whatever came later.
    EXPECT_EQ(closed.system_code(), test::ErrorOf(test::FileCall::kWrite)) << closed.message();
    EXPECT_EQ(test::ReadFile(path), "previous results");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator()), 1);
  }
}

// Through the test file system, and on POSIX also through the OS's own (Windows does not
// remove a folder that holds an open file).
TEST_F(ResultFileFaultTest, AFileWhoseFolderIsGoneIsNotReportedAsWritten) {
  for (bool real : {false, true}) {
#ifdef _WIN32
    if (real) break;
#endif
    const fs::path folder = scratch_.path() / (real ? "real" : "played");
    fs::create_directories(folder);
    std::optional<test::FaultyFiles> files;
    if (!real) files.emplace();
    TResultFile f((folder / "job.res").string());
    ASSERT_TRUE(f.Open());
    ASSERT_TRUE(f.WriteMessage("before the folder went", VOX_MSG_INFO));
    if (real)
      fs::remove_all(folder);
    else
      files->RemoveFolder(folder.string());
    f.WriteMessage("after the folder went", VOX_MSG_INFO);
    EXPECT_FALSE(f.Close());
    EXPECT_FALSE(platform::Files().Exists((folder / "job.res").string()));
  }
}

TEST_F(ResultFileFaultTest, AThreadFileThatIsCutShortGivesOnlyItsWholeRecords) {
  const std::string thread_path = scratch_.File("thread.tmp");
  {
    TResultFile t(thread_path);
    ASSERT_TRUE(t.Open());
    for (int i = 0; i < 10; ++i)
      t.WriteMessage(("thread record " + std::to_string(i)).c_str(), VOX_MSG_INFO);
    ASSERT_TRUE(t.Close());
  }
  const std::string whole = test::ReadFile(thread_path);
  const std::vector<uint8_t> kinds = FramedKinds(whole);
  ASSERT_EQ(kinds.size(), 12u);  // header, ten messages, end

  // Cut at every byte: the merge copies exactly the records that are whole before the cut,
  // whether it maps the thread file or has to read it.
  size_t previous = 0;
  test::FaultyFiles files;
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    if (cut == whole.size() / 2) files.Fail(test::FileCall::kMap);
    test::WriteFile(thread_path, whole.substr(0, cut));
    TResultFile job(scratch_.File("job.res"));
    ASSERT_TRUE(job.Open());
    size_t copied = 0;
    // Only the whole file, closing record and all, merges without a complaint.
    EXPECT_EQ(job.Append(thread_path, &copied).ok(), cut == whole.size()) << "cut at " << cut;
    ASSERT_TRUE(job.Close());
    const std::vector<uint8_t> merged = FramedKinds(test::ReadFile(scratch_.File("job.res")));
    ASSERT_EQ(merged.size(), copied + 2) << "cut at " << cut;
    EXPECT_GE(copied, previous);
    EXPECT_LE(copied, 10u);
    previous = copied;
  }
  EXPECT_EQ(previous, 10u);
}

// A thread writer whose temporary file cannot be created (its folder is gone) loses its own
// records and nothing else: the task's records and another thread's stay whole.
TEST_F(ResultFileFaultTest, AThreadFileThatCannotBeCreatedCostsOnlyItsOwnRecords) {
  test::TempDirEnv temp(scratch_, false);
  TTask task;
  task.result_file.set_path(scratch_.File("job.res"));
  ASSERT_TRUE(task.result_file.Open());
  TheRun().current_task.store(&task);

  vox_ThreadContext good = MakeThreadContext(task, 4, 1);
  ASSERT_EQ(InitNewThread(task, &good), 1u);
  // The temporary folder is gone while the second thread registers.
  setenv("TMPDIR", scratch_.File("gone").c_str(), 1);
  vox_ThreadContext lost = MakeThreadContext(task, 4, 1);
  ASSERT_EQ(InitNewThread(task, &lost), 1u);
  setenv("TMPDIR", temp.temp_folder().c_str(), 1);

  good.message(good.writer, VOX_MSG_INFO, "from the good thread");
  lost.message(lost.writer, VOX_MSG_INFO, "from the thread without a file");
  good.progress(good.writer, 50);
  lost.progress(lost.writer, 50);
  task.result_file.WriteMessage("from the job thread", VOX_MSG_INFO);
  DeleteThread(task, &lost);
  DeleteThread(task, &good);
  platform::RestoreDefaultFloatingPointMode();
  ASSERT_TRUE(task.result_file.Close());
  TheRun().current_task.store(nullptr);

  const std::vector<std::string> texts = test::MessageTexts(scratch_.File("job.res"));
  // The lost thread's records are not lost in silence.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].rfind("Thread results lost: cannot create a temporary file", 0), 0u);
  EXPECT_EQ(std::vector(texts.begin() + 1, texts.end()),
            (std::vector<std::string>{"from the job thread", "from the good thread"}));
  EXPECT_TRUE(temp.TempFiles("VOX").empty());
}

}  // namespace
}  // namespace vox

// The pipeline on the job thread's side, run directly on the test thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/engine_log.h"
#include "run/control_channel.h"
#include "run/current_task.h"
#include "run/pipeline.h"
#include "run/run_context.h"
#include "run/run_state.h"
#include "support/faulty_files.h"
#include "support/scratch.h"
#include "vox/vox_sdk_results.h"

namespace vox {
namespace {

// A raw filter that loads (a job whose raw filter cannot be loaded fails).
#define RAW_FILTER "RawfiltPath=" VOX_TEST_ENGINE_DIR "/test_schedule.eng\n"

std::vector<uint32_t> g_progress;
void Record(void*, uint32_t code, uint32_t value) {
  if (code == kCallbackProgress) g_progress.push_back(value);
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterHostCallback(Record, nullptr);
    g_progress.clear();
    TheRun().progress.store(0);
    TheRun().break_flag.store(0);
  }

  // Runs a job text the way a text run does, or (without text) the job file at job_path;
  // returns the exit code.
  uint32_t Run(const std::string& text, const std::string& job_path = "") {
    OpenEngineLog();
    auto* context = new TRunContext;
    context->job_path = job_path;
    context->job_text = text;
    context->window = OpenControlWindow();
    window_ = context->window;
    context->AddRef();
    outcome_ = text.empty() ? ReadJobFileAndRun(context) : RunPipeline(context);
    return outcome_.exit_code;
  }
  uint32_t RunFile(const std::string& path) { return Run("", path); }
  uint32_t RunText(const std::string& text) { return Run(text); }

  test::ScratchDir scratch_;
  test::TempDirEnv temp_{scratch_, true};
  uint64_t window_ = 0;
  RunOutcome outcome_{};
};

TEST_F(PipelineTest, FinishedJobReadsProgress99WithoutTellingTheHost) {
  const std::string result = scratch_.File("a.res");
  EXPECT_EQ(RunText(test::JobText("A", result, RAW_FILTER)), 0u);
  EXPECT_EQ(TheRun().progress.load(), 99u);
  EXPECT_TRUE(g_progress.empty());
  EXPECT_EQ(CurrentTask(), nullptr);
  EXPECT_FALSE(ControlWindowIsOpen(window_));
  EXPECT_FALSE(EngineLogIsOpen());
}

TEST_F(PipelineTest, ARawFilterThatCannotBeLoadedEndsWith6AndTheClosedResultFileSaysWhy) {
  const std::string result = scratch_.File("r.res");
  EXPECT_EQ(RunText(test::JobText("R", result, "RawfiltPath=/nowhere/rf.dll\n")), 6u);
  const std::string reason = "raw filter cannot be loaded: engine '/nowhere/rf.dll': ";
  EXPECT_EQ(outcome_.failure.message().substr(0, reason.size()), reason);
  // The reason is an error message, between the markers, in a closed file.
  EXPECT_EQ(
      test::MessageTexts(result),
      (std::vector<std::string>{"RawFilter", outcome_.failure.message(), "RawFilter - OK", ""}));
  EXPECT_EQ(test::MessageTexts(result, VOX_MSG_RECORD_ERROR),
            std::vector<std::string>{outcome_.failure.message()});
  EXPECT_EQ(test::ReadResultRecords(result).back().kind, 0);
}

// Trusted engine folders: a raw filter or an engine outside them ends the job with 6 and
// says why; inside them the job runs (no list: every other test here; the list's rules:
// TrustedFolders).
TEST_F(PipelineTest, LibrariesOutsideTheTrustedFoldersEndTheJobWith6) {
  const std::string engine = "Type=1\nEnginePath=" VOX_TEST_ENGINE_DIR "/test_schedule.eng\n";
  const struct {
    const char* folders;
    std::string extra;
    uint32_t exit_code;
  } cases[] = {
      {VOX_TEST_ENGINE_DIR, RAW_FILTER, 0}, {"/nowhere", RAW_FILTER, 6}, {"/nowhere", engine, 6}};
  for (const auto& c : cases) {
    ::setenv("VOX_ENGINE_DIRS", c.folders, 1);
    EXPECT_EQ(RunText(test::JobText("T", scratch_.File("t.res"), c.extra)), c.exit_code) << c.extra;
    if (c.exit_code != 0) {
      EXPECT_NE(outcome_.failure.message().find("': refused: "), std::string::npos)
          << outcome_.failure.message();
    }
  }
  ::unsetenv("VOX_ENGINE_DIRS");
}

TEST_F(PipelineTest, FileJobsWithCrLfAndLfLineEndsRunAlike) {
  const std::string lf =
      test::WriteFile(scratch_.File("lf.job"), test::JobText("L", "lf.res", RAW_FILTER));
  const std::string crlf = test::WriteFile(scratch_.File("crlf.job"),
                                           "[JOB]\r\nName=L\r\nResultPath=crlf.res\r\n" RAW_FILTER);
  EXPECT_EQ(RunFile(lf), 0u);
  EXPECT_EQ(RunFile(crlf), 0u);
  EXPECT_EQ(test::ReadFile(scratch_.File("lf.res")), test::ReadFile(scratch_.File("crlf.res")));
  EXPECT_EQ(LastJobLabels().name, "L");
}

TEST_F(PipelineTest, UnreadableEmptyOrUnsubstitutableJobFileEndsWith5AndLeavesWindowAndLogOpen) {
  const std::string missing = scratch_.File("missing.job");
  EXPECT_EQ(RunFile(missing), 5u);
  EXPECT_TRUE(ControlWindowIsOpen(window_));
  EXPECT_TRUE(EngineLogIsOpen());
  CloseEngineLog();
  auto logs = temp_.EngineLogTexts();
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back().rfind("Process fault: " + missing + " (", 0), 0u) << logs.back();

  const std::string open =
      test::WriteFile(scratch_.File("open.job"), test::JobText("O", "$(OUT.res"));
  EXPECT_EQ(RunFile(open), 5u);
  CloseEngineLog();
  logs = temp_.EngineLogTexts();
  EXPECT_EQ(logs.back(), "Process fault: " + open + " (Cannot substitute variables)\njob file '" +
                             open + "': cannot substitute variables: a \"$(\" is never closed\n");
  EXPECT_FALSE(std::filesystem::exists(scratch_.File("O.res")));
  CloseControlWindow(window_);

  EXPECT_EQ(RunFile(test::WriteFile(scratch_.File("empty.job"), "")), 5u);
  CloseEngineLog();
  CloseControlWindow(window_);
}

// A job file saved with a byte-order mark runs, and what it gets wrong reaches the result
// file as warning messages and the engine log, each naming the file and line.
TEST_F(PipelineTest, ByteOrderMarkJobRunsAndItsMistakesBecomeWarningRecords) {
  const std::string job =
      test::WriteFile(scratch_.File("bom.job"),
                      "\xEF\xBB\xBF[JOB]\nName=W\nResultPath=$(OUT)w.res\nNumPoints=1\n" RAW_FILTER
                      "[POINT:1]\nPosx=1\n");
  ASSERT_EQ(RunFile(job), 0u);
  const auto warnings = test::MessageTexts(scratch_.File("w.res"), VOX_MSG_RECORD_WARNING);
  const std::vector<std::string> expected = {
      job + " line 3: $(OUT) names no variable of the run; replaced by nothing",
      job + " line 7: unknown key Posx in [POINT:1] is ignored; did you mean PosX?"};
  EXPECT_EQ(warnings, expected);
  const std::string log = temp_.EngineLogTexts().back();
  for (const std::string& warning : expected)
    EXPECT_NE(log.find("Warning: " + warning + "\n"), std::string::npos) << log;
}

// Whatever becomes of a run, the previous file at its result path is replaced by a file the
// run closed (failures included: their messages are in it) or stays byte for byte; nothing
// the run made is left beside it. A full disk: AFullDiskFailsTheCloseAndKeepsThePreviousFile
// (its reason) and JobFaultTest.ADiskThatFillsDuringTheRunEndsWith11... (the exit code).
TEST_F(PipelineTest, APreviousResultIsReplacedWholeOrKept) {
  const std::string result = scratch_.File("r.res");
  const struct {
    const char* name;
    void (*fault)(test::FaultyFiles&);
    std::string sections;
    uint32_t exit_code;
    std::string reason;
    uint32_t system_code;  // of the call that failed, when a system call did
  } cases[] = {
      {"done", nullptr, "", 0, "", 0},
      {"unusable data", nullptr, "NumFiles=1\n[FILE:1]\nName=" + scratch_.File("no.raw"), 8,
       "raw file", 0},
      {"refused rename", [](test::FaultyFiles& f) { f.Fail(test::FileCall::kRename); }, "", 11,
       "cannot replace the previous file", test::ErrorOf(test::FileCall::kRename)},
      {"another run", [](test::FaultyFiles& f) { f.Fail(test::FileCall::kLock); }, "", 7,
       "result file '" + result + "': in use by another run", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(result, "previous");
    {
      test::FaultyFiles files;
      if (c.fault != nullptr) c.fault(files);
      EXPECT_EQ(RunText(test::JobText("R", result, RAW_FILTER + c.sections + "\n")), c.exit_code);
    }
    EXPECT_NE(outcome_.failure.message().find(c.reason), std::string::npos)
        << outcome_.failure.message();
    if (c.system_code != 0) {
      EXPECT_EQ(outcome_.failure.system_code(), c.system_code);
    }
    if (c.exit_code == 0 || c.exit_code == 8) {
      EXPECT_EQ(test::ReadResultRecords(result).back().kind, 0);
    } else {
      EXPECT_EQ(test::ReadFile(result), "previous");
    }
    EXPECT_FALSE(std::filesystem::exists(result + ".tmp") ||
                 std::filesystem::exists(result + ".lock"));
  }
}

// An output that would overwrite an input or another output ends the run with 7 before
// anything is written; the reason names both files, however the path reaches them.
TEST_F(PipelineTest, OutputsThatWouldOverwriteInputsOrEachOtherEndWith7) {
  const std::string raw = test::WriteFile(scratch_.File("a.raw"), "raw bytes");
  std::filesystem::create_directory(scratch_.File("sub"));
#ifdef _WIN32
  const std::string other_way = scratch_.File("sub/../A.RAW");
#else
  const std::string other_way = scratch_.File("sub/../link.raw");
  std::filesystem::create_symlink(raw, scratch_.File("link.raw"));
#endif
  const std::string job = scratch_.File("j.job");
  const std::string occupation = "NumFiles=1\nNumPoints=1\nNumOccups=1\n[FILE:1]\nName=" + raw +
                                 "\n[POINT:1]\nName=P\n[OCCUP:1]\nFile=1\nPoint=1\nGGAPath=";
  const struct {
    std::string result, sections, reason;
  } cases[] = {
      {job, "", "result file '" + job + "' would overwrite the job file '" + job + "'"},
      {other_way, occupation + "x.gga",
       "result file '" + other_way + "' would overwrite the data file of FILE:1 '" + raw + "'"},
      {scratch_.File("x.gga"), occupation + scratch_.File("x.gga"),
       "NMEA output of OCCUP:1 '" + scratch_.File("x.gga") +
           "' is the same file as the result file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    test::WriteFile(job, test::JobText("J", c.result, c.sections + "\n"));
    const std::string job_text = test::ReadFile(job);
    EXPECT_EQ(RunFile(job), 7u);
    EXPECT_EQ(outcome_.failure.message().rfind(c.reason, 0), 0u) << outcome_.failure.message();
    EXPECT_EQ(test::ReadFile(job), job_text);
    EXPECT_EQ(test::ReadFile(raw), "raw bytes");
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("x.gga")));
  }
}

}  // namespace
}  // namespace vox

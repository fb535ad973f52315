// Whole jobs through the public host API of libvox.so, as a host runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <vector>

#include "support/host_recorder.h"
#include "support/scratch.h"
#include "vox/vox_host.h"

extern "C" uint32_t PingFromC(vox_ControlHandle handle);

namespace {

vox::test::HostRecorder& g_recorder = vox::test::HostRecorder::Instance();

class RunApiTest : public ::testing::Test {
 protected:
  void SetUp() override { g_recorder.Clear(); }

  // Registers the recorder on h (it stays registered for good after the first time) and
  // waits for the job's exit code.
  uint32_t WaitForEnd(vox_ControlHandle h) {
    return g_recorder.WaitForEnd(h, std::chrono::seconds(20));
  }

  uint32_t RunJob(const std::string& path) { return WaitForEnd(RunProcess(path.c_str())); }
  // Writes a job file into the scratch folder; returns its path.
  std::string Job(const std::string& name, const std::string& text) {
    return vox::test::WriteFile(scratch_.File(name), text);
  }
  std::vector<std::string> Messages(const std::string& result) {
    return vox::test::MessageTexts(scratch_.File(result));
  }

  static std::string FailureText() {
    char text[1024];
    GetEngineFailureText(text, sizeof text);
    return text;
  }

  vox::test::ScratchDir scratch_;
  vox::test::TempDirEnv temp_{scratch_, true};
};

TEST_F(RunApiTest, JobWithOnlyAJobSectionWritesAResultFileAndEndsWith0) {
  const std::string result = scratch_.File("only.res");
  const std::string job = Job("only.job", vox::test::JobText("Only", "only.res"));
  EXPECT_EQ(RunJob(job), 0u);

  const auto records = vox::test::ReadResultRecords(result);
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records.front().kind, 1);
  EXPECT_EQ(records.front().payload.size(), 10u);
  EXPECT_EQ(records.back().kind, 0);
  EXPECT_EQ(Messages("only.res"), (std::vector<std::string>{"RawFilter", "RawFilter - OK", ""}));

  char name[16], path[512];
  EXPECT_EQ(GetEngineJobName(name, sizeof name), 4u);
  EXPECT_STREQ(name, "Only");
  GetEngineResultPath(path, sizeof path);
  EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(result));
  EXPECT_EQ(temp_.EngineLogs().size(), 1u);
  EXPECT_EQ(GetEngineFailureText(nullptr, 0), 0u);
}

TEST_F(RunApiTest, WideAndVariablePathsRunTheSameJob) {
  const std::string job = Job("w.job", vox::test::JobText("W", "$(DIR)/w.res"));
  const std::wstring wide = std::filesystem::path(job).wstring();
  EXPECT_EQ(WaitForEnd(RunProcessW(wide.c_str())), 0u);  // $(DIR) reads as nothing: "/w.res"
  SetUp();
  const std::string dir = "DIR=" + scratch_.path().string();
  const char* vars[] = {"DIR=/nowhere", dir.c_str()};
  EXPECT_EQ(WaitForEnd(RunProcessWithVariables(job.c_str(), vars, 2)), 0u);
  EXPECT_TRUE(std::filesystem::exists(scratch_.File("w.res")));
}

TEST_F(RunApiTest, FailuresEndWithTheirExitCodes) {
  // A waiting run returns 1 whatever the exit code.
  EXPECT_EQ(RunProcessAndWait(scratch_.File("absent.job").c_str()), 1u);
  const std::wstring wide = std::filesystem::path(scratch_.File("absent.job")).wstring();
  EXPECT_EQ(RunProcessAndWaitW(wide.c_str()), 1u);
  // 5: no job file (a "$(" left open: PipelineTest.UnreadableEmptyOrUnsubstitutable...).
  SetUp();
  EXPECT_EQ(RunJob(scratch_.File("missing.job")), 5u);
  EXPECT_EQ(FailureText(), "job file '" + scratch_.File("missing.job") +
                               "': cannot open: No such file or directory");
  // 6: no [JOB] section; nothing is created.
  SetUp();
  EXPECT_EQ(RunJob(Job("nojob.job", "[POINT1]\nName=A\nResultPath=nojob.res\n")), 6u);
  EXPECT_FALSE(std::filesystem::exists(scratch_.File("nojob.res")));
  // 6 for an engine that cannot be loaded: EachReasonAnEngineCannotBeLoadedForIsToldApart.
  // 7: the result file's folder does not exist.
  SetUp();
  EXPECT_EQ(RunJob(Job("nofolder.job", vox::test::JobText("N", "no/such/folder/x.res"))), 7u);
  const auto logs = temp_.EngineLogTexts();
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(logs.back().find("Can not open result file: "), std::string::npos) << logs.back();
}

TEST_F(RunApiTest, UnusableRawFileFailsPreparationWith8AfterScanningEveryFile) {
  const std::string job =
      Job("prep.job", vox::test::JobText("Prep", "prep.res", "NumFiles=2\n") +
                          "[FILE:1]\nName=missing.raw\n" +
                          "[FILE:2]\nName=" VOX_SHARED_DIR "/data/gnss/igs15904.sp3\n");
  EXPECT_EQ(RunJob(job), 8u);
  // The reason names the first unusable file and what the system said when it was opened.
  const std::string reason =
      "raw file " + scratch_.File("missing.raw") + ": cannot open: No such file or directory";
  EXPECT_EQ(Messages("prep.res"), (std::vector<std::string>{"Can not prepare data", reason}));
  EXPECT_EQ(FailureText(), reason);
  const std::string log = temp_.EngineLogTexts().back();
  EXPECT_NE(log.find("Precise Ephemeris:\nG01 - "), std::string::npos);  // the orbit file too
  EXPECT_NE(log.find("Can not prepare data\n" + reason + "\n"), std::string::npos);
}

TEST_F(RunApiTest, EachReasonAnEngineCannotBeLoadedForIsToldApart) {
  const std::string engines = VOX_TEST_ENGINE_DIR;
  const struct {
    std::string engine, reason;
  } cases[] = {
      {scratch_.File("absent.eng"), "not found"},
      {Job("text.eng", "[JOB]\n"), "not a loadable library: "},
      {engines + "/test_v21.eng", "interface version 21, expected 22"},
      {engines + "/test_nocap.eng", "missing entry point eng_GetEngineCapability"},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(
        RunJob(Job("e.job", vox::test::JobText("E", "e.res", "Type=1\nEnginePath=" + c.engine))),
        6u);
    const std::string reason = "engine '" + c.engine + "': " + c.reason;
    EXPECT_EQ(FailureText().substr(0, reason.size()), reason);
    const std::string log = temp_.EngineLogTexts().back();
    EXPECT_NE(log.find("Can not parse input file\n" + reason), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(scratch_.File("e.res")));  // nothing is created
  }
}

TEST_F(RunApiTest, TextRunNeverReports5AndTakesCrLfText) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(scratch_.path());
  const uint32_t code = WaitForEnd(RunMultiSiteTask("[JOB]\r\nName=T\r\nResultPath=t.res\r\n"));
  std::filesystem::current_path(previous);
  EXPECT_EQ(code, 0u);
  char name[8];
  GetEngineJobName(name, sizeof name);
  EXPECT_STREQ(name, "T");
  EXPECT_TRUE(std::filesystem::exists(scratch_.File("t.res")));
}

// A job file that is a FIFO keeps the job thread waiting in its read until the test writes
// the job text: a job that is "running" for as long as the test needs.
class BlockedJob {
 public:
  explicit BlockedJob(const std::string& path) : path_(path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  }
  void Release(const std::string& text) { vox::test::WriteFile(path_, text); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(RunApiTest, ARunningJobAnswersAndASecondRunMeanwhileIsRefusedWithItsOwnLog) {
  BlockedJob blocked(scratch_.File("blocked.job"));
  vox_ControlHandle first = RunProcess(blocked.path().c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(temp_.EngineLogs().size(), 1u);
  const std::string first_log = temp_.EngineLogs().front();

  const std::string other = Job("other.job", vox::test::JobText("X", "other.res"));
  EXPECT_EQ(RunProcess(other.c_str()), nullptr);
  EXPECT_EQ(RunProcessAndWait(other.c_str()), 0u);
  EXPECT_EQ(RunMultiSiteTask("[JOB]\nName=Y\n"), nullptr);
  const auto logs = temp_.EngineLogs();
  ASSERT_EQ(logs.size(), 4u);
  for (const auto& log : logs) {
    if (log == first_log) continue;
    EXPECT_EQ(vox::test::ReadFile(log), "Program is busy\n");
  }
  // The running job answers, also through the C header's declarations.
  EXPECT_EQ(SendEngineControl(first, VOX_CMD_EXIT_CODE, 0), VOX_EXIT_STILL_ACTIVE);
  EXPECT_EQ(PingFromC(first), 4u);
  EXPECT_NE(SendEngineControl(first, VOX_CMD_THREAD_ID, 0), 0u);
  char title[64];
  EXPECT_EQ(GetEngineControlTitle(first, title, sizeof title), 19u);
  EXPECT_STREQ(title, "EngineControlWindow");

  blocked.Release(vox::test::JobText("Blocked", "blocked.res"));
  EXPECT_EQ(WaitForEnd(first), 0u);
  // Its handle answers 0 from then on (also beside a newer job's:
  // ControlChannelTest.StaleHandlesFindNothing, JobFaultTest...WhileHostThreadsSendCommands).
  EXPECT_EQ(PingFromC(first), 0u);
  EXPECT_FALSE(std::filesystem::exists(scratch_.File("other.res")));
  EXPECT_EQ(vox::test::ReadResultRecords(scratch_.File("blocked.res")).back().kind, 0);
  EXPECT_EQ(vox::test::ReadFile(first_log).find("Program is busy"), std::string::npos);
}

}  // namespace

// Checking a job without running it: voxrun --check as a user runs it, and the host export's
// busy answer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "support/host_recorder.h"
#include "support/process.h"
#include "support/scratch.h"
#include "vox/vox_host.h"

namespace {

const std::string kEngines =
    "Type=1\nEnginePath=" VOX_TEST_ENGINE_DIR "/test_probe.eng\nRawfiltPath=" VOX_TEST_ENGINE_DIR
    "/test_schedule.eng\n";

class JobCheckTest : public ::testing::Test {
 protected:
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  vox::test::ScratchDir scratch_;
  vox::test::TempDirEnv temp_{scratch_, false};
};

// Each diagnostic with its file and line or its reason, the code the run would end with, and
// nothing written beside the job. A run that fails before it could run shows the job file's
// warnings too, among them where a relative engine path was looked for.
TEST_F(JobCheckTest, VoxrunCheckPrintsEveryDiagnosticAndExitsWithTheRunsCodeWritingNothing) {
  const std::string job = scratch_.File("c.job");
  const struct {
    std::string mode, extra_lines;
    int code;
    std::string expected[2];
  } cases[] = {
      {"--check",
       kEngines + "ElevatoinMask=10\n",
       0,
       {"warning: " + job + " line 7: unknown key ElevatoinMask in [JOB] is ignored",
        "check: exit code 0: the job can run; result: " + scratch_.File("c.res")}},
      {"--check",
       kEngines + "NumFiles=1\n[FILE:1]\nName=missing.raw\n",
       8,
       {"error: raw file " + scratch_.File("missing.raw") + ": cannot open: No such file",
        "check: exit code 8: data preparation failed"}},
      {"--check",
       "Type=1\nEnginePath=nowhere/x.eng\n",
       6,
       {"warning: " + job +
            " line 5: EnginePath=nowhere/x.eng in [JOB]: no such file in the "
            "current folder " +
            std::filesystem::current_path().string(),
        "error: engine 'nowhere/x.eng': not found"}},
      {"",
       "Type=1\nEnginePath=nowhere/x.eng\n",
       6,
       {"voxrun: engine 'nowhere/x.eng': not found",
        "warning: " + job + " line 5: EnginePath=nowhere/x.eng in [JOB]: no such file"}},
      {"--check",
       kEngines + "NumOccups=1\n[OCCUP:1]\nGGAPath=no/o.nmea\n",
       0,
       {"warning: NMEA output of [OCCUP:1] '" + scratch_.File("no/o.nmea") +
            "': its folder does not exist",
        "check: exit code 0"}},
      {"--check",
       kEngines + "NumFiles=1\n[FILE:1]\nName=c.res\n",
       7,
       {"error: result file '" + scratch_.File("c.res") + "' would overwrite the data file of",
        "check: exit code 7: result file cannot be opened"}},
  };
  for (const auto& c : cases) {
    vox::test::WriteFile(job, vox::test::JobText("Check", "c.res", c.extra_lines));
    const std::set<std::string> before = Entries();
    int status = 0;
    const std::string out = vox::test::RunCommand(
        std::string(VOX_VOXRUN) + " -q " + c.mode + " " + job + " 2>&1", status);
    EXPECT_EQ(WEXITSTATUS(status), c.code) << out;
    for (const std::string& line : c.expected)
      EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
    if (c.mode == "--check") {
      EXPECT_EQ(Entries(), before) << out;
    }
  }
}

// A job running in the process makes a check busy as it makes a run busy, and the check
// leaves the running job's labels alone.
TEST_F(JobCheckTest, ACheckWhileAJobRunsIsRefusedAsBusy) {
  const std::string blocked = scratch_.File("blocked.job");
  ASSERT_EQ(mkfifo(blocked.c_str(), 0600), 0);
  vox_ControlHandle running = RunProcess(blocked.c_str());
  ASSERT_NE(running, nullptr);
  const std::string other =
      vox::test::WriteFile(scratch_.File("other.job"), vox::test::JobText("Other", "o.res"));
  EXPECT_EQ(CheckProcessJob(other.c_str()), static_cast<uint32_t>(VOX_EXIT_STILL_ACTIVE));
  EXPECT_EQ(GetEngineCheckText(nullptr, 0), 0u);

  vox::test::WriteFile(blocked, vox::test::JobText("Blocked", "blocked.res"));
  EXPECT_EQ(vox::test::HostRecorder::Instance().WaitForEnd(running, std::chrono::seconds(20)), 0u);
  EXPECT_EQ(CheckProcessJob(other.c_str()), 0u);
  char name[16];
  GetEngineJobName(name, sizeof name);
  EXPECT_STREQ(name, "Other");
  EXPECT_FALSE(std::filesystem::exists(scratch_.File("o.res")));
}

}  // namespace

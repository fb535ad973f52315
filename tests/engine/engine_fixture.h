// A scratch world for engine tests: a private temporary folder holding an "engine" folder, so
// that the engine log is really written there, and a record file the test engines append to.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/engine_log.h"
#include "support/scratch.h"

namespace vox::testing {

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VOX_TEST_RECORD", RecordPath().c_str(), 1);
    ::unsetenv("VOX_TEST_BLOCK_SIZE");
    ::unsetenv("VOX_TEST_PARAM_NAMES");
    log_path_ = OpenEngineLog();
  }
  void TearDown() override {
    CloseEngineLog();
    ::unsetenv("VOX_TEST_RECORD");
  }

  static std::string EngineFile(const std::string& name) {
    return std::string(VOX_TEST_ENGINE_DIR) + "/" + name;
  }
  std::string RecordPath() const { return scratch_.File("record.txt"); }
  const std::filesystem::path& scratch() const { return scratch_.path(); }

  // Closes the engine log and returns its lines; call once, at the end of a test.
  std::vector<std::string> LogLines() {
    CloseEngineLog();
    return test::FileLines(log_path_);
  }
  std::vector<std::string> RecordLines() const { return test::FileLines(RecordPath()); }

 private:
  test::ScratchDir scratch_;
  test::TempDirEnv temp_{scratch_, true};
  std::string log_path_;
};

}  // namespace vox::testing

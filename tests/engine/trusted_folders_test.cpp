// Loading engines only from the folders a host trusts: paths compared after links and ".."
// are resolved, the host's list winning over the environment variable.
#include <gmock/gmock.h>

#include <filesystem>
#include <optional>

#include "engine/engine.h"
#include "engine/trusted_folders.h"
#include "engine_fixture.h"
#include "platform/platform.h"
#include "vox/vox_host.h"

namespace vox {
namespace {

namespace fs = std::filesystem;

class TrustedFolders : public testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    for (const char* folder : {"in", "in2", "out"}) {
      fs::create_directories(scratch() / folder);
      fs::copy_file(EngineFile("test_params.eng"), scratch() / folder / "e.eng");
    }
    // Wine cannot make links: the rows that need them are left out there.
    std::error_code failed;
    fs::create_directory_symlink(scratch() / "in", scratch() / "link_to_in", failed);
    if (!failed)
      fs::create_symlink(scratch() / "out" / "e.eng", scratch() / "in" / "escape.eng", failed);
    links_ = !failed;
  }
  void TearDown() override {
    ::unsetenv(kEngineFoldersVariable);
    SetTrustedEngineFolders(nullptr);
    EngineFixture::TearDown();
  }
  // "@" in a list or a path stands for the scratch folder, "|" for the OS's list separator.
  std::string Expand(std::string text) const {
    for (size_t at; (at = text.find('@')) != std::string::npos;)
      text.replace(at, 1, scratch().string());
    for (char& c : text)
      if (c == '|') c = platform::kPathListSeparator;
    return text;
  }
  bool links_ = false;
};

TEST_F(TrustedFolders, OnlyLibrariesInsideAListedFolderLoad) {
  struct Case {
    std::optional<const char*> list;  // nullopt: variable unset
    const char* engine;
    bool loads;
    bool needs_links = false;
  };
  const Case cases[] = {
      {std::nullopt, "@/out/e.eng", true},  // no list: as ever
      {"@/in", "@/in/e.eng", true},
      {"@/in", "@/out/e.eng", false},
      {"@/in", "@/in/../out/e.eng", false},
      {"@/in", "@/in/escape.eng", false, true},  // a link out of the folder
      {"@/in", "@/in2/e.eng", false},            // a name that only begins like the folder
      {"@/link_to_in", "@/in/e.eng", true, true},
      {"@/nowhere|@/out|@/in/", "@/in/e.eng", true},
      {"", "@/in/e.eng", false},  // an empty list trusts nothing
  };
  for (const Case& c : cases) {
    if (c.needs_links && !links_) continue;
#ifdef _WIN32
    // The C runtime removes a variable set to nothing: an empty list cannot be given there.
    if (c.list && **c.list == '\0') continue;
#endif
    const std::string path = Expand(c.engine);
    if (c.list) {
      ::setenv(kEngineFoldersVariable, Expand(*c.list).c_str(), 1);
    } else {
      ::unsetenv(kEngineFoldersVariable);
    }
    const std::unique_ptr<TEngine> engine = TEngine::Load(path);
    EXPECT_EQ(engine->loaded(), c.loads) << path << " with " << c.list.value_or("(unset)");
    if (!c.loads) {
      EXPECT_THAT(engine->failure().message(),
                  ::testing::StartsWith("engine '" + path + "': refused: "));
    }
  }
}

TEST_F(TrustedFolders, HostListWinsOverTheVariableUntilDropped) {
  ::setenv(kEngineFoldersVariable, Expand("@/out").c_str(), 1);
  SetTrustedEngineFolders(Expand("@/in").c_str());
  EXPECT_TRUE(TEngine::Load(Expand("@/in/e.eng"))->loaded());
  EXPECT_FALSE(TEngine::Load(Expand("@/out/e.eng"))->loaded());
  SetTrustedEngineFolders(nullptr);
  EXPECT_TRUE(TEngine::Load(Expand("@/out/e.eng"))->loaded());
}

}  // namespace
}  // namespace vox

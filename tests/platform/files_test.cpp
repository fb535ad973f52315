// The OS's file system, the same on POSIX and Windows: what the library's writers rely on
// (a refused call says so, a rename replaces whole, a lock keeps out every other opening), and
// the read-back that stands in for a mapping the file system refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/faulty_files.h"
#include "support/scratch.h"

namespace vox::platform {
namespace {

std::string Name(const std::string& path) {
  return path.substr(path.find_last_of("\\/") + 1);
}

class FilesTest : public ::testing::Test {
 protected:
  // A file holding text, written through the OS's file system.
  std::string Make(const std::string& name, const std::string& text) {
    const std::string path = scratch_.File(name);
    auto file = OsFiles().Open(path, FileAccess::kWrite, FileCreation::kCreateAlways);
    EXPECT_TRUE(file && file->Write(text.data(), text.size()) == int64_t(text.size()));
    EXPECT_TRUE(file && file->Sync());
    return path;
  }
  static std::unique_ptr<File> OpenRead(const std::string& path) {
    return OsFiles().Open(path, FileAccess::kRead, FileCreation::kOpenExisting);
  }
  static std::string Text(const MappedFile& view) {
    return std::string(reinterpret_cast<const char*>(view.data()), view.size());
  }

  test::ScratchDir scratch_;
};

TEST_F(FilesTest, TemporaryFilesCarryThePrefixAndCanBeRemoved) {
  const std::string folder = scratch_.path().string() + "/";
  const std::string a = OsFiles().CreateUniqueTempFile(folder, "VOX");
  const std::string b = OsFiles().CreateUniqueTempFile(folder, "VOX");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(Name(a).rfind("VOX", 0), 0u);
  EXPECT_EQ(Name(a).substr(Name(a).size() - 4), ".tmp");
  EXPECT_TRUE(OsFiles().Exists(a));
  EXPECT_FALSE(OsFiles().IsFolder(a));
  EXPECT_TRUE(OsFiles().IsFolder(folder));
  EXPECT_TRUE(OsFiles().Remove(a));
  EXPECT_FALSE(OsFiles().Exists(a));
  EXPECT_FALSE(OsFiles().Remove(a));
  EXPECT_TRUE(OsFiles().CreateUniqueTempFile(folder + "missing/", "VOX").empty());
  const std::string temp = TempFolder();
  EXPECT_TRUE(temp.back() == '/' || temp.back() == '\\');
}

TEST_F(FilesTest, ReadsSeeksMapsAndResizes) {
  const std::string path = Make("data.bin", "0123456789");
  {
    auto file = OpenRead(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 10);
    auto view = OsFiles().Map(*file);
    ASSERT_TRUE(view);
    EXPECT_EQ(Text(*view), "0123456789");
    ASSERT_TRUE(file->Seek(6));
    char tail[8] = {};
    EXPECT_EQ(file->Read(tail, sizeof tail), 4);
    EXPECT_STREQ(tail, "6789");
    EXPECT_FALSE(file->Seek(-1));
  }
  ASSERT_TRUE(OsFiles().Resize(path, 4));
  EXPECT_EQ(OpenRead(path)->Size(), 4);
  EXPECT_TRUE(OsFiles().Open(path, FileAccess::kWrite, FileCreation::kCreateAlways));
  auto emptied = OpenRead(path);
  ASSERT_TRUE(emptied);
  EXPECT_EQ(emptied->Size(), 0);
  EXPECT_FALSE(OsFiles().Map(*emptied));  // nothing to map
  EXPECT_FALSE(OpenRead(scratch_.File("missing.bin")));
  EXPECT_NE(LastSystemError(), 0u);
  EXPECT_FALSE(OpenRead(scratch_.path().string()));  // a folder is no file
  EXPECT_FALSE(OsFiles().Resize(scratch_.File("missing.bin"), 0));
}

TEST_F(FilesTest, ARenameReplacesTheTargetWhole) {
  const std::string target = Make("job.res", "old results");
  const std::string next = Make("job.res.new", "new");
  ASSERT_TRUE(OsFiles().Rename(next, target));
  EXPECT_EQ(test::ReadFile(target), "new");
  EXPECT_FALSE(OsFiles().Exists(next));
  // A refused rename leaves the target as it was.
  EXPECT_FALSE(OsFiles().Rename(next, target));
  EXPECT_FALSE(OsFiles().Rename(target, scratch_.File("missing/job.res")));
  EXPECT_EQ(test::ReadFile(target), "new");
}

TEST_F(FilesTest, ALockKeepsOutEveryOtherOpeningUntilItsFileCloses) {
  const std::string path = Make("job.lock", "x");
  auto first = OpenRead(path);
  auto second = OpenRead(path);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(OsFiles().Lock(*first));
  EXPECT_FALSE(OsFiles().Lock(*second));
  first.reset();
  EXPECT_TRUE(OsFiles().Lock(*second));
}

// A claim keeps out every other claimer of its path and takes its file with it when it ends;
// a file left behind by a claimer that died does not stand in the way.
TEST_F(FilesTest, AClaimIsExclusiveAndLeavesNothingBehind) {
  const std::string path = Make("r.res.lock", "");
  bool elsewhere = true;
  auto first = OsFiles().Claim(path, elsewhere);
  ASSERT_TRUE(first);
  EXPECT_FALSE(elsewhere);
  EXPECT_FALSE(OsFiles().Claim(path, elsewhere));
  EXPECT_TRUE(elsewhere);
  first.reset();
  EXPECT_FALSE(OsFiles().Exists(path));
  EXPECT_TRUE(OsFiles().Claim(path, elsewhere));
  EXPECT_FALSE(OsFiles().Claim(scratch_.File("missing/r.res.lock"), elsewhere));
  EXPECT_FALSE(elsewhere);
}

// Paths that reach one file by other ways have one key; a file about to be made has the key
// of its resolved folder and name.
TEST_F(FilesTest, PathsToOneFileHaveOneKey) {
  const std::string file = Make("a.raw", "x");
  std::filesystem::create_directory(scratch_.File("sub"));
  EXPECT_EQ(FileKey(file), FileKey(scratch_.File("sub/../a.raw")));
  EXPECT_EQ(FileKey(scratch_.File("new.res")), FileKey(scratch_.File("sub/../new.res")));
  EXPECT_NE(FileKey(file), FileKey(scratch_.File("new.res")));
  EXPECT_NE(FileKey(file), FileKey(scratch_.File("sub")));
#ifdef _WIN32
  EXPECT_EQ(FileKey(file), FileKey(scratch_.File("A.RAW")));
  EXPECT_EQ(FileKey(scratch_.File("new.res")), FileKey(scratch_.File("NEW.RES")));
#else
  std::filesystem::create_symlink(scratch_.path(), scratch_.File("link"));
  EXPECT_EQ(FileKey(file), FileKey(scratch_.File("link/a.raw")));
  EXPECT_EQ(FileKey(scratch_.File("new.res")), FileKey(scratch_.File("link/new.res")));
#endif
}

// A file system that will not map a file still gives its whole content, read instead.
TEST_F(FilesTest, AWholeFileIsReadWhereItCannotBeMapped) {
  const std::string path = Make("thread.tmp", "records");
  test::FaultyFiles files;
  files.Fail(test::FileCall::kMap);
  auto file = Files().Open(path, FileAccess::kRead, FileCreation::kOpenExisting);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Seek(3));
  auto whole = LoadWholeFile(*file);
  ASSERT_TRUE(whole);
  EXPECT_EQ(Text(*whole), "records");
  EXPECT_EQ(files.Count(test::FileCall::kMap), 1);
  files.Fail(test::FileCall::kRead);
  EXPECT_FALSE(LoadWholeFile(*file));
}

}  // namespace
}  // namespace vox::platform

/*
 * Tests the platform's dynamic-library calls: loading the module named by VOX_TEST_MODULE,
 * resolving its symbols, reporting a loader error, and finding the running executable's path. Code
 * in the loaded module is called through function pointers cast from what ResolveSymbol returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace vox::platform {
namespace {

TEST(Library, LoadsResolvesKnowsItsPathAndUnloads) {
  Library* library = LoadLibrary(VOX_TEST_MODULE);
  ASSERT_NE(library, nullptr) << LastLibraryError();
  // The cast must match the module function's signature: no arguments, an int result.
  auto answer = reinterpret_cast<int (*)()>(ResolveSymbol(library, "test_module_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(ResolveSymbol(library, "no_such_function"), nullptr);
  EXPECT_EQ(ResolveSymbol(nullptr, "test_module_answer"), nullptr);
  // Code of the library knows the library's own path.
  auto module_path =
      reinterpret_cast<size_t (*)(char*, size_t)>(ResolveSymbol(library, "test_module_path"));
  ASSERT_NE(module_path, nullptr);
  char buffer[4096];
  // The module function fills the buffer with its own library's path; a leading '/' shows the path
  // is absolute.
  module_path(buffer, sizeof buffer);
  EXPECT_EQ(buffer[0], '/');
  EXPECT_TRUE(std::string(buffer).ends_with("/platform_test_module.so")) << buffer;
  UnloadLibrary(library);
}

TEST(Library, MissingFileFailsWithTheLoadersText) {
  std::string path = "/nonexistent/vox_no_such_library.eng";
  EXPECT_EQ(LoadLibrary(path), nullptr);
  std::string text = LastLibraryError();
  EXPECT_NE(text.find("vox_no_such_library.eng"), std::string::npos) << text;
  // The loader's text has to name the file and stay on one line, with no trailing newline.
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(OwnModulePath, NamesTheExecutableTheCodeCameFrom) {
  const std::string own = OwnModulePath();
  EXPECT_EQ(own.front(), '/');
  // The test binary is named platform_test, so the path of the code running here ends with it.
  EXPECT_TRUE(own.ends_with("/platform_test")) << own;
}

}  // namespace
}  // namespace vox::platform

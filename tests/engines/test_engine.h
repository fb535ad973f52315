// Shared helpers of the test engines: a line recorder the tests read back, and the four
// functions every engine must export.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vox/vox_engine.h"

namespace test_engine {

// Appends one formatted line to the file named by VOX_TEST_RECORD (nothing when unset), so
// that a test can see what vox handed to the engine.
inline void Record(const char* format, ...) {
  const char* path = std::getenv("VOX_TEST_RECORD");
  if (path == nullptr || *path == '\0') return;
  FILE* file = std::fopen(path, "ab");  // binary: the same LF line ends on every OS
  if (file == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}

// An unsigned number from the environment, or fallback when unset.
inline unsigned long EnvNumber(const char* name, unsigned long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : fallback;
}

// A real access fault, also in a build with the undefined-behaviour checker, which would
// otherwise stop the process at the null store before the fault happens. Pointer and store are
// volatile, so that no optimiser can prove the pointer null or drop the store.
#if defined(__GNUC__)
__attribute__((noinline, no_sanitize_undefined))
#endif
inline void
WriteThroughNull() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace test_engine

// The required functions, with their underscores, reporting the given interface version.
#define TEST_ENGINE_REQUIRED_FUNCTIONS(version) \
  VOX_ENGINE_REQUIRED_EXPORTS_FOR(version, 1u, "test", 0u)

// Small helpers shared by the result room's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/le.h"
#include "support/scratch.h"

namespace vox::test {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadFile(path);
  return {text.begin(), text.end()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// A path named after the running test in the program's scratch folder (removed at exit).
inline std::string TempPath(const std::string& name) {
  static const ScratchDir scratch;
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return scratch.File(std::string(info->test_suite_name()) + "_" + info->name() + "_" + name);
}

// One framed record found in a file's bytes.
struct RawRecord {
  uint8_t kind;
  std::vector<uint8_t> payload;
};

// Splits well-formed file bytes into records; fails the test on a framing error.
inline std::vector<RawRecord> SplitRecords(const std::vector<uint8_t>& bytes) {
  std::vector<RawRecord> out;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 5) {
      ADD_FAILURE() << "trailing bytes at " << at;
      break;
    }
    const uint16_t length = le::Load<uint16_t>(&bytes[at + 1]);
    if (length < 5 || length > bytes.size() - at ||
        le::Load<uint16_t>(&bytes[at + length - 2]) != length) {
      ADD_FAILURE() << "bad framing at " << at;
      break;
    }
    out.push_back({bytes[at], {bytes.begin() + at + 3, bytes.begin() + at + length - 2}});
    at += length;
  }
  return out;
}

template <typename T>
T At(const std::vector<uint8_t>& payload, size_t offset) {
  EXPECT_LE(offset + sizeof(T), payload.size());
  if (offset + sizeof(T) > payload.size()) return T{};
  return le::Load<T>(payload.data() + offset);
}

}  // namespace vox::test

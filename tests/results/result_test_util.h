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

using RawRecord = ResultRecord;

// Splits well-formed file bytes into records; fails the test on a framing error.
inline std::vector<RawRecord> SplitRecords(const std::vector<uint8_t>& bytes) {
  size_t whole = 0;
  std::vector<RawRecord> records = SplitResultRecords({bytes.begin(), bytes.end()}, &whole);
  EXPECT_EQ(whole, bytes.size()) << "bad framing or trailing bytes at " << whole;
  return records;
}

template <typename T>
T At(const std::vector<uint8_t>& payload, size_t offset) {
  EXPECT_LE(offset + sizeof(T), payload.size());
  if (offset + sizeof(T) > payload.size()) return T{};
  return le::Load<T>(payload.data() + offset);
}

}  // namespace vox::test

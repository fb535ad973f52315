// Warnings about a job file: mistakes the reader accepts as it always has (a misspelt key is
// ignored, a number is read up to its first odd byte) but that the author should hear of,
// because they change the job without a word. They are collected as values while the job is
// read and written to the engine log and, once it is open, to the result file.
//
// Job thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vox {

struct JobWarning {
  uint32_t line = 0;  // 1-based line of the job text
  std::string text;
};

// "<file> line <n>: <text>", as the engine log and the result file show a warning.
std::string JobWarningMessage(const std::string& job_file, const JobWarning& warning);

// The 1-based line of the byte at offset.
uint32_t LineAt(std::string_view text, size_t offset);

// The section counts of [JOB], by the prefix of the numbered sections they count.
struct SectionCount {
  const char* prefix;  // "POINT:" and so on
  const char* key;     // "NumPoints"
  int32_t count;
};

// Checks every line of the prepared job text against the keys the reader looks up, and the
// counts of [JOB] against the numbered sections present. engine_keys are the parameter
// names the job's engines enumerate; when no engine gave any (a raw-filter-only job), keys
// of the sections that carry engine parameters are only questioned when they look like a
// known key. Appends to warnings, at most kMaxJobWarnings in all.
void CheckJobText(std::string_view text, const std::vector<std::string>& engine_keys,
                  const std::vector<SectionCount>& counts, std::vector<JobWarning>& warnings);

// A damaged or generated file could otherwise fill the result file with warnings.
constexpr size_t kMaxJobWarnings = 100;

// Appends a warning unless the limit is reached; the first one past it says so.
void AddJobWarning(std::vector<JobWarning>& warnings, uint32_t line, std::string text);

}  // namespace vox

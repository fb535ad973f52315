// How a result file says that our reference engines made it: each of them writes, as its first
// message, an info message "vox reference engine: " followed by its file name. Only then do
// the values that vox leaves to the engine (of vector results and rays) have the meanings of
// docs/field-conventions.md; voxreport and voxdump name them so only then.
#pragma once

#include <optional>
#include <string>

namespace vox::tools::report {

inline constexpr const char* kReferenceEnginePrefix = "vox reference engine: ";

// The engine's file name when the message text is such a statement.
inline std::optional<std::string> ReferenceEngineOf(const std::string& message_text) {
  const std::string prefix = kReferenceEnginePrefix;
  if (message_text.rfind(prefix, 0) != 0) return std::nullopt;
  return message_text.substr(prefix.size());
}

}  // namespace vox::tools::report

// How a result file says that our reference engines made it: each of them writes, as its first
// message, an info message "vox reference engine: " followed by its file name. Only then do
// the values that vox leaves to the engine (of vector results and rays) have the meanings of
// docs/field-conventions.md; voxreport and voxdump name them so only then. The static and the
// multi-site static engine fill those of vector results (the multi-site one also reports its
// network adjustment in messages), the kinematic engine those of rays; the raw filter names
// itself too and fills neither, so a job that runs it with another vendor's engines keeps that
// engine's values uninterpreted.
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

// The file name alone, whatever folder the engine named.
inline std::string EngineFileName(const std::string& engine) {
  const size_t slash = engine.find_last_of("/\\");
  return slash == std::string::npos ? engine : engine.substr(slash + 1);
}
// The multi-site static engine writes its vectors through the same solver as the static one.
inline bool FillsVectorValues(const std::string& engine) {
  const std::string name = EngineFileName(engine);
  return name.rfind("kra_static", 0) == 0 || name.rfind("kra_mstatic", 0) == 0;
}
inline bool ReportsAdjustment(const std::string& engine) {
  return EngineFileName(engine).rfind("kra_mstatic", 0) == 0;
}
// The multi-site kinematic engine solves its fans through the same code as the kinematic one.
inline bool FillsRayValues(const std::string& engine) {
  const std::string name = EngineFileName(engine);
  return name.rfind("kra_kinematic", 0) == 0 || name.rfind("kra_mkinematic", 0) == 0;
}

}  // namespace vox::tools::report

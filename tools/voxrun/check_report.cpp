/*
 * Runs the library's job check with the run variables, copies the check text it collected into a
 * string, and prints that text to out one line at a time. With warnings_only, only lines that
 * begin with "warning: " are printed. The check's code is returned unchanged.
 */
#include "check_report.h"

#include <string_view>

#include "vox/vox_host.h"

namespace voxrun {

uint32_t CheckJob(const std::string& job_file, const std::vector<const char*>& variables,
                  bool warnings_only, std::FILE* out) {
  const uint32_t code = CheckProcessJobWithVariables(job_file.c_str(), variables.data(),
                                                     static_cast<uint32_t>(variables.size()));
  // The first call's result, plus one, sizes the buffer, and the second call's result trims the
  // string to the length actually filled.
  std::string text(GetEngineCheckText(nullptr, 0) + 1, '\0');
  text.resize(GetEngineCheckText(text.data(), static_cast<uint32_t>(text.size())));
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // A last line without a newline is taken whole, and a trailing newline ends the loop without
    // printing an empty line.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!warnings_only || line.starts_with("warning: "))
      std::fprintf(out, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
  return code;
}

}  // namespace voxrun

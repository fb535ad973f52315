// printf-style text for the report's writers (every line of the text report and the exports
// is a fixed layout of numbers).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace vox::tools::report {

inline std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace vox::tools::report

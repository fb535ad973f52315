// The one guard that every exported function, and every callback handed to an engine, runs
// its body under. Hosts and engines call us from C (or from code built with another
// compiler), where a C++ exception crossing the call would end the process or corrupt the
// caller's stack; the guard stops it at the boundary, writes a line to the engine log and
// makes the function return its neutral value (0, null, or nothing).
#pragma once

#include <exception>
#include <type_traits>

#include "base/engine_log.h"

namespace vox {

// The engine log line for an exception stopped at an export; never throws.
inline void ReportStoppedException(const char* function, const char* what) noexcept {
  try {
    Trace("%s: exception stopped at the library boundary: %s\n", function, what);
  } catch (...) {
    // Nothing more can be said without risking another throw.
  }
}

// Runs body and returns its result; when body throws, the neutral value of its result type.
// Usage in an exported function: return Guarded(__func__, [&]() -> uint32_t { ... });
template <typename Body>
auto Guarded(const char* function, Body&& body) noexcept -> decltype(body()) {
  using Result = decltype(body());
  try {
    return body();
  } catch (const std::exception& e) {
    ReportStoppedException(function, e.what());
  } catch (...) {
    ReportStoppedException(function, "unknown exception");
  }
  if constexpr (!std::is_void_v<Result>) return Result{};
}

}  // namespace vox

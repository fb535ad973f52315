// The host's run functions and control channel.
#include <cstring>
#include <string>
#include <vector>

#include "base/boundary_guard.h"
#include "engine/trusted_folders.h"
#include "platform/platform.h"
#include "run/control_channel.h"
#include "run/run_calls.h"
#include "run/run_state.h"
#include "vox/vox_host.h"

namespace {

// The engine's window value travels to the host as a pointer-sized handle, and FromHandle turns it
// back.
vox_ControlHandle ToHandle(uint64_t window) {
  return reinterpret_cast<vox_ControlHandle>(static_cast<uintptr_t>(window));
}
uint64_t FromHandle(vox_ControlHandle handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

// A null path becomes an empty string, so RunJobFile and CheckJobFile always get a string.
std::string FromAnsi(const char* path) {
  return path != nullptr ? vox::platform::PathFromAnsi(path) : std::string();
}
std::string FromWide(const wchar_t* path) {
  return path != nullptr ? vox::platform::PathFromWide(path) : std::string();
}

// Copies as much as fits and always ends with a terminator, then returns the full length. Text
// "abcdef" with capacity 4 writes "abc" and returns 6; a null buffer or capacity 0 writes nothing
// and still returns 6, which serves as a size query.
uint32_t CopyOut(const std::string& text, char* buffer, uint32_t capacity) {
  if (buffer != nullptr && capacity > 0) {
    // One byte is kept back for the terminator. capacity is known to be above 0 here, so capacity
    // - 1 cannot wrap.
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<uint32_t>(text.size());
}

// A check's exit code: a check stopped by an exception (reported as the boundary guard
// reports it) must not read as 0, "the job can run".
template <typename Body>
uint32_t CheckCodeOrParseFailure(const char* function, Body&& body) {
  // The code is set before the call, so an exception inside body leaves this value in place; only
  // a normal return from body replaces it.
  uint32_t code = VOX_EXIT_PARSE;
  vox::Guarded(function, [&] { code = body(); });
  return code;
}

}  // namespace

extern "C" {

VOX_API vox_ControlHandle RunProcessW(const wchar_t* job_path) {
  return vox::Guarded(__func__, [&]() -> vox_ControlHandle {
    // With waiting off, RunJobFile's result is taken as the control window value and wrapped as a
    // handle.
    return ToHandle(vox::RunJobFile(FromWide(job_path), {}, false));
  });
}

VOX_API vox_ControlHandle RunProcess(const char* job_path) {
  return vox::Guarded(__func__, [&]() -> vox_ControlHandle {
    return ToHandle(vox::RunJobFile(FromAnsi(job_path), {}, false));
  });
}

VOX_API uint32_t RunProcessAndWaitW(const wchar_t* job_path) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    // With waiting on, the same call's result is narrowed to 32 bits and returned as is.
    return static_cast<uint32_t>(vox::RunJobFile(FromWide(job_path), {}, true));
  });
}

VOX_API uint32_t RunProcessAndWait(const char* job_path) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    return static_cast<uint32_t>(vox::RunJobFile(FromAnsi(job_path), {}, true));
  });
}

VOX_API vox_ControlHandle RunProcessWithVariables(const char* job_path,
                                                  const char* const* variables, uint32_t count) {
  return vox::Guarded(__func__, [&]() -> vox_ControlHandle {
    std::vector<std::string> list;
    // Null entries are skipped, and a null array gives an empty list whatever the count. For
    // example, {"A=1", null, "B=2"} with count 3 passes two variables.
    for (uint32_t i = 0; variables != nullptr && i < count; ++i)
      if (variables[i] != nullptr) list.emplace_back(variables[i]);
    return ToHandle(vox::RunJobFile(FromAnsi(job_path), list, false));
  });
}

VOX_API uint32_t SendEngineControl(vox_ControlHandle handle, uint32_t command, uintptr_t argument) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    // The handle is unwrapped and passed straight on, and the command's result is returned
    // unchanged.
    return vox::SendControlCommand(FromHandle(handle), command, argument);
  });
}

VOX_API uint32_t GetEngineControlTitle(vox_ControlHandle handle, char* buffer, uint32_t capacity) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    // The title is written into the host's buffer by GetControlWindowTitle itself, not by CopyOut.
    return static_cast<uint32_t>(vox::GetControlWindowTitle(FromHandle(handle), buffer, capacity));
  });
}

VOX_API uint32_t GetEngineJobName(char* buffer, uint32_t capacity) {
  // The name is read from the most recent job's labels and uses CopyOut's
  // truncate-and-return-length rule.
  return vox::Guarded(
      __func__, [&]() -> uint32_t { return CopyOut(vox::LastJobLabels().name, buffer, capacity); });
}

VOX_API uint32_t GetEngineResultPath(char* buffer, uint32_t capacity) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    return CopyOut(vox::LastJobLabels().result_path, buffer, capacity);
  });
}

VOX_API uint32_t GetEngineFailureText(char* buffer, uint32_t capacity) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    return CopyOut(vox::LastJobLabels().failure, buffer, capacity);
  });
}

VOX_API uint32_t CheckProcessJob(const char* job_path) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    // The inner guard carries the export's own name, so a failure is reported under that name, and
    // a throwing check still reads as VOX_EXIT_PARSE.
    return CheckCodeOrParseFailure("CheckProcessJob",
                                   [&] { return vox::CheckJobFile(FromAnsi(job_path), {}); });
  });
}

VOX_API uint32_t CheckProcessJobW(const wchar_t* job_path) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    return CheckCodeOrParseFailure("CheckProcessJobW",
                                   [&] { return vox::CheckJobFile(FromWide(job_path), {}); });
  });
}

VOX_API uint32_t CheckProcessJobWithVariables(const char* job_path, const char* const* variables,
                                              uint32_t count) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    return CheckCodeOrParseFailure("CheckProcessJobWithVariables", [&] {
      std::vector<std::string> list;
      // Variables are filtered exactly as in RunProcessWithVariables, so a null entry is never
      // passed on.
      for (uint32_t i = 0; variables != nullptr && i < count; ++i)
        if (variables[i] != nullptr) list.emplace_back(variables[i]);
      return vox::CheckJobFile(FromAnsi(job_path), list);
    });
  });
}

VOX_API uint32_t GetEngineCheckText(char* buffer, uint32_t capacity) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    return CopyOut(vox::LastJobLabels().check_text, buffer, capacity);
  });
}

VOX_API void SetTrustedEngineFolders(const char* folders) {
  vox::Guarded(__func__, [&] {
    // A null list is passed on as null instead of being converted. The converted string lives
    // until the end of the call, so its c_str() stays valid throughout.
    if (folders == nullptr) {
      vox::SetTrustedFolderList(nullptr);
    } else {
      vox::SetTrustedFolderList(vox::platform::PathFromAnsi(folders).c_str());
    }
  });
}

}  // extern "C"

// The job text is passed on as is, with no path conversion and no null check here.
VOX_API vox_ControlHandle RunMultiSiteTask(const char* job_text) {
  return vox::Guarded(__func__,
                      [&]() -> vox_ControlHandle { return ToHandle(vox::RunJobText(job_text)); });
}

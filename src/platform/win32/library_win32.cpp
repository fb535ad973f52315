// Win32 implementation of platform.h: dynamic libraries, the path of this module and the
// library's load notifications.
#include <windows.h>
// The interface's own LoadLibrary, not the system's macro for LoadLibraryA/W.
#undef LoadLibrary

#include "platform/platform.h"
#include "platform/win32/win32_text.h"

namespace vox::platform {
namespace {

// The loader's text of the last failed load on this thread.
thread_local std::string t_last_library_error;

// An address inside this module.
void ModuleAnchor() {}

}  // namespace

// The module instance: saved at process attach when this code is a DLL, found from an
// address inside it otherwise (a program that links the library's objects statically).
HINSTANCE g_module_instance = nullptr;

HINSTANCE OwnModuleInstance() {
  if (g_module_instance != nullptr) return g_module_instance;
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ModuleAnchor), &module);
  return module;
}

Library* LoadLibrary(const std::string& path) {
  SetLastError(0);
  HMODULE module = LoadLibraryW(win32::WideFromUtf8(path).c_str());
  if (module == nullptr) {
    const DWORD error = GetLastError();
    t_last_library_error = SystemErrorText(error);
    // Keep the code for the caller's own error text.
    SetLastError(error);
    return nullptr;
  }
  return reinterpret_cast<Library*>(module);
}

void* ResolveSymbol(Library* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void UnloadLibrary(Library* library) {
  if (library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

std::string LastLibraryError() {
  return t_last_library_error;
}

std::string OwnModulePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        GetModuleFileNameW(OwnModuleInstance(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return win32::Utf8FromWide(buffer);
    }
    buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
  }
}

std::string ResolvedPath(const std::string& path) {
  if (path.empty()) return {};
  // Backup semantics let the handle name a folder as well; no access right is needed to
  // ask for the final name.
  HANDLE handle = CreateFileW(win32::WideFromUtf8(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = 0;
  for (;;) {
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length < buffer.size()) break;
    buffer.resize(length + 1);
  }
  CloseHandle(handle);
  if (length == 0) return {};
  buffer.resize(length);
  // The final name comes in the long form: "\\?\C:\..." or "\\?\UNC\server\...".
  if (buffer.starts_with(L"\\\\?\\UNC\\")) {
    buffer.replace(0, 8, L"\\\\");
  } else if (buffer.starts_with(L"\\\\?\\")) {
    buffer.erase(0, 4);
  }
  return win32::Utf8FromWide(buffer);
}

bool PathsEqualIgnoringCase() {
  return true;
}

bool ReadEnvironmentVariable(const char* name, std::string& value) {
  const std::wstring wide_name = win32::WideFromUtf8(name);
  std::wstring buffer(256, L'\0');
  for (;;) {
    SetLastError(0);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                                 static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value.clear();
      return true;
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      value = win32::Utf8FromWide(buffer);
      return true;
    }
    buffer.resize(length);  // the size asked for includes the terminating zero
  }
}

}  // namespace vox::platform

#include "engine/trusted_folders.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace vox {

namespace {

std::mutex g_list_mutex;
std::optional<std::string> g_host_list;

// The list in force, or nullopt when the host set none and the variable is unset. An empty
// list is a list: it trusts no folder.
std::optional<std::string> ListInForce() {
  {
    std::lock_guard<std::mutex> guard(g_list_mutex);
    if (g_host_list) return g_host_list;
  }
  std::string value;
  if (!platform::ReadEnvironmentVariable(kEngineFoldersVariable, value)) return std::nullopt;
  return value;
}

bool IsSeparator(char c) {
  return c == '/' || (platform::PathsEqualIgnoringCase() && c == '\\');
}

bool SameText(std::string_view a, std::string_view b) {
  if (!platform::PathsEqualIgnoringCase()) return a == b;
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
  });
}

// Both resolved: the file lies in folder or in a folder below it.
bool LiesIn(const std::string& file, const std::string& folder) {
  if (folder.empty() || file.size() <= folder.size()) return false;
  if (!SameText(std::string_view(file).substr(0, folder.size()), folder)) return false;
  return IsSeparator(folder.back()) || IsSeparator(file[folder.size()]);
}

}  // namespace

void SetTrustedFolderList(const char* folders) {
  std::lock_guard<std::mutex> guard(g_list_mutex);
  if (folders == nullptr) {
    g_host_list.reset();
  } else {
    g_host_list = folders;
  }
}

Status CheckTrustedLibrary(const std::string& path, std::string& load_path) {
  load_path = path;
  const std::optional<std::string> list = ListInForce();
  if (!list) return Status::Ok();

  const std::string resolved = platform::ResolvedPath(path);
  if (resolved.empty()) return Status::Failure("not found");
  size_t begin = 0;
  for (;;) {
    const size_t end = std::min(list->find(platform::kPathListSeparator, begin), list->size());
    const std::string folder = list->substr(begin, end - begin);
    // An entry that names no existing folder trusts nothing.
    if (!folder.empty() && LiesIn(resolved, platform::ResolvedPath(folder))) {
      load_path = resolved;
      return Status::Ok();
    }
    if (end == list->size()) break;
    begin = end + 1;
  }
  return Status::Failure("refused: " + resolved + " is in no folder of " + kEngineFoldersVariable +
                         " (" + *list + ")");
}

}  // namespace vox

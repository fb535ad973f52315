/*
 * Completes the paths a job file names, taking both '\' and '/' as separators. ResolveJobPath
 * takes data paths against the job folder, and ResolveModulePath takes bare library names in the
 * folder of the module file. MissingLibraryNote explains a library completion that finds nothing.
 * AutoIncrementResultPath asks the platform's file set about each numbered candidate until one is
 * free. FolderOf is the one folder rule; it keeps the trailing separator so a name can be appended
 * directly.
 */
#include "job/job_paths.h"

#include "platform/platform.h"

namespace vox {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
}

// Keeps the last separator, so "jobs\run/a.job" gives "jobs\run/" and a bare "a.job" gives "./".
std::string FolderOf(const std::string& path) {
  const size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? std::string("./") : path.substr(0, last + 1);
}

}  // namespace

std::string JobFolderOf(const std::string& job_path) {
  return FolderOf(job_path);
}

std::string ResolveJobPath(const std::string& path, const std::string& job_folder) {
  if (path.empty()) return path;
  if (path[0] == '/') return path;                                          // POSIX absolute
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return path;  // network path
  if (path[0] == '\\') {
    // A root-relative "\res.txt" against "D:\jobs\" becomes "D:\res.txt"; when the folder has no
    // drive, the path is simply appended.
    if (HasDrive(job_folder)) return job_folder.substr(0, 2) + path;
    return job_folder + path;
  }
  // Only "X:" followed by a separator is absolute; a drive-relative "C:res.txt" falls through and
  // is appended to the folder.
  if (HasDrive(path) && path.size() >= 3 && IsSeparator(path[2])) return path;
  return job_folder + path;
}

std::string ResolveModulePath(const std::string& path, const std::string& module_path) {
  if (path.find_first_of("\\/") != std::string::npos) return path;
  return FolderOf(module_path) + path;
}

std::string MissingLibraryNote(const std::string& value, const std::string& path) {
  if (value.empty() || value[0] == '/' || value[0] == '\\' || HasDrive(value)) return {};
  if (platform::Files().Exists(path)) return {};
  if (value.find_first_of("\\/") == std::string::npos)
    return "no such file in the library's folder (looked for " + path + ")";
  const std::string current = platform::ResolvedPath(".");
  return "no such file in the current folder " + current + " (a path with a folder in it is " +
         "taken against the current folder, not the job's)";
}

void AutoIncrementResultPath(std::string& result_path, std::string& job_name) {
  if (result_path.empty() || !platform::Files().Exists(result_path)) return;
  // Only a dot of the file name counts: one in a folder name ("./", "run.1/") would send
  // the result into a folder that does not exist.
  const size_t name_start = result_path.find_last_of("\\/") + 1;  // npos + 1 == 0
  // With "out/run.1/res" the last '.' lies before the name, so the number goes at the end:
  // "out/run.1/res_0".
  size_t split = result_path.rfind('.');
  if (split == std::string::npos || split < name_start) split = result_path.size();

  const std::string head = result_path.substr(0, split);
  const std::string tail = result_path.substr(split);
  // When "res.txt" and "res_0.txt" both exist, the result becomes "res_1.txt" and "(1)" is
  // appended to the job name.
  for (int n = 0; n < 1000; ++n) {
    std::string candidate = head + "_" + std::to_string(n) + tail;
    if (!platform::Files().Exists(candidate)) {
      result_path = std::move(candidate);
      job_name += "(" + std::to_string(n) + ")";
      return;
    }
  }
}

}  // namespace vox

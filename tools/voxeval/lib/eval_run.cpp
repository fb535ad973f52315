/*
 * Runs the external programs of an evaluation inside a private temporary folder. Scratch picks a
 * randomly named folder under the system temporary folder and deletes it with its contents on
 * destruction, so callers must read result files before their Scratch goes out of scope. Plain,
 * ConvertRinex and RunJob build shell command lines with every argument passed through Quote and
 * run them with std::system. The combined output of voxraw or voxrun goes to a log file in the
 * folder, which becomes the failure text when the program exits non-zero.
 */
#include "eval_run.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vox::eval {

namespace fs = std::filesystem;

Scratch::Scratch() {
  std::random_device seed;
  // create_directory returns false when the name already exists, so a collision just draws a new
  // number; after 100 tries the constructor throws.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("voxeval-" + std::to_string(seed()));
    if (fs::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("no scratch folder could be made");
}

Scratch::~Scratch() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ignored);
}

std::string Quote(const std::string& s) {
  // POSIX single quoting: an embedded quote closes the string, adds an escaped quote and reopens
  // it, so it's becomes 'it'\''s'.
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool Shell(const std::string& command) {
  // Any non-zero status, including a shell that could not start, counts as failure.
  return std::system(command.c_str()) == 0;
}

std::string Plain(const std::string& path, const Scratch& scratch) {
  // Only .gz files are unpacked, into the scratch folder under the name without .gz: base.obs.gz
  // becomes base.obs; gzip failing yields an empty path.
  if (fs::path(path).extension() != ".gz") return path;
  const std::string out = scratch.File(fs::path(path).stem().string());
  return Shell("gzip -dc " + Quote(path) + " > " + Quote(out)) ? out : std::string();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ConvertRinex(const Setup& setup, const std::string& obs,
                         const std::vector<std::string>& navs, const std::string& raw,
                         const Scratch& scratch, const std::vector<std::string>& options) {
  // The argument order is observation file, navigation files, voxraw options, then -o and the raw
  // file in the scratch folder.
  std::string command = Quote(setup.voxraw) + " from-rinex " + Quote(Plain(obs, scratch));
  for (const std::string& nav : navs)
    command += " " + Quote(Plain(nav, scratch));
  const std::string log = scratch.File("voxraw.out");
  for (const std::string& option : options)
    command += " " + Quote(option);
  // Both stdout and stderr go to the log, so the failure text holds whatever voxraw printed.
  command += " -o " + Quote(scratch.File(raw)) + " >" + Quote(log) + " 2>&1";
  if (Shell(command)) return {};
  const std::string said = ReadText(log);
  // The message names the observation file by its file name only.
  return "voxraw failed on " + fs::path(obs).filename().string() + ": " +
         (said.empty() ? "no output" : said);
}

std::string RunJob(const Setup& setup, const std::string& job, const Scratch& scratch) {
  // The job is written into the scratch folder so that relative names in it, such as result.bin,
  // resolve there.
  WriteText(scratch.File("job.ini"), job);
  const std::string log = scratch.File("voxrun.out");
  if (Shell(Quote(setup.voxrun) + " --quiet " + Quote(scratch.File("job.ini")) + " >" + Quote(log) +
            " 2>&1"))
    return {};
  const std::string said = ReadText(log);
  return "voxrun failed: " + (said.empty() ? "no output" : said);
}

}  // namespace vox::eval

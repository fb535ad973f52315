// The survey's picture beside its report, drawn by voxplot (the Python package's command) in
// a child process. The picture is a bonus: when the build has no Python package, or Python
// lacks what the package needs, one line says so and the report stands alone.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "voxprocess.h"

namespace voxprocess {

namespace {

namespace fs = std::filesystem;

// voxplot is installed beside voxprocess, in the build tree (build/bin) as under a prefix.
fs::path VoxplotBeside(const std::string& program) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);  // Linux; else the name we were run by
  if (ec) self = fs::absolute(program, ec);
  return self.parent_path() / "voxplot";
}

// The text quoted for a POSIX shell (voxprocess is built where GeographicLib is: not on the
// Windows cross build).
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string LastLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

}  // namespace

void DrawPicture(const std::string& program, voxtools::SurveyKind kind, const std::string& dir,
                 const std::string& result, const std::string& job) {
  const fs::path voxplot = VoxplotBeside(program);
  if (!fs::is_regular_file(voxplot)) {
    std::printf("plot: not drawn, this build has no Python package (no voxplot beside %s)\n",
                program.c_str());
    return;
  }
  const std::string png = (fs::path(dir) / "report.png").string();
  const std::string log = png + ".log";
  // A moving rover's track; a network's adjusted marks and baselines; a standing receiver's
  // positions around their mean.
  const char* what = kind == voxtools::SurveyKind::kKinematic ? "track"
                     : kind == voxtools::SurveyKind::kNetwork ? "network"
                                                              : "scatter";
  const std::string command = Quoted(voxplot.string()) + " " + Quoted(result) + " --job " +
                              Quoted(job) + " --what " + what + " -o " + Quoted(png) + " >" +
                              Quoted(log) + " 2>&1";
  std::fflush(stdout);
  const bool drawn = std::system(command.c_str()) == 0;
  const std::string said = LastLine(log);
  std::error_code ignored;
  fs::remove(log, ignored);
  if (drawn)
    std::printf("plot: %s\n", png.c_str());
  else
    std::printf("plot: not drawn (%s)\n", said.empty() ? "voxplot failed" : said.c_str());
}

}  // namespace voxprocess

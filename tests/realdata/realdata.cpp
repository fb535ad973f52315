/*
 * Finds the real-data folders, runs command-line tools through the shell with their output
 * captured in scratch files, converts RINEX through voxraw and scans the result into an ephemeris
 * store, and reads RINEX 2 and 3 observation, RINEX 2 navigation and SP3 text by fixed columns.
 * Every reader leans on Cut and Num: a field past a short line's end comes back empty and reads as
 * zero, so short lines never throw. GpsSeconds and Distance are the shared arithmetic for
 * comparing times and positions.
 */
#include "realdata.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "raw/scan.h"

namespace vox::test {

namespace fs = std::filesystem;

namespace {

// A start past the end gives an empty field; substr clamps the width, so a line ending inside a
// field yields only its remaining characters.
std::string Cut(const std::string& line, size_t at, size_t n) {
  return at >= line.size() ? std::string() : line.substr(at, n);
}

bool Blank(const std::string& s) {
  return s.find_first_not_of(' ') == std::string::npos;
}

// Fortran-style exponents use D, so "1.5D-03" becomes "1.5E-03" and reads as 0.0015; strtod gives
// 0 for empty or non-numeric text.
double Num(std::string s) {
  std::replace(s.begin(), s.end(), 'D', 'E');
  return std::strtod(s.c_str(), nullptr);
}

// Single quotes stop the shell from expanding anything; an embedded quote closes the quoting, adds
// an escaped quote and reopens it, so a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Year, month, day, hour, minute and second from the columns given (start and width each);
// two-digit years are of this century.
template <typename T>
void ReadDate(const std::string& l, const std::array<std::array<int, 2>, 6>& at, T& out) {
  double v[6];
  for (int k = 0; k < 6; ++k)
    v[k] = Num(Cut(l, at[k][0], at[k][1]));
  // Only a two-column year field is taken as this century: "05" gives 2005, while four-column
  // fields are kept as written.
  out.year = static_cast<int>(v[0]) + (at[0][1] == 2 ? 2000 : 0);
  out.month = static_cast<int>(v[1]), out.day = static_cast<int>(v[2]);
  out.hour = static_cast<int>(v[3]), out.minute = static_cast<int>(v[4]), out.second = v[5];
}

}  // namespace

std::string GnssDir() {
  const std::string dir = std::string(VOX_SHARED_DIR) + "/data/gnss";
  // The folder counts as present only when one known observation file exists in it.
  return fs::exists(dir + "/07590920.05o") ? dir : std::string();
}

std::string EvalDir() {
  const std::string dir = std::string(VOX_SHARED_DIR) + "/data/gnss-eval";
  return fs::exists(dir + "/hatanaka") && fs::exists(dir + "/tlse_2022") ? dir : std::string();
}

ToolRun RunVoxraw(const std::vector<std::string>& args, const std::string& scratch) {
  return RunTool(VOXRAW_PATH, args, scratch);
}

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& scratch) {
  std::string command = Quote(program);
  for (const std::string& a : args)
    command += " " + Quote(a);
  const std::string out = scratch + "/tool.out", err = scratch + "/tool.err";
  command += " >" + Quote(out) + " 2>" + Quote(err);
  ToolRun r;
  // std::system runs the command through the shell; a child that did not exit normally, such as
  // one killed by a signal, gets exit code -1.
  const int status = std::system(command.c_str());
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  // The capture files are removed once read, so the run leaves no files of its own in the scratch
  // folder.
  fs::remove(out);
  fs::remove(err);
  return r;
}

Converted::Converted(const std::string& obs, const std::vector<std::string>& navs,
                     const std::vector<std::string>& options) {
  path = scratch.File("out.raw");
  std::vector<std::string> args = {"from-rinex", obs};
  args.insert(args.end(), navs.begin(), navs.end());
  args.insert(args.end(), {"-o", path});
  args.insert(args.end(), options.begin(), options.end());
  run = RunVoxraw(args, scratch.path().string());
  // On a failed conversion, file and occupation stay null and status stays 0, so callers must
  // check run.exit_code before using them.
  if (run.exit_code != 0) return;
  file = std::make_unique<TChainItem>(1, path, false, false);
  occupation = std::make_unique<TOccupItem>(1);
  occupation->SetFile(file.get());
  ScanSinks sinks;
  sinks.ephemerides = &ephemerides;
  // Scan log messages are discarded.
  sinks.log.write = [](void*, const char*) {};
  status = ScanFile(*file, sinks);
}

double GpsSeconds(int y, int m, int d, int hour, int minute, double second) {
  // Days from 1980-01-06, counted by the civil calendar.
  auto days = [](int yy, int mm, int dd) {
    // The year is counted from March, so a leap day falls at its end and doy counts from March 1.
    // Only the difference from 1980-01-06 is used: GpsSeconds(1980, 1, 7, 0, 0, 0) gives 86400.
    yy -= mm <= 2;
    const long era = yy / 400;
    const long yoe = yy - era * 400;
    const long doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  };
  return (days(y, m, d) - days(1980, 1, 6)) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

const std::vector<std::string>& TextObs::TypesOf(char system) const {
  for (const auto& [s, list] : types_v3)
    if (s == system) return list;
  return types;
}

TextObs ReadTextObs(const std::string& path, size_t max_epochs) {
  const std::vector<std::string> lines = FileLines(path);
  TextObs obs;
  // The version in the first nine columns chooses the version 3 column layout when it is 3.0 or
  // more.
  const bool v3 = Num(Cut(lines.at(0), 0, 9)) >= 3.0;
  size_t i = 1;
  char v3_system = ' ';
  int pending = 0;
  for (; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const std::string label = Cut(l, 60, 20);
    if (label.rfind("END OF HEADER", 0) == 0) break;
    if (label.rfind("APPROX POSITION XYZ", 0) == 0)
      obs.position = {{Num(Cut(l, 0, 14)), Num(Cut(l, 14, 14)), Num(Cut(l, 28, 14))}};
    if (label.rfind("# / TYPES OF OBSERV", 0) == 0) {
      // A type list may continue on further lines. The count is read only from the first line, and
      // later lines fill until pending reaches zero: nine two-character types per line in version
      // 2, thirteen three-character types in version 3.
      if (pending == 0) pending = std::atoi(Cut(l, 0, 6).c_str());
      for (int k = 0; k < 9 && pending > 0; ++k, --pending)
        obs.types.push_back(Cut(l, 10 + 6 * k, 2));
    }
    if (label.rfind("SYS / # / OBS TYPES", 0) == 0) {
      if (pending == 0) {
        v3_system = l[0];
        pending = std::atoi(Cut(l, 3, 3).c_str());
        obs.types_v3.push_back({v3_system, {}});
      }
      for (int k = 0; k < 13 && pending > 0; ++k, --pending)
        obs.types_v3.back().second.push_back(Cut(l, 7 + 4 * k, 3));
    }
  }
  // Step past the END OF HEADER line.
  ++i;
  while (i < lines.size() && obs.epochs.size() < max_epochs) {
    const std::string& l = lines[i++];
    TextEpoch e{};
    int count = 0;
    std::vector<std::string> ids;
    // Event epochs (flags 2 to 5) carry that many lines of their own, not observations.
    const int flag = std::atoi(Cut(l, v3 ? 31 : 28, 1).c_str());
    if (flag >= 2 && flag <= 5) {
      i += std::atoi(Cut(l, v3 ? 32 : 29, 3).c_str());
      continue;
    }
    if (v3)
      ReadDate(l, {{{2, 4}, {7, 2}, {10, 2}, {13, 2}, {16, 2}, {18, 11}}}, e);
    else
      ReadDate(l, {{{1, 2}, {4, 2}, {7, 2}, {10, 2}, {13, 2}, {15, 11}}}, e);
    count = std::atoi(Cut(l, v3 ? 32 : 29, 3).c_str());
    if (!v3) {
      std::string list = l;
      for (int k = 0; k < count; ++k) {
        // Version 2 lists at most twelve satellite ids on the epoch line and continues on further
        // lines: with 14 satellites, ids 0 to 11 come from the epoch line and 12 and 13 from the
        // next.
        if (k > 0 && k % 12 == 0) list = lines[i++];
        ids.push_back(Cut(list, 32 + 3 * (k % 12), 3));
      }
    }
    for (int k = 0; k < count; ++k) {
      TextSat s;
      std::string line = lines[i++];
      const std::string id = v3 ? Cut(line, 0, 3) : ids[k];
      // A blank system letter in version 2 means GPS.
      s.system = id[0] == ' ' ? 'G' : id[0];
      s.number = std::atoi(id.substr(1).c_str());
      const std::vector<std::string>& types = obs.TypesOf(s.system);
      for (size_t t = 0; t < types.size(); ++t) {
        // Each field is 16 columns wide, and the 14-column read skips the trailing flag digits;
        // version 2 wraps after five values per line, while version 3 keeps every value on one
        // line after the three-character id.
        if (!v3 && t > 0 && t % 5 == 0) line = lines[i++];
        const std::string f = Cut(line, (v3 ? 3 : 0) + 16 * (v3 ? t : t % 5), 14);
        // A value of exactly zero is stored as missing, the same as a blank field.
        if (Blank(f) || Num(f) == 0.0)
          s.values.push_back(std::nullopt);
        else
          s.values.push_back(Num(f));
      }
      e.sats.push_back(s);
    }
    obs.epochs.push_back(e);
  }
  return obs;
}

std::vector<TextNav> ReadTextNavV2(const std::string& path) {
  const std::vector<std::string> lines = FileLines(path);
  size_t i = 0;
  while (i < lines.size() && Cut(lines[i], 60, 13) != "END OF HEADER")
    ++i;
  ++i;
  std::vector<TextNav> out;
  while (i + 8 <= lines.size()) {
    const std::string& l = lines[i];
    TextNav n{};
    n.prn = std::atoi(Cut(l, 0, 2).c_str());
    ReadDate(l, {{{3, 2}, {6, 2}, {9, 2}, {12, 2}, {15, 2}, {17, 5}}}, n);
    for (int k = 0; k < 3; ++k)
      n.v[k] = Num(Cut(l, 22 + 19 * k, 19));
    for (int r = 1; r <= 7; ++r)
      for (int k = 0; k < 4; ++k)
        n.v[3 + 4 * (r - 1) + k] = Num(Cut(lines[i + r], 3 + 19 * k, 19));
    out.push_back(n);
    i += 8;
  }
  return out;
}

std::vector<TextSp3Sample> ReadTextSp3(const std::string& path) {
  std::vector<TextSp3Sample> out;
  TextSp3Sample epoch{};
  for (const std::string& l : FileLines(path)) {
    // A "* " line sets the epoch that each following P line copies.
    if (l.rfind("* ", 0) == 0) {
      ReadDate(l, {{{3, 4}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 11}}}, epoch);
    } else if (!l.empty() && l[0] == 'P') {
      TextSp3Sample s = epoch;
      s.system = l[1] == ' ' ? 'G' : l[1];
      s.number = std::atoi(Cut(l, 2, 2).c_str());
      // Positions stay in kilometres and the clock in microseconds, as the text gives them.
      s.x = Num(Cut(l, 4, 14));
      s.y = Num(Cut(l, 18, 14));
      s.z = Num(Cut(l, 32, 14));
      s.clock = Num(Cut(l, 46, 14));
      out.push_back(s);
    }
  }
  return out;
}

}  // namespace vox::test

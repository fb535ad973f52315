// The inputs of voxprocess: checked, converted or copied into the output folder, and the
// base's position.
#include <GeographicLib/Geocentric.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "rinex_convert.h"
#include "text_input.h"
#include "voxprocess.h"

namespace voxprocess {

namespace {

namespace fs = std::filesystem;
namespace rinex = voxtools::rinex;

// A position farther than this from the surface (the ellipsoid's radii lie between 6357 and
// 6378 km) is no place for a receiver: a typo, a position in other units, or the zeros some
// writers put in a header without one.
constexpr double kLowestRadius = 6.2e6, kHighestRadius = 6.5e6;

// The file's name without the compression suffix and the extension ("07590920.05o.gz" gives
// "07590920"), made unique among the names already used in the output folder.
std::string NameIn(const std::string& path, const std::string& extension,
                   std::vector<std::string>& used) {
  // Only the file name is kept, so inputs from different folders can still clash and are made
  // unique below.
  fs::path name = fs::path(path).filename();
  // One compression suffix is dropped, then the extension: "07590920.05o.gz" gives "07590920.05o"
  // and then the stem "07590920".
  for (const char* packed : {".gz", ".Z", ".bz2"})
    if (name.extension() == packed) name = name.stem();
  std::string stem = name.stem().string();
  // A path with no stem falls back to "station".
  if (stem.empty()) stem = "station";
  std::string unique = stem + extension;
  // Taken names get -2, -3 and so on: two inputs named a.obs become a.raw and a-2.raw.
  for (int n = 2; std::find(used.begin(), used.end(), unique) != used.end(); ++n)
    unique = stem + "-" + std::to_string(n) + extension;
  // The list is shared by the raw and SP3 copies, so every file written to the output folder gets
  // a distinct name.
  used.push_back(unique);
  return unique;
}

std::string InFolder(const Options& o, const std::string& name) {
  return (fs::path(o.out_dir) / name).string();
}

// `count` numbers separated by commas; false for anything else.
template <size_t N>
bool ParseNumbers(const std::string& text, std::array<double, N>& v, size_t count = N) {
  // from_chars reads numbers without regard to locale and rejects a leading '+', so one '+' is
  // skipped before each number.
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      // Numbers must be separated by single commas with no blanks.
      if (at == end || *at != ',') return false;
      ++at;
    }
    if (at != end && *at == '+') ++at;
    const auto [next, ec] = std::from_chars(at, end, v[i]);
    // Text that is not a number, and NaN or infinity, are refused.
    if (ec != std::errc() || !std::isfinite(v[i])) return false;
    at = next;
  }
  // Anything left over fails: "1,2,3," is refused when three numbers are expected.
  return at == end;
}

bool ParseTriple(const std::string& text, std::array<double, 3>& v) {
  return ParseNumbers(text, v);
}

std::optional<Failure> OnEarth(const std::array<double, 3>& xyz, const std::string& source,
                               const std::string& what = "the base position") {
  const double r = std::hypot(xyz[0], xyz[1], xyz[2]);
  // Radii from 6200 to 6500 km pass; a position typed in kilometres, around 6 km from the centre,
  // fails here.
  if (r >= kLowestRadius && r <= kHighestRadius) return std::nullopt;
  char text[160];
  std::snprintf(text, sizeof text, "lies %.0f m from the Earth's centre, not near its surface", r);
  // Every position out of range, a known mark's included, reports the base-position exit code.
  return Failure{kBasePositionExitCode, what + " " + source + " " + text};
}

// "NAME=X,Y,Z[,SIGMA]", or a line of a coordinates file "NAME X Y Z [SIGMA]" (blanks or
// commas between the fields; then the name has no blank).
std::optional<Failure> ParseKnown(std::string text, const std::string& where,
                                  voxtools::KnownMark& k) {
  // Without '=' the line is a coordinates-file line: fields split on blanks, tabs or commas are
  // joined back as NAME=X,Y,Z[,SIGMA], so "A 1 2 3 0.5" becomes "A=1,2,3,0.5".
  if (text.find('=') == std::string::npos) {
    std::vector<std::string> fields;
    std::string field;
    // The trailing blank flushes the last field.
    for (char c : text + ' ') {
      if (c != ' ' && c != ',' && c != '\t') {
        field += c;
      } else if (!field.empty()) {
        fields.push_back(field);
        field.clear();
      }
    }
    text.clear();
    for (size_t i = 0; i < fields.size(); ++i)
      text += (i == 0 ? "" : i == 1 ? "=" : ",") + fields[i];
  }
  // The name is everything before the last '='.
  const size_t equals = text.rfind('=');
  std::array<double, 4> v{};
  const std::string numbers = equals == std::string::npos ? "" : text.substr(equals + 1);
  // Exactly three commas mean a sigma follows the coordinates.
  const bool with_sigma = std::count(numbers.begin(), numbers.end(), ',') == 3;
  // Refused are text without '=', an empty name, numbers that do not parse, and a sigma that is
  // not above 0.
  if (equals == std::string::npos || equals == 0 || !ParseNumbers(numbers, v, with_sigma ? 4 : 3) ||
      (with_sigma && !(v[3] > 0)))
    return Failure{kUsageExitCode, where +
                                       ": a known mark is NAME=X,Y,Z[,SIGMA] (ECEF metres, "
                                       "sigma in metres above 0), not " +
                                       text};
  k.name = text.substr(0, equals);
  k.xyz = {v[0], v[1], v[2]};
  if (with_sigma) k.sigma = v[3];
  // A mark that parses must still lie near the Earth's surface.
  return OnEarth(k.xyz, "given by " + where, "the known mark " + k.name);
}

}  // namespace

// Every input path, whether rover, base, navigation or SP3 file, must exist and not be a folder;
// the error_code overloads report a missing path here instead of throwing.
std::optional<Failure> CheckInputs(const Options& o) {
  std::vector<std::string> all = o.rovers;
  if (!o.base.empty()) all.push_back(o.base);
  all.insert(all.end(), o.navs.begin(), o.navs.end());
  all.insert(all.end(), o.sp3s.begin(), o.sp3s.end());
  for (const std::string& path : all) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return Failure{kInputExitCode, path + ": no such file"};
    if (fs::is_directory(status)) return Failure{kInputExitCode, path + ": a folder, not a file"};
  }
  for (const std::string& rover : o.rovers) {
    std::error_code ec;
    // equivalent compares the files themselves, so a base given by another path to the same file
    // is still caught.
    if (!o.base.empty() && fs::equivalent(rover, o.base, ec))
      return Failure{kInputExitCode, rover + ": given as the base and as a rover"};
  }
  return std::nullopt;
}

std::optional<Failure> ConvertStation(const Options& o, const std::string& obs,
                                      std::vector<std::string>& used_names, Converted& out) {
  rinex::ConvertOptions c;
  c.obs = obs;
  c.nav = o.navs;
  // The raw file gets a unique name in the output folder, kept in the station as its raw_file.
  const std::string raw_name = NameIn(obs, ".raw", used_names);
  c.out = InFolder(o, raw_name);
  rinex::ConvertSummary s;
  // Any exception from the converter becomes an input failure carrying its text.
  try {
    s = rinex::Convert(c);
  } catch (const std::exception& e) {
    return Failure{kInputExitCode, std::string(e.what()) + " (the file does not convert)"};
  }
  // The summary goes to stdout and each warning to stderr, prefixed with the observation path.
  std::fputs(rinex::SummaryText(c.out, s).c_str(), stdout);
  for (const std::string& line : s.warnings)
    std::fprintf(stderr, "voxprocess: warning: %s: %s\n", obs.c_str(), line.c_str());

  const rinex::ObsHeader& h = s.header;
  voxtools::SurveyStation& st = out.station;
  st.raw_file = raw_name;
  // The station is named by the header's marker name, else by the raw file's stem, and KnownMarks
  // matches known marks against this name.
  st.name = h.marker_name.empty() ? fs::path(raw_name).stem().string() : h.marker_name;
  st.antenna = h.antenna_type;
  // antenna_delta holds height, east and north in that order.
  st.antenna_height = h.antenna_delta[0];
  st.antenna_east = h.antenna_delta[1];
  st.antenna_north = h.antenna_delta[2];
  st.receiver_type = h.receiver_type;
  st.receiver_number = h.receiver_number;
  // The header position is kept, possibly empty, for BasePosition to fall back on.
  out.approx_position = h.approx_position;
  st.first_gps = s.first_gps;
  st.last_gps = s.last_gps;
  return std::nullopt;
}

std::optional<Failure> CopyPreciseOrbits(const Options& o, std::vector<std::string>& used_names,
                                         std::vector<std::string>& names) {
  // Each SP3 file is read through OpenTextFile and written line by line with '\n' endings under a
  // unique .sp3 name.
  for (const std::string& sp3 : o.sp3s) {
    const std::string name = NameIn(sp3, ".sp3", used_names);
    try {
      std::unique_ptr<voxtools::LineSource> in = voxtools::OpenTextFile(sp3);
      std::ofstream out(InFolder(o, name), std::ios::binary | std::ios::trunc);
      for (std::string line; in->GetLine(line);)
        out << line << '\n';
      // The flush shows whether every line reached the file.
      if (!out.flush()) return Failure{kOutputExitCode, InFolder(o, name) + ": cannot be written"};
    } catch (const std::exception& e) {
      return Failure{kInputExitCode, e.what()};
    }
    // A name is listed only after its copy was written.
    names.push_back(name);
  }
  return std::nullopt;
}

std::optional<Failure> KnownMarks(const Options& o,
                                  const std::vector<voxtools::SurveyStation>& stations,
                                  std::vector<voxtools::KnownMark>& known) {
  // Entries from --known come first, then the file's lines in order, so a later entry for the same
  // name replaces an earlier one.
  std::vector<std::pair<std::string, std::string>> given;  // text, where
  for (const std::string& k : o.known)
    given.push_back({k, "--known"});
  if (!o.known_file.empty()) {
    std::ifstream in(o.known_file);
    if (!in) return Failure{kInputExitCode, o.known_file + ": cannot be read"};
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      // '#' starts a comment; trailing whitespace and leading blanks and tabs are dropped, blank
      // lines skipped, while n counts every line so messages give the file's own line number.
      line.erase(std::find(line.begin(), line.end(), '#'), line.end());
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
      line.erase(0, line.find_first_not_of(" \t"));
      if (!line.empty()) given.push_back({line, o.known_file + ":" + std::to_string(n)});
    }
  }
  for (const auto& [text, where] : given) {
    voxtools::KnownMark k;
    if (auto f = ParseKnown(text, where, k)) return f;
    // A known mark must name a converted station; otherwise the failure lists each distinct marker
    // name once.
    const auto named = [&](const voxtools::SurveyStation& st) { return st.name == k.name; };
    if (std::none_of(stations.begin(), stations.end(), named)) {
      std::string marks;
      for (const voxtools::SurveyStation& st : stations)
        if (marks.find("'" + st.name + "'") == std::string::npos)
          marks += (marks.empty() ? "'" : ", '") + st.name + "'";
      return Failure{kBasePositionExitCode, where + ": no RINEX file is of the mark '" + k.name +
                                                "' (the marker names are " + marks + ")"};
    }
    // A name already in known, from an earlier entry or from the caller, is replaced rather than
    // duplicated.
    std::erase_if(known, [&](const voxtools::KnownMark& m) { return m.name == k.name; });
    known.push_back(k);
  }
  // No entries at all, and an empty known list on entry, leave the network with no known mark.
  if (known.empty())
    return Failure{kBasePositionExitCode,
                   "a network needs at least one known mark: give --known NAME=X,Y,Z or "
                   "--known-file FILE"};
  return std::nullopt;
}

// The position comes from --base-position first, then --base-llh, then the base file's header, and
// each source must pass OnEarth.
std::optional<Failure> BasePosition(const Options& o, const Converted& base,
                                    std::array<double, 3>& xyz) {
  if (!o.base_position.empty()) {
    if (!ParseTriple(o.base_position, xyz))
      return Failure{kUsageExitCode,
                     "--base-position takes X,Y,Z in metres, not " + o.base_position};
    return OnEarth(xyz, "given with --base-position");
  }
  if (!o.base_llh.empty()) {
    std::array<double, 3> llh{};
    // Latitude must lie within 90 degrees and longitude within 360 degrees either way.
    if (!ParseTriple(o.base_llh, llh) || std::abs(llh[0]) > 90 || std::abs(llh[1]) > 360)
      return Failure{kUsageExitCode,
                     "--base-llh takes LAT,LON,H (degrees, degrees, metres), not " + o.base_llh};
    // GeographicLib converts WGS84 degrees and metres to ECEF metres.
    GeographicLib::Geocentric::WGS84().Forward(llh[0], llh[1], llh[2], xyz[0], xyz[1], xyz[2]);
    return OnEarth(xyz, "given with --base-llh");
  }
  if (!base.approx_position)
    return Failure{kBasePositionExitCode,
                   o.base +
                       ": the header gives no position (APPROX POSITION XYZ); give the base's "
                       "position with --base-position or --base-llh"};
  xyz = *base.approx_position;
  // A header position out of range gets the hint on how to give one instead.
  if (std::optional<Failure> f = OnEarth(xyz, "of the header of " + o.base)) {
    f->reason += "; give the base's position with --base-position or --base-llh";
    return f;
  }
  return std::nullopt;
}

}  // namespace voxprocess

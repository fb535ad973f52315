// The inputs of voxprocess: checked, converted or copied into the output folder, and the
// base's position.
#include <GeographicLib/Geocentric.hpp>
#include <algorithm>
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
  fs::path name = fs::path(path).filename();
  for (const char* packed : {".gz", ".Z", ".bz2"})
    if (name.extension() == packed) name = name.stem();
  std::string stem = name.stem().string();
  if (stem.empty()) stem = "station";
  std::string unique = stem + extension;
  for (int n = 2; std::find(used.begin(), used.end(), unique) != used.end(); ++n)
    unique = stem + "-" + std::to_string(n) + extension;
  used.push_back(unique);
  return unique;
}

std::string InFolder(const Options& o, const std::string& name) {
  return (fs::path(o.out_dir) / name).string();
}

// Three numbers separated by commas; false for anything else.
bool ParseTriple(const std::string& text, std::array<double, 3>& v) {
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != ',') return false;
      ++at;
    }
    if (at != end && *at == '+') ++at;
    const auto [next, ec] = std::from_chars(at, end, v[i]);
    if (ec != std::errc() || !std::isfinite(v[i])) return false;
    at = next;
  }
  return at == end;
}

std::optional<Failure> OnEarth(const std::array<double, 3>& xyz, const std::string& source) {
  const double r = std::hypot(xyz[0], xyz[1], xyz[2]);
  if (r >= kLowestRadius && r <= kHighestRadius) return std::nullopt;
  char text[160];
  std::snprintf(text, sizeof text, "lies %.0f m from the Earth's centre, not near its surface", r);
  return Failure{kBasePositionExitCode, "the base position " + source + " " + text};
}

}  // namespace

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
  const std::string raw_name = NameIn(obs, ".raw", used_names);
  c.out = InFolder(o, raw_name);
  rinex::ConvertSummary s;
  try {
    s = rinex::Convert(c);
  } catch (const std::exception& e) {
    return Failure{kInputExitCode, std::string(e.what()) + " (the file does not convert)"};
  }
  std::fputs(rinex::SummaryText(c.out, s).c_str(), stdout);
  for (const std::string& line : s.warnings)
    std::fprintf(stderr, "voxprocess: warning: %s: %s\n", obs.c_str(), line.c_str());

  const rinex::ObsHeader& h = s.header;
  voxtools::SurveyStation& st = out.station;
  st.raw_file = raw_name;
  st.name = h.marker_name.empty() ? fs::path(raw_name).stem().string() : h.marker_name;
  st.antenna = h.antenna_type;
  st.antenna_height = h.antenna_delta[0];
  st.antenna_east = h.antenna_delta[1];
  st.antenna_north = h.antenna_delta[2];
  st.receiver_type = h.receiver_type;
  st.receiver_number = h.receiver_number;
  out.approx_position = h.approx_position;
  return std::nullopt;
}

std::optional<Failure> CopyPreciseOrbits(const Options& o, std::vector<std::string>& used_names,
                                         std::vector<std::string>& names) {
  for (const std::string& sp3 : o.sp3s) {
    const std::string name = NameIn(sp3, ".sp3", used_names);
    try {
      std::unique_ptr<voxtools::LineSource> in = voxtools::OpenTextFile(sp3);
      std::ofstream out(InFolder(o, name), std::ios::binary | std::ios::trunc);
      for (std::string line; in->GetLine(line);)
        out << line << '\n';
      if (!out.flush()) return Failure{kOutputExitCode, InFolder(o, name) + ": cannot be written"};
    } catch (const std::exception& e) {
      return Failure{kInputExitCode, e.what()};
    }
    names.push_back(name);
  }
  return std::nullopt;
}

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
    if (!ParseTriple(o.base_llh, llh) || std::abs(llh[0]) > 90 || std::abs(llh[1]) > 360)
      return Failure{kUsageExitCode,
                     "--base-llh takes LAT,LON,H (degrees, degrees, metres), not " + o.base_llh};
    GeographicLib::Geocentric::WGS84().Forward(llh[0], llh[1], llh[2], xyz[0], xyz[1], xyz[2]);
    return OnEarth(xyz, "given with --base-llh");
  }
  if (!base.approx_position)
    return Failure{kBasePositionExitCode,
                   o.base +
                       ": the header gives no position (APPROX POSITION XYZ); give the base's "
                       "position with --base-position or --base-llh"};
  xyz = *base.approx_position;
  if (std::optional<Failure> f = OnEarth(xyz, "of the header of " + o.base)) {
    f->reason += "; give the base's position with --base-position or --base-llh";
    return f;
  }
  return std::nullopt;
}

}  // namespace voxprocess

/*
 * Reads an INI-style job file one line at a time and gathers the "Key=value" lines of each
 * numbered section. When the next header arrives, and again at end of file, Take turns the
 * gathered keys into a point, vector or fan of the JobFile according to the section's kind. Keys
 * of a section whose header is not "[KIND:n]" are read and dropped, and kinds other than POINT,
 * VECTOR and FAN are ignored.
 */
#include "survey_report_job.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vox::tools::report {
namespace {

// A section "[KIND:n]" split into KIND and n; false for any other header.
bool NumberedSection(const std::string& header, std::string& kind, uint32_t& number) {
  const size_t colon = header.find(':');
  if (colon == std::string::npos) return false;
  kind = header.substr(0, colon);
  const std::string digits = header.substr(colon + 1);
  // At most nine digits keeps the value below 1e9, so the cast to uint32_t cannot overflow; a
  // number of zero is then rejected below.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != digits.npos)
    return false;
  number = static_cast<uint32_t>(std::stoul(digits));
  return number > 0;
}

std::optional<double> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod accepts a leading number and ignores the rest, so "12abc" gives 12; text that does not
  // start with a number gives nothing.
  if (end == text.c_str()) return std::nullopt;
  return v;
}

// "a,b" as two point numbers; nothing when either is missing.
std::optional<std::pair<uint32_t, uint32_t>> PointPair(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const auto a = Number(text.substr(0, comma)), b = Number(text.substr(comma + 1));
  // Point numbers below 1 are refused; the cast truncates fractions, so "2.7" becomes point 2.
  if (!a || !b || *a < 1 || *b < 1) return std::nullopt;
  return std::make_pair(static_cast<uint32_t>(*a), static_cast<uint32_t>(*b));
}

// The keys of one section, first occurrence first.
using Keys = std::map<std::string, std::string>;

void Take(const std::string& kind, uint32_t number, const Keys& keys, JobFile& job) {
  auto get = [&](const char* key) {
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
  };
  if (kind == "POINT") {
    JobPoint p;
    p.name = get("Name");
    if (p.name.empty()) p.name = "POINT:" + std::to_string(number);
    const auto x = Number(get("PosX")), y = Number(get("PosY")), z = Number(get("PosZ"));
    // The job's parser takes a point at the origin for one without coordinates.
    if (x && y && z && (*x != 0 || *y != 0 || *z != 0)) p.position = Xyz{*x, *y, *z};
    // Comparing the optional with 0.0 is false when Type is missing or not a number, so a point is
    // known only when it has coordinates and Type reads as zero.
    p.known = p.position && Number(get("Type")) == 0.0;
    // A later section with the same number replaces the earlier one.
    job.points[number] = p;
  } else if (kind == "VECTOR") {
    if (const auto pair = PointPair(get("Points"))) job.vectors[number] = *pair;
  } else if (kind == "FAN") {
    const auto point = Number(get("Point"));
    if (point && *point >= 1) job.fans[number] = static_cast<uint32_t>(*point);
  }
}

}  // namespace

std::string ReadJobFile(const std::string& path, JobFile& job) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return path + ": is a folder, not a job file";
  std::ifstream in(path);
  if (!in) return path + ": cannot be opened: " + std::strerror(errno);
  std::string line, kind;
  uint32_t number = 0;
  bool in_section = false;
  Keys keys;
  auto close = [&] {
    if (in_section) Take(kind, number, keys, job);
    keys.clear();
  };
  while (std::getline(in, line)) {
    // Drops the carriage return of Windows line ends so that keys, values and headers compare
    // cleanly.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      close();
      const size_t end = line.find(']');
      // A header without a closing bracket, or one that is not numbered, leaves in_section false,
      // so the keys up to the next header are ignored.
      in_section =
          end != std::string::npos && NumberedSection(line.substr(1, end - 1), kind, number);
      continue;
    }
    const size_t eq = line.find('=');
    if (in_section && eq != std::string::npos && eq > 0)
      keys.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  close();
  // Reaching end of file is normal; only bad() signals a read error.
  if (in.bad()) return path + ": cannot be read to its end";
  return "";
}

}  // namespace vox::tools::report

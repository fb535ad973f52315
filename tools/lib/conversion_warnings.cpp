/*
 * Records each ephemeris's time of clock per navigation file, and each observed satellite together
 * with the span of observation times, and turns them into warning lines afterwards. Ephemeris and
 * Observation only record; Lines does every comparison, so it gives the full picture only once the
 * conversion has written everything. Satellites are matched by name, a system letter with two
 * digits. An ephemeris serves the observations when its time of clock lies within kReach of the
 * observed span.
 */
#include "conversion_warnings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace voxtools::rinex {

namespace {

// A broadcast ephemeris serves about two hours either side of its time of clock (GPS fits
// four-hour arcs; GLONASS and SBAS records come far more often): one farther from every
// observation is of no use to them.
constexpr double kReach = 2 * 3600.0;

// Example: ('G', 5) gives "G05"; the number is taken modulo 100, so 105 gives "G05" too.
std::string SatName(char system, unsigned number) {
  char name[8];
  std::snprintf(name, sizeof name, "%c%02u", system, number % 100);
  return name;
}

// "YYYY-MM-DD hh:mm" of seconds since 1980-01-06 00:00.
std::string Calendar(double seconds) {
  using namespace std::chrono;
  // Whole seconds are floored and then shifted from the 1980-01-06 origin to the system clock's
  // epoch; e.g. 90061.5 gives "1980-01-07 01:01".
  const sys_seconds t(std::chrono::seconds(static_cast<int64_t>(std::floor(seconds))) +
                      sys_days(1980y / January / 6).time_since_epoch());
  const sys_days day = floor<days>(t);
  const year_month_day ymd(day);
  const hh_mm_ss<std::chrono::seconds> time(t - day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  return text;
}

}  // namespace

// One time-of-clock list per navigation path, so an ephemeris is filed by the path's index.
ConversionWarnings::ConversionWarnings(std::vector<std::string> nav_paths)
    : navs_(std::move(nav_paths)), tocs_(navs_.size()) {}

void ConversionWarnings::Ephemeris(size_t nav, char system, unsigned number, double toc) {
  // at() throws for an index with no navigation path.
  tocs_.at(nav).push_back({SatName(system, number), toc});
}

void ConversionWarnings::Observation(char system, unsigned number, double t) {
  observed_.insert(SatName(system, number));
  // The first observation sets both ends of the span, whatever its time.
  if (!any_observation_ || t < first_) first_ = t;
  if (!any_observation_ || t > last_) last_ = t;
  any_observation_ = true;
}

bool ConversionWarnings::Near(double toc) const {
  // Example: observations from 10000 to 20000 s accept times of clock from 2800 to 27200 s.
  return toc >= first_ - kReach && toc <= last_ + kReach;
}

std::vector<std::string> ConversionWarnings::Lines() const {
  std::vector<std::string> lines;
  // Without observations nothing else can be judged, so at most this line comes back.
  if (navs_.empty())
    lines.push_back("no navigation file: the raw file holds no broadcast ephemerides");
  if (!any_observation_) return lines;
  const std::string span = Calendar(first_) + " to " + Calendar(last_);
  std::set<std::string> served;
  for (size_t i = 0; i < navs_.size(); ++i) {
    if (tocs_[i].empty()) {
      lines.push_back(navs_[i] + ": no ephemeris our records can carry");
      continue;
    }
    // Each file's own span is gathered for its message, and every satellite it serves near the
    // observations goes into one set shared by all files.
    double from = tocs_[i][0].seconds, to = from;
    bool near = false;
    for (const Toc& t : tocs_[i]) {
      from = std::min(from, t.seconds), to = std::max(to, t.seconds);
      if (Near(t.seconds)) served.insert(t.sat), near = true;
    }
    if (!near)
      lines.push_back(navs_[i] + ": covers none of the observations (its ephemerides " +
                      Calendar(from) + " to " + Calendar(to) + ", the observations " + span + ")");
  }
  // With no usable navigation file the lines above say it all.
  if (served.empty()) return lines;
  std::string missing;
  size_t count = 0;
  // observed_ is a set, so the missing names come sorted and each only once.
  for (const std::string& sat : observed_)
    if (!served.count(sat)) missing += " " + sat, ++count;
  if (count > 0)
    lines.push_back("no ephemeris within two hours of the observations for " +
                    std::to_string(count) + " of the " + std::to_string(observed_.size()) +
                    " observed satellites:" + missing);
  return lines;
}

}  // namespace voxtools::rinex

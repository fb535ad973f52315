// The warnings of a RINEX conversion that worked but will not give what its user expects:
// no navigation file at all, a navigation file that covers none of the observations (one of
// another day or year), observed satellites without an ephemeris near the observations.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace voxtools::rinex {

class ConversionWarnings {
 public:
  explicit ConversionWarnings(std::vector<std::string> nav_paths);

  // An ephemeris written from the navigation file with this index; toc in seconds since the
  // GPS time origin, in the file's time scale (seconds of difference do not matter here).
  void Ephemeris(size_t nav, char system, unsigned number, double toc);
  // A satellite written into an epoch at this GPS time (seconds since the origin).
  void Observation(char system, unsigned number, double t);

  // One line per warning; empty when all is well.
  std::vector<std::string> Lines() const;

 private:
  struct Toc {
    std::string sat;
    double seconds;
  };
  bool Near(double toc) const;

  std::vector<std::string> navs_;
  std::vector<std::vector<Toc>> tocs_;  // by navigation file
  std::set<std::string> observed_;
  double first_ = 0, last_ = 0;
  bool any_observation_ = false;
};

}  // namespace voxtools::rinex

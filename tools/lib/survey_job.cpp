#include "survey_job.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace voxtools {

namespace {

// A value as the job reader gives it back: it cuts a value at ';' and ends it at the line.
std::string Value(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == ';' || c == '\n' || c == '\r'; }, ' ');
  return text;
}

std::string Metres(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  const bool has_dot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_dot ? path.substr(0, dot) : path) + extension;
}

// Numbers items in the order they are first asked for, so that stations sharing an antenna
// type or a receiver share one section.
class Numbering {
 public:
  int NumberOf(const std::pair<std::string, std::string>& key) {
    const auto at = std::find(keys_.begin(), keys_.end(), key);
    if (at != keys_.end()) return static_cast<int>(at - keys_.begin()) + 1;
    keys_.push_back(key);
    return static_cast<int>(keys_.size());
  }
  const std::vector<std::pair<std::string, std::string>>& keys() const { return keys_; }

 private:
  std::vector<std::pair<std::string, std::string>> keys_;
};

class JobWriter {
 public:
  explicit JobWriter(const Survey& s) : s_(s) {
    if (s.base) stations_.push_back(*s.base);
    stations_.insert(stations_.end(), s.rovers.begin(), s.rovers.end());
    if (network()) {
      layout_ = LayOutNetwork(stations_);
    } else {
      NameUniquely();
    }
    for (const SurveyStation& st : stations_) {
      antennas_.NumberOf({st.antenna, ""});
      receivers_.NumberOf({st.receiver_type, st.receiver_number});
    }
  }

  std::string Text() {
    Head();
    Files();
    Points();
    for (const auto& [name, unused] : antennas_.keys())
      Section("ANTENNA", antennas_.NumberOf({name, ""}), name.empty() ? "" : "Name=" + name);
    for (const auto& key : receivers_.keys())
      Section("RECEIVER", receivers_.NumberOf(key),
              (key.first.empty() ? "" : "Name=" + key.first) +
                  (key.second.empty() ? "" : "\nSN=" + key.second));
    Occupations();
    Links();
    return out_;
  }

 private:
  bool single() const { return s_.kind == SurveyKind::kSingle; }
  bool network() const { return s_.kind == SurveyKind::kNetwork; }

  const KnownMark* Known(const std::string& name) const {
    for (const KnownMark& k : s_.known)
      if (k.name == name) return &k;
    return nullptr;
  }
  int rover_file(size_t rover) const { return static_cast<int>(rover) + (single() ? 1 : 2); }

  // Receivers of one model often keep one default marker name; points that share it could
  // not be told apart in the report, so a repeated name takes its raw file's name as well.
  void NameUniquely() {
    for (size_t i = 1; i < stations_.size(); ++i) {
      SurveyStation& st = stations_[i];
      const auto same = [&](const SurveyStation& other) { return other.name == st.name; };
      if (std::any_of(stations_.begin(), stations_.begin() + i, same))
        st.name += " (" + WithExtension(st.raw_file, "") + ")";
    }
  }

  std::vector<std::string> StationNames() const {
    std::vector<std::string> names;
    for (const SurveyStation& st : stations_)
      names.push_back(st.name);
    return names;
  }

  void Line(const std::string& text) { out_ += text + "\n"; }
  void Section(const char* kind, int n, const std::string& body) {
    Line("[" + std::string(kind) + ":" + std::to_string(n) + "]");
    if (!body.empty()) Line(body);
  }

  void Head() {
    std::string name;
    for (const std::string& mark : network() ? layout_.marks : StationNames())
      name += (name.empty() ? "" : "-") + mark;
    if (network()) name = "network " + name;
    const size_t files = stations_.size() + s_.precise_orbit_files.size();
    Line("; Written by voxprocess from the RINEX files' headers. Edit it and run it again with");
    Line("; voxrun; relative paths are read from this file's folder.");
    Line("[JOB]");
    Line("Name=" + Value(name));
    // Type 1 is a static job, 2 a kinematic one, 0 the raw filter alone (single points).
    // The raw filter and the engine are found beside libvox.so (build/lib in the build tree,
    // lib/ when installed).
    Line(s_.kind == SurveyKind::kStatic || network() ? "Type=1" : single() ? "Type=0" : "Type=2");
    // A network is a multi-site job: its default engine adjusts the baselines of every
    // session, and a mark may be occupied in several sessions.
    if (network()) Line("Multisite=1\nEnableReoccupations=1");
    Line("RawfiltPath=kra_rawfilter.dll");
    if (s_.kind == SurveyKind::kStatic) Line("EnginePath=kra_static.eng");
    if (s_.kind == SurveyKind::kKinematic) Line("EnginePath=kra_kinematic.eng");
    Line("ResultPath=" + Value(s_.result_file));
    Line("NumFiles=" + std::to_string(files));
    Line("NumPoints=" + std::to_string(PointCount()));
    Line("NumOccups=" + std::to_string(stations_.size()));
    if (s_.cpus > 0) Line("NumCPUs=" + std::to_string(s_.cpus));
    if (s_.kind == SurveyKind::kStatic) Line("NumVectors=" + std::to_string(s_.rovers.size()));
    if (network()) Line("NumVectors=" + std::to_string(layout_.baselines.size()));
    if (s_.kind == SurveyKind::kKinematic) Line("NumFans=" + std::to_string(s_.rovers.size()));
    Line("NumAntennas=" + std::to_string(antennas_.keys().size()));
    Line("NumReceivers=" + std::to_string(receivers_.keys().size()));
  }

  // The base's point, and one for every static or single rover; kinematic rovers move.
  size_t PointCount() const {
    if (network()) return layout_.marks.size();
    return (s_.base ? 1 : 0) + (s_.kind == SurveyKind::kKinematic ? 0 : s_.rovers.size());
  }

  void Files() {
    int n = 0;
    for (const SurveyStation& st : stations_)
      Section("FILE", ++n, "Name=" + Value(st.raw_file));
    for (const std::string& sp3 : s_.precise_orbit_files)
      Section("FILE", ++n, "Name=" + Value(sp3));
  }

  void Points() {
    int n = 0;
    if (network()) {
      for (const std::string& name : layout_.marks) {
        std::string body = "Name=" + Value(name);
        if (const KnownMark* k = Known(name)) {
          body += "\nPosX=" + Metres(k->xyz[0]) + "\nPosY=" + Metres(k->xyz[1]) +
                  "\nPosZ=" + Metres(k->xyz[2]) + "\nType=0";
          if (k->sigma) body += "\nPosRms=" + Metres(*k->sigma);
        }
        Section("POINT", ++n, body);
      }
      return;
    }
    if (s_.base) {
      const auto& p = s_.base_position;
      // Type 0: a known point, held at its position.
      Section("POINT", ++n,
              "Name=" + Value(stations_[0].name) + "\nPosX=" + Metres(p[0]) +
                  "\nPosY=" + Metres(p[1]) + "\nPosZ=" + Metres(p[2]) + "\nType=0");
    }
    if (s_.kind == SurveyKind::kKinematic) return;
    for (size_t i = s_.base ? 1 : 0; i < stations_.size(); ++i)
      Section("POINT", ++n, "Name=" + Value(stations_[i].name));
  }

  void Occupations() {
    for (size_t i = 0; i < stations_.size(); ++i) {
      const SurveyStation& st = stations_[i];
      const bool base = s_.base && i == 0;
      const int n = static_cast<int>(i) + 1;
      std::string body = "File=" + std::to_string(n);
      if (network())
        body += "\nPoint=" + std::to_string(layout_.mark_of[i]);
      else if (base || s_.kind != SurveyKind::kKinematic)
        body += "\nPoint=" + std::to_string(n);
      body += "\nAntenna=" + std::to_string(antennas_.NumberOf({st.antenna, ""}));
      body += "\nReceiver=" +
              std::to_string(receivers_.NumberOf({st.receiver_type, st.receiver_number}));
      body += "\nOffsetL1_U=" + Metres(st.antenna_height) +
              "\nOffsetL1_E=" + Metres(st.antenna_east) +
              "\nOffsetL1_N=" + Metres(st.antenna_north);
      // A single-point job's positions of every epoch, as NMEA sentences beside the raw file.
      if (single()) body += "\nGGAPath=" + Value(WithExtension(st.raw_file, ".gga"));
      Section("OCCUP", n, body);
    }
  }

  void Links() {
    int vector = 0;
    for (const auto& [a, b] : layout_.baselines)
      Section("VECTOR", ++vector,
              "Points=" + std::to_string(layout_.mark_of[a]) + "," +
                  std::to_string(layout_.mark_of[b]) + "\nOccup=" + std::to_string(a + 1) + "," +
                  std::to_string(b + 1));
    for (size_t i = 0; i < s_.rovers.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      if (s_.kind == SurveyKind::kStatic)
        Section("VECTOR", n, "Points=1," + std::to_string(rover_file(i)));
      if (s_.kind == SurveyKind::kKinematic)
        Section("FAN", n, "Point=1\nRover=" + std::to_string(rover_file(i)));
    }
  }

  const Survey& s_;
  std::vector<SurveyStation> stations_;  // the base first, if any
  Numbering antennas_, receivers_;
  NetworkLayout layout_;
  std::string out_;
};

}  // namespace

// vox fuses the repeats of a multi-site job's vectors into one, so each session's baseline is
// a vector of its own.
NetworkLayout LayOutNetwork(const std::vector<SurveyStation>& stations) {
  NetworkLayout n;
  for (const SurveyStation& st : stations) {
    const auto at = std::find(n.marks.begin(), n.marks.end(), st.name);
    n.mark_of.push_back(static_cast<int>(at - n.marks.begin()) + 1);
    if (at == n.marks.end()) n.marks.push_back(st.name);
  }
  for (size_t a = 0; a < stations.size(); ++a)
    for (size_t b = a + 1; b < stations.size(); ++b) {
      const double shared = std::min(stations[a].last_gps, stations[b].last_gps) -
                            std::max(stations[a].first_gps, stations[b].first_gps);
      if (n.mark_of[a] == n.mark_of[b] || shared < kNetworkMinOverlap) continue;
      n.baselines.push_back(n.mark_of[a] < n.mark_of[b] ? std::pair(a, b) : std::pair(b, a));
    }
  return n;
}

std::string SurveyJobText(const Survey& survey) {
  return JobWriter(survey).Text();
}

}  // namespace voxtools

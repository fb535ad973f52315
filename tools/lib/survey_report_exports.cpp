// The exchange files of the report: position files in the layout that the common open-source
// GNSS tools write and plot (.pos), one CSV table, and KML for map viewers.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "result_reader.h"
#include "survey_report.h"
#include "survey_report_adjustment.h"
#include "survey_report_format.h"

namespace vox::tools::report {
namespace {

// "yyyy-mm-dd hh:mm:ss.sss" on the GPS time scale.
std::string TimeText(double gps_seconds) {
  // Whole days are floored and the rest of the time is rounded to milliseconds; for example
  // 90061.5 s gives day 1 and 3661500 ms.
  const double day = std::floor(gps_seconds / 86400.0);
  const double ms = std::round((gps_seconds - day * 86400.0) * 1000.0);
  return CalendarText(RecTime{static_cast<uint32_t>(ms), static_cast<uint32_t>(day)});
}

// The same with slashes in the date, as position files write it.
std::string PosTime(double gps_seconds) {
  std::string text = TimeText(gps_seconds);
  // Only the first ten characters, the date, have their dashes replaced, so the time of day is
  // left as it was.
  std::replace(text.begin(), text.begin() + 10, '-', '/');
  return text;
}

// Position-file quality: 1 fixed, 2 float, 4 differential code, 5 single; 0 for none.
int Quality(const std::string& status) {
  // Every status that is not named here gives 0, and the caller skips that position; quality 5 is
  // only written for navigation positions.
  if (status == "fixed") return 1;
  if (status == "float") return 2;
  if (status == "code") return 4;
  return 0;
}

// Pairs each finished row with its time so that rows from rays, vectors and occupations can be
// merged into one time order.
struct PosLine {
  double time;
  std::string text;
};

// The six sd slots are north, east, up, then north-east, east-up and up-north; the age column is
// always zero.
std::string PosRow(double time, const Geodetic& g, int q, uint32_t ns, const double sd[6],
                   double ratio) {
  return Format("%s %14.9f %14.9f %10.4f %3d %3u %8.4f %8.4f %8.4f %8.4f %8.4f %8.4f %6.2f %6.1f",
                PosTime(time).c_str(), g.lat, g.lon, g.height, q, ns, sd[0], sd[1], sd[2], sd[3],
                sd[4], sd[5], 0.0, ratio);
}

// An engine that reports one rms for the three axes: the same share on each, no correlation.
void EvenSigmas(std::optional<double> rms, double sd[6]) {
  std::fill(sd, sd + 6, 0.0);
  // Three equal variances add up to the rms squared; for example rms 0.0173 gives about 0.01 on
  // each axis. Without an rms all six values stay zero.
  if (rms) sd[0] = sd[1] = sd[2] = *rms / std::sqrt(3.0);
}

// The time of a vector's rover position: the end of its common data, else of the rover's
// last occupation; nothing when neither is known.
std::optional<double> VectorTime(const SurveyReport& r, const Vector& v) {
  // A positive last_gps counts as known. Otherwise the latest end of any occupation of the rover
  // point is used; a vector with to_id 0 matches no occupation.
  if (v.last_gps > 0) return v.last_gps;
  std::optional<double> last;
  for (const Occupation& o : r.occupations)
    if (v.to_id != 0 && o.point_id == v.to_id) last = std::max(last.value_or(0.0), o.last_gps);
  return last;
}

std::string Csv(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text)
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string KmlCoordinates(const Geodetic& g) {
  return Format("%.9f,%.9f,%.4f", g.lon, g.lat, g.height);
}

void Placemark(std::ostream& out, const std::string& name, const std::string& description,
               const std::string& geometry) {
  out << "<Placemark><name>" << Xml(name) << "</name><description>" << Xml(description)
      << "</description>" << geometry << "</Placemark>\n";
}

}  // namespace

void WritePos(const SurveyReport& r, std::ostream& out) {
  std::vector<PosLine> lines;
  double sd[6];
  for (const Fan& f : r.fans) {
    for (const Ray& ray : f.rays) {
      const int q = Quality(ray.status);
      if (q == 0) continue;  // no usable position
      EvenSigmas(ray.rms, sd);
      lines.push_back(
          {ray.gps_seconds, PosRow(ray.gps_seconds, ray.geo, q, ray.satellites, sd, 0)});
    }
  }
  for (const Vector& v : r.vectors) {
    const std::optional<double> time = VectorTime(r, v);
    // Unsolved vectors, vectors whose status has no quality and vectors with no known time produce
    // no row.
    if (!v.solved || Quality(v.status) == 0 || !time) continue;
    EvenSigmas(v.rms, sd);
    if (const AdjustedPoint* a = AdjustedPointNamed(r, v.to)) {
      // A rover of an adjusted network: the adjustment's sigmas (no correlations reported).
      sd[0] = a->sigma_enu.north, sd[1] = a->sigma_enu.east, sd[2] = a->sigma_enu.up;
    }
    lines.push_back(
        {*time, PosRow(*time, v.rover_geo, Quality(v.status), 0, sd, v.ratio.value_or(0.0))});
  }
  for (const Occupation& o : r.occupations) {
    if (!o.has_nav) continue;
    // Occupations carry their full local covariance, already in the column order of the row.
    const double local[6] = {o.sigma_north, o.sigma_east, o.sigma_up, o.sd_ne, o.sd_eu, o.sd_un};
    lines.push_back({o.last_gps, PosRow(o.last_gps, o.nav_geo, 5, 0, local, 0)});
  }
  // stable_sort keeps the insertion order of rays, then vectors, then occupations among rows with
  // equal times.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const PosLine& a, const PosLine& b) { return a.time < b.time; });
  out << "% program   : voxreport\n% inp file  : " << r.result_path << '\n';
  out << "% elev mask : -\n% pos mode  : rays of fans, rovers of vectors, navigation positions\n";
  out << "% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,2:float,4:dgps,5:single,ns=# of "
         "satellites)\n";
  out << "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   "
         "sde(m)   sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio\n";
  for (const PosLine& line : lines)
    out << line.text << '\n';
}

void WriteCsv(const SurveyReport& r, std::ostream& out) {
  out << "kind,id,name,status,time,x,y,z,lat,lon,height,east,north,up,length,rms,ratio,epochs,"
         "satellites\n";
  // An absent optional gives an empty field; the value is cast to double so that integer counts
  // can print with "%.0f".
  auto opt = [](const auto& v, const char* format) {
    return v ? Format(format, static_cast<double>(*v)) : std::string();
  };
  for (const Point& p : r.points) {
    if (!p.has_position) continue;
    // For points the status column holds the source and the time column stays empty.
    out << Format("point,%u,", p.id) << Csv(p.name) << ',' << p.source
        << Format(",,%.4f,%.4f,%.4f,%.9f,%.9f,%.4f,,,,,,,,\n", p.xyz.x, p.xyz.y, p.xyz.z, p.geo.lat,
                  p.geo.lon, p.geo.height);
  }
  for (const Vector& v : r.vectors) {
    const std::optional<double> time = VectorTime(r, v);
    out << Format("vector,%u,", v.id) << Csv(v.from + " -> " + v.to) << ',' << v.status << ','
        << (time ? TimeText(*time) : "") << ',';
    if (v.solved) {
      out << Format("%.4f,%.4f,%.4f,%.9f,%.9f,%.4f,%.4f,%.4f,%.4f,%.4f", v.rover.x, v.rover.y,
                    v.rover.z, v.rover_geo.lat, v.rover_geo.lon, v.rover_geo.height, v.enu.east,
                    v.enu.north, v.enu.up, v.length);
    } else {
      // Nine commas give the ten empty fields that the solved branch would have filled.
      out << ",,,,,,,,,";
    }
    // The satellites column is left empty for vectors.
    out << ',' << opt(v.rms, "%.4f") << ',' << opt(v.ratio, "%.1f") << ',' << opt(v.epochs, "%.0f")
        << ",\n";
  }
  for (const Occupation& o : r.occupations) {
    if (!o.has_nav) continue;
    // Occupation rows write "navigation" as the status, the occupation's last time as the time,
    // and their epoch count.
    out << Format("occupation,%u,", o.id) << Csv(o.point_name) << ",navigation," << o.last
        << Format(",%.4f,%.4f,%.4f,%.9f,%.9f,%.4f,,,,,,,%u,\n", o.nav.x, o.nav.y, o.nav.z,
                  o.nav_geo.lat, o.nav_geo.lon, o.nav_geo.height, o.epochs);
  }
  for (const Fan& f : r.fans) {
    for (const Ray& ray : f.rays) {
      // Ray rows carry the fan's id and base name; the length, ratio and epochs columns stay
      // empty.
      out << Format("ray,%u,", f.id) << Csv(f.base_name) << ',' << ray.status << ',' << ray.time
          << Format(",%.4f,%.4f,%.4f,%.9f,%.9f,%.4f,%.4f,%.4f,%.4f,,", ray.xyz.x, ray.xyz.y,
                    ray.xyz.z, ray.geo.lat, ray.geo.lon, ray.geo.height, ray.enu.east,
                    ray.enu.north, ray.enu.up)
          << opt(ray.rms, "%.4f") << Format(",,,%u\n", ray.satellites);
    }
  }
}

void WriteKml(const SurveyReport& r, std::ostream& out) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n<name>"
      << Xml(r.result_path) << "</name>\n";
  for (const Point& p : r.points) {
    if (!p.has_position) continue;
    std::string description = p.source + Format(", height %.4f m", p.geo.height);
    // The adjustment's sigmas are shown in millimetres, and only for points the adjustment placed.
    if (const AdjustedPoint* a = AdjustedPointNamed(r, p.name))
      description += Format(", sigma east %.1f north %.1f up %.1f mm", a->sigma_enu.east * 1e3,
                            a->sigma_enu.north * 1e3, a->sigma_enu.up * 1e3);
    Placemark(out, p.name, description,
              "<Point><coordinates>" + KmlCoordinates(p.geo) + "</coordinates></Point>");
  }
  for (const Vector& v : r.vectors) {
    if (!v.solved) continue;
    Placemark(out, Format("vector %u: ", v.id) + v.from + " -> " + v.to,
              v.status + Format(", length %.4f m", v.length),
              "<LineString><coordinates>" + KmlCoordinates(v.base_geo) + ' ' +
                  KmlCoordinates(v.rover_geo) + "</coordinates></LineString>");
  }
  for (const Fan& f : r.fans) {
    // A LineString needs at least two positions, so fans with fewer rays are skipped.
    if (f.rays.size() < 2) continue;
    std::string track;
    for (const Ray& ray : f.rays)
      track += (track.empty() ? "" : " ") + KmlCoordinates(ray.geo);
    Placemark(out, Format("fan %u", f.id) + (f.base_name.empty() ? "" : " from " + f.base_name),
              Format("%zu rays, %zu fixed", f.rays.size(), f.fixed),
              "<LineString><coordinates>" + track + "</coordinates></LineString>");
  }
  out << "</Document></kml>\n";
}

}  // namespace vox::tools::report

// The text report: what a surveyor reads, one block per point, vector, occupation and fan,
// then the errors and warnings.
#include <cstdio>

#include "survey_report.h"
#include "survey_report_format.h"
#include "survey_report_geodesy.h"

namespace vox::tools::report {
namespace {

std::string XyzText(const Xyz& p) {
  return Format("X %.4f  Y %.4f  Z %.4f", p.x, p.y, p.z);
}

std::string GeoText(const Geodetic& g) {
  return Format("lat %.9f (%s)  lon %.9f (%s)  h %.4f m", g.lat, LatitudeDms(g.lat).c_str(), g.lon,
                LongitudeDms(g.lon).c_str(), g.height);
}

std::string Named(const std::string& name) {
  return name.empty() ? "?" : name;
}

void Points(const SurveyReport& r, std::ostream& out) {
  out << "\nPoints\n";
  if (r.points.empty()) out << "  none\n";
  for (const Point& p : r.points) {
    out << Format("  point %u %s", p.id, Named(p.name).c_str());
    if (!p.has_position) {
      out << ": no coordinates\n";
      continue;
    }
    out << " (" << p.source << ")\n    " << XyzText(p.xyz) << "\n    " << GeoText(p.geo) << '\n';
  }
}

std::string EngineValues(const Vector& v) {
  std::string out;
  if (v.rms) out += Format("rms %.4f m", *v.rms);
  if (v.ratio) out += Format("  ratio %.1f", *v.ratio);
  if (v.epochs) out += Format("  epochs %u", *v.epochs);
  if (v.double_differences) out += Format("  double differences %u", *v.double_differences);
  if (v.ambiguities) out += Format("  ambiguities %u", *v.ambiguities);
  return out;
}

void Vectors(const SurveyReport& r, std::ostream& out) {
  out << "\nVectors\n";
  if (r.vectors.empty()) out << "  none\n";
  for (const Vector& v : r.vectors) {
    out << Format("  vector %u: %s -> %s, %s\n", v.id, Named(v.from).c_str(), Named(v.to).c_str(),
                  v.status.c_str());
    if (!v.solved) {
      out << "    no solution\n";
      continue;
    }
    out << Format("    dX %.4f  dY %.4f  dZ %.4f  length %.4f m\n", v.dx, v.dy, v.dz, v.length);
    out << Format("    east %.4f  north %.4f  up %.4f m (local frame of %s)\n", v.enu.east,
                  v.enu.north, v.enu.up, Named(v.from).c_str());
    if (r.vector_values) out << "    " << EngineValues(v) << '\n';
    out << "    rover " << Named(v.to) << ": " << XyzText(v.rover) << "\n      "
        << GeoText(v.rover_geo) << '\n';
  }
}

void Occupations(const SurveyReport& r, std::ostream& out) {
  out << "\nOccupations\n";
  if (r.occupations.empty()) out << "  none\n";
  for (const Occupation& o : r.occupations) {
    out << Format("  occupation %u on %s: %s to %s, %u epochs\n", o.id,
                  o.point_id ? Named(o.point_name).c_str() : "no point", o.first.c_str(),
                  o.last.c_str(), o.epochs);
    out << Format("    receiver %s, antenna %s, height %.4f m\n", Named(o.receiver).c_str(),
                  Named(o.antenna).c_str(), o.antenna_height);
    if (!o.has_nav) {
      out << "    no navigation position\n";
      continue;
    }
    out << "    navigation " << XyzText(o.nav) << "\n      " << GeoText(o.nav_geo) << '\n';
    out << Format("    sigma X %.3f  Y %.3f  Z %.3f m, correlation XY %.3f  XZ %.3f  YZ %.3f\n",
                  o.sigma_x, o.sigma_y, o.sigma_z, o.corr_xy, o.corr_xz, o.corr_yz);
    out << Format("    sigma east %.3f  north %.3f  up %.3f m\n", o.sigma_east, o.sigma_north,
                  o.sigma_up);
  }
}

void Fans(const SurveyReport& r, std::ostream& out) {
  out << "\nFans\n";
  if (r.fans.empty()) out << "  none\n";
  for (const Fan& f : r.fans) {
    const double n = static_cast<double>(f.rays.size());
    const std::string from = f.base_name.empty() ? "" : " from " + f.base_name;
    out << Format("  fan %u%s: %zu rays, %zu fixed (%.1f%%), %zu float, %zu code, %zu none\n", f.id,
                  from.c_str(), f.rays.size(), f.fixed, n > 0 ? 100.0 * f.fixed / n : 0.0,
                  f.floating, f.code, f.none);
    if (f.has_position) out << "    base " << XyzText(f.base) << '\n';
    if (f.rays.empty()) continue;
    out << Format("    %s to %s\n", f.rays.front().time.c_str(), f.rays.back().time.c_str());
    out << Format("    from the base: mean east %.3f  north %.3f  up %.3f m\n", f.mean.east,
                  f.mean.north, f.mean.up);
    out << Format("    spread (standard deviation) east %.3f  north %.3f  up %.3f m\n",
                  f.spread.east, f.spread.north, f.spread.up);
  }
}

void Messages(const SurveyReport& r, std::ostream& out) {
  out << Format("\nMessages: %zu errors, %zu warnings\n", r.errors, r.warnings);
  for (const Message& m : r.messages)
    out << "  " << m.kind << ": " << m.text << '\n';
}

}  // namespace

void WriteText(const SurveyReport& r, std::ostream& out) {
  out << "Survey report of " << r.result_path;
  if (!r.job_path.empty()) out << " (job " << r.job_path << ")";
  out << '\n';
  if (!r.reference_engines.empty()) {
    out << "Reference engines:";
    for (const std::string& e : r.reference_engines)
      out << ' ' << e;
    out << '\n';
  }
  if (!r.vector_values) {
    out << "Vectors not made by the reference static engine: status from the solution flags "
           "only; the engine's own values are not interpreted.\n";
  }
  if (!r.fault.empty())
    out << "The result file is damaged (" << r.fault
        << "): the report holds "
           "what was read before.\n";
  Points(r, out);
  Vectors(r, out);
  Occupations(r, out);
  Fans(r, out);
  Messages(r, out);
}

}  // namespace vox::tools::report

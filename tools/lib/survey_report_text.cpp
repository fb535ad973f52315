// The text report: what a surveyor reads, one block per point, vector, occupation and fan,
// then the errors and warnings.
#include <cstdio>

#include "survey_report.h"
#include "survey_report_format.h"
#include "survey_report_geodesy.h"

namespace vox::tools::report {
namespace {

// Four decimals of a metre, a tenth of a millimetre.
std::string XyzText(const Xyz& p) {
  return Format("X %.4f  Y %.4f  Z %.4f", p.x, p.y, p.z);
}

// Degrees to nine decimals, then the same angle in degrees, minutes and seconds.
std::string GeoText(const Geodetic& g) {
  return Format("lat %.9f (%s)  lon %.9f (%s)  h %.4f m", g.lat, LatitudeDms(g.lat).c_str(), g.lon,
                LongitudeDms(g.lon).c_str(), g.height);
}

// An unknown name shows as "?" instead of a blank.
std::string Named(const std::string& name) {
  return name.empty() ? "?" : name;
}

void Points(const SurveyReport& r, std::ostream& out) {
  out << "\nPoints\n";
  if (r.points.empty()) out << "  none\n";
  for (const Point& p : r.points) {
    out << Format("  point %u %s", p.id, Named(p.name).c_str());
    // Source is set only together with a position, so unplaced points show no source.
    if (!p.has_position) {
      out << ": no coordinates\n";
      continue;
    }
    out << " (" << p.source << ")\n    " << XyzText(p.xyz) << "\n    " << GeoText(p.geo) << '\n';
  }
}

// Lists only the values the engine supplied; fields after the first carry two leading spaces, so a
// line without rms starts with them.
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
    // Only then has Interpret set these optional values.
    if (r.vector_values) out << "    " << EngineValues(v) << '\n';
    out << "    rover " << Named(v.to) << ": " << XyzText(v.rover) << "\n      "
        << GeoText(v.rover_geo) << '\n';
  }
}

// Metres to millimetres with one decimal: 0.0123 m prints as 12.3.
std::string MmText(const Xyz& v) {
  return Format("dX %.1f  dY %.1f  dZ %.1f mm", v.x * 1e3, v.y * 1e3, v.z * 1e3);
}

// What a surveyor does with a flagged session: drop it and run again.
void DropHint(const Adjustment& a, std::ostream& out) {
  // Counts every flagged residual, while the suspect names only the session of the largest one;
  // with no suspect the count is not printed.
  size_t flagged = 0;
  for (const BaselineResidual& b : a.residuals)
    flagged += b.flagged;
  if (!a.suspect) {
    out << "  no baseline flagged\n";
    return;
  }
  const SuspectSession& s = *a.suspect;
  out << Format(
      "  %zu baselines flagged; the largest standardised residual, %.2f, is %s in "
      "session %d.\n",
      flagged, s.largest, s.baseline.c_str(), s.session);
  std::string list;
  // Occupation numbers and point names are paired by index, so both lists must have the same
  // length.
  for (size_t k = 0; k < s.occupations.size(); ++k)
    list += Format("%s%u (%s)", k ? ", " : "", s.occupations[k], s.occupation_points[k].c_str());
  out << "  Session " << s.session << " (" << s.first << " to " << s.last << ") is occupations "
      << list << ".\n"
      << "  To drop it, put ';' before every line of those [OCCUP:n] sections of the job file\n"
         "  (voxprocess network: leave that session's RINEX files out) and run the job again. If\n"
         "  the global test then passes, that session held the blunder.\n";
}

void AdjustmentSection(const SurveyReport& r, std::ostream& out) {
  const Adjustment& a = r.adjustment;
  // The section appears only when the result held an adjustment or a note on why it has none.
  if (!a.present) return;
  out << "\nNetwork adjustment\n";
  for (const std::string& note : a.notes)
    out << "  " << note << '\n';
  for (const AdjustmentTest& t : a.tests) {
    // Without redundancy the residuals are zero by construction: the engine's "passed" would
    // claim a check that was never made.
    if (t.degrees_of_freedom == 0) {
      out << "  " << t.step
          << ": nothing tested, no redundancy (0 degrees of freedom: no baseline observed twice, "
             "no loop)\n";
      continue;
    }
    out << Format(
        "  %s: global test %s (v'Pv %.2f, %u degrees of freedom, bound %.2f at 95%%, "
        "variance factor %.2f)\n",
        t.step.c_str(), t.passed ? "passed" : "FAILED", t.weighted_squares, t.degrees_of_freedom,
        t.bound, t.variance_factor);
  }
  if (!a.points.empty()) out << "  Adjusted points\n";
  for (const AdjustedPoint& p : a.points) {
    out << "    " << p.name << (p.known ? " (known)" : "") << ": " << XyzText(p.xyz) << "\n      "
        << GeoText(p.geo) << '\n';
    // Sigmas are stored in metres and printed in millimetres.
    out << Format("      sigma X %.1f  Y %.1f  Z %.1f mm, east %.1f  north %.1f  up %.1f mm\n",
                  p.sigma.x * 1e3, p.sigma.y * 1e3, p.sigma.z * 1e3, p.sigma_enu.east * 1e3,
                  p.sigma_enu.north * 1e3, p.sigma_enu.up * 1e3);
  }
  if (!a.residuals.empty())
    out << "  Baseline residuals (minimally constrained; standardised: residual over its sigma)\n";
  for (const BaselineResidual& b : a.residuals)
    out << Format("    vector %u (%s - %s) session %d: %s, standardised %.2f %.2f %.2f%s\n",
                  b.vector, b.from.c_str(), b.to.c_str(), b.session, MmText(b.residual).c_str(),
                  b.standardised.x, b.standardised.y, b.standardised.z,
                  b.flagged ? "  FLAGGED" : "");
  if (!a.loops.empty()) out << "  Loop misclosures\n";
  for (const LoopMisclosure& l : a.loops)
    out << Format("    %s - %s - %s: %.1f mm over %.3f km (%.2f ppm), %s\n", l.points[0].c_str(),
                  l.points[1].c_str(), l.points[2].c_str(), l.length * 1e3, l.perimeter / 1e3,
                  l.ppm, MmText(l.misclosure).c_str());
  if (!a.left_out.empty())
    out << "  Left out (each the sum of independent baselines of its session)\n";
  for (const DependentBaseline& d : a.left_out)
    out << Format("    vector %u (%s - %s) session %d\n", d.vector, d.from.c_str(), d.to.c_str(),
                  d.session);
  // The drop hint needs residuals to speak of; without them it is left out.
  if (!a.residuals.empty()) DropHint(a, out);
}

void Occupations(const SurveyReport& r, std::ostream& out) {
  out << "\nOccupations\n";
  if (r.occupations.empty()) out << "  none\n";
  for (const Occupation& o : r.occupations) {
    // point_id 0 means the occupation is on no point; a point with an empty name shows "?".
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
    // The fixed share divides by the ray count and is 0 for a fan with no rays, e.g. 45 fixed of
    // 60 rays prints 75.0%.
    const double n = static_cast<double>(f.rays.size());
    std::string from = f.base_name.empty() ? "" : " from " + f.base_name;
    // The job's fan point is added only when another base served the fan, that is when
    // NameServingBases left the two names different.
    if (f.point_name != f.base_name && !f.point_name.empty())
      from += " (the fan of " + f.point_name + ")";
    out << Format("  fan %u%s: %zu rays, %zu fixed (%.1f%%), %zu float, %zu code, %zu none\n", f.id,
                  from.c_str(), f.rays.size(), f.fixed, n > 0 ? 100.0 * f.fixed / n : 0.0,
                  f.floating, f.code, f.none);
    if (f.has_position) out << "    base " << XyzText(f.base) << '\n';
    if (f.rays.empty()) continue;
    // Rays are kept in arrival order, so front and back are the first and last written in the
    // file.
    out << Format("    %s to %s\n", f.rays.front().time.c_str(), f.rays.back().time.c_str());
    out << Format("    from the base: mean east %.3f  north %.3f  up %.3f m\n", f.mean.east,
                  f.mean.north, f.mean.up);
    out << Format("    spread (standard deviation) east %.3f  north %.3f  up %.3f m\n",
                  f.spread.east, f.spread.north, f.spread.up);
  }
}

void Messages(const SurveyReport& r, std::ostream& out) {
  // Totals come from the read; only errors and warnings are in the list, so info messages never
  // appear.
  out << Format("\nMessages: %zu errors, %zu warnings\n", r.errors, r.warnings);
  for (const Message& m : r.messages)
    out << "  " << m.kind << ": " << m.text << '\n';
}

}  // namespace

// Header lines first, then the sections in a fixed order; the damage note warns that every section
// below may be incomplete.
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
  // Printed whenever no static reference engine named itself, including when no reference engine
  // appears at all.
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
  AdjustmentSection(r, out);
  Occupations(r, out);
  Fans(r, out);
  Messages(r, out);
}

}  // namespace vox::tools::report

/*
 * Reports a network adjustment, which the engines wrote into the result file as message lines,
 * against the truth marks. ReportNetwork hands every message text to TakeAdjustmentLine, which
 * builds the Adjustment, and stops with false when none is found. Otherwise it prints the notes,
 * the global tests, the per-mark errors from ReportMarks, the worst standardised baseline residual
 * and the loop with the largest misclosure. It returns false only if the result file had a fault.
 */
#include "network_report.h"

#include <cmath>
#include <cstdio>

#include "survey_report_adjustment.h"
#include "survey_report_geodesy.h"
#include "vox/vox_sdk_results.h"

namespace voxdemo {

namespace {

namespace report = vox::tools::report;

std::string Format(const char* format, auto... args) {
  char text[400];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

void ReportMarks(const report::Adjustment& a, const Truth& truth, std::ostream& out) {
  out << "  mark        error east north    up   sigma east north    up (mm)   error/sigma\n";
  for (const report::AdjustedPoint& p : a.points) {
    const auto mark = truth.marks.find(p.name);
    // Adjusted points that have no truth mark are left out of the table.
    if (mark == truth.marks.end()) continue;
    const report::Xyz at{mark->second.v[0], mark->second.v[1], mark->second.v[2]};
    // The error is the adjusted position minus the true one, turned into east, north and up at the
    // true mark.
    const report::Enu e = report::ToEnu(at, {p.xyz.x - at.x, p.xyz.y - at.y, p.xyz.z - at.z});
    const report::Enu& s = p.sigma_enu;
    // The error in units of the reported sigma, over the three axes: about 1 when the sigmas
    // are honest.
    const double ratio =
        std::sqrt((e.east * e.east / (s.east * s.east) + e.north * e.north / (s.north * s.north) +
                   e.up * e.up / (s.up * s.up)) /
                  3);
    // Metres become mm here. For example, errors of (3, 4, 0) mm with sigmas of (3, 4, 2) mm give
    // a ratio of sqrt(2/3), about 0.82.
    out << Format("  %-4s %-5s %11.1f %5.1f %5.1f %11.1f %5.1f %5.1f %17.2f\n", p.name.c_str(),
                  p.known ? "known" : "", e.east * 1e3, e.north * 1e3, e.up * 1e3, s.east * 1e3,
                  s.north * 1e3, s.up * 1e3, ratio);
  }
}

}  // namespace

bool ReportNetwork(const vox::tools::ReadResult& result, const Truth& truth, std::ostream& out) {
  report::Adjustment a;
  for (const auto& r : result.records)
    if (const auto* m = std::get_if<vox::tools::MessageRec>(&r.body))
      report::TakeAdjustmentLine(m->text, a);
  if (!a.present) {
    out << "no network adjustment in the result file\n";
    return false;
  }
  for (const std::string& note : a.notes)
    out << "  " << note << '\n';
  // A test with zero degrees of freedom is reported as not made, whatever its passed flag says.
  for (const report::AdjustmentTest& t : a.tests)
    out << Format("  %s adjustment: global test %s (variance factor %.2f)\n", t.step.c_str(),
                  t.degrees_of_freedom == 0 ? "not made (no redundancy)"
                  : t.passed                ? "passed"
                                            : "FAILED",
                  t.variance_factor);
  ReportMarks(a, truth, out);
  const report::BaselineResidual* worst = nullptr;
  size_t flagged = 0;
  for (const report::BaselineResidual& b : a.residuals) {
    flagged += b.flagged;
    // The strict comparison keeps the first of several equal residuals, and flagged adds one for
    // each residual whose flag is set.
    if (worst == nullptr || b.largest > worst->largest) worst = &b;
  }
  if (worst != nullptr)
    out << Format(
        "  %zu session baselines, %zu flagged; largest standardised residual %.2f "
        "(vector %u %s - %s, session %d)\n",
        a.residuals.size(), flagged, worst->largest, worst->vector, worst->from.c_str(),
        worst->to.c_str(), worst->session);
  const report::LoopMisclosure* loop = nullptr;
  for (const report::LoopMisclosure& l : a.loops)
    if (loop == nullptr || l.length > loop->length) loop = &l;
  if (loop != nullptr)
    out << Format("  %zu loops; largest misclosure %.1f mm over %.1f km (%.2f ppm)\n",
                  a.loops.size(), loop->length * 1e3, loop->perimeter / 1e3, loop->ppm);
  // A fault still lets the whole report print, and then makes the result false.
  return !result.fault;
}

}  // namespace voxdemo

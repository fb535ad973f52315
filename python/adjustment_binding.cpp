// The network adjustment of a result for Python, as the survey report's reader took it from
// the multi-site static engine's messages: one list of row dicts per table (points, baseline
// residuals, loops, global tests, baselines left out), or None when the result holds none.
// Millimetres where the engine reports millimetres, so the frames read like the report.
#include <pybind11/stl.h>

#include "bindings.h"
#include "survey_report_model.h"

namespace py = pybind11;
namespace report = vox::tools::report;

namespace voxpy {
namespace {

constexpr double kMmPerM = 1e3;

// Mark names come from receiver files: bytes that are no UTF-8 are replaced, not fatal.
py::str Str(const std::string& text) {
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

py::dict Row(const report::AdjustedPoint& p) {
  py::dict row;
  row["name"] = Str(p.name);
  row["known"] = p.known;
  row["x"] = p.xyz.x;
  row["y"] = p.xyz.y;
  row["z"] = p.xyz.z;
  row["sigma_x_mm"] = p.sigma.x * kMmPerM;
  row["sigma_y_mm"] = p.sigma.y * kMmPerM;
  row["sigma_z_mm"] = p.sigma.z * kMmPerM;
  row["sigma_east_mm"] = p.sigma_enu.east * kMmPerM;
  row["sigma_north_mm"] = p.sigma_enu.north * kMmPerM;
  row["sigma_up_mm"] = p.sigma_enu.up * kMmPerM;
  row["lat"] = p.geo.lat;
  row["lon"] = p.geo.lon;
  row["height"] = p.geo.height;
  return row;
}

py::dict Row(const report::BaselineResidual& r) {
  py::dict row;
  row["vector"] = r.vector;
  row["from"] = Str(r.from);
  row["to"] = Str(r.to);
  row["session"] = r.session;
  row["dx_mm"] = r.residual.x * kMmPerM;
  row["dy_mm"] = r.residual.y * kMmPerM;
  row["dz_mm"] = r.residual.z * kMmPerM;
  row["standardised_x"] = r.standardised.x;
  row["standardised_y"] = r.standardised.y;
  row["standardised_z"] = r.standardised.z;
  row["largest"] = r.largest;
  row["flagged"] = r.flagged;
  return row;
}

py::dict Row(const report::LoopMisclosure& l) {
  py::dict row;
  row["points"] = Str(l.points[0] + " - " + l.points[1] + " - " + l.points[2]);
  row["dx_mm"] = l.misclosure.x * kMmPerM;
  row["dy_mm"] = l.misclosure.y * kMmPerM;
  row["dz_mm"] = l.misclosure.z * kMmPerM;
  row["misclosure_mm"] = l.length * kMmPerM;
  row["km"] = l.perimeter / 1e3;
  row["ppm"] = l.ppm;
  return row;
}

// A test without degrees of freedom compares nothing: its verdict is None, not "passed".
py::dict Row(const report::AdjustmentTest& t) {
  py::dict row;
  row["step"] = t.step;
  row["passed"] = t.degrees_of_freedom > 0 ? py::cast(t.passed) : py::none();
  row["weighted_squares"] = t.weighted_squares;
  row["degrees_of_freedom"] = t.degrees_of_freedom;
  row["bound"] = t.bound;
  row["variance_factor"] = t.variance_factor;
  return row;
}

py::dict Row(const report::DependentBaseline& d) {
  py::dict row;
  row["vector"] = d.vector;
  row["from"] = Str(d.from);
  row["to"] = Str(d.to);
  row["session"] = d.session;
  return row;
}

template <typename T>
py::dict Table(const std::vector<T>& items) {
  py::list rows;
  for (const T& item : items)
    rows.append(Row(item));
  py::dict table;
  table["rows"] = rows;
  table["columns"] = Row(T{}).attr("keys")();  // a table without rows keeps its columns
  return table;
}

}  // namespace

py::object AdjustmentTables(const report::Adjustment& a) {
  if (!a.present) return py::none();
  py::dict out;
  out["points"] = Table(a.points);
  out["residuals"] = Table(a.residuals);
  out["loops"] = Table(a.loops);
  out["tests"] = Table(a.tests);
  out["left_out"] = Table(a.left_out);
  py::list notes;
  for (const std::string& note : a.notes)
    notes.append(Str(note));
  out["notes"] = notes;
  return out;
}

}  // namespace voxpy

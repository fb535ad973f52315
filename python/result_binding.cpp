// Result files for Python, read by the tools' own readers: the survey report model (points,
// occupations, vectors, fans and rays, messages, in a surveyor's terms) and the record
// stream itself (every record with its fields, as voxdump shows them), one dict per row.
#include <string>
#include <variant>

#include <pybind11/stl.h>

#include "bindings.h"
#include "result_reader.h"
#include "survey_report.h"

namespace py = pybind11;
namespace report = vox::tools::report;
using namespace vox::tools;

namespace voxpy {
namespace {

template <typename T, size_t N>
py::list List(const T (&values)[N]) {
  py::list out;
  for (const T& v : values)
    out.append(v);
  return out;
}

void Time(py::dict& row, const char* key, const RecTime& t) {
  row[key] = t.gps_seconds();
  row[(std::string(key) + "_date").c_str()] = CalendarText(t);
}

void Span(py::dict& row, const SpanFields& s) {
  Time(row, "span_start", s.start);
  Time(row, "span_end", s.end);
  row["span_value1"] = s.value1;
  row["span_value2"] = s.value2;
  row["span_float"] = s.value;
  row["span_name"] = s.name;
}

void Fields(py::dict& row, const MessageRec& r) {
  row["type"] = r.type;
  row["depth"] = r.depth;
  row["text"] = r.text;
}
void Fields(py::dict& row, const HeaderRec& r) {
  row["magic"] = r.magic;
  row["format"] = r.format;
}
void Fields(py::dict& row, const SolutionStartRec& r) {
  row["solution_type"] = r.type;
  row["solution_flags"] = r.flags;
}
void Fields(py::dict& row, const VectorRec& r) {
  row["vector"] = r.number;
  row["flags"] = r.flags;
  row["base"] = List(r.base);
  row["baseline"] = List(r.baseline);
  // The engine's values under the names of the SDK's vector result, as voxdump shows them.
  row["stored_a"] = List(r.values_80);
  row["stored_b"] = r.value_96;
  row["stored_c"] = r.value_100;
  row["stored_d"] = List(r.values_32);
  row["stored_e"] = r.value_48;
  row["stored_f"] = r.value_52;
  if (r.has_span) {
    row["from_point"] = r.from_point;
    row["to_point"] = r.to_point;
    Span(row, r.span);
  }
  if (r.has_extra) {
    row["extra_marker"] = r.extra_marker;
    row["extra"] = r.extra;
  }
}
void Fields(py::dict& row, const OccupationRec& r) {
  row["occupation"] = r.occupation;
  row["point"] = r.point;
  row["antenna"] = r.antenna;
  Time(row, "first_epoch", r.first);
  Time(row, "last_epoch", r.last);
  row["epochs"] = r.epochs;
  row["l1_offsets"] = List(r.l1_offsets);
  row["l2_offsets"] = List(r.l2_offsets);
  row["nav"] = List(r.nav);
  row["nav_sigma"] = List(r.nav_sigma);
  row["point_name"] = r.point_name;
  row["receiver"] = r.receiver;
  row["antenna_name"] = r.antenna_name;
}
void Fields(py::dict& row, const FanRec& r) {
  row["fan"] = r.number;
  row["flags"] = r.flags;
  row["position"] = List(r.position);
  if (r.has_span) {
    row["fan_id"] = r.fan_id;
    Span(row, r.span);
  }
}
void Fields(py::dict& row, const RayRec& r) {
  row["fan"] = r.fan;
  row["flags"] = r.flags;
  Time(row, "time", r.time);
  row["offset_xyz"] = List(r.offset);
  row["values"] = List(r.values);
  row["hdop"] = r.hdop;
  row["satellites"] = r.satellites;
}
void Fields(py::dict& row, const PlotLineRec& r) {
  if (r.v101) {
    row["stream"] = r.stream_id;
    row["line_flags"] = r.flags;
    row["sat_a"] = r.sat_a;
    row["sat_b"] = r.sat_b;
  } else {
    row["value"] = r.value;
  }
  row["line"] = r.index;
  row["line_name"] = r.name;
}
void Fields(py::dict& row, const PlotEpochRec& r) {
  Time(row, "time", r.time);
  row["stream"] = r.stream_id;
  row["count"] = r.values.size();
  py::list values;
  for (const PlotValue& v : r.values) {
    py::dict e;
    if (r.v101) {
      e["line"] = v.index;
    } else {
      e["line_flags"] = v.flags;
      e["sat_a"] = v.sat_a;
      e["sat_b"] = v.sat_b;
    }
    e["value"] = v.value;
    values.append(e);
  }
  row["values"] = values;
}
void Fields(py::dict& row, const SatelliteRec& r) {
  row["flags"] = r.flags;
  row["plot_counter"] = r.plot_counter;
  row["code_a"] = r.code_a;
  row["code_b"] = r.code_b;
  if (r.timed) {
    Time(row, "time1", r.time1);
    Time(row, "time2", r.time2);
    row["value"] = r.value;
    row["value_f"] = r.value_f;
    row["values"] = List(r.values);
  } else {
    row["values"] = py::make_tuple(r.values[0], r.values[1], r.values[2]);
  }
}
void Fields(py::dict& row, const UnknownRec& r) {
  row["payload_bytes"] = r.payload.size();
}
void Fields(py::dict&, const EndRec&) {}

// Every record of the file (offset, kind, name and its fields), and the fault that ended the
// reading early, if any ("" when the file was read whole up to its end).
py::tuple ReadRecords(const std::string& path) {
  const ReadResult file = ReadResultFile(path);
  py::list rows;
  for (const Record& record : file.records) {
    py::dict row;
    row["offset"] = record.offset;
    row["kind"] = record.kind;
    row["name"] = KindName(record.kind);
    std::visit([&](const auto& body) { Fields(row, body); }, record.body);
    rows.append(row);
  }
  std::string fault;
  if (file.fault) fault = "at byte " + std::to_string(file.fault->offset) + ": " + file.fault->what;
  return py::make_tuple(rows, fault);
}

void Put(py::dict& row, const char* prefix, const report::Xyz& p) {
  const std::string s(prefix);
  row[(s + "x").c_str()] = p.x;
  row[(s + "y").c_str()] = p.y;
  row[(s + "z").c_str()] = p.z;
}
void Put(py::dict& row, const char* prefix, const report::Geodetic& g) {
  const std::string s(prefix);
  row[(s + "lat").c_str()] = g.lat;
  row[(s + "lon").c_str()] = g.lon;
  row[(s + "height").c_str()] = g.height;
}
void Put(py::dict& row, const char* prefix, const report::Enu& e) {
  const std::string s(prefix);
  row[(s + "east").c_str()] = e.east;
  row[(s + "north").c_str()] = e.north;
  row[(s + "up").c_str()] = e.up;
}
template <typename T>
py::object Maybe(const std::optional<T>& v) {
  return v ? py::cast(*v) : py::none();
}

py::dict Row(const report::Point& p) {
  py::dict row;
  row["id"] = p.id;
  row["name"] = p.name;
  row["has_position"] = p.has_position;
  Put(row, "", p.xyz);
  Put(row, "", p.geo);
  row["source"] = p.source;
  return row;
}
py::dict Row(const report::Occupation& o) {
  py::dict row;
  row["id"] = o.id;
  row["point_id"] = o.point_id;
  row["point_name"] = o.point_name;
  row["receiver"] = o.receiver;
  row["antenna"] = o.antenna;
  row["antenna_height"] = o.antenna_height;
  row["first"] = o.first;
  row["last"] = o.last;
  row["first_gps"] = o.first_gps;
  row["last_gps"] = o.last_gps;
  row["epochs"] = o.epochs;
  row["has_nav"] = o.has_nav;
  Put(row, "nav_", o.nav);
  Put(row, "nav_", o.nav_geo);
  row["sigma_x"] = o.sigma_x;
  row["sigma_y"] = o.sigma_y;
  row["sigma_z"] = o.sigma_z;
  row["corr_xy"] = o.corr_xy;
  row["corr_xz"] = o.corr_xz;
  row["corr_yz"] = o.corr_yz;
  row["sigma_east"] = o.sigma_east;
  row["sigma_north"] = o.sigma_north;
  row["sigma_up"] = o.sigma_up;
  row["sd_ne"] = o.sd_ne;
  row["sd_eu"] = o.sd_eu;
  row["sd_un"] = o.sd_un;
  return row;
}
py::dict Row(const report::Vector& v) {
  py::dict row;
  row["id"] = v.id;
  row["from_id"] = v.from_id;
  row["to_id"] = v.to_id;
  row["from"] = v.from;
  row["to"] = v.to;
  row["solved"] = v.solved;
  row["reversed"] = v.reversed;
  row["flags"] = v.flags;
  row["status"] = v.status;
  Put(row, "base_", v.base);
  Put(row, "base_", v.base_geo);
  row["dx"] = v.dx;
  row["dy"] = v.dy;
  row["dz"] = v.dz;
  row["length"] = v.length;
  Put(row, "", v.enu);
  Put(row, "rover_", v.rover);
  Put(row, "rover_", v.rover_geo);
  row["first_gps"] = v.first_gps;
  row["last_gps"] = v.last_gps;
  row["rms"] = Maybe(v.rms);
  row["ratio"] = Maybe(v.ratio);
  row["sigma0"] = Maybe(v.sigma0);
  row["base_rms"] = Maybe(v.base_rms);
  row["epochs"] = Maybe(v.epochs);
  row["double_differences"] = Maybe(v.double_differences);
  row["ambiguities"] = Maybe(v.ambiguities);
  return row;
}
py::dict Row(const report::Fan& f) {
  py::dict row;
  row["id"] = f.id;
  row["point_id"] = f.point_id;
  row["base_name"] = f.base_name;
  row["has_position"] = f.has_position;
  Put(row, "base_", f.base);
  Put(row, "base_", f.base_geo);
  row["rays"] = f.rays.size();
  row["fixed"] = f.fixed;
  row["float"] = f.floating;
  row["code"] = f.code;
  row["none"] = f.none;
  Put(row, "mean_", f.mean);
  Put(row, "spread_", f.spread);
  return row;
}
py::dict Row(const report::Ray& r, uint32_t fan) {
  py::dict row;
  row["fan"] = fan;
  row["gps_seconds"] = r.gps_seconds;
  row["time"] = r.time;
  Put(row, "", r.xyz);
  Put(row, "", r.geo);
  Put(row, "", r.enu);
  row["status"] = r.status;
  row["satellites"] = r.satellites;
  row["hdop"] = r.hdop;
  row["rms"] = Maybe(r.rms);
  return row;
}
py::dict Row(const report::Message& m) {
  py::dict row;
  row["kind"] = m.kind;
  row["text"] = m.text;
  row["offset"] = m.offset;
  return row;
}

template <typename T>
py::list Rows(const std::vector<T>& items) {
  py::list rows;
  for (const T& item : items)
    rows.append(Row(item));
  return rows;
}

const char* StatusName(report::ReadStatus s) {
  switch (s) {
    case report::ReadStatus::kWhole:
      return "whole";
    case report::ReadStatus::kDamaged:
      return "damaged";
    case report::ReadStatus::kNotResultFile:
      return "not a result file";
    case report::ReadStatus::kUnreadable:
      return "unreadable";
    case report::ReadStatus::kJobUnreadable:
      return "job unreadable";
  }
  return "unknown";
}

// The survey report of a result file (with its job file when job_path is not empty).
py::dict ReadSurvey(const std::string& path, const std::string& job_path) {
  report::SurveyReport model;
  std::string why;
  const report::ReadStatus status = report::ReadReport(path, job_path, model, why);
  py::dict out;
  out["status"] = StatusName(status);
  out["why"] = why;
  out["reference_engines"] = model.reference_engines;
  out["points"] = Rows(model.points);
  out["occupations"] = Rows(model.occupations);
  out["vectors"] = Rows(model.vectors);
  out["fans"] = Rows(model.fans);
  py::list rays;
  for (const report::Fan& fan : model.fans)
    for (const report::Ray& ray : fan.rays)
      rays.append(Row(ray, fan.id));
  out["rays"] = rays;
  out["messages"] = Rows(model.messages);
  // The columns of each frame, so that a frame without rows still has them.
  py::dict columns;
  columns["points"] = Row(report::Point{}).attr("keys")();
  columns["occupations"] = Row(report::Occupation{}).attr("keys")();
  columns["vectors"] = Row(report::Vector{}).attr("keys")();
  columns["fans"] = Row(report::Fan{}).attr("keys")();
  columns["rays"] = Row(report::Ray{}, 0).attr("keys")();
  out["columns"] = columns;
  return out;
}

}  // namespace

void BindResults(py::module_& m) {
  m.def("read_records", &ReadRecords, py::arg("path"),
        "Every record of a result file as a dict, and the fault that ended the reading ('' "
        "for none).");
  m.def("read_survey", &ReadSurvey, py::arg("path"), py::arg("job_path") = "",
        "The survey report of a result file as lists of row dicts.");
}

}  // namespace voxpy

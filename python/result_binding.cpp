// Result files for Python, read by the tools' own readers: the survey report model (points,
// occupations, vectors, fans and rays, messages, in a surveyor's terms) and the record
// stream itself (every record with voxdump's fields, from the same table), one dict per row.
#include <string>
#include <variant>

#include <pybind11/stl.h>

#include "bindings.h"
#include "record_fields.h"
#include "survey_report.h"

namespace py = pybind11;
namespace report = vox::tools::report;
using namespace vox::tools;

namespace voxpy {
namespace {

// Text as Python str; bytes that are no UTF-8 (a receiver's Latin-1 name, a damaged file)
// are replaced rather than failing the whole read.
py::str Str(const std::string& text) {
  // PyUnicode_DecodeUTF8 hands back a new reference, so the str takes it over with
  // reinterpret_steal; borrowing it would leave one extra reference on every decoded string.
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

// The output of RecordFields for Python: every value as the number it is (identifiers and
// flag words too), times in two columns: <key> in GPS seconds and <key>_date.
class DictFields {
 public:
  // Holds only a reference to the caller's dict, so the dict must outlive this object; every Put
  // writes straight into that row.
  explicit DictFields(py::dict& row) : row_(row) {}

  // Any value pybind11 can cast lands unchanged, so integers stay Python ints and doubles stay
  // floats.
  template <typename T>
  void Put(const char* key, const T& value) {
    row_[key] = value;
  }
  // As a non-template exact match, this overload wins over the template for std::string, so record
  // text also goes through Str's replacing decode.
  void Put(const char* key, const std::string& text) { row_[key] = Str(text); }
  // A fixed-size array becomes a list of all N elements, whatever part of it the record uses.
  template <typename T, size_t N>
  void Put(const char* key, const T (&values)[N]) {
    py::list out;
    for (const T& v : values)
      out.append(v);
    row_[key] = out;
  }
  void Single(const char* key, float v) { row_[key] = v; }
  // One time fills two keys: Time("start", t) writes "start" as GPS seconds and "start_date" as
  // CalendarText of the same time.
  void Time(const char* key, const RecTime& t) {
    row_[key] = t.gps_seconds();
    row_[(std::string(key) + "_date").c_str()] = CalendarText(t);
  }
  // The unnamed int argument is dropped: the row keeps only the number itself.
  void Word(const char* key, uint32_t v, int) { row_[key] = v; }
  // Only the first count entries are listed, clipped to the array's size: with N = 4 and count = 6
  // the list holds 4 values.
  template <size_t N>
  void Words(const char* key, const uint32_t (&values)[N], size_t count) {
    py::list out;
    for (size_t i = 0; i < count && i < N; ++i)
      out.append(values[i]);
    row_[key] = out;
  }
  // The text and int arguments are dropped; only the raw flag word is stored.
  void Flags(const char* key, uint32_t v, const std::string&, int) { row_[key] = v; }
  void Satellite(const char* key, uint16_t code) { row_[key] = code; }
  // Each item gets its own dict and its own DictFields, and fill(out, i) describes item i into it,
  // so nested records come out as a list of dicts under key.
  template <typename Fill>
  void List(const char* key, size_t count, Fill fill) {
    py::list items;
    for (size_t i = 0; i < count; ++i) {
      py::dict item;
      DictFields out(item);
      fill(out, i);
      items.append(item);
    }
    row_[key] = items;
  }

 private:
  py::dict& row_;
};

// Every record of the file (offset, kind, name and its fields), and the fault that ended the
// reading early, if any ("" when the file was read whole up to its end).
py::tuple ReadRecords(const std::string& path) {
  const ReadResult file = ReadResultFile(path);
  // One RecordFields describes every record of the file in turn.
  RecordFields fields;
  py::list rows;
  for (const Record& record : file.records) {
    py::dict row;
    // These three columns are written before Describe adds the record's own fields.
    row["offset"] = record.offset;
    row["kind"] = record.kind;
    row["name"] = KindName(record.kind);
    DictFields out(row);
    fields.Describe(record, out);
    rows.append(row);
  }
  std::string fault;
  // A fault at offset 1024 with what "truncated" reads "at byte 1024: truncated"; without a fault
  // the string stays empty.
  if (file.fault) fault = "at byte " + std::to_string(file.fault->offset) + ": " + file.fault->what;
  return py::make_tuple(rows, fault);
}

// The prefix is glued to each component name: "nav_" gives nav_x, nav_y and nav_z, and "" gives
// plain x, y and z.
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
// An empty optional becomes None instead of a number, so a value the file does not hold stays
// visibly missing.
template <typename T>
py::object Maybe(const std::optional<T>& v) {
  return v ? py::cast(*v) : py::none();
}

py::dict Row(const report::Point& p) {
  py::dict row;
  row["id"] = p.id;
  row["name"] = Str(p.name);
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
  row["point_name"] = Str(o.point_name);
  row["receiver"] = Str(o.receiver);
  row["antenna"] = Str(o.antenna);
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
  row["from"] = Str(v.from);
  row["to"] = Str(v.to);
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
  row["base_name"] = Str(f.base_name);
  row["has_position"] = f.has_position;
  Put(row, "base_", f.base);
  Put(row, "base_", f.base_geo);
  // Only the number of rays goes into the fan's row; the rays themselves form their own table in
  // ReadSurvey.
  row["rays"] = f.rays.size();
  row["fixed"] = f.fixed;
  row["float"] = f.floating;
  row["code"] = f.code;
  row["none"] = f.none;
  Put(row, "mean_", f.mean);
  Put(row, "spread_", f.spread);
  return row;
}
// A ray does not carry its fan here, so the caller passes the fan's id, which becomes the ray's
// first column.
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
  row["text"] = Str(m.text);
  row["offset"] = m.offset;
  return row;
}

// Unlike the adjustment tables, these lists carry no column names; ReadSurvey adds them under
// "columns".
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
  // Reached only for a value outside the five enumerators, such as one cast from a plain integer.
  return "unknown";
}

// The survey report of a result file (with its job file when job_path is not empty).
py::dict ReadSurvey(const std::string& path, const std::string& job_path) {
  report::SurveyReport model;
  std::string why;
  // ReadReport fills model and why and returns how the reading went; the dict below is built from
  // the model whatever that status is.
  const report::ReadStatus status = report::ReadReport(path, job_path, model, why);
  py::dict out;
  out["status"] = StatusName(status);
  out["why"] = Str(why);
  py::list engines;
  for (const std::string& engine : model.reference_engines)
    engines.append(Str(engine));
  out["reference_engines"] = engines;
  out["points"] = Rows(model.points);
  out["occupations"] = Rows(model.occupations);
  out["vectors"] = Rows(model.vectors);
  out["fans"] = Rows(model.fans);
  // Rays of all fans are flattened into one list, fan by fan in model order, each row tagged with
  // its fan's id.
  py::list rays;
  for (const report::Fan& fan : model.fans)
    for (const report::Ray& ray : fan.rays)
      rays.append(Row(ray, fan.id));
  out["rays"] = rays;
  out["messages"] = Rows(model.messages);
  // None when the result holds no adjustment, otherwise the dict of tables with their own columns.
  out["adjustment"] = AdjustmentTables(model.adjustment);
  // The columns of each frame, so that a frame without rows still has them.
  py::dict columns;
  // Keys come from a row of a default-built object, made by the same Row function, so they match
  // the real rows' keys and order.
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
  // The empty default job_path tells ReadReport to read the result file without a job file.
  m.def("read_survey", &ReadSurvey, py::arg("path"), py::arg("job_path") = "",
        "The survey report of a result file as lists of row dicts.");
}

}  // namespace voxpy

// Raw observation files and precise orbit files for Python, read by the tools' raw_view (the
// library's own decoders and scan, as voxraw uses them): records as Python values.
#include <string>

#include "bindings.h"
#include "raw_view.h"

namespace py = pybind11;

namespace voxpy {
namespace {

py::object ToPython(const voxtools::Fields& j) {
  if (j.is_object()) {
    py::dict d;
    for (auto it = j.begin(); it != j.end(); ++it)
      d[py::str(it.key())] = ToPython(it.value());
    return d;
  }
  if (j.is_array()) {
    py::list l;
    for (const auto& v : j)
      l.append(ToPython(v));
    return l;
  }
  if (j.is_string()) return py::str(j.get<std::string>());
  if (j.is_boolean()) return py::bool_(j.get<bool>());
  if (j.is_number_unsigned()) return py::int_(j.get<uint64_t>());
  if (j.is_number_integer()) return py::int_(j.get<int64_t>());
  if (j.is_number_float()) return py::float_(j.get<double>());
  return py::none();
}

// Every record of the file (or sample of a precise orbit file), the last one saying how the
// reading ended; raises OSError when the file cannot be opened or is of another kind.
py::list WalkRaw(const std::string& path) {
  py::list rows;
  std::string error;
  voxtools::WalkRecords(
      path, [&](const voxtools::Fields& f) { rows.append(ToPython(f)); }, error);
  if (!error.empty()) {
    PyErr_SetString(PyExc_OSError, error.c_str());
    throw py::error_already_set();
  }
  return rows;
}

py::dict ScanRaw(const std::string& path) {
  const voxtools::ScanReport report = voxtools::ScanReportOf(path);
  return ToPython(report.fields);
}

}  // namespace

void BindRaw(py::module_& m) {
  m.def("walk_raw", &WalkRaw, py::arg("path"),
        "Every record of a raw observation file (or sample of a precise orbit file) as a dict.");
  m.def("scan_raw", &ScanRaw, py::arg("path"), "What the library's scan learns from a file.");
}

}  // namespace voxpy

// The compiled half of the Python package vox (vox/_vox): running a job through the host API,
// and the tools' readers of result files and raw files. The package's Python half turns what
// these return into pandas frames.
#include "bindings.h"

PYBIND11_MODULE(_vox, m) {
  m.doc() = "vox: run jobs, read result and raw files (compiled part of the package vox)";
  voxpy::BindRun(m);
  voxpy::BindResults(m);
  voxpy::BindRaw(m);
}

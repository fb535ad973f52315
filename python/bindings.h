// The parts of the Python module _vox, each bound in a file of its own.
#pragma once

#include <pybind11/pybind11.h>

namespace vox::tools::report {
struct Adjustment;
}

namespace voxpy {

void BindRun(pybind11::module_& m);
void BindResults(pybind11::module_& m);
void BindRaw(pybind11::module_& m);

// The network adjustment as tables of row dicts; None when the result holds none.
pybind11::object AdjustmentTables(const vox::tools::report::Adjustment& adjustment);

}  // namespace voxpy

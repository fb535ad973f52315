// The parts of the Python module _vox, each bound in a file of its own.
#pragma once

#include <pybind11/pybind11.h>

namespace voxpy {

void BindRun(pybind11::module_& m);
void BindResults(pybind11::module_& m);
void BindRaw(pybind11::module_& m);

}  // namespace voxpy

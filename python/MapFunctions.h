#ifndef SHOALMARK_PYTHON_MAPFUNCTIONS_H
#define SHOALMARK_PYTHON_MAPFUNCTIONS_H

#include <pybind11/pybind11.h>

namespace py = pybind11;

// shoalmark._core: training, winners, the map errors, the U-matrix and
// grouping, on numpy arrays (the Python class shoalmark.SOM calls them).
class MapFunctions
{
public:
  static void Bind(py::module_& module);
};

#endif

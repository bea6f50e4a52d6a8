#ifndef SHOALMARK_PYTHON_RENDERFUNCTIONS_H
#define SHOALMARK_PYTHON_RENDERFUNCTIONS_H

#include <pybind11/pybind11.h>

namespace py = pybind11;

// shoalmark._core: the scene of a map and its data drawn without a window
// or a display (OffscreenPicture), as `shoalmark-batch render` draws it.
class RenderFunctions
{
public:
  static void Bind(py::module_& module);
};

#endif

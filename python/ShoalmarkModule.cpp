// python/: the Python module shoalmark (its compiled part, shoalmark._core;
// the Python classes around it are in python/shoalmark/).
#include <pybind11/pybind11.h>

#include "python/FileFunctions.h"
#include "python/MapFunctions.h"
#include "python/PythonErrors.h"
#include "python/RenderFunctions.h"

PYBIND11_MODULE(_core, m)
{
  m.doc() = "The compiled part of shoalmark: the project's libraries on numpy arrays.";
  PythonErrors::Register(m);
  FileFunctions::Bind(m);
  MapFunctions::Bind(m);
  RenderFunctions::Bind(m);
}

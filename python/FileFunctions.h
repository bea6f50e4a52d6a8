#ifndef SHOALMARK_PYTHON_FILEFUNCTIONS_H
#define SHOALMARK_PYTHON_FILEFUNCTIONS_H

#include <pybind11/pybind11.h>

namespace py = pybind11;

// shoalmark._core: reading and writing data set files of every format the
// program knows (DataSetIO), with its messages.
class FileFunctions
{
public:
  static void Bind(py::module_& module);
};

#endif

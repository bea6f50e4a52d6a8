#ifndef SHOALMARK_PYTHON_PYTHONERRORS_H
#define SHOALMARK_PYTHON_PYTHONERRORS_H

#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

// The program's one-line messages as Python exceptions and warnings.
class PythonErrors
{
public:
  // Creates shoalmark.ShoalmarkWarning in `module`.
  static void Register(py::module_& module);

  // A refusal of the data set files (DataSetIO::Refusal): ValueError when
  // `error` is 0 (the content is at fault), otherwise OSError, or the
  // subclass Python gives its errno (FileNotFoundError, PermissionError,
  // IsADirectoryError) with `errno` set where known. The batch program's
  // option --in-place is named in_place=True.
  [[noreturn]] static void RaiseRefusal(const std::string& what, int error);
  // One ShoalmarkWarning per line of what the libraries said on standard
  // error (a companion file ignored, how a file was read, ...).
  static void Warn(const std::string& lines);
  // The batch program's words for its options, in the module's words.
  static std::string InModuleTerms(std::string message);
};

#endif

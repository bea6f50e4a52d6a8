/*
 * Turns message texts into Python exceptions and warnings. Register creates the warning class and
 * leaves it in a file-wide pointer for Warn, which falls back on UserWarning without it.
 * RaiseRefusal words its text through InModuleTerms and leaves by an exception; Warn throws only
 * if raising a warning fails, as when Python's filters turn it into an error.
 */
#include "python/PythonErrors.h"

#include <cerrno>

namespace {
// Lives as long as the module: the class is never let go.
PyObject* warningClass = nullptr;

void Replace(std::string& text, const std::string& from, const std::string& to)
{
  // The search goes on behind the inserted text, so a replacement that contains `from` cannot loop
  // forever.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}
} // namespace

void PythonErrors::Register(py::module_& module)
{
  warningClass = PyErr_NewExceptionWithDoc(
      "shoalmark.ShoalmarkWarning",
      "What the libraries say about a call that still succeeded: a companion file ignored, how a "
      "file was read, a picture that shows a sample of the tuples.",
      PyExc_UserWarning, nullptr);
  module.add_object("ShoalmarkWarning", py::handle(warningClass));
}

std::string PythonErrors::InModuleTerms(std::string message)
{
  Replace(message, "--in-place", "in_place=True");
  return message;
}

void PythonErrors::RaiseRefusal(const std::string& what, int error)
{
  const std::string message = InModuleTerms(what);
  if (error == 0)
    throw py::value_error(message);
  // A negative error stands for an unknown cause: it stays a plain OSError and gets no errno
  // below.
  PyObject* type = PyExc_OSError;
  if (error == ENOENT)
    type = PyExc_FileNotFoundError;
  else if (error == EACCES || error == EPERM)
    type = PyExc_PermissionError;
  else if (error == EISDIR)
    type = PyExc_IsADirectoryError;
  py::object exception =
      py::reinterpret_steal<py::object>(PyObject_CallFunction(type, "s", message.c_str()));
  if (!exception)
    throw py::error_already_set();
  // errno only: with a filename, str() would no longer be the message.
  if (error > 0)
    exception.attr("errno") = error;
  // error_already_set picks up the pending Python error, so that must be set first.
  PyErr_SetObject(type, exception.ptr());
  throw py::error_already_set();
}

void PythonErrors::Warn(const std::string& lines)
{
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t stop = lines.find('\n', start);
    if (stop == std::string::npos)
      stop = lines.size();
    const std::string line = lines.substr(start, stop - start);
    // Moved on before the empty test, or a blank line would repeat forever.
    start = stop + 1;
    if (line.empty())
      continue;
    // Level 2: the line that called the module's function, not the function itself.
    if (PyErr_WarnEx(warningClass ? warningClass : PyExc_UserWarning, line.c_str(), 2) != 0)
      throw py::error_already_set();
  }
}

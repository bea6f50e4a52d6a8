#include "python/LongCall.h"

#include <stdexcept>
#include <utility>

LongCall::LongCall(py::object progress)
    : progress(std::move(progress)), lastReport(std::chrono::steady_clock::now())
{
}

LongCall::~LongCall()
{
  // The callback and a pending error are Python objects: let go of them with the lock.
  py::gil_scoped_acquire lock;
  error.reset();
  progress = py::object();
}

bool LongCall::Report(const char* stage, long long done, long long total, bool always)
{
  if (error)
    return false;
  const auto now = std::chrono::steady_clock::now();
  if (!always && now - lastReport < std::chrono::milliseconds(50))
    return true;
  lastReport = now;
  py::gil_scoped_acquire lock;
  // Ctrl+C runs Python's handler here, on the thread that made the call.
  if (PyErr_CheckSignals() != 0) {
    error = std::make_unique<py::error_already_set>();
    return false;
  }
  if (!progress.is_none()) {
    try {
      progress(stage, done, total);
    } catch (py::error_already_set& e) {
      error = std::make_unique<py::error_already_set>(std::move(e));
      return false;
    }
  }
  return true;
}

void LongCall::RaiseStop()
{
  if (!error)
    throw std::runtime_error("the call was stopped");
  py::error_already_set raised = std::move(*error);
  error.reset();
  throw raised;
}

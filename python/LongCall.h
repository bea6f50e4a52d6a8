#ifndef SHOALMARK_PYTHON_LONGCALL_H
#define SHOALMARK_PYTHON_LONGCALL_H

#include <pybind11/pybind11.h>

#include <chrono>
#include <memory>

namespace py = pybind11;

// A call that runs long without the interpreter's lock (training, winners,
// a render): its progress reports take the lock for a moment to look for
// Ctrl+C (KeyboardInterrupt) and to call the optional Python callback
// progress(stage, done, total). An exception there, KeyboardInterrupt
// included, stops the work; once the lock is back, RaiseStop() raises it.
class LongCall
{
public:
  // The work was asked to stop; thrown through the libraries' report
  // callbacks that stop on an exception.
  struct Stop
  {
  };

  // With the lock held; `progress` may be None.
  explicit LongCall(py::object progress);
  ~LongCall();
  LongCall(const LongCall&) = delete;
  LongCall& operator=(const LongCall&) = delete;

  // Without the lock, on the thread that made the call. Reports at most
  // every 50 ms unless `always` (each epoch, the last report of a stage);
  // false once the work is to stop.
  bool Report(const char* stage, long long done, long long total, bool always = false);
  bool Stopped() const { return error != nullptr; }
  // With the lock held: raises the exception that stopped the work.
  [[noreturn]] void RaiseStop();

private:
  py::object progress;
  std::unique_ptr<py::error_already_set> error;
  std::chrono::steady_clock::time_point lastReport;
};

#endif

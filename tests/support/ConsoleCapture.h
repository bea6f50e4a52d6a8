#ifndef SHOALMARK_TESTS_SUPPORT_CONSOLECAPTURE_H
#define SHOALMARK_TESTS_SUPPORT_CONSOLECAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

// Captures what is written to std::cout and std::cerr while it lives, by
// swapping the streams' buffers; the originals come back on destruction.
// Text written through printf/stdio is not seen: use
// testing::internal::CaptureStdout for that.
class ConsoleCapture
{
public:
  ConsoleCapture()
    : oldOut(std::cout.rdbuf(out.rdbuf()))
    , oldErr(std::cerr.rdbuf(err.rdbuf()))
  {
  }
  ~ConsoleCapture()
  {
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string Out() const { return out.str(); }
  std::string Err() const { return err.str(); }

  // Forgets what was captured so far.
  void Clear()
  {
    out.str(std::string());
    err.str(std::string());
  }

private:
  std::ostringstream out;
  std::ostringstream err;
  std::streambuf* oldOut;
  std::streambuf* oldErr;
};

#endif

#ifndef SHOALMARK_BATCH_LIBRARYCONSOLE_H
#define SHOALMARK_BATCH_LIBRARYCONSOLE_H

#include <iostream>
#include <sstream>
#include <string>

// While it lives, what the libraries print goes to buffers instead of the
// console: their progress lines are not the batch program's output, and
// their warnings are passed on only when the command succeeds.
class LibraryConsole
{
public:
  LibraryConsole()
      : oldOut(std::cout.rdbuf(quietOut.rdbuf())), oldErr(std::cerr.rdbuf(quietErr.rdbuf()))
  {
  }
  ~LibraryConsole()
  {
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
  }
  LibraryConsole(const LibraryConsole&) = delete;
  LibraryConsole& operator=(const LibraryConsole&) = delete;
  std::string Warnings() const { return quietErr.str(); }

private:
  std::ostringstream quietOut, quietErr;
  std::streambuf* oldOut;
  std::streambuf* oldErr;
};

#endif

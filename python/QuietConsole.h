#ifndef SHOALMARK_PYTHON_QUIETCONSOLE_H
#define SHOALMARK_PYTHON_QUIETCONSOLE_H

#include <cstddef>
#include <string>

// While any instance lives, what the libraries print on std::cout and
// std::cerr goes to buffers instead of the notebook or terminal: their
// progress lines are not the module's output, and what they say on
// standard error is passed on as warnings (Warnings()). Unlike the batch
// program's LibraryConsole it may live in several threads at once: the
// streams are switched by the first instance and back by the last, and the
// buffers take writes from any thread.
class QuietConsole
{
public:
  QuietConsole();
  ~QuietConsole();
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

  // What reached std::cerr since this instance began (from any thread).
  std::string Warnings() const;

private:
  std::size_t errorsBefore;
  unsigned long long generation;
};

#endif

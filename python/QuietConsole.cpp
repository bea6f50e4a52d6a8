#include "python/QuietConsole.h"

#include <iostream>
#include <mutex>
#include <streambuf>

namespace {

// An unbuffered stream buffer that keeps what is written (or, not `kept`,
// lets it go), for writers on any thread.
class KeptText : public std::streambuf
{
public:
  explicit KeptText(bool kept) : kept(kept) {}

  std::string Text(std::size_t from) const
  {
    std::lock_guard<std::mutex> lock(mutex);
    return from < text.size() ? text.substr(from) : std::string();
  }
  std::size_t Size() const
  {
    std::lock_guard<std::mutex> lock(mutex);
    return text.size();
  }
  void Clear()
  {
    std::lock_guard<std::mutex> lock(mutex);
    text.clear();
  }

protected:
  int_type overflow(int_type c) override
  {
    if (kept && c != traits_type::eof()) {
      std::lock_guard<std::mutex> lock(mutex);
      text += traits_type::to_char_type(c);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override
  {
    if (kept) {
      std::lock_guard<std::mutex> lock(mutex);
      text.append(s, static_cast<std::size_t>(n));
    }
    return n;
  }

private:
  const bool kept;
  mutable std::mutex mutex;
  std::string text;
};

struct Console
{
  std::mutex mutex;
  int users = 0;
  // Counts the times the streams were switched, so that an instance of an
  // earlier switch reads no text of a later one.
  unsigned long long generation = 0;
  // The libraries' progress lines are dropped; what they say on std::cerr is kept.
  KeptText out{false}, err{true};
  std::streambuf* oldOut = nullptr;
  std::streambuf* oldErr = nullptr;
};

Console& TheConsole()
{
  // Never destroyed: the streams may still point at it while the process ends.
  static Console* console = new Console;
  return *console;
}

} // namespace

QuietConsole::QuietConsole()
{
  Console& c = TheConsole();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.users++ == 0) {
    ++c.generation;
    c.out.Clear();
    c.err.Clear();
    c.oldOut = std::cout.rdbuf(&c.out);
    c.oldErr = std::cerr.rdbuf(&c.err);
  }
  generation = c.generation;
  errorsBefore = c.err.Size();
}

QuietConsole::~QuietConsole()
{
  Console& c = TheConsole();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (--c.users == 0) {
    std::cout.rdbuf(c.oldOut);
    std::cerr.rdbuf(c.oldErr);
  }
}

std::string QuietConsole::Warnings() const
{
  Console& c = TheConsole();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.generation == generation ? c.err.Text(errorsBefore) : std::string();
}

#ifndef SHOALMARK_BENCH_SUPPORT_READERBASELINES_H
#define SHOALMARK_BENCH_SUPPORT_READERBASELINES_H

// The baselines of the file readers, measured in the same run: reading the
// file's bytes from the page cache (the least any reader needs), and pandas'
// read_csv on the same file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace readerbaselines {

// Milliseconds of one read() loop over the whole file into a 1 MiB buffer;
// `bytes` says how many it read.
inline double PageCacheReadMs(const std::string& path, long long& bytes)
{
  const auto start = std::chrono::steady_clock::now();
  bytes = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  const std::size_t size = std::size_t(1) << 20;
  std::unique_ptr<char[]> buffer(new char[size]);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.get(), size);
    if (got <= 0)
      break;
    bytes += got;
  }
  ::close(fd);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// pandas' fastest of `rounds` reads in ms with the read_csv arguments
// `arguments` (after the path), checked to give `rows` x `columns`; a
// negative value without pandas.
inline double PandasReadCsvMs(const std::string& path, const std::string& arguments, int rounds,
                              long long rows, int columns)
{
  const std::string script = "import time, sys, pandas\n"
                             "best = 1e30\n"
                             "for _ in range(" +
                             std::to_string(rounds) +
                             "):\n"
                             "    t = time.perf_counter()\n"
                             "    d = pandas.read_csv(sys.argv[1]" +
                             arguments +
                             ")\n"
                             "    best = min(best, time.perf_counter() - t)\n"
                             "    assert d.shape == (" +
                             std::to_string(rows) + ", " + std::to_string(columns) +
                             "), d.shape\n"
                             "print(best * 1000)\n";
  const std::string scriptPath = path + ".py";
  std::ofstream(scriptPath) << script;
  // Debian's interpreter, which Debian's pandas belongs to.
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command = python + " " + scriptPath + " " + path + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p)
    return -1;
  double ms = -1;
  if (std::fscanf(p, "%lf", &ms) != 1)
    ms = -1;
  return pclose(p) == 0 ? ms : -1;
}

} // namespace readerbaselines

#endif

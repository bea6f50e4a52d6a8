#ifndef SHOALMARK_BENCH_SUPPORT_PEAKMEMORY_H
#define SHOALMARK_BENCH_SUPPORT_PEAKMEMORY_H

// Peak memory of one read, measured in a fresh process: the benchmark runs
// itself again as "<program> --peak-child <file>", and that child prints
// "<resident kB before> <peak kB> <values read>" on one line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <chrono>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peakmemory {

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:"), -1 without it.
inline long StatusKb(const char* field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0)
      return std::atol(line.c_str() + length + 1);
  return -1;
}

// The child's line for one read of `values` values, before at `beforeKb`.
inline void ReportChild(long beforeKb, long long values)
{
  std::printf("%ld %ld %lld\n", beforeKb, StatusKb("VmHWM:"), values);
  std::fflush(stdout);
}

// Runs the child on `path` and reads its line; false when it failed.
inline bool MeasureInChild(const char* program, const std::string& path, long& beforeKb,
                           long& peakKb, long long& values)
{
  int pipes[2];
  if (pipe(pipes) != 0)
    return false;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipes[1], STDOUT_FILENO);
    close(pipes[0]);
    close(pipes[1]);
    execl("/proc/self/exe", program, "--peak-child", path.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(pipes[1]);
  char text[256] = {0};
  const ssize_t got = read(pipes[0], text, sizeof text - 1);
  close(pipes[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(text, "%ld %ld %lld", &beforeKb, &peakKb, &values) == 3;
}

// Runs `argv` (argv[0] the program's path) as a child, its standard output
// into `out`, its standard error dropped; the wall time it took and its peak
// resident memory (ru_maxrss of that child alone). False when it could not
// be run or did not exit with status 0.
inline bool RunChild(const std::vector<std::string>& argv, std::string& out, double& seconds,
                     long& peakKb)
{
  int pipes[2];
  if (argv.empty() || pipe(pipes) != 0)
    return false;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipes[1], STDOUT_FILENO);
    if (FILE* null = std::fopen("/dev/null", "w"))
      dup2(fileno(null), STDERR_FILENO);
    close(pipes[0]);
    close(pipes[1]);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipes[1]);
  out.clear();
  char text[4096];
  ssize_t got;
  while ((got = read(pipes[0], text, sizeof text)) > 0)
    out.append(text, static_cast<size_t>(got));
  close(pipes[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  peakKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace peakmemory

#endif

#ifndef SHOALMARK_FUZZ_FUZZSCRATCH_H
#define SHOALMARK_FUZZ_FUZZSCRATCH_H

// What the targets that read files beside a file share: a scratch file in
// memory where there is /dev/shm, written whole, and a check that stops the
// run with the target's name when the harness itself fails.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace FuzzScratch {
inline void Require(bool condition, const char* target, const char* what)
{
  if (!condition) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
  }
}

inline void Write(const std::string& path, const std::string& bytes, const char* target)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  Require(f != nullptr, target, "cannot write a scratch file");
  Require(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), target, "short write");
  std::fclose(f);
}

// A new file holding `contents`, named after the target.
inline std::string MakeFile(const char* target, const std::string& contents)
{
  std::string path =
      std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/" + target + "-XXXXXX";
  const int fd = mkstemp(&path[0]);
  Require(fd >= 0, target, "cannot create a scratch file");
  close(fd);
  Write(path, contents, target);
  return path;
}
} // namespace FuzzScratch

#endif

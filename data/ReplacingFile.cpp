#include "data/ReplacingFile.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string directoryOf(const std::string& path)
{
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos)
  {
    return ".";
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

mode_t newFileMode()
{
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}
}

ReplacingFile::ReplacingFile(const std::string& name)
  : target(name)
{
  struct stat st;
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if (exists)
  {
    if (S_ISDIR(st.st_mode) || ::access(name.c_str(), W_OK) != 0)
    {
      return;
    }
    if (!S_ISREG(st.st_mode))
    {
      openInPlace(name);
      return;
    }
    if (char* resolved = ::realpath(name.c_str(), nullptr))
    {
      target = resolved;
      std::free(resolved);
    }
  }

  std::string pattern = directoryOf(target) + "/.shoalmark-save-XXXXXX";
  const int created = ::mkostemp(&pattern[0], O_CLOEXEC);
  if (created < 0)
  {
    if (exists)
    {
      // A writable file in a directory that takes no new files: as before, in place.
      openInPlace(target);
    }
    return;
  }
  // The mode is given at Commit: a writer that opens the temporary by name
  // could not if the old mode left its owner no write permission.
  mode = exists ? (st.st_mode & 07777) : newFileMode();
  fd = created;
  temp = pattern;
  path = temp;
}

ReplacingFile::~ReplacingFile()
{
  Discard();
}

void ReplacingFile::openInPlace(const std::string& name)
{
  fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0)
  {
    path = name;
  }
}

bool ReplacingFile::Commit()
{
  if (fd < 0)
  {
    return false;
  }
  if (!temp.empty())
  {
    // Not every file system keeps modes; that alone does not fail the save.
    (void)::fchmod(fd, mode);
  }
  const bool closed = ::close(fd) == 0;
  fd = -1;
  if (temp.empty())
  {
    return closed;
  }
  if (!closed || ::rename(temp.c_str(), target.c_str()) != 0)
  {
    ::unlink(temp.c_str());
    temp.clear();
    return false;
  }
  temp.clear();
  return true;
}

void ReplacingFile::Discard()
{
  if (fd >= 0)
  {
    ::close(fd);
    fd = -1;
  }
  if (!temp.empty())
  {
    ::unlink(temp.c_str());
    temp.clear();
  }
}

#include "data/ReplacingFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char tempPrefix[] = ".shoalmark-save-";
constexpr std::size_t tempPrefixLength = sizeof tempPrefix - 1;
constexpr std::size_t tempSuffixLength = 6;
// A temporary this old and unlocked is left from a save that was killed.
constexpr std::time_t staleAfterSeconds = 60;

std::string directoryOf(const std::string& path)
{
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) {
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

bool isTemporaryName(const char* name)
{
  return std::strncmp(name, tempPrefix, tempPrefixLength) == 0 &&
         std::strlen(name) == tempPrefixLength + tempSuffixLength;
}

std::string randomTemporaryName()
{
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 random(std::random_device{}());
  std::string name(tempPrefix);
  for (std::size_t i = 0; i < tempSuffixLength; ++i) {
    name += letters[random() % (sizeof letters - 1)];
  }
  return name;
}

// Removes what killed saves left in the directory: our temporaries that no
// save holds locked and that have not been written to for a while.
void removeStaleTemporaries(const std::string& directory)
{
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) {
    return;
  }
  const int dirFd = ::dirfd(dir);
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) {
      continue;
    }
    const int f =
        ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (f < 0) {
      continue;
    }
    struct stat st;
    if (::fstat(f, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= staleAfterSeconds &&
        ::flock(f, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::close(f);
  }
  ::closedir(dir);
}

void syncDirectory(const std::string& directory)
{
  // Makes the rename durable; not every file system syncs directories.
  const int d = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    (void)::fsync(d);
    ::close(d);
  }
}
} // namespace

ReplacingFile::ReplacingFile(const std::string& name, InPlace inPlace) : target(name)
{
  struct stat st;
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
      return;
    }
    if (::access(name.c_str(), W_OK) != 0) {
      error = errno;
      return;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      // Without O_NONBLOCK, opening a pipe nobody reads waits for ever.
      openInPlace(name, O_NONBLOCK);
      if (fd >= 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
          Discard();
        }
      }
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      error = EINVAL;
      return;
    }
    if (char* resolved = ::realpath(name.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
    mode = st.st_mode & 07777;
    owner = st.st_uid;
    group = st.st_gid;
  } else {
    mode = newFileMode();
  }

  directory = directoryOf(target);
  removeStaleTemporaries(directory);
  if (openTemporary(directory)) {
    return;
  }
  if (exists) {
    // A writable file in a directory that takes no new files.
    needsInPlace = true;
    if (inPlace == InPlace::Allow) {
      openInPlace(target, O_TRUNC);
      regularInPlace = fd >= 0;
    }
  }
}

ReplacingFile::~ReplacingFile()
{
  Discard();
}

bool ReplacingFile::openTemporary(const std::string& dir)
{
  // The mode is given at Commit, so that the temporary stays private until then.
  // Linking it into place goes through /proc, which a chroot may lack.
  static const bool canLink = ::access("/proc/self/fd", X_OK) == 0;
  fd = canLink ? ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  if (fd >= 0) {
    unnamed = true;
    // Locked for its short life under a name between link and rename.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    return true;
  }
  error = errno;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = dir + "/" + randomTemporaryName();
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // Tells the cleaning of stale temporaries that this one is in use.
      (void)::flock(fd, LOCK_EX | LOCK_NB);
      temp = name;
      error = 0;
      return true;
    }
    if (errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  return false;
}

void ReplacingFile::openInPlace(const std::string& name, int flags)
{
  fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags);
  if (fd < 0) {
    error = errno;
  } else {
    error = 0;
  }
}

bool ReplacingFile::Write(const void* data, std::size_t size)
{
  const char* p = static_cast<const char*>(data);
  while (size > 0 && !writeFailed && fd >= 0) {
    const ssize_t w = ::write(fd, p, size);
    if (w < 0) {
      if (errno == EINTR) {
        continue;
      }
      Failed(errno);
      break;
    }
    p += w;
    size -= std::size_t(w);
  }
  return !writeFailed && fd >= 0;
}

void ReplacingFile::Failed(int err)
{
  if (!writeFailed) {
    writeFailed = true;
    error = err != 0 ? err : EIO;
  }
}

bool ReplacingFile::fail(int err)
{
  if (error == 0) {
    error = err != 0 ? err : EIO;
  }
  Discard();
  return false;
}

bool ReplacingFile::Commit()
{
  if (fd < 0) {
    return false;
  }
  if (writeFailed) {
    return fail(error);
  }
  const bool special = temp.empty() && !unnamed && !regularInPlace;
  if (!special) {
    // Not every file system keeps modes and owners; that alone does not fail the save.
    if (owner != uid_t(-1)) {
      (void)::fchown(fd, owner, group);
    }
    (void)::fchmod(fd, mode);
  }
  // A pipe or terminal cannot be synced; a file that fails to is not saved.
  if (::fsync(fd) != 0 && !(special && (errno == EINVAL || errno == EROFS))) {
    return fail(errno);
  }
  if (special || regularInPlace) {
    const int closed = ::close(fd);
    const int err = errno;
    fd = -1;
    return closed == 0 || fail(err);
  }

  if (unnamed) {
    // linkat cannot replace a name: link to a fresh one, then rename that over the target.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
      const std::string name = directory + "/" + randomTemporaryName();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp = name;
      } else if (errno != EEXIST) {
        return fail(errno);
      }
    }
    if (temp.empty()) {
      return fail(EEXIST);
    }
  }
  if (::close(fd) != 0) {
    const int err = errno;
    fd = -1;
    return fail(err);
  }
  fd = -1;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return fail(errno);
  }
  temp.clear();
  syncDirectory(directory);
  return true;
}

void ReplacingFile::Discard()
{
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  if (!temp.empty()) {
    ::unlink(temp.c_str());
    temp.clear();
  }
}

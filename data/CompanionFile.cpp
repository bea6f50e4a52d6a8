/*
 * Ties a companion file to its data file through the size and CRC-32 of the data, kept in the
 * companion's first line. Write puts that line in front of the text, Untie splits it off again,
 * and Check compares it with the identity that Data computes on first demand. TieOld has to run
 * while the old data file is still in place, since it stamps an untied companion with what Of
 * reads there.
 */
#include "data/CompanionFile.h"

#include "data/ReplacingFile.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

namespace {
const char tiePrefix[] = "#ShoalMark data ";
constexpr std::size_t tiePrefixLength = sizeof tiePrefix - 1;
// Larger companions are left alone by TieOld: no reader takes them.
constexpr std::size_t maxTiedBytes = std::size_t(64) << 20;

long long modifiedOf(const struct stat& st)
{
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// The CRC-32 of what `fd` holds from its start, or false when a read fails.
bool crcOf(int fd, long long& size, std::uint32_t& crc)
{
  constexpr std::size_t block = std::size_t(1) << 20;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[block]);
  uLong sum = ::crc32(0L, Z_NULL, 0);
  size = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.get(), block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      break;
    sum = ::crc32_z(sum, buffer.get(), std::size_t(got));
    size += got;
  }
  crc = static_cast<std::uint32_t>(sum);
  return true;
}

// O_NONBLOCK keeps the open of a pipe without a writer from hanging. The callers use fstat on the
// descriptor to learn what they opened, so a change of the path in between cannot mislead them.
int openWithoutWaiting(const std::string& path)
{
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}
} // namespace

CompanionFile::Identity CompanionFile::Of(const std::string& dataFile)
{
  Identity id;
  const int fd = openWithoutWaiting(dataFile);
  if (fd < 0)
    return id;
  struct stat st;
  long long size = 0;
  std::uint32_t crc = 0;
  // The identity is filled only after a complete read; a failure halfway leaves size at -1, which
  // is unknown.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && crcOf(fd, size, crc)) {
    id.size = size;
    id.crc = crc;
  }
  ::close(fd);
  return id;
}

// Records only what stat tells; the costly read of the whole file waits for Get. A missing or
// irregular file leaves `regular` false, and Get then answers unknown.
CompanionFile::Data::Data(const std::string& file) : path(file)
{
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    regular = true;
    device = st.st_dev;
    inode = st.st_ino;
    size = static_cast<long long>(st.st_size);
    modified = modifiedOf(st);
  }
}

const CompanionFile::Identity& CompanionFile::Data::Get()
{
  if (taken || !regular)
    return identity;
  // Set before the attempt, so that a failure is remembered too and the next companion does not
  // read the file again.
  taken = true;
  const int fd = openWithoutWaiting(path);
  if (fd < 0)
    return identity;
  // The stat comparison covers changes up to this point; `got == size` then catches a file that
  // grew or shrank during the read itself.
  struct stat st;
  long long got = 0;
  std::uint32_t crc = 0;
  // The same file, unchanged since it was read: else its companions cannot be told.
  if (::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode &&
      static_cast<long long>(st.st_size) == size && modifiedOf(st) == modified &&
      crcOf(fd, got, crc) && got == size) {
    identity.size = got;
    identity.crc = crc;
  }
  ::close(fd);
  return identity;
}

std::string CompanionFile::TieLine(const Identity& data)
{
  // The longest line fits: 16 characters of prefix, up to 20 for the size, a blank, 8 hex digits,
  // the line end and the terminating null make 47.
  char line[64];
  std::snprintf(line, sizeof line, "%s%lld %08" PRIx32 "\n", tiePrefix, data.size, data.crc);
  return line;
}

bool CompanionFile::Untie(const std::string& content, Identity& data, std::size_t& body)
{
  body = 0;
  if (content.compare(0, tiePrefixLength, tiePrefix) != 0)
    return false;
  // The prefix holds no line end, so `end` is never less than tiePrefixLength and the subtraction
  // below cannot wrap.
  const std::size_t end = content.find('\n');
  std::string line = content.substr(
      tiePrefixLength, end == std::string::npos ? std::string::npos : end - tiePrefixLength);
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  long long size = -1;
  unsigned crc = 0;
  // %n stores how many characters were parsed, which must be the whole line: "86123456 0a1b2c3d"
  // gives 17 of 17, while the same with " x" behind it gives 17 of 19 and is refused.
  int used = 0;
  // A tie line that does not parse ties the companion to no file at all.
  if (line.size() > 40 || std::sscanf(line.c_str(), "%lld %8x%n", &size, &crc, &used) != 2 ||
      used != int(line.size()) || size < 0)
    size = -1;
  data.size = size;
  data.crc = std::uint32_t(crc);
  body = end == std::string::npos ? content.size() : end + 1;
  return true;
}

std::string CompanionFile::Check(const std::string& content, Data& data, std::size_t& body)
{
  Identity tied;
  if (!Untie(content, tied, body))
    return std::string();
  if (!tied.Known())
    return "its first line does not say which data file it belongs to";
  // Asked for only once a valid tie line is found, so untied companions never cost a checksum of
  // the data file.
  const Identity& now = data.Get();
  if (!now.Known())
    return "the data file could not be checked against it (it changed while it was read)";
  if (!(now == tied)) {
    char what[160];
    std::snprintf(what, sizeof what,
                  "it was saved with another data file (%lld bytes, CRC-32 %08" PRIx32
                  "; this one has %lld bytes, CRC-32 %08" PRIx32 ")",
                  tied.size, tied.crc, now.size, now.crc);
    return what;
  }
  return std::string();
}

std::string CompanionFile::ReadBounded(const std::string& path, std::size_t maxBytes,
                                       std::string& content, bool& missing)
{
  content.clear();
  missing = false;
  // A missing file also returns an empty fault, so callers have to look at `missing` before they
  // use `content`.
  const int fd = openWithoutWaiting(path);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      missing = true;
      return std::string();
    }
    return std::string("it cannot be read (") + std::strerror(errno) + ")";
  }
  struct Closer
  {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const std::string tooLarge = "it is larger than " + std::to_string(maxBytes >> 20) + " MiB";
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return std::string("it cannot be read (") + std::strerror(errno) + ")";
  if (!S_ISREG(st.st_mode))
    return "it is not a regular file";
  if (st.st_size > static_cast<off_t>(maxBytes))
    return tooLarge;
  // Room for its size and a byte more, so that a file that grew meanwhile is
  // noticed; reading stops one byte past the bound.
  content.resize(std::size_t(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    // A full buffer means the file outgrew its stat size. With 100 bytes expected the buffer has
    // 101; once those are filled it doubles to 202, but never beyond maxBytes + 1, where the loop
    // gives up.
    if (got == content.size()) {
      if (got > maxBytes)
        break;
      content.resize(std::min(maxBytes + 1, 2 * got));
    }
    const ssize_t r = ::read(fd, &content[got], content.size() - got);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0) {
      content.clear();
      return std::string("it cannot be read (") + std::strerror(errno) + ")";
    }
    if (r == 0)
      break;
    got += std::size_t(r);
  }
  content.resize(got);
  if (got > maxBytes) {
    content.clear();
    return tooLarge;
  }
  return std::string();
}

bool CompanionFile::Write(const std::string& path, const Identity& data, const std::string& body,
                          bool inPlace, int& error)
{
  const std::string tie = TieLine(data);
  ReplacingFile file(path,
                     inPlace ? ReplacingFile::InPlace::Allow : ReplacingFile::InPlace::Refuse);
  // The && chain reaches Commit only when both parts were written, so a partial companion is not
  // committed.
  const bool written = file.IsOpen() && file.Write(tie.data(), tie.size()) &&
                       file.Write(body.data(), body.size()) && file.Commit();
  // EIO stands in when no errno is known, so a failure never comes with error 0.
  error = written ? 0 : (file.Error() != 0 ? file.Error() : EIO);
  return written;
}

bool CompanionFile::Remove(const std::string& path)
{
  // lstat looks at a symbolic link itself, so even a dangling link is found and unlinked, and its
  // target stays.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR;
  if (S_ISDIR(st.st_mode))
    return true;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool CompanionFile::TieOld(const std::string& companion, const std::string& dataFile, bool inPlace,
                           int& error)
{
  error = 0;
  std::string content;
  bool missing = false;
  // What no reader takes (not a regular file, too large) cannot mislead one.
  if (!ReadBounded(companion, maxTiedBytes, content, missing).empty() || missing)
    return true;
  Identity tied;
  std::size_t body = 0;
  // Any tie line will do here, even one that does not parse, because Check refuses a companion
  // with such a line.
  if (Untie(content, tied, body))
    return true;
  const Identity now = Of(dataFile);
  if (now.Known() && Write(companion, now, content, inPlace, error))
    return true;
  if (Remove(companion))
    return true;
  // `error` is still 0 when the data file's identity was unknown and Write never ran; the errno
  // left by Remove is reported then.
  if (error == 0)
    error = errno != 0 ? errno : EIO;
  return false;
}

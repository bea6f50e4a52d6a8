/*
 * Keeps a sliding window of the file in one buffer, from `data` to `end`, with `base` as the file
 * offset of `data`. More moves the unread bytes to the front and reads behind them, so pointers
 * into the buffer are stale afterwards.
 */
#include "data/CsvInput.h"

#include "data/CsvReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

// A return as the last byte proves nothing, as its line feed may come with the next read: "a\rb"
// gives true, "a\r" and "a\r\nb" give false.
bool CsvInput::EndsLinesWithCarriageReturns(const char* b, const char* e)
{
  const char* cr = static_cast<const char*>(std::memchr(b, '\r', std::size_t(e - b)));
  return cr && cr + 1 < e && !std::memchr(b, '\n', std::size_t(e - b));
}

CsvInput::CsvInput(int descriptor)
    : fd(descriptor), cap(readChunk), own(static_cast<char*>(std::malloc(readChunk)), &std::free)
{
  if (!own)
    throw std::bad_alloc();
  data = end = own.get();
}

bool CsvInput::More(const char*& from, std::size_t limit)
{
  if (atEnd)
    return false;
  const std::size_t kept = std::size_t(end - from);
  if (kept > limit)
    throw RowTooLong();
  if (kept > 0 && from != own.get())
    std::memmove(own.get(), from, kept);
  if (kept * 2 > cap) {
    // Grown in place where the allocator can (large blocks are remapped,
    // not copied), and never far past the longest row.
    const std::size_t larger = std::min(cap * 2, maxRowBytes + readChunk);
    char* grown = static_cast<char*>(std::realloc(own.get(), larger));
    if (!grown)
      throw std::bad_alloc();
    // realloc has already freed or reused the old block, so it must be released, not freed again.
    own.release();
    own.reset(grown);
    cap = larger;
  }
  base += from - data;
  data = own.get();
  end = data + kept;
  from = data;
  for (;;) {
    const ssize_t got = ::read(fd, own.get() + kept, cap - kept);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      throw CsvReader::FormatException("the file could not be read");
    // Still returns true, so that the caller scans the kept bytes once more, now with atEnd set.
    if (got == 0)
      atEnd = true;
    if (crOnly)
      std::replace(own.get() + kept, own.get() + kept + got, '\r', '\n');
    end += got;
    return true;
  }
}

void CsvInput::TranslateCarriageReturns()
{
  crOnly = true;
  std::replace(own.get() + (data - own.get()), own.get() + (end - own.get()), '\r', '\n');
}

void CsvInput::Seek(long long offset)
{
  if (::lseek(fd, off_t(offset), SEEK_SET) != off_t(offset))
    throw CsvReader::FormatException("the file could not be read");
  data = end = own.get();
  base = offset;
  atEnd = false;
}

#ifndef SHOALMARK_DATA_CSVINPUT_H
#define SHOALMARK_DATA_CSVINPUT_H

#include <cstddef>
#include <cstdlib>
#include <memory>

// The bytes a CSV reading sees: all of a buffer, or a window on a file that
// is refilled behind the part still needed. The parsers read `data`..`end`
// directly; `atEnd` says no more bytes follow them.
class CsvInput
{
public:
  // Bytes read from a file at a time; a row longer than half the window doubles it.
  static constexpr std::size_t readChunk = std::size_t(1) << 20;
  // A row longer than this is refused while it is read: 2^20 columns (the
  // most a file may have) of 16 bytes each, far more than any data set needs.
  static constexpr std::size_t maxRowBytes = std::size_t(16) << 20;

  // Thrown by More when a row outgrows its limit; the parser names the line.
  struct RowTooLong
  {
  };

  // A CR-only text (line ends as spreadsheets on old systems write them):
  // its first bytes `b`..`e` hold a CR before their last byte and no LF at all.
  static bool EndsLinesWithCarriageReturns(const char* b, const char* e);

  CsvInput(const char* bytes, std::size_t size) : data(bytes), end(bytes + size), atEnd(true) {}
  explicit CsvInput(int descriptor);

  // Keeps [from, end) at the front and appends what the file gives next;
  // `from` is then `data`. False when the input had already ended. Throws
  // RowTooLong when more than `limit` bytes would have to be kept, and
  // CsvReader::FormatException when the file cannot be read.
  bool More(const char*& from, std::size_t limit = maxRowBytes);

  // From now on every CR reads as a line feed: the buffered bytes and all
  // that follow. Only for a file's own buffer.
  void TranslateCarriageReturns();

  bool IsFile() const { return own != nullptr; }
  bool TranslatesCarriageReturns() const { return crOnly; }
  int Descriptor() const { return fd; }
  // The offset in the file (or buffer) of a byte of the window.
  long long Offset(const char* at) const { return base + (at - data); }
  // The window empty at `offset` of the file, the bytes after it to come.
  void Seek(long long offset);

  const char* data = nullptr;
  const char* end = nullptr;
  bool atEnd = false;

private:
  int fd = -1;
  long long base = 0;
  std::size_t cap = 0;
  std::unique_ptr<char, void (*)(void*)> own{nullptr, &std::free};
  bool crOnly = false;
};

#endif

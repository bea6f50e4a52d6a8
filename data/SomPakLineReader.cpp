/*
 * Lines are cut out of 64 KiB blocks taken straight from the stream's buffer, and Next keeps
 * fetching them until one holds a tuple or header, storing "#n" names and "#t" text on the way.
 * Token then walks that line through the shared position `at`, so its tokens must be taken before
 * the next call of Next. Offset and Resume let a caller read a stretch of the stream by other
 * means and then carry on here, with line numbers still right.
 */
#include "data/SomPakLineReader.h"

#include "data/SomPakFile.h"

#include <algorithm>
#include <cstring>

namespace {
[[noreturn]] void fail(long long line, const std::string& what)
{
  throw SomPakFile::FormatException("line " + std::to_string(line) + ": " + what);
}
} // namespace

std::string SomPakLineReader::Shown(std::string_view token)
{
  std::string text;
  for (char c : token.substr(0, 24))
    text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (token.size() > 24)
    text += "...";
  return "'" + text + "'";
}

SomPakLineReader::SomPakLineReader(std::istream& source) : in(source), block(new char[blockBytes])
{
  // Seeking by 0 only asks for the position; a stream that cannot seek gives -1, which makes
  // Offset return -1 and Resume false.
  base = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
}

bool SomPakLineReader::IsComment(std::string_view text, std::size_t at, bool& isTransform,
                                 std::string_view& transformText)
{
  isTransform = false;
  transformText = std::string_view();
  // A blank line has `at` equal to its size, so it falls through and counts as a comment.
  if (at < text.size() && text[at] != '#')
    return false;
  // The transform the values were made by, one line of its text per
  // comment "#t <line>".
  if (text.compare(at, 3, "#t ") == 0 ||
      (text.compare(at, 2, "#t") == 0 && at + 2 == text.size())) {
    isTransform = true;
    // For a bare "#t", at + 3 lies one past the end, where substr would throw; the minimum gives
    // an empty text instead.
    transformText = text.substr(std::min(text.size(), at + 3));
  }
  return true;
}

void SomPakLineReader::AddTransformLine(std::string_view text)
{
  // The strict comparison leaves a byte for the line feed.
  if (transform.size() + text.size() < maxTransformBytes)
    transform.append(text).append("\n");
  else
    transformTooLong = true;
}

bool SomPakLineReader::Next()
{
  while (readLine()) {
    // Skipped lines count too, so messages give the line's place in the file.
    ++number;
    // Editors on some systems start a UTF-8 file with a byte order mark.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
      line.erase(0, 3);
    at = 0;
    while (at < line.size() && IsBlank(line[at]))
      ++at;
    bool isTransform = false;
    std::string_view transformText;
    if (!IsComment(line, at, isTransform, transformText))
      return true;
    // The first "#n" comment that holds a name wins; later ones are skipped.
    if (names.empty() && line.compare(at, 2, "#n") == 0 &&
        (at + 2 == line.size() || IsBlank(line[at + 2]))) {
      at += 2;
      for (std::string_view name; Token(name);)
        names.emplace_back(name);
    }
    if (isTransform)
      AddTransformLine(transformText);
  }
  if (in.bad())
    throw SomPakFile::FormatException("the file could not be read to its end");
  return false;
}

long long SomPakLineReader::Offset() const
{
  // Bytes in the block but not yet used are taken off: with base 0, 65536 streamed and 100 of them
  // used, the offset is 100.
  return base < 0 ? -1 : base + streamed - static_cast<long long>(to - from);
}

bool SomPakLineReader::Resume(long long offset, long long lineNumber)
{
  if (base < 0 || in.rdbuf()->pubseekpos(offset, std::ios_base::in) != offset)
    return false;
  streamed = offset - base;
  // Dropping the block forces a refill from the new position.
  from = to = 0;
  ended = false;
  line.clear();
  at = 0;
  number = lineNumber;
  return true;
}

// The next line into `line`, without its line feed, as std::getline gives
// it; false at the end of the stream.
bool SomPakLineReader::readLine()
{
  line.clear();
  bool any = false;
  for (;;) {
    if (from == to) {
      // A last line without a line feed is still returned; after a final line feed, no empty line
      // follows.
      if (ended)
        return any;
      const std::streamsize got = in.rdbuf()->sgetn(block.get(), blockBytes);
      from = 0;
      to = got > 0 ? std::size_t(got) : 0;
      streamed += static_cast<long long>(to);
      if (to == 0) {
        ended = true;
        return any;
      }
    }
    any = true;
    const char* start = block.get() + from;
    const char* feed = static_cast<const char*>(std::memchr(start, '\n', to - from));
    const std::size_t n = feed ? std::size_t(feed - start) : to - from;
    // Next counts a line only once it is read, hence number + 1.
    if (std::memchr(start, '\0', n))
      fail(number + 1, "holds a zero byte; this is no text file");
    if (line.size() + n > MaxLineBytes)
      fail(number + 1, "is longer than " + std::to_string(MaxLineBytes >> 20) +
                           " MiB, more than a line of a data set needs");
    // A long line gets room for the longest at once: only the part used
    // takes memory, and no doubling goes past the limit.
    if (line.size() + n > line.capacity() && line.size() + n > blockBytes * 16)
      line.reserve(MaxLineBytes);
    line.append(start, n);
    from += n;
    if (feed) {
      ++from;
      return true;
    }
  }
}

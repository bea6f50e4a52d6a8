#ifndef SHOALMARK_DATA_SOMPAKLINEREADER_H
#define SHOALMARK_DATA_SOMPAKLINEREADER_H

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reads a SOM_PAK file line by line, skipping blank lines and lines starting
// with '#', and hands out a line's white-space separated tokens one by one
// (a list of them would take several times the line's own size). Lines are
// read in blocks and refused while they are read when they hold a zero byte
// or grow beyond MaxLineBytes, so no line takes more memory than that.
// Comments "#n name ..." and "#t <line>" are kept (SomPakFile says what for).
class SomPakLineReader
{
public:
  // 2^20 values of 16 characters: more than any line of a data set needs.
  static constexpr std::size_t MaxLineBytes = std::size_t(16) << 20;

  explicit SomPakLineReader(std::istream& source);

  // The next line that is neither blank nor a comment; false at the end.
  bool Next();
  // The next token of the current line; false at its end.
  bool Token(std::string_view& token) { return NextToken(line, at, token); }

  long long Number() const { return number; }
  // The current line and where its tokens not yet handed out begin.
  std::string_view Line() const { return line; }
  std::size_t At() const { return at; }
  // Where the line after the current one begins in the stream; -1 for a
  // stream that cannot tell.
  long long Offset() const;
  // Reads on from `offset` of the stream as if line `lineNumber` had just
  // been read; false when the stream cannot go there.
  bool Resume(long long offset, long long lineNumber);

  // The text of the "#t" comments so far; empty without any.
  const std::string& Transform() const { return transform; }
  bool TransformTooLong() const { return transformTooLong; }
  // Adds the text of one "#t" comment, as a comment met by Next would.
  void AddTransformLine(std::string_view text);
  // The component names of a "#n name ..." comment (SOM Toolbox's
  // convention), if one came so far.
  const std::vector<std::string>& Names() const { return names; }

  // Whether `text` is a blank line or a comment (not a tuple), given the
  // position of its first non-blank byte; the text of a "#t" comment goes
  // to `transformText` (empty for any other line, and for a bare "#t").
  static bool IsComment(std::string_view text, std::size_t at, bool& isTransform,
                        std::string_view& transformText);
  // A token as the messages show it, quoted: at most 24 characters, nothing
  // unprintable.
  static std::string Shown(std::string_view token);
  static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  // The next token of `text` from `at` on; false at its end.
  static bool NextToken(std::string_view text, std::size_t& at, std::string_view& token)
  {
    while (at < text.size() && IsBlank(text[at]))
      ++at;
    const std::size_t start = at;
    while (at < text.size() && !IsBlank(text[at]))
      ++at;
    token = text.substr(start, at - start);
    return at > start;
  }

private:
  static constexpr std::size_t blockBytes = std::size_t(1) << 16;
  static constexpr std::size_t maxTransformBytes = std::size_t(1) << 20;

  bool readLine();

  std::vector<std::string> names;
  std::string transform;
  bool transformTooLong = false;
  std::istream& in;
  std::unique_ptr<char[]> block;
  // Where the stream stood when the reader began, and what it gave since.
  long long base = -1;
  long long streamed = 0;
  std::size_t from = 0;
  std::size_t to = 0;
  bool ended = false;
  std::string line;
  std::size_t at = 0;
  long long number = 0;
};

#endif

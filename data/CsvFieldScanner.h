#ifndef SHOALMARK_DATA_CSVFIELDSCANNER_H
#define SHOALMARK_DATA_CSVFIELDSCANNER_H

#include "data/CsvInput.h"
#include "data/CsvReader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// Splits the bytes of a CsvInput into fields and rows (RFC 4180 quoting,
// LF or CR LF line ends), with the delimiter and decimal mark of the file and
// its column names for messages. The per-field steps are defined here,
// inline, for the row loop (CsvRowParser) that runs them for every cell.
class CsvFieldScanner
{
public:
  enum class End
  {
    Field,  // a delimiter follows
    Record, // the row ends (line end or end of input)
    More    // the input must be refilled first
  };

  // A field as it stands in the input: its bytes without the quotes.
  struct Field
  {
    const char* b = nullptr;
    const char* e = nullptr;
    bool quoted = false;
    // Holds doubled quotes, each read as one (Text).
    bool escaped = false;
    long long line = 0;
  };

  explicit CsvFieldScanner(CsvInput& input) : in(input) {}

  // Reads with the delimiter, decimal mark and column names of `other`.
  void Follow(const CsvFieldScanner& other)
  {
    delimiter = other.delimiter;
    decimal = other.decimal;
    names = other.names;
  }

  // "column 'alcohol'", or "column 3" without a name.
  std::string Column(std::size_t c) const;

  [[noreturn]] void Fail(long long line, std::size_t c, const std::string& what) const;

  // More of the input behind the row that starts at `row` on `line`.
  void Refill(const char*& row, long long line);

  // A cell without the blanks around it.
  std::string Trimmed(const char* b, const char* e) const
  {
    auto blank = [this](char c) { return c == ' ' || (delimiter != '\t' && c == '\t'); };
    while (b < e && blank(*b))
      ++b;
    while (e > b && blank(e[-1]))
      --e;
    return std::string(b, e);
  }

  static std::string Text(const Field& f)
  {
    if (!f.escaped)
      return std::string(f.b, f.e);
    std::string s;
    s.reserve(std::size_t(f.e - f.b));
    for (const char* p = f.b; p < f.e; ++p) {
      s += *p;
      if (*p == '"')
        ++p; // the second of a doubled quote
    }
    return s;
  }

  // What follows a closing quote, or a number read in place.
  End After(const char*& q, long long& lines, std::size_t c, long long line) const
  {
    const char* e = in.end;
    if (q == e)
      return in.atEnd ? End::Record : End::More;
    if (*q == delimiter) {
      ++q;
      return End::Field;
    }
    if (*q == '\n') {
      ++q;
      ++lines;
      return End::Record;
    }
    if (*q == '\r') {
      if (q + 1 == e) {
        if (!in.atEnd)
          return End::More;
        ++q;
        return End::Record;
      }
      if (q[1] == '\n') {
        q += 2;
        ++lines;
        return End::Record;
      }
    }
    Fail(line, c, "text after the closing quote");
  }

  // One field from q; `lines` counts the line ends passed.
  End Scan(const char*& q, long long& lines, std::size_t c, Field& f) const
  {
    const char* e = in.end;
    f.line = lines;
    f.escaped = false;
    if (q < e && *q == '"') {
      f.quoted = true;
      const char* p = q + 1;
      f.b = p;
      long long inside = 0;
      for (;;) {
        const char* quote = static_cast<const char*>(std::memchr(p, '"', std::size_t(e - p)));
        if (!quote) {
          if (in.atEnd)
            throw CsvReader::FormatException("line " + std::to_string(f.line) + ", " + Column(c) +
                                             ": the quoted field is not closed");
          return End::More;
        }
        inside += std::count(p, quote, '\n');
        if (quote + 1 < e && quote[1] == '"') {
          f.escaped = true;
          p = quote + 2;
          continue;
        }
        if (quote + 1 == e && !in.atEnd)
          return End::More;
        f.e = quote;
        q = quote + 1;
        break;
      }
      lines += inside;
      return After(q, lines, c, f.line);
    }
    f.quoted = false;
    f.b = q;
    const char d = delimiter;
    while (q < e && *q != d && *q != '\n')
      ++q;
    if (q == e) {
      if (!in.atEnd)
        return End::More;
      f.e = (q > f.b && q[-1] == '\r') ? q - 1 : q;
      return End::Record;
    }
    if (*q == d) {
      f.e = q++;
      return End::Field;
    }
    f.e = (q > f.b && q[-1] == '\r') ? q - 1 : q;
    ++q;
    ++lines;
    return End::Record;
  }

  // Skips blank lines at q; More when the input must be refilled to tell.
  End SkipBlank(const char*& q, long long& lines) const
  {
    const char* e = in.end;
    for (;;) {
      if (q == e)
        return in.atEnd ? End::Record : End::More;
      if (*q == '\n') {
        ++q;
        ++lines;
      } else if (*q == '\r') {
        if (q + 1 == e) {
          if (!in.atEnd)
            return End::More;
          ++q;
        } else if (q[1] == '\n') {
          q += 2;
          ++lines;
        } else {
          return End::Field;
        }
      } else {
        return End::Field;
      }
    }
  }

  // The fields of the next row as texts; false at the end of the input,
  // More through `more`.
  bool Peek(const char*& q, long long& lines, std::vector<Field>& fields, long long& line,
            bool& more) const;

  CsvInput& in;
  char delimiter = ',';
  char decimal = '.';
  // The header's texts (or a first row's, while it may be one), for messages.
  std::vector<std::string> names;
};

#endif

#include "data/CsvReader.h"

#include "data/ComponentNames.h"
#include "data/FilePieces.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/ReplacingFile.h"
#include "data/TupleNames.h"
#include "data/ValueBlock.h"

#include <vtkFloatArray.h>

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The reader, its number parsing and the writer stay in one file: split into
// three, the same code read the 1,000,000-row benchmark file 10 % slower
// (191 ms against 174 ms, bench_csv, same machine and load).
namespace {
// Bytes read at a time; a row longer than half the buffer doubles it.
constexpr std::size_t readChunk = std::size_t(1) << 20;
// What the delimiter is guessed from.
constexpr std::size_t sniffBytes = 64 * 1024;
constexpr int sniffLines = 20;
// Data rows whose values decide the roles of the columns, at most (as far as
// the first bytes read hold them).
constexpr int sampleRows = 1000;
// Values in one data set: counts elsewhere are 32-bit.
constexpr long long maxValues = INT_MAX;

using Error = CsvReader::FormatException;

inline bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

std::string fields(long long n)
{
  return std::to_string(n) + (n == 1 ? " field" : " fields");
}

std::string ragged(long long line, long long got, bool more, long long firstLine, std::size_t want)
{
  return "line " + std::to_string(line) + " has " + (more ? "more than " : "") + fields(got) +
         ", line " + std::to_string(firstLine) + " has " + std::to_string(want);
}

// A cell or header as it appears in a message: at most 40 bytes, on one
// line, control characters escaped as in C ("long\nname").
std::string shown(const std::string& text)
{
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else
      out += char(c);
  }
  return text.size() <= 40 ? out : out + "...";
}

// A row longer than this is refused while it is read: 2^20 columns (the most
// a file may have) of 16 bytes each, far more than any data set needs.
constexpr std::size_t maxRowBytes = std::size_t(16) << 20;

// Thrown by Input::More when a row outgrows its limit; the parser names the line.
struct RowTooLong
{
};

// A CR-only file (line ends as spreadsheets on old systems write them): its
// first bytes `b`..`e` hold a CR before their last byte and no LF at all.
bool carriageReturnsOnly(const char* b, const char* e)
{
  const char* cr = static_cast<const char*>(std::memchr(b, '\r', std::size_t(e - b)));
  return cr && cr + 1 < e && !std::memchr(b, '\n', std::size_t(e - b));
}

// The bytes of the input: all of a buffer, or a window on a file that is
// refilled behind the part still needed.
class Input
{
public:
  Input(const char* bytes, std::size_t size) : data(bytes), end(bytes + size), atEnd(true) {}
  explicit Input(int descriptor)
      : fd(descriptor), cap(readChunk), own(static_cast<char*>(std::malloc(readChunk)), &std::free)
  {
    if (!own)
      throw std::bad_alloc();
    data = end = own.get();
  }

  // Keeps [from, end) at the front and appends what the file gives next;
  // `from` is then `data`. False when the input had already ended. Throws
  // RowTooLong when more than `limit` bytes would have to be kept.
  bool More(const char*& from, std::size_t limit = maxRowBytes)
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
        throw Error("the file could not be read");
      if (got == 0)
        atEnd = true;
      if (crOnly)
        std::replace(own.get() + kept, own.get() + kept + got, '\r', '\n');
      end += got;
      return true;
    }
  }

  // From now on every CR reads as a line feed: the buffered bytes and all
  // that follow. Only for a file's own buffer.
  void TranslateCarriageReturns()
  {
    crOnly = true;
    std::replace(own.get() + (data - own.get()), own.get() + (end - own.get()), '\r', '\n');
  }

  bool IsFile() const { return own != nullptr; }
  bool CarriageReturnsOnly() const { return crOnly; }
  int Descriptor() const { return fd; }
  // The offset in the file (or buffer) of a byte of the window.
  long long Offset(const char* at) const { return base + (at - data); }
  // The window empty at `offset` of the file, the bytes after it to come.
  void Seek(long long offset)
  {
    if (::lseek(fd, off_t(offset), SEEK_SET) != off_t(offset))
      throw Error("the file could not be read");
    data = end = own.get();
    base = offset;
    atEnd = false;
  }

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

// Powers of ten exact in single precision.
constexpr float exactPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The common "digits[.digits]" without exponent whose digits make at most
// 2^24 and whose fraction has at most ten digits: both operands of the
// division are exact floats, so its one rounding gives the nearest float,
// as fast_float would. Returns the end of the number, or null to leave it
// to fast_float.
const char* shortDecimal(const char* s, const char* e, float& value)
{
  std::uint64_t m = 0;
  int digits = 0;
  const char* p = s;
  for (; p < e && isDigit(*p); ++p, ++digits)
    m = m * 10 + std::uint64_t(*p - '0');
  int fraction = 0;
  if (p < e && *p == '.')
    for (++p; p < e && isDigit(*p); ++p, ++fraction)
      m = m * 10 + std::uint64_t(*p - '0');
  digits += fraction;
  if (digits == 0 || digits > 18 || fraction > 10 || m > (std::uint64_t(1) << 24) ||
      (p < e && (*p == 'e' || *p == 'E')))
    return nullptr;
  value = float(m) / exactPowers[fraction];
  return p;
}

// What a cell holds, as far as numbers go.
enum class Number
{
  Ok,
  Empty,         // nothing but blanks
  MissingMarker, // "NA", "nan", "NULL", ...: a value left out on purpose
  NotFinite,     // "inf", "-Infinity"
  OutOfRange,    // a number beyond the float range
  NotANumber     // any other text
};

// The texts that mark a missing value, as pandas' read_csv takes them by
// default (and R writes "NA").
bool isMissingMarker(const char* b, const char* e)
{
  static const char* const markers[] = {
      "NA",   "N/A", "n/a", "#N/A", "#N/A N/A", "#NA",    "<NA>",    "NULL",    "null",
      "None", "nan", "NaN", "-nan", "-NaN",     "1.#IND", "-1.#IND", "1.#QNAN", "-1.#QNAN"};
  const std::size_t n = std::size_t(e - b);
  for (const char* m : markers)
    if (std::strlen(m) == n && std::memcmp(m, b, n) == 0)
      return true;
  return false;
}

bool isInfinity(const char* b, const char* e)
{
  if (b < e && (*b == '-' || *b == '+'))
    ++b;
  const std::size_t n = std::size_t(e - b);
  auto is = [&](const char* word) {
    if (std::strlen(word) != n)
      return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(b[i])) != word[i])
        return false;
    return true;
  };
  return is("inf") || is("infinity");
}

// A decimal number with optional sign, blanks around it allowed; missing-value
// markers and infinities are told apart from other texts. With a decimal
// comma a number holds no '.' and at most one ','.
Number toNumber(const char* b, const char* e, bool tabIsBlank, float& value, char decimal = '.')
{
  auto blank = [tabIsBlank](char c) { return c == ' ' || (tabIsBlank && c == '\t'); };
  while (b < e && blank(*b))
    ++b;
  while (e > b && blank(e[-1]))
    --e;
  if (b == e)
    return Number::Empty;
  if (isMissingMarker(b, e))
    return Number::MissingMarker;
  if (isInfinity(b, e))
    return Number::NotFinite;
  if (decimal == ',') {
    // The number as the parser reads it, its comma a point.
    char copy[64];
    const std::size_t n = std::size_t(e - b);
    if (n >= sizeof copy || std::memchr(b, '.', n))
      return Number::NotANumber;
    std::memcpy(copy, b, n);
    char* comma = static_cast<char*>(std::memchr(copy, ',', n));
    if (comma)
      *comma = '.';
    if (comma && std::memchr(comma + 1, ',', std::size_t(copy + n - comma - 1)))
      return Number::NotANumber;
    return toNumber(copy, copy + n, tabIsBlank, value, '.');
  }
  const bool negative = *b == '-';
  if (*b == '-' || *b == '+')
    ++b;
  if (b == e || !(isDigit(*b) || *b == '.'))
    return Number::NotANumber;
  const fast_float::from_chars_result r = fast_float::from_chars(b, e, value);
  if (r.ec != std::errc() || r.ptr != e)
    return Number::NotANumber;
  if (std::isinf(value))
    return Number::OutOfRange;
  if (negative)
    value = -value;
  return Number::Ok;
}

// How the sampled values of one column divide up.
struct ColumnCounts
{
  long long numbers = 0; // numbers, infinities and numbers beyond the float range
  long long missing = 0;
  long long texts = 0;

  void Add(Number n)
  {
    if (n == Number::Empty || n == Number::MissingMarker)
      ++missing;
    else if (n == Number::NotANumber)
      ++texts;
    else
      ++numbers;
  }
  // Labels when most of the values are texts that are neither numbers nor
  // missing-value markers; a numeric column with a few bad values is
  // refused at the first of them instead.
  bool Labels() const { return texts > numbers; }
};

// The delimiter that splits the first lines into the same number of fields
// (the most fields if several do); else the one most frequent in the first line.
char guessDelimiter(const char* b, const char* e, bool wholeInput)
{
  const char candidates[] = {',', '\t', ';'};
  std::vector<std::array<long long, 3>> lines;
  std::array<long long, 3> counts{};
  bool quoted = false;
  bool blank = true;
  for (const char* p = b; p < e && lines.size() < std::size_t(sniffLines); ++p) {
    const char c = *p;
    if (c == '"')
      quoted = !quoted;
    if (quoted)
      continue;
    if (c == '\n') {
      if (!blank)
        lines.push_back(counts);
      counts = {};
      blank = true;
      continue;
    }
    if (c != '\r')
      blank = false;
    for (int i = 0; i < 3; ++i)
      if (c == candidates[i])
        ++counts[std::size_t(i)];
  }
  if (wholeInput && !blank && lines.size() < std::size_t(sniffLines))
    lines.push_back(counts);
  if (lines.empty())
    return ',';
  int best = -1;
  for (int i = 0; i < 3; ++i) {
    const long long first = lines[0][std::size_t(i)];
    if (first == 0)
      continue;
    bool same = true;
    for (const auto& l : lines)
      same = same && l[std::size_t(i)] == first;
    if (same && (best < 0 || first > lines[0][std::size_t(best)]))
      best = i;
  }
  if (best < 0) {
    best = 0;
    for (int i = 1; i < 3; ++i)
      if (lines[0][std::size_t(i)] > lines[0][std::size_t(best)])
        best = i;
  }
  return candidates[best];
}

class Parser
{
public:
  // With `given`, the file is read as that layout says (its delimiter,
  // decimal mark, header and column roles); otherwise as detected. With
  // `detected`, the layout found is given back, the first `previewRows`
  // data rows with it, and nothing more is read.
  Parser(Input& input, const CsvLayout* given, CsvLayout* detected, int previewRows)
      : in(input), given(given), detected(detected), previewRows(previewRows)
  {
  }

  CsvReader::Table Run(long long fileSize);

private:
  enum class End
  {
    Field,  // a delimiter follows
    Record, // the row ends (line end or end of input)
    More    // the input must be refilled first
  };

  struct Raw
  {
    const char* b = nullptr;
    const char* e = nullptr;
    bool quoted = false;
    bool escaped = false;
    long long line = 0;
  };

  struct Labels
  {
    std::unordered_map<std::string, std::uint32_t> index;
    std::vector<std::string> texts;
    std::vector<std::uint32_t> rows;
  };

public:
  // What each column is for.
  struct Roles
  {
    std::size_t columns = 0;
    std::size_t numeric = 0;
    std::vector<bool> isNumber;
    std::vector<bool> isLabel;
    std::vector<std::size_t> labelSlot;
    long long rowNames = -1;
    long long firstLine = 0;
  };

  // What the rows read so far gave.
  struct Rows
  {
    ValueBlock block;
    std::vector<Labels> labels;
    std::vector<std::string> rowNameTexts;
    long long firstRowNumber = -1;
    bool numbered = true;
    bool anyMissing = false;
    long long rowCount = 0;

    // Empty again for the rows of another piece, with `labelColumns` label columns.
    void Clear(std::size_t labelColumns)
    {
      block.Clear();
      labels.assign(labelColumns, Labels());
      rowNameTexts.clear();
      firstRowNumber = -1;
      numbered = true;
      anyMissing = false;
      rowCount = 0;
    }

    // Appends the rows `piece` read after these, as one reading of both
    // would have; the values only get their place (`into`, `placed`), for
    // the piece to put them there. False, with nothing changed, for a piece
    // that failed, would make too many values or does not fit the block.
    bool Take(Rows& piece, bool failed, std::size_t perRow, bool rowNames, float*& into,
              long long& placed)
    {
      placed = 0;
      if (failed || (rowCount + piece.rowCount) * (long long)perRow > maxValues ||
          block.Free() < piece.block.Size())
        return false;
      placed = piece.block.Size();
      into = block.Room(placed);
      block.Added(placed);
      for (std::size_t l = 0; l < labels.size(); ++l) {
        Labels& to = labels[l];
        Labels& from = piece.labels[l];
        std::vector<std::uint32_t> global(from.texts.size());
        for (std::size_t t = 0; t < from.texts.size(); ++t) {
          auto found = to.index.find(from.texts[t]);
          if (found == to.index.end()) {
            found = to.index.emplace(from.texts[t], std::uint32_t(to.texts.size())).first;
            to.texts.push_back(std::move(from.texts[t]));
          }
          global[t] = found->second;
        }
        to.rows.reserve(to.rows.size() + from.rows.size());
        for (const std::uint32_t r : from.rows)
          to.rows.push_back(global[r]);
      }
      if (rowNames && piece.rowCount > 0) {
        // The piece counted its row names from its own first row.
        const bool counting =
            piece.numbered && (rowCount == 0 || piece.firstRowNumber == firstRowNumber + rowCount);
        if (numbered && counting) {
          if (rowCount == 0)
            firstRowNumber = piece.firstRowNumber;
        } else {
          if (numbered)
            for (long long i = 0; i < rowCount; ++i)
              rowNameTexts.push_back(std::to_string(firstRowNumber + i));
          numbered = false;
          if (piece.numbered)
            for (long long i = 0; i < piece.rowCount; ++i)
              rowNameTexts.push_back(std::to_string(piece.firstRowNumber + i));
          else
            for (std::string& name : piece.rowNameTexts)
              rowNameTexts.push_back(std::move(name));
        }
      }
      anyMissing = anyMissing || piece.anyMissing;
      rowCount += piece.rowCount;
      return true;
    }
  };

  // Reads the rows from `at` on `line` to the end of the input into `rows`.
  void readRows(const Roles& roles, Rows& rows, const char*& at, long long& line);

  // Reads with the delimiter, decimal mark and column names of `other`.
  void Follow(const Parser& other)
  {
    delim = other.delim;
    decimal = other.decimal;
    names = other.names;
  }

  // How a large file is read on every thread.
  FilePieces::Split split;

private:

  std::string column(std::size_t c) const
  {
    if (c < names.size() && !names[c].empty())
      return "column '" + shown(names[c]) + "'";
    return "column " + std::to_string(c + 1);
  }

  [[noreturn]] void fail(long long line, std::size_t c, const std::string& what) const
  {
    throw Error("line " + std::to_string(line) + ", " + column(c) + ": " + what);
  }

  static std::string tooLong(long long line)
  {
    return "line " + std::to_string(line) + " is longer than " + std::to_string(maxRowBytes >> 20) +
           " MiB, more than a row of a data set needs";
  }

  // More of the input behind the row that starts at `row` on `line`.
  void refill(const char*& row, long long line)
  {
    try {
      in.More(row);
    } catch (const RowTooLong&) {
      throw Error(tooLong(line));
    }
  }

  // A cell without the blanks around it.
  std::string trimmed(const char* b, const char* e) const
  {
    auto blank = [this](char c) { return c == ' ' || (delim != '\t' && c == '\t'); };
    while (b < e && blank(*b))
      ++b;
    while (e > b && blank(e[-1]))
      --e;
    return std::string(b, e);
  }

  static std::string text(const Raw& f)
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
  End after(const char*& q, long long& lines, std::size_t c, long long line) const
  {
    const char* e = in.end;
    if (q == e)
      return in.atEnd ? End::Record : End::More;
    if (*q == delim) {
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
    fail(line, c, "text after the closing quote");
  }

  // One field from q; `lines` counts the line ends passed.
  End scan(const char*& q, long long& lines, std::size_t c, Raw& f) const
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
            throw Error("line " + std::to_string(f.line) + ", " + column(c) +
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
      return after(q, lines, c, f.line);
    }
    f.quoted = false;
    f.b = q;
    const char d = delim;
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
  End skipBlank(const char*& q, long long& lines) const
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
  bool peek(const char*& q, long long& lines, std::vector<Raw>& fields, long long& line,
            bool& more) const
  {
    more = false;
    fields.clear();
    const End blank = skipBlank(q, lines);
    if (blank == End::More) {
      more = true;
      return false;
    }
    if (blank == End::Record)
      return false;
    line = lines;
    for (;;) {
      Raw f;
      const End end = scan(q, lines, fields.size(), f);
      if (end == End::More) {
        more = true;
        return false;
      }
      fields.push_back(f);
      if (fields.size() > CsvReader::maxColumns)
        throw Error("line " + std::to_string(line) + ": more than " +
                    std::to_string(CsvReader::maxColumns) + " columns");
      if (end == End::Record)
        return true;
    }
  }

  Input& in;
  const CsvLayout* given;
  CsvLayout* detected;
  int previewRows;
  char delim = ',';
  char decimal = '.';
  std::vector<std::string> names;
};

// The rows of a piece of the file, read on its own thread as the whole
// file's rows are.
class CsvPiece : public FilePieces::Piece
{
public:
  CsvPiece(const Parser& whole, const Parser::Roles& roles)
      : parser(input, nullptr, nullptr, 0), roles(roles)
  {
    parser.Follow(whole);
  }

  void Parse(char* begin, char* end) override
  {
    std::size_t labelColumns = 0;
    for (const bool label : roles.isLabel)
      labelColumns += label ? 1 : 0;
    rows.Clear(labelColumns);
    input.data = begin;
    input.end = end;
    input.atEnd = true;
    const char* q = begin;
    long long line = 1;
    failed = false;
    try {
      parser.readRows(roles, rows, q, line);
    } catch (const Error&) {
      // Read again on one thread, which names the fault.
      failed = true;
    }
    lines = line - 1;
  }

  void Place() override
  {
    if (placed > 0)
      std::memcpy(into, rows.block.Data(), std::size_t(placed) * sizeof(float));
  }

  Input input{nullptr, 0};
  Parser parser;
  const Parser::Roles& roles;
  Parser::Rows rows;
  bool failed = false;
  // The line ends the piece passed.
  long long lines = 0;
  float* into = nullptr;
  long long placed = 0;
};

// Column 0 holds R's row names or pandas' index: under an empty header, the
// sampled values are the whole numbers 1, 2, 3, ... (or 0, 1, 2, ...) or
// texts that are no numbers, each once.
bool rowNamesColumn(const std::vector<std::string>& values, const std::vector<Number>& kinds)
{
  if (values.empty())
    return false;
  bool counting = true;
  long long expected = -1;
  for (const std::string& v : values) {
    long long n = 0;
    const std::from_chars_result r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || (expected < 0 && n != 0 && n != 1) ||
        (expected >= 0 && n != expected)) {
      counting = false;
      break;
    }
    expected = n + 1;
  }
  if (counting)
    return true;
  for (Number k : kinds)
    if (k != Number::NotANumber)
      return false;
  std::vector<std::string> sorted(values);
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

CsvReader::Table Parser::Run(long long fileSize)
{
  const char* q = in.data;
  // Enough for the guess of the delimiter, or all of a small file: the guess
  // then sees the same bytes however the file arrives.
  while (!in.atEnd && std::size_t(in.end - q) <= sniffBytes + 3)
    in.More(q);
  // A byte-order mark says UTF-8; text has no zero bytes.
  if (in.end - q >= 3 && std::memcmp(q, "\xEF\xBB\xBF", 3) == 0)
    q += 3;
  const char* const sniffEnd = q + std::min<std::size_t>(std::size_t(in.end - q), sniffBytes);
  if (std::memchr(q, '\0', std::size_t(sniffEnd - q)))
    throw CsvReader::NotTextException("the file is not text");
  // Old spreadsheets end lines with a CR alone: read as line feeds, they are
  // lines like any others.
  if (in.IsFile() && carriageReturnsOnly(q, sniffEnd))
    in.TranslateCarriageReturns();
  delim = given ? given->delimiter : guessDelimiter(q, sniffEnd, in.atEnd && sniffEnd == in.end);
  decimal = given && given->delimiter != ',' ? given->decimal : '.';
  const bool tabIsBlank = delim != '\t';
  auto kindAs = [tabIsBlank](const Raw& f, char mark) {
    float v;
    if (!f.escaped)
      return toNumber(f.b, f.e, tabIsBlank, v, mark);
    const std::string t = text(f);
    return toNumber(t.data(), t.data() + t.size(), tabIsBlank, v, mark);
  };
  auto kind = [&kindAs, this](const Raw& f) { return kindAs(f, decimal); };
  auto allNumbers = [&kind](const std::vector<Raw>& row) {
    return std::all_of(row.begin(), row.end(),
                       [&kind](const Raw& f) { return kind(f) == Number::Ok; });
  };

  // The first two rows, and as many more as the first bytes hold (up to
  // sampleRows), tell whether there is a header and which columns hold labels.
  std::vector<Raw> first, second;
  long long firstLine = 0, secondLine = 0, lines = 1;
  bool hasFirst = false, hasSecond = false;
  const char* afterFirst = q;
  const char* afterSecond = q;
  long long linesAfterFirst = 1;
  for (;;) {
    const char* p = q;
    lines = 1;
    bool more = false;
    hasFirst = peek(p, lines, first, firstLine, more);
    afterFirst = p;
    linesAfterFirst = lines;
    // A first row with texts names the columns in messages about the second.
    names.clear();
    if (hasFirst && !allNumbers(first))
      for (const Raw& f : first)
        names.push_back(text(f));
    if (!more && hasFirst)
      hasSecond = peek(p, lines, second, secondLine, more);
    afterSecond = p;
    if (!more)
      break;
    // The row being completed may not grow beyond the limit.
    const std::size_t before = hasFirst ? std::size_t(afterFirst - q) : 0;
    try {
      in.More(q, before + maxRowBytes);
    } catch (const RowTooLong&) {
      throw Error(tooLong(hasFirst ? secondLine : std::max<long long>(firstLine, 1)));
    }
  }
  if (!hasFirst)
    throw Error("the file is empty");
  const std::size_t columns = first.size();
  if (given && given->columns.size() != columns)
    throw Error("line " + std::to_string(firstLine) + " has " + fields((long long)columns) +
                ", the layout chosen for the file " + std::to_string(given->columns.size()));
  if (hasSecond && second.size() != first.size())
    throw Error(ragged(secondLine, (long long)second.size(), false, firstLine, first.size()));

  // The rows after the second, as far as the bytes already read go. A row
  // that does not fit (or is at fault) ends the sample: the reading below
  // finds it again and says what is wrong with it.
  auto forSample = [&](const std::function<void(const std::vector<Raw>&)>& take) {
    if (!hasSecond)
      return;
    take(second);
    const char* p = afterSecond;
    long long sampleLines = lines;
    std::vector<Raw> row;
    for (int sampled = 1; sampled < sampleRows; ++sampled) {
      long long rowLine = 0;
      bool more = false;
      try {
        if (!peek(p, sampleLines, row, rowLine, more) || row.size() != columns)
          break;
      } catch (const Error&) {
        break;
      }
      take(row);
    }
  };

  // Decimal commas: in a file not separated by commas, cells that read as
  // numbers with their comma as the decimal mark, and none with a point.
  if (!given && delim != ',') {
    long long commas = 0, points = 0;
    auto count = [&](const std::vector<Raw>& row) {
      for (const Raw& f : row) {
        const std::string t = text(f);
        const bool comma = t.find(',') != std::string::npos;
        const bool point = t.find('.') != std::string::npos;
        if (comma && kindAs(f, ',') == Number::Ok)
          ++commas;
        else if (point && kindAs(f, '.') == Number::Ok)
          ++points;
      }
    };
    count(first);
    forSample(count);
    if (commas > 0 && points == 0) {
      decimal = ',';
      names.clear();
      if (!allNumbers(first))
        for (const Raw& f : first)
          names.push_back(text(f));
    }
  }

  bool header = false;
  std::vector<ColumnCounts> below(columns);
  if (!hasSecond) {
    header = !allNumbers(first);
    if (header)
      throw Error("the file has a header (line " + std::to_string(firstLine) + ") but no data");
  } else {
    forSample([&](const std::vector<Raw>& row) {
      for (std::size_t c = 0; c < columns; ++c)
        below[c].Add(kind(row[c]));
    });
    // A header names at least one column of numbers with a text.
    for (std::size_t c = 0; c < columns && !header; ++c)
      header = kind(first[c]) == Number::NotANumber && !below[c].Labels();
  }
  if (given)
    header = given->header && hasSecond;
  if (!header) {
    names.clear();
    for (std::size_t c = 0; c < columns; ++c)
      below[c].Add(kind(first[c]));
  } else if (names.empty()) {
    for (const Raw& f : first)
      names.push_back(text(f));
  }
  // A column is a label column when most of its values are texts that are
  // neither numbers nor missing-value markers.
  std::vector<CsvLayout::Role> found(columns, CsvLayout::Role::Number);
  for (std::size_t c = 0; c < columns; ++c)
    if (below[c].Labels())
      found[c] = CsvLayout::Role::Label;
  if (header && columns > 1 && trimmed(first[0].b, first[0].e).empty() && text(first[0]).empty()) {
    std::vector<std::string> values;
    std::vector<Number> kinds;
    forSample([&](const std::vector<Raw>& row) {
      const std::string t = text(row[0]);
      values.push_back(trimmed(t.data(), t.data() + t.size()));
      kinds.push_back(kind(row[0]));
    });
    if (rowNamesColumn(values, kinds))
      found[0] = CsvLayout::Role::RowNames;
  }

  if (detected) {
    CsvLayout& layout = *detected;
    layout = CsvLayout();
    layout.delimiter = delim;
    layout.decimal = decimal;
    layout.header = header;
    for (std::size_t c = 0; c < columns; ++c) {
      CsvLayout::Column column;
      column.name = header ? names[c] : std::string();
      column.detected = column.role = found[c];
      layout.columns.push_back(column);
    }
    auto keep = [&](const std::vector<Raw>& row) {
      if (int(layout.firstRows.size()) >= previewRows)
        return;
      std::vector<std::string> cells;
      for (const Raw& f : row)
        cells.push_back(text(f));
      layout.firstRows.push_back(std::move(cells));
    };
    if (!header)
      keep(first);
    forSample(keep);
    return CsvReader::Table();
  }

  std::vector<CsvLayout::Role> role = found;
  std::vector<bool> leftOut(columns, false);
  if (given)
    for (std::size_t c = 0; c < columns; ++c) {
      role[c] = given->columns[c].role;
      leftOut[c] = given->columns[c].leftOut;
    }
  long long rowNames = -1;
  for (std::size_t c = 0; c < columns; ++c)
    if (role[c] == CsvLayout::Role::RowNames && !leftOut[c]) {
      if (rowNames >= 0)
        throw Error("columns " + std::to_string(rowNames + 1) + " and " + std::to_string(c + 1) +
                    " both hold row names: one column can");
      rowNames = (long long)c;
    }
  std::vector<bool> isLabel(columns);
  std::vector<bool> isNumber(columns);
  std::size_t numeric = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    isLabel[c] = role[c] == CsvLayout::Role::Label && !leftOut[c];
    isNumber[c] = role[c] == CsvLayout::Role::Number && !leftOut[c];
    numeric += isNumber[c] ? 1 : 0;
  }
  Roles roles;
  roles.columns = columns;
  roles.numeric = numeric;
  roles.isNumber = isNumber;
  roles.isLabel = isLabel;
  roles.labelSlot.assign(columns, 0);
  roles.rowNames = rowNames;
  roles.firstLine = firstLine;
  Rows rows;
  for (std::size_t c = 0; c < columns; ++c)
    if (isLabel[c]) {
      roles.labelSlot[c] = rows.labels.size();
      rows.labels.emplace_back();
    }

  ValueBlock& block = rows.block;
  const char* rowStart = header ? afterFirst : q;
  long long line = header ? linesAfterFirst : 1;
  // Where the rows start in the file, and how many bytes are left from there.
  const long long rowOffset = in.Offset(rowStart);
  const long long rest = fileSize >= 0 ? fileSize - rowOffset : (long long)(in.end - rowStart);
  const bool pieces = in.IsFile() && !in.CarriageReturnsOnly() && fileSize >= 0 &&
                      FilePieces::Splits(split, rest);
  if (numeric > 0) {
    // Rows like the first data row fill the rest of the file; a value takes
    // at least two bytes, which bounds the guess whatever the rows look like.
    const long long rowBytes =
        std::max<long long>(1, header ? afterSecond - afterFirst : afterFirst - q);
    const long long guess = rest / rowBytes + 16;
    // Read in pieces, the block may not move: room for twice the guess
    // (only what is filled takes memory).
    const long long rowsFor = pieces ? 2 * guess : guess + guess / 8;
    block.Reserve(std::min<long long>(rowsFor * (long long)numeric, rest / 2 + 1));
  }
  q = rowStart;
  if (pieces) {
    const auto take = [&](FilePieces::Piece& p, long long, long long) {
      CsvPiece& piece = static_cast<CsvPiece&>(p);
      return rows.Take(piece.rows, piece.failed, std::max<std::size_t>(numeric, 1),
                       rowNames >= 0, piece.into, piece.placed) &&
             (line += piece.lines, true);
    };
    const long long resume =
        FilePieces::Read(in.Descriptor(), rowOffset, fileSize, FilePieces::Boundary::LineFeed,
                         split, [&] { return std::make_unique<CsvPiece>(*this, roles); }, take);
    // The rest, from the first piece not taken, as on one thread.
    in.Seek(resume);
    q = in.data;
  }
  readRows(roles, rows, q, line);
  const bool anyMissing = rows.anyMissing;
  const long long rowCount = rows.rowCount;
  const long long firstRowNumber = rows.firstRowNumber;
  const bool numbered = rows.numbered;
  std::vector<std::string>& rowNameTexts = rows.rowNameTexts;
  std::vector<Labels>& labels = rows.labels;

  CsvReader::Table table;
  table.delimiter = delim;
  table.decimal = decimal;
  table.header = header;
  if (numeric > 0) {
    table.values = vtkSmartPointer<vtkFloatArray>::New();
    table.values->SetNumberOfComponents(int(numeric));
    block.HandTo(table.values);
    int k = 0;
    for (std::size_t c = 0; c < columns; ++c)
      if (isNumber[c]) {
        if (header)
          table.values->SetComponentName(vtkIdType(k), names[c].c_str());
        ++k;
      }
    if (anyMissing)
      MissingValues::Mark(table.values);
    if (rowNames >= 0 && rowCount > 0) {
      if (numbered && firstRowNumber + rowCount - 1 <= INT_MAX)
        TupleNames::SetNumbered(table.values, int(firstRowNumber));
      else {
        if (numbered)
          for (long long i = 0; i < rowCount; ++i)
            rowNameTexts.push_back(std::to_string(firstRowNumber + i));
        TupleNames::SetTexts(table.values, rowNameTexts);
      }
    }
  }
  table.rowNames = rowNames >= 0;
  std::size_t l = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    if (!isLabel[c])
      continue;
    Labels& ls = labels[l++];
    CsvReader::LabelColumn out;
    out.name = header ? names[c] : std::string();
    out.indices = vtkSmartPointer<vtkFloatArray>::New();
    out.indices->SetNumberOfComponents(1);
    out.indices->SetNumberOfTuples(vtkIdType(ls.rows.size()));
    const double scale = ls.texts.size() > 1 ? 1.0 / double(ls.texts.size() - 1) : 0.0;
    float* v = out.indices->GetPointer(0);
    for (std::size_t r = 0; r < ls.rows.size(); ++r)
      v[r] = float(double(ls.rows[r]) * scale);
    if (!out.name.empty())
      out.indices->SetComponentName(0, out.name.c_str());
    out.texts = std::move(ls.texts);
    LabelTexts::Set(out.indices, out.texts);
    table.labels.push_back(std::move(out));
  }
  return table;
}

// A header or label text as a CSV field, quoted when it needs to be.
void putField(std::string& out, const std::string& s)
{
  const bool quote = s.empty() || s.find_first_of(",;\t\"\r\n") != std::string::npos ||
                     s.front() == ' ' || s.back() == ' ' || s == "NA" ||
                     s.compare(0, 3, "\xEF\xBB\xBF") == 0; // not taken for a byte-order mark
  if (!quote) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    out += c;
    if (c == '"')
      out += '"';
  }
  out += '"';
}

bool writeAll(int fd, const std::string& s)
{
  const char* p = s.data();
  std::size_t n = s.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}
void Parser::readRows(const Roles& roles, Rows& rows, const char*& at, long long& line)
{
  const std::size_t columns = roles.columns;
  const std::size_t numeric = roles.numeric;
  const std::vector<bool>& isNumber = roles.isNumber;
  const std::vector<bool>& isLabel = roles.isLabel;
  const std::vector<std::size_t>& labelSlot = roles.labelSlot;
  const long long rowNames = roles.rowNames;
  const long long firstLine = roles.firstLine;
  const bool tabIsBlank = delim != '\t';
  ValueBlock& block = rows.block;
  std::vector<Labels>& labels = rows.labels;
  std::vector<Raw> pending(labels.size());
  Raw pendingName, skipped;
  // Row names stay a number while they count up from the first one.
  std::vector<std::string>& rowNameTexts = rows.rowNameTexts;
  long long& firstRowNumber = rows.firstRowNumber;
  bool& numbered = rows.numbered;
  bool anyMissing = rows.anyMissing;
  const float missing = std::numeric_limits<float>::quiet_NaN();
  long long rowCount = rows.rowCount;
  // Counted back into the rows however the reading ends.
  struct Counts
  {
    Rows& rows;
    const long long& count;
    const bool& missing;
    ~Counts()
    {
      rows.rowCount = count;
      rows.anyMissing = missing;
    }
  } counts{rows, rowCount, anyMissing};
  const char* q = at;
  for (;;) {
    const char* row = q;
    long long rowLines = line;
    const End blank = skipBlank(q, rowLines);
    if (blank == End::More) {
      refill(row, line);
      q = row;
      continue;
    }
    if (blank == End::Record) {
      line = rowLines; // the blank lines at the end count for what follows
      break;
    }
    const long long thisLine = rowLines;
    float* out = block.Room((long long)numeric);
    std::size_t k = 0;
    bool more = false;
    bool rowMissing = false;
    for (std::size_t c = 0; c < columns && !more; ++c) {
      End end;
      if (isNumber[c]) {
        // The common case read in place: a plain number ending at a delimiter or line end.
        const char* s = q;
        const char* e = in.end;
        bool done = false;
        if (s < e && decimal == '.') {
          const bool negative = *s == '-';
          if (*s == '-' || *s == '+')
            ++s;
          if (s < e && (isDigit(*s) || *s == '.')) {
            float v = 0;
            fast_float::from_chars_result r{shortDecimal(s, e, v), std::errc()};
            if (!r.ptr)
              r = fast_float::from_chars(s, e, v);
            if (r.ec == std::errc() && !std::isinf(v) && r.ptr != e &&
                (*r.ptr == delim || *r.ptr == '\n' ||
                 (*r.ptr == '\r' && r.ptr + 1 < e && r.ptr[1] == '\n'))) {
              out[k++] = negative ? -v : v;
              q = r.ptr;
              end = after(q, rowLines, c, rowLines);
              done = true;
            }
          }
        }
        if (!done) {
          Raw f;
          end = scan(q, rowLines, c, f);
          if (end == End::More) {
            more = true;
            break;
          }
          float v = 0;
          const std::string t = f.escaped ? text(f) : std::string();
          const char* b = f.escaped ? t.data() : f.b;
          const char* fe = f.escaped ? t.data() + t.size() : f.e;
          switch (toNumber(b, fe, tabIsBlank, v, decimal)) {
          case Number::Ok:
            break;
          case Number::Empty:
          case Number::MissingMarker:
            // Kept as NaN; the array is marked as holding missing values.
            v = missing;
            rowMissing = true;
            break;
          case Number::NotFinite:
            fail(f.line, c, "'" + shown(trimmed(b, fe)) + "' is not a finite number");
          case Number::NotANumber:
            fail(f.line, c, "'" + shown(std::string(b, fe)) + "' is not a number");
          case Number::OutOfRange:
            fail(f.line, c, "'" + shown(std::string(b, fe)) + "' is too large for a 32-bit float");
          }
          out[k++] = v;
        }
      } else {
        Raw& into = isLabel[c]                 ? pending[labelSlot[c]]
                    : (long long)c == rowNames ? pendingName
                                               : skipped;
        end = scan(q, rowLines, c, into);
        if (end == End::More) {
          more = true;
          break;
        }
      }
      if (end == End::More) {
        more = true;
        break;
      }
      if (end == End::Record && c + 1 < columns)
        throw Error(ragged(thisLine, (long long)c + 1, false, firstLine, columns));
      if (end == End::Field && c + 1 == columns)
        throw Error(ragged(thisLine, (long long)columns, true, firstLine, columns));
    }
    if (more) {
      refill(row, thisLine);
      q = row;
      continue;
    }
    anyMissing = anyMissing || rowMissing;
    for (std::size_t l = 0; l < labels.size(); ++l) {
      Labels& ls = labels[l];
      std::string t = text(pending[l]);
      auto found = ls.index.find(t);
      if (found == ls.index.end()) {
        found = ls.index.emplace(t, std::uint32_t(ls.texts.size())).first;
        ls.texts.push_back(std::move(t));
      }
      ls.rows.push_back(found->second);
    }
    if (rowNames >= 0) {
      const std::string raw = text(pendingName);
      std::string name = trimmed(raw.data(), raw.data() + raw.size());
      if (numbered) {
        long long n = 0;
        const std::from_chars_result r = std::from_chars(name.data(), name.data() + name.size(), n);
        const bool number =
            r.ec == std::errc() && r.ptr == name.data() + name.size() && std::to_string(n) == name;
        if (rowCount == 0 && number && n >= 0 && n <= INT_MAX)
          firstRowNumber = n;
        else if (!number || n != firstRowNumber + rowCount) {
          // No longer counting: the names so far become texts.
          numbered = false;
          for (long long i = 0; i < rowCount; ++i)
            rowNameTexts.push_back(std::to_string(firstRowNumber + i));
        }
      }
      if (!numbered)
        rowNameTexts.push_back(std::move(name));
    }
    block.Added((long long)numeric);
    ++rowCount;
    line = rowLines;
    if (rowCount * (long long)std::max<std::size_t>(numeric, 1) > maxValues)
      throw Error("line " + std::to_string(thisLine) + ": more than " + std::to_string(maxValues) +
                  " values");
  }

  at = q;
}

} // namespace

namespace {
CsvReader::Table readBuffer(const char* data, std::size_t size, const CsvLayout* given,
                            CsvLayout* detected, int previewRows)
{
  const std::size_t head = std::min(size, sniffBytes + 3);
  if (carriageReturnsOnly(data, data + head)) {
    std::string lines(data, size);
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    Input in(lines.data(), lines.size());
    return Parser(in, given, detected, previewRows).Run((long long)size);
  }
  Input in(data, size);
  return Parser(in, given, detected, previewRows).Run((long long)size);
}

CsvReader::Table readFile(const std::string& path, const CsvLayout* given, CsvLayout* detected,
                          int previewRows, const FilePieces::Split& split = {})
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw Error("the file could not be opened");
  struct Closer
  {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  long long size = -1;
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode))
      throw Error("the file could not be opened");
    if (S_ISREG(st.st_mode))
      size = (long long)st.st_size;
  }
#if defined(POSIX_FADV_SEQUENTIAL)
  if (!detected)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  Input in(fd);
  Parser parser(in, given, detected, previewRows);
  parser.split = split;
  return parser.Run(size);
}
} // namespace

CsvReader::Table CsvReader::ReadBuffer(const char* data, std::size_t size)
{
  return readBuffer(data, size, nullptr, nullptr, 0);
}

CsvReader::Table CsvReader::ReadFile(const std::string& path)
{
  return readFile(path, nullptr, nullptr, 0);
}

CsvReader::Table CsvReader::ReadBuffer(const char* data, std::size_t size, const CsvLayout& layout)
{
  return readBuffer(data, size, &layout, nullptr, 0);
}

CsvReader::Table CsvReader::ReadFile(const std::string& path, const CsvLayout& layout)
{
  return readFile(path, &layout, nullptr, 0);
}

CsvReader::Table CsvReader::ReadFile(const std::string& path, const FilePieces::Split& split)
{
  return readFile(path, nullptr, nullptr, 0, split);
}

CsvReader::Table CsvReader::ReadFile(const std::string& path, const CsvLayout& layout,
                                     const FilePieces::Split& split)
{
  return readFile(path, &layout, nullptr, 0, split);
}

bool CsvReader::IsMissing(const std::string& cell)
{
  float value = 0.0f;
  const Number n = toNumber(cell.data(), cell.data() + cell.size(), true, value);
  return n == Number::Empty || n == Number::MissingMarker;
}

CsvLayout CsvReader::Detect(const std::string& path, int previewRows)
{
  CsvLayout layout;
  readFile(path, nullptr, &layout, std::max(0, previewRows));
  return layout;
}

CsvLayout CsvReader::DetectBuffer(const char* data, std::size_t size, int previewRows)
{
  CsvLayout layout;
  readBuffer(data, size, nullptr, &layout, std::max(0, previewRows));
  return layout;
}

bool CsvReader::WriteFile(const std::string& path, vtkFloatArray* array, bool inPlace,
                          bool* needsInPlace, bool* wroteInPlace)
{
  return WriteFile(path, array, {}, inPlace, needsInPlace, wroteInPlace);
}

bool CsvReader::WriteFile(const std::string& path, vtkFloatArray* array,
                          const std::vector<vtkFloatArray*>& labelColumns, bool inPlace,
                          bool* needsInPlace, bool* wroteInPlace)
{
  if (!array)
    return false;
  for (vtkFloatArray* labels : labelColumns)
    if (!labels || labels->GetNumberOfComponents() != 1 ||
        labels->GetNumberOfTuples() != array->GetNumberOfTuples() || !LabelTexts::Has(labels))
      return false;
  ReplacingFile file(path,
                     inPlace ? ReplacingFile::InPlace::Allow : ReplacingFile::InPlace::Refuse);
  if (needsInPlace)
    *needsInPlace = file.NeedsInPlace();
  if (wroteInPlace)
    *wroteInPlace = file.WritesInPlace();
  if (!file.IsOpen())
    return false;
  const int components = array->GetNumberOfComponents();
  const vtkIdType tuples = array->GetNumberOfTuples();
  const std::vector<std::string> texts =
      components == 1 ? LabelTexts::Get(array) : std::vector<std::string>();
  std::vector<std::vector<std::string>> labelTexts;
  for (vtkFloatArray* labels : labelColumns)
    labelTexts.push_back(LabelTexts::Get(labels));
  // Row names go first under an empty header, as R writes them.
  const bool rowNames = TupleNames::Has(array);
  const bool missing = MissingValues::Marked(array);
  std::string out;
  out.reserve(readChunk + 4096);
  if (rowNames)
    out += "\"\"";
  for (int c = 0; c < components; ++c) {
    if (c > 0 || rowNames)
      out += ',';
    const std::string name = ComponentNames::Name(array, c);
    putField(out,
             name.empty() ? (texts.empty() ? "component " + std::to_string(c) : "label") : name);
  }
  for (std::size_t l = 0; l < labelColumns.size(); ++l) {
    const std::string name = ComponentNames::Name(labelColumns[l], 0);
    out += ',';
    putField(out,
             name.empty() ? "label" + (l > 0 ? " " + std::to_string(l + 1) : std::string()) : name);
  }
  out += '\n';
  bool ok = true;
  const float* values = array->GetPointer(0);
  for (vtkIdType t = 0; t < tuples && ok; ++t) {
    if (rowNames)
      putField(out, TupleNames::Name(array, t));
    for (int c = 0; c < components; ++c) {
      if (c > 0 || rowNames)
        out += ',';
      const float v = values[t * components + c];
      if (!texts.empty()) {
        const int i = LabelTexts::IndexOf(v, int(texts.size()));
        putField(out, i < 0 ? std::string() : texts[std::size_t(i)]);
        continue;
      }
      // R's mark for a missing value, which pandas reads as one too; an
      // empty cell would make a one-column row a blank line.
      if (missing && std::isnan(v)) {
        out += "NA";
        continue;
      }
      char buf[32];
      const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
      out.append(buf, r.ptr);
    }
    for (std::size_t l = 0; l < labelColumns.size(); ++l) {
      out += ',';
      const std::vector<std::string>& ts = labelTexts[l];
      const int i = LabelTexts::IndexOf(labelColumns[l]->GetValue(t), int(ts.size()));
      putField(out, i < 0 ? std::string() : ts[std::size_t(i)]);
    }
    out += '\n';
    if (out.size() >= readChunk) {
      ok = writeAll(file.Descriptor(), out);
      out.clear();
    }
  }
  ok = ok && writeAll(file.Descriptor(), out);
  if (!ok) {
    file.Discard();
    return false;
  }
  return file.Commit();
}

/*
 * Works out the format of a CSV input from its first bytes, and whether there is a header and what
 * each column holds from the rows in them. Detect sets the delimiter, decimal mark and names in
 * the shared scanner and keeps the first two rows, and the place after them, in members. forSample
 * walks the sampled rows again from there, for Detect itself and later for Describe, which
 * therefore must follow Detect. The kept fields point into the input's window, so they hold only
 * until it is refilled. The static functions judge bytes and texts alone and touch no state.
 */
#include "data/CsvLayoutDetector.h"

#include "data/CsvInput.h"
#include "data/CsvMessages.h"
#include "data/CsvReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <system_error>

namespace {
using Error = CsvReader::FormatException;
using Number = CsvNumbers::Kind;
} // namespace

CsvNumbers::Kind CsvLayoutDetector::kindAs(const Field& f, char mark) const
{
  // A tab beside a number is padding, unless tabs separate the fields. Escaped fields are turned
  // into their plain text first; the value itself is dropped, since only the kind matters here.
  const bool tabIsBlank = fields.delimiter != '\t';
  float v;
  if (!f.escaped)
    return CsvNumbers::ToNumber(f.b, f.e, tabIsBlank, v, mark);
  const std::string t = CsvFieldScanner::Text(f);
  return CsvNumbers::ToNumber(t.data(), t.data() + t.size(), tabIsBlank, v, mark);
}

bool CsvLayoutDetector::allNumbers(const std::vector<Field>& row) const
{
  return std::all_of(row.begin(), row.end(),
                     [this](const Field& f) { return kind(f) == Number::Ok; });
}

void CsvLayoutDetector::forSample(const std::function<void(const std::vector<Field>&)>& take) const
{
  if (!hasSecond)
    return;
  take(second);
  const char* p = afterSecond;
  long long sampleLines = linesAfterSecond;
  std::vector<Field> row;
  // The second row is already handed over, so counting from 1 passes on at most sampleRows rows in
  // all.
  for (int sampled = 1; sampled < sampleRows; ++sampled) {
    long long rowLine = 0;
    bool more = false;
    try {
      if (!fields.Peek(p, sampleLines, row, rowLine, more) || row.size() != columns)
        break;
    } catch (const Error&) {
      break;
    }
    take(row);
  }
}

CsvLayoutDetector::Found CsvLayoutDetector::Detect()
{
  CsvInput& in = fields.in;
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
  if (in.IsFile() && CsvInput::EndsLinesWithCarriageReturns(q, sniffEnd))
    in.TranslateCarriageReturns();
  fields.delimiter =
      given ? given->delimiter : GuessDelimiter(q, sniffEnd, in.atEnd && sniffEnd == in.end);
  // A comma cannot both separate fields and mark decimals, so a given layout with commas between
  // fields gets the point.
  fields.decimal = given && given->delimiter != ',' ? given->decimal : '.';
  std::vector<std::string>& names = fields.names;

  // The first two rows, and as many more as the first bytes hold (up to
  // sampleRows), tell whether there is a header and which columns hold labels.
  long long firstLine = 0, secondLine = 0;
  bool hasFirst = false;
  const char* afterFirst = q;
  long long linesAfterFirst = 1;
  // Each round parses both rows again from q, because More may move the window and leave the
  // pointers of the previous round dangling. It ends when Peek asks for no more bytes.
  for (;;) {
    const char* p = q;
    long long lines = 1;
    bool more = false;
    hasFirst = fields.Peek(p, lines, first, firstLine, more);
    afterFirst = p;
    linesAfterFirst = lines;
    // A first row with texts names the columns in messages about the second.
    names.clear();
    if (hasFirst && !allNumbers(first))
      for (const Field& f : first)
        names.push_back(CsvFieldScanner::Text(f));
    if (!more && hasFirst)
      hasSecond = fields.Peek(p, lines, second, secondLine, more);
    afterSecond = p;
    linesAfterSecond = lines;
    if (!more)
      break;
    // The row being completed may not grow beyond the limit.
    const std::size_t before = hasFirst ? std::size_t(afterFirst - q) : 0;
    // The limit counts all bytes kept from q, so those of a finished first row are added: after a
    // first row of 100 bytes, the second may still take the whole maxRowBytes.
    try {
      in.More(q, before + CsvInput::maxRowBytes);
    } catch (const CsvInput::RowTooLong&) {
      throw Error(CsvMessages::TooLong(hasFirst ? secondLine : std::max<long long>(firstLine, 1)));
    }
  }
  if (!hasFirst)
    throw Error("the file is empty");
  // forSample compares row lengths with this member, so it must be set before the first sampling
  // below.
  columns = first.size();
  if (given && given->columns.size() != columns)
    throw Error("line " + std::to_string(firstLine) + " has " +
                CsvMessages::Fields((long long)columns) + ", the layout chosen for the file " +
                std::to_string(given->columns.size()));
  if (hasSecond && second.size() != first.size())
    throw Error(
        CsvMessages::Ragged(secondLine, (long long)second.size(), false, firstLine, first.size()));

  // Decimal commas: in a file not separated by commas, cells that read as
  // numbers with their comma as the decimal mark, and none with a point.
  if (!given && fields.delimiter != ',') {
    // With ';' between fields, the cells 1,5 and 2,25 give commas = 2 and points = 0, and the
    // comma becomes the decimal mark. One cell 3.5 among them makes points = 1 and the point
    // stays. Whole numbers such as 7 count for neither.
    long long commas = 0, points = 0;
    auto count = [&](const std::vector<Field>& row) {
      for (const Field& f : row) {
        const std::string t = CsvFieldScanner::Text(f);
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
      fields.decimal = ',';
      // The names were gathered with the point as decimal mark, when 1,5 still passed for a text.
      // Under the comma a first row of such cells is all numbers and names nothing.
      names.clear();
      if (!allNumbers(first))
        for (const Field& f : first)
          names.push_back(CsvFieldScanner::Text(f));
    }
  }

  bool header = false;
  std::vector<ColumnCounts> below(columns);
  if (!hasSecond) {
    // A single row of numbers is data; a single row with anything else in it is taken for a
    // header.
    header = !allNumbers(first);
    if (header)
      throw Error("the file has a header (line " + std::to_string(firstLine) + ") but no data");
  } else {
    forSample([&](const std::vector<Field>& row) {
      for (std::size_t c = 0; c < columns; ++c)
        below[c].Add(kind(row[c]));
    });
    // A header names at least one column of numbers with a text.
    for (std::size_t c = 0; c < columns && !header; ++c)
      header = kind(first[c]) == Number::NotANumber && !below[c].Labels();
  }
  // A given layout overrules the guess in both directions, but a header needs a row below it.
  if (given)
    header = given->header && hasSecond;
  if (!header) {
    // Without a header the first row is data too, so its cells join the counts before the roles
    // are decided.
    names.clear();
    for (std::size_t c = 0; c < columns; ++c)
      below[c].Add(kind(first[c]));
  } else if (names.empty()) {
    // A detected header holds a text and has filled the names already; only a given layout can
    // declare a row of plain numbers a header.
    for (const Field& f : first)
      names.push_back(CsvFieldScanner::Text(f));
  }
  // A column is a label column when most of its values are texts that are
  // neither numbers nor missing-value markers.
  Found found;
  found.columns = columns;
  found.header = header;
  found.firstLine = firstLine;
  // Missing values do not weigh in: 3 texts, 2 numbers and 5 missing cells make a label column,
  // while 2 texts and 2 numbers stay a number column.
  found.roles.assign(columns, CsvLayout::Role::Number);
  for (std::size_t c = 0; c < columns; ++c)
    if (below[c].Labels())
      found.roles[c] = CsvLayout::Role::Label;
  if (header && columns > 1 && fields.Trimmed(first[0].b, first[0].e).empty() &&
      CsvFieldScanner::Text(first[0]).empty()) {
    std::vector<std::string> values;
    std::vector<Number> kinds;
    forSample([&](const std::vector<Field>& row) {
      const std::string t = CsvFieldScanner::Text(row[0]);
      values.push_back(fields.Trimmed(t.data(), t.data() + t.size()));
      kinds.push_back(kind(row[0]));
    });
    if (RowNamesColumn(values, kinds))
      found.roles[0] = CsvLayout::Role::RowNames;
  }
  found.rowStart = header ? afterFirst : q;
  found.rowLine = header ? linesAfterFirst : 1;
  // At least 1, because the reader divides by it to estimate the number of rows.
  found.firstRowBytes = std::max<long long>(1, header ? afterSecond - afterFirst : afterFirst - q);
  return found;
}

void CsvLayoutDetector::Describe(const Found& found, int previewRows, CsvLayout& layout) const
{
  layout = CsvLayout();
  layout.delimiter = fields.delimiter;
  layout.decimal = fields.decimal;
  layout.header = found.header;
  for (std::size_t c = 0; c < found.columns; ++c) {
    CsvLayout::Column column;
    column.name = found.header ? fields.names[c] : std::string();
    column.detected = column.role = found.roles[c];
    layout.columns.push_back(column);
  }
  // Once enough rows are kept, further calls return at once, as forSample has no way to stop
  // early.
  auto keep = [&](const std::vector<Field>& row) {
    if (int(layout.firstRows.size()) >= previewRows)
      return;
    std::vector<std::string> cells;
    for (const Field& f : row)
      cells.push_back(CsvFieldScanner::Text(f));
    layout.firstRows.push_back(std::move(cells));
  };
  // Without a header the first row is data, and forSample starts only at the second.
  if (!found.header)
    keep(first);
  forSample(keep);
}

char CsvLayoutDetector::GuessDelimiter(const char* b, const char* e, bool wholeInput)
{
  const char candidates[] = {',', '\t', ';'};
  std::vector<std::array<long long, 3>> lines;
  std::array<long long, 3> counts{};
  bool quoted = false;
  bool blank = true;
  for (const char* p = b; p < e && lines.size() < std::size_t(sniffLines); ++p) {
    const char c = *p;
    // Delimiters and line feeds inside quotes are skipped. A doubled quote flips the state twice
    // and so leaves it unchanged.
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
    // A line holding nothing but a carriage return stays blank and is not counted, since its zero
    // delimiters would spoil the comparison.
    if (c != '\r')
      blank = false;
    for (int i = 0; i < 3; ++i)
      if (c == candidates[i])
        ++counts[std::size_t(i)];
  }
  // A last line without a line feed counts only when the input ends there; otherwise it may be cut
  // short and show too few delimiters.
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
  // With no steady candidate the first line decides. If it holds none of the three, the comma
  // remains and the file reads as one column.
  if (best < 0) {
    best = 0;
    for (int i = 1; i < 3; ++i)
      if (lines[0][std::size_t(i)] > lines[0][std::size_t(best)])
        best = i;
  }
  return candidates[best];
}

bool CsvLayoutDetector::RowNamesColumn(const std::vector<std::string>& values,
                                       const std::vector<CsvNumbers::Kind>& kinds)
{
  if (values.empty())
    return false;
  // The values 1, 2, 3 move expected from -1 to 2, 3 and 4 and pass. The values 1, 3 fail at the
  // second, where 2 was expected, and then fail below as well because they are numbers.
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
  // Sorting a copy brings equal texts side by side, so one pass finds any repeated name.
  std::vector<std::string> sorted(values);
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

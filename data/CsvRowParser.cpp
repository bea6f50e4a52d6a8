/*
 * Turns text that a CsvFieldScanner splits into fields into the numbers, label indices and row
 * names of a CsvRows. Each pass of the main loop handles one row: it skips blank lines, reads the
 * cells by their column's role, and then adds the finished row to the counts. When the scanner
 * runs out of input inside a row, the input is refilled and that row is read again from its start,
 * so nothing from a half-read row may be counted before its last cell is done. The caller passes
 * the position and line in and gets them back advanced.
 */
#include "data/CsvRowParser.h"

#include "data/CsvMessages.h"
#include "data/CsvNumbers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

void CsvRowParser::ReadRows(const Roles& roles, CsvRows& rows, const char*& at, long long& line)
{
  using End = CsvFieldScanner::End;
  using Field = CsvFieldScanner::Field;
  using Number = CsvNumbers::Kind;
  using Error = CsvReader::FormatException;
  // The fast path reads the input's end and the delimiter as the scanner's
  // inlined steps do, through this one reference: the compiler then shares
  // the loads and drops After's end test (copies in locals cost 3 % more
  // instructions per cell).
  CsvFieldScanner& fields = scanner;
  const std::size_t columns = roles.columns;
  const std::size_t numeric = roles.numeric;
  const std::vector<bool>& isNumber = roles.isNumber;
  const std::vector<bool>& isLabel = roles.isLabel;
  const std::vector<std::size_t>& labelSlot = roles.labelSlot;
  const long long rowNames = roles.rowNames;
  const long long firstLine = roles.firstLine;
  const bool tabIsBlank = fields.delimiter != '\t';
  ValueBlock& block = rows.block;
  std::vector<CsvRows::Labels>& labels = rows.labels;
  // Label and row-name cells wait here as fields and become texts after the row's last cell, so a
  // row cut off by the end of the input leaves no label behind.
  std::vector<Field> pending(labels.size());
  Field pendingName, skipped;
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
    // The destructor also runs when a row is refused by an exception, so the counts then cover the
    // complete rows before it.
    CsvRows& rows;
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
    const End blank = fields.SkipBlank(q, rowLines);
    if (blank == End::More) {
      // Starts over from the position before the blank lines. Since line has not moved yet, those
      // lines are not counted twice.
      fields.Refill(row, line);
      q = row;
      continue;
    }
    if (blank == End::Record) {
      line = rowLines; // the blank lines at the end count for what follows
      break;
    }
    // The line on which the row begins, kept for messages: rowLines may move on while the cells
    // are read.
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
        const char* e = fields.in.end;
        bool done = false;
        if (s < e && fields.decimal == '.') {
          const bool negative = *s == '-';
          if (*s == '-' || *s == '+')
            ++s;
          // Requiring a digit or point after the sign keeps "--5", "nan", "inf" and quoted cells
          // out of the fast path; the scanner and ToNumber judge those.
          if (s < e && (CsvNumbers::IsDigit(*s) || *s == '.')) {
            float v = 0;
            // A null pointer from ShortDecimal means it did not take the number, and fast_float
            // then parses the same digits.
            fast_float::from_chars_result r{CsvNumbers::ShortDecimal(s, e, v), std::errc()};
            if (!r.ptr)
              r = fast_float::from_chars(s, e, v);
            // A number that touches the end of the input is not accepted here, because "12" may
            // continue as "1234" after a refill. A CR counts as a line end only with its LF in
            // view. For "-12.5," the parse gives 12.5, stops at the comma and stores -12.5.
            if (r.ec == std::errc() && !std::isinf(v) && r.ptr != e &&
                (*r.ptr == fields.delimiter || *r.ptr == '\n' ||
                 (*r.ptr == '\r' && r.ptr + 1 < e && r.ptr[1] == '\n'))) {
              out[k++] = negative ? -v : v;
              q = r.ptr;
              end = fields.After(q, rowLines, c, rowLines);
              done = true;
            }
          }
        }
        if (!done) {
          Field f;
          end = fields.Scan(q, rowLines, c, f);
          if (end == End::More) {
            more = true;
            break;
          }
          float v = 0;
          // An escaped field needs its quotes resolved into a copy. The copy must outlive b and
          // fe, which then point into it.
          const std::string t = f.escaped ? CsvFieldScanner::Text(f) : std::string();
          const char* b = f.escaped ? t.data() : f.b;
          const char* fe = f.escaped ? t.data() + t.size() : f.e;
          switch (CsvNumbers::ToNumber(b, fe, tabIsBlank, v, fields.decimal)) {
          case Number::Ok:
            break;
          case Number::Empty:
          case Number::MissingMarker:
            // Kept as NaN; the array is marked as holding missing values.
            v = missing;
            rowMissing = true;
            break;
          case Number::NotFinite:
            fields.Fail(f.line, c,
                        "'" + CsvMessages::Shown(fields.Trimmed(b, fe)) +
                            "' is not a finite number");
          case Number::NotANumber:
            fields.Fail(f.line, c,
                        "'" + CsvMessages::Shown(std::string(b, fe)) + "' is not a number");
          case Number::OutOfRange:
            fields.Fail(f.line, c,
                        "'" + CsvMessages::Shown(std::string(b, fe)) +
                            "' is too large for a 32-bit float");
          }
          out[k++] = v;
        }
      } else {
        // Columns left out are still scanned, since the next cell's start and the row's length
        // depend on them.
        Field& into = isLabel[c]                 ? pending[labelSlot[c]]
                      : (long long)c == rowNames ? pendingName
                                                 : skipped;
        end = fields.Scan(q, rowLines, c, into);
        if (end == End::More) {
          more = true;
          break;
        }
      }
      if (end == End::More) {
        more = true;
        break;
      }
      // With three columns, "1,2" ends the record at c = 1 and is refused as too short with 2
      // cells; "1,2,3,4" still has a delimiter after c = 2 and is refused as too long.
      if (end == End::Record && c + 1 < columns)
        throw Error(CsvMessages::Ragged(thisLine, (long long)c + 1, false, firstLine, columns));
      if (end == End::Field && c + 1 == columns)
        throw Error(CsvMessages::Ragged(thisLine, (long long)columns, true, firstLine, columns));
    }
    if (more) {
      // The cells stored so far are simply overwritten or dropped: Added has not been called for
      // them, and k and rowMissing start afresh.
      fields.Refill(row, thisLine);
      q = row;
      continue;
    }
    anyMissing = anyMissing || rowMissing;
    // Each text is stored once and rows hold its index: "a", "b", "a" gives the texts a, b and the
    // rows 0, 1, 0.
    for (std::size_t l = 0; l < labels.size(); ++l) {
      CsvRows::Labels& ls = labels[l];
      std::string t = CsvFieldScanner::Text(pending[l]);
      auto found = ls.index.find(t);
      if (found == ls.index.end()) {
        found = ls.index.emplace(t, std::uint32_t(ls.texts.size())).first;
        ls.texts.push_back(std::move(t));
      }
      ls.rows.push_back(found->second);
    }
    if (rowNames >= 0) {
      const std::string raw = CsvFieldScanner::Text(pendingName);
      std::string name = fields.Trimmed(raw.data(), raw.data() + raw.size());
      if (numbered) {
        long long n = 0;
        const std::from_chars_result r = std::from_chars(name.data(), name.data() + name.size(), n);
        // Comparing with to_string lets a name count as a number only if it can be rebuilt
        // exactly; "007" would come back as "7", so it stays a text.
        const bool number =
            r.ec == std::errc() && r.ptr == name.data() + name.size() && std::to_string(n) == name;
        // The first row sets the start, and row i must then hold start + i. For the names 1, 2, 4
        // the third fails (4 is not 1 + 2), so "1" and "2" are written out as texts before "4" is
        // added.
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
    // The maximum with 1 also bounds the rows of a table without numeric columns. With four
    // numeric columns, row 536,870,912 is the first one refused.
    if (rowCount * (long long)std::max<std::size_t>(numeric, 1) > CsvRows::maxValues)
      throw Error("line " + std::to_string(thisLine) + ": more than " +
                  std::to_string(CsvRows::maxValues) + " values");
  }

  at = q;
}

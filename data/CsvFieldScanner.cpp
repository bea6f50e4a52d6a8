/*
 * Builds the messages that place a fault by line and column, and collects one row's fields for
 * inspection before it is parsed. Fields point into the input's buffer, so they hold only until
 * the next Refill, which may move the bytes.
 */
#include "data/CsvFieldScanner.h"

#include "data/CsvMessages.h"

std::string CsvFieldScanner::Column(std::size_t c) const
{
  if (c < names.size() && !names[c].empty())
    return "column '" + CsvMessages::Shown(names[c]) + "'";
  return "column " + std::to_string(c + 1);
}

void CsvFieldScanner::Fail(long long line, std::size_t c, const std::string& what) const
{
  throw CsvReader::FormatException("line " + std::to_string(line) + ", " + Column(c) + ": " + what);
}

void CsvFieldScanner::Refill(const char*& row, long long line)
{
  try {
    in.More(row);
  } catch (const CsvInput::RowTooLong&) {
    throw CsvReader::FormatException(CsvMessages::TooLong(line));
  }
}

// When `more` is set, q and `lines` may already have moved past part of the row; since `fields` is
// cleared on each call, the row has to be read again from its start.
bool CsvFieldScanner::Peek(const char*& q, long long& lines, std::vector<Field>& fields,
                           long long& line, bool& more) const
{
  more = false;
  fields.clear();
  const End blank = SkipBlank(q, lines);
  if (blank == End::More) {
    more = true;
    return false;
  }
  if (blank == End::Record)
    return false;
  line = lines;
  for (;;) {
    Field f;
    const End end = Scan(q, lines, fields.size(), f);
    if (end == End::More) {
      more = true;
      return false;
    }
    fields.push_back(f);
    if (fields.size() > CsvReader::maxColumns)
      throw CsvReader::FormatException("line " + std::to_string(line) + ": more than " +
                                       std::to_string(CsvReader::maxColumns) + " columns");
    if (end == End::Record)
      return true;
  }
}

/*
 * Parses one piece of a file that is already in memory, then copies its values to their place in
 * the whole; `into` and `placed` must be set between Parse and Place.
 */
#include "data/CsvFilePiece.h"

#include "data/CsvReader.h"

#include <cstring>

CsvFilePiece::CsvFilePiece(const CsvFieldScanner& whole, const CsvRowParser::Roles& roles)
    : fields(input), parser(fields), roles(roles)
{
  fields.Follow(whole);
}

void CsvFilePiece::Parse(char* begin, char* end)
{
  std::size_t labelColumns = 0;
  for (const bool label : roles.isLabel)
    labelColumns += label ? 1 : 0;
  rows.Clear(labelColumns);
  input.data = begin;
  input.end = end;
  // Nothing can be refilled here, so the end of the piece counts as the end of input.
  input.atEnd = true;
  const char* q = begin;
  long long line = 1;
  failed = false;
  try {
    parser.ReadRows(roles, rows, q, line);
  } catch (const CsvReader::FormatException&) {
    // Read again on one thread, which names the fault.
    failed = true;
  }
  lines = line - 1;
}

void CsvFilePiece::Place()
{
  if (placed > 0)
    std::memcpy(into, rows.block.Data(), std::size_t(placed) * sizeof(float));
}

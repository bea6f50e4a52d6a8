#ifndef SHOALMARK_DATA_CSVROWPARSER_H
#define SHOALMARK_DATA_CSVROWPARSER_H

#include "data/CsvFieldScanner.h"
#include "data/CsvRows.h"

#include <cstddef>
#include <vector>

// Reads CSV data rows into CsvRows: numbers (or missing values) for the
// numeric columns, texts for the label columns and the row names, nothing
// for columns left out. A row that does not fit the columns, or a cell that
// is not what its column holds, is refused with its line and column.
class CsvRowParser
{
public:
  // What each column is for.
  struct Roles
  {
    std::size_t columns = 0;
    std::size_t numeric = 0;
    std::vector<bool> isNumber;
    std::vector<bool> isLabel;
    // The index among the label columns of each label column.
    std::vector<std::size_t> labelSlot;
    long long rowNames = -1;
    // The line of the file's first row, for messages about ragged rows.
    long long firstLine = 0;
  };

  explicit CsvRowParser(CsvFieldScanner& fields) : scanner(fields) {}

  // Reads the rows from `at` on `line` to the end of the input into `rows`;
  // `at` and `line` are then past them. Throws CsvReader::FormatException.
  void ReadRows(const Roles& roles, CsvRows& rows, const char*& at, long long& line);

private:
  CsvFieldScanner& scanner;
};

#endif

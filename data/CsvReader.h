#ifndef SHOALMARK_DATA_CSVREADER_H
#define SHOALMARK_DATA_CSVREADER_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class vtkFloatArray;

// Reads delimited text (RFC 4180 quoting; comma, semicolon or tab, found from
// the first lines; UTF-8 with or without a byte-order mark) into
// float arrays, and writes a data set back as CSV.
//
// The roles of the columns are found from the values of the first rows (up
// to 1,000 of them, as far as the first 64 KiB hold them): a column is a
// label column when most of its values are texts that are neither numbers
// nor missing-value markers ("NA", "nan", "NULL", an empty cell, ... as
// pandas knows them). A first row with a text over a column of numbers (or a
// first row that is not all numbers when no second row follows) is the
// header and names the components. Every value of a numeric column must be
// a finite float: a missing value, an infinity, a number beyond the float
// range or another text is refused with its line and column. Blank lines are
// skipped; lines may end in LF, CR LF or (throughout the file) CR alone. The
// file is read in bounded chunks: memory is the values plus the label texts
// plus one chunk (grown only for a row longer than it; a row longer than
// 16 MiB is refused).
class CsvReader
{
public:
  // Why a file was refused, in one line: "line 12, column 'alcohol': 'n/a'
  // is not a number".
  class FormatException : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };
  // A zero byte among the first bytes: no text at all, perhaps another format.
  class NotTextException : public FormatException
  {
  public:
    using FormatException::FormatException;
  };

  struct LabelColumn
  {
    // Header text of the column, empty without a header.
    std::string name;
    // One component: the label index of each row / (number of labels - 1);
    // 0 when there is only one label.
    vtkSmartPointer<vtkFloatArray> indices;
    // The labels in the order they first appeared.
    std::vector<std::string> texts;
  };

  struct Table
  {
    // The numeric columns, named after the header; null when there are none.
    vtkSmartPointer<vtkFloatArray> values;
    std::vector<LabelColumn> labels;
    char delimiter = ',';
    bool header = false;
  };

  // Most columns a file may have.
  static constexpr std::size_t maxColumns = std::size_t(1) << 20;

  // Throws FormatException; nothing is kept from a refused file.
  static Table ReadFile(const std::string& path);
  static Table ReadBuffer(const char* data, std::size_t size);

  // Writes the array with a header of its component names (a component
  // without a name is written as "component <index>"); values in the
  // shortest form that reads back to the same float. An array that carries
  // label texts (LabelTexts) is written as its texts. False when the file
  // could not be written; an existing file then stays as it was.
  // False when the file could not be written; `needsInPlace` (when given)
  // tells whether only an in-place overwrite, not asked for, could have, and
  // `wroteInPlace` whether a failure left the file written in place incomplete.
  static bool WriteFile(const std::string& path, vtkFloatArray* array, bool inPlace = false,
                        bool* needsInPlace = nullptr, bool* wroteInPlace = nullptr);
};

#endif

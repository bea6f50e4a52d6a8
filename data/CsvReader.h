#ifndef SHOALMARK_DATA_CSVREADER_H
#define SHOALMARK_DATA_CSVREADER_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "data/CsvLayout.h"
#include "data/FilePieces.h"

class vtkFloatArray;

// Reads delimited text (RFC 4180 quoting; comma, semicolon or tab, found from
// the first lines; UTF-8 with or without a byte-order mark) into
// float arrays, and writes a data set back as CSV.
//
// The roles of the columns are found from the values of the first rows (up
// to 1,000 of them, as far as the first 64 KiB hold them): a column is a
// label column when most of its values are texts that are neither numbers
// nor missing-value markers ("NA", "N/A", "NaN", "nan", "null", "NULL", an
// empty cell, ... as pandas knows them). A first row with a text over a
// column of numbers (or a first row that is not all numbers when no second
// row follows) is the header and names the components. A first column with
// an empty header whose values are 1, 2, 3, ... (or 0, 1, 2, ...) or texts,
// each once, holds R's row names or pandas' index: the tuples' names
// (TupleNames), no component. A file not separated by commas whose numbers
// have decimal commas ("3,14") and none a decimal point is read so. A
// missing value in a numeric column is NaN, and the array is marked as
// holding missing values (MissingValues); every other value must be a finite
// float: an infinity, a number beyond the float range or another text is
// refused with its line and column. Blank lines are
// skipped; lines may end in LF, CR LF or (throughout the file) CR alone. The
// file is read in bounded chunks: memory is the values plus the label texts
// plus one chunk (grown only for a row longer than it; a row longer than
// 16 MiB is refused). A large file is read on every thread, in pieces that
// begin where a line does; a piece whose rows do not read as the first
// rows say (a fault, a quoted field open over its end) and all after it are
// read on one thread, so that values and messages stay those of one thread.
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
    char decimal = '.';
    bool header = false;
    // A column of row names was read (onto `values`, when it has numbers).
    bool rowNames = false;
  };

  // A cell text a numeric column reads as a missing value: blanks only, or
  // one of the markers ("NA", "N/A", "NaN", "nan", "null", ...).
  static bool IsMissing(const std::string& cell);

  // Most columns a file may have.
  static constexpr std::size_t maxColumns = std::size_t(1) << 20;

  // Throws FormatException; nothing is kept from a refused file.
  static Table ReadFile(const std::string& path);
  static Table ReadBuffer(const char* data, std::size_t size);

  // The layout reading would take, from the file's first bytes only: the
  // delimiter, the decimal mark, the header, each column's role, and the
  // first `previewRows` data rows as texts. Throws FormatException for what
  // the first rows already refuse (an empty file, a ragged second row).
  static CsvLayout Detect(const std::string& path, int previewRows = 20);
  static CsvLayout DetectBuffer(const char* data, std::size_t size, int previewRows = 20);
  // Reads with `layout` (as Detect gave it, roles changed or columns left
  // out): its delimiter, decimal mark and header are taken as they are; the
  // file must have its number of columns. A column changed to numbers must
  // hold numbers (or missing values).
  static Table ReadFile(const std::string& path, const CsvLayout& layout);
  static Table ReadBuffer(const char* data, std::size_t size, const CsvLayout& layout);
  // The same, with a large file read on every thread as `split` says; the
  // others read so with FilePieces' defaults.
  static Table ReadFile(const std::string& path, const FilePieces::Split& split);
  static Table ReadFile(const std::string& path, const CsvLayout& layout,
                        const FilePieces::Split& split);

  // Writes the array with a header of its component names (a component
  // without a name is written as "component <index>"); values in the
  // shortest form that reads back to the same float. An array that carries
  // label texts (LabelTexts) is written as its texts. False when the file
  // could not be written; an existing file then stays as it was.
  // False when the file could not be written; `needsInPlace` (when given)
  // tells whether only an in-place overwrite, not asked for, could have, and
  // `wroteInPlace` whether a failure left the file written in place incomplete.
  // A missing value of a marked array is written "NA"; tuple names
  // (TupleNames) go first, under an empty header, as R writes row names.
  static bool WriteFile(const std::string& path, vtkFloatArray* array, bool inPlace = false,
                        bool* needsInPlace = nullptr, bool* wroteInPlace = nullptr);
  // The same with label columns after the numbers: one-component sets with
  // label texts, a text per tuple (false when one does not fit).
  static bool WriteFile(const std::string& path, vtkFloatArray* array,
                        const std::vector<vtkFloatArray*>& labelColumns, bool inPlace = false,
                        bool* needsInPlace = nullptr, bool* wroteInPlace = nullptr);
};

#endif

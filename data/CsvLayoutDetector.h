#ifndef SHOALMARK_DATA_CSVLAYOUTDETECTOR_H
#define SHOALMARK_DATA_CSVLAYOUTDETECTOR_H

#include "data/CsvFieldScanner.h"
#include "data/CsvLayout.h"
#include "data/CsvNumbers.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Finds how a CSV input is laid out from its first bytes and rows: the
// byte-order mark and line ends, the delimiter, the decimal mark, whether
// the first row is a header, and what each column holds. Sets the
// scanner's delimiter, decimal mark and column names for the reading that
// follows; with a layout given, takes its delimiter, decimal mark and
// header as they are.
class CsvLayoutDetector
{
public:
  // What the delimiter is guessed from.
  static constexpr std::size_t sniffBytes = 64 * 1024;
  static constexpr int sniffLines = 20;
  // Data rows whose values decide the roles of the columns, at most (as far
  // as the first bytes read hold them).
  static constexpr int sampleRows = 1000;

  // How the sampled values of one column divide up.
  struct ColumnCounts
  {
    long long numbers = 0; // numbers, infinities and numbers beyond the float range
    long long missing = 0;
    long long texts = 0;

    void Add(CsvNumbers::Kind n)
    {
      if (n == CsvNumbers::Kind::Empty || n == CsvNumbers::Kind::MissingMarker)
        ++missing;
      else if (n == CsvNumbers::Kind::NotANumber)
        ++texts;
      else
        ++numbers;
    }
    // Labels when most of the values are texts that are neither numbers nor
    // missing-value markers; a numeric column with a few bad values is
    // refused at the first of them instead.
    bool Labels() const { return texts > numbers; }
  };

  // What the first rows say.
  struct Found
  {
    std::size_t columns = 0;
    bool header = false;
    // Each column's role as the sampled values give it.
    std::vector<CsvLayout::Role> roles;
    // The line of the first row (the header, if there is one).
    long long firstLine = 0;
    // Where the data rows begin, on which line, and the bytes of the first of them.
    const char* rowStart = nullptr;
    long long rowLine = 1;
    long long firstRowBytes = 1;
  };

  CsvLayoutDetector(CsvFieldScanner& scanner, const CsvLayout* given)
      : fields(scanner), given(given)
  {
  }

  // Reads the first bytes of the input (refilling it as needed). Throws
  // CsvReader::FormatException (NotTextException for a zero byte) for what
  // the first rows already refuse.
  Found Detect();

  // The layout Detect found, with the first `previewRows` data rows as texts.
  void Describe(const Found& found, int previewRows, CsvLayout& layout) const;

  // The delimiter that splits the first lines into the same number of fields
  // (the most fields if several do); else the one most frequent in the first line.
  static char GuessDelimiter(const char* b, const char* e, bool wholeInput);

  // Column 0 holds R's row names or pandas' index: under an empty header, the
  // sampled values are the whole numbers 1, 2, 3, ... (or 0, 1, 2, ...) or
  // texts that are no numbers, each once.
  static bool RowNamesColumn(const std::vector<std::string>& values,
                             const std::vector<CsvNumbers::Kind>& kinds);

private:
  using Field = CsvFieldScanner::Field;

  CsvNumbers::Kind kindAs(const Field& f, char mark) const;
  CsvNumbers::Kind kind(const Field& f) const { return kindAs(f, fields.decimal); }
  bool allNumbers(const std::vector<Field>& row) const;
  // The second row and those after it, as far as the bytes already read go.
  // A row that does not fit (or is at fault) ends the sample: the reading
  // finds it again and says what is wrong with it.
  void forSample(const std::function<void(const std::vector<Field>&)>& take) const;

  CsvFieldScanner& fields;
  const CsvLayout* given;
  std::vector<Field> first, second;
  bool hasSecond = false;
  std::size_t columns = 0;
  // Where the sample continues after the second row, and its line count there.
  const char* afterSecond = nullptr;
  long long linesAfterSecond = 1;
};

#endif

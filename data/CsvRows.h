#ifndef SHOALMARK_DATA_CSVROWS_H
#define SHOALMARK_DATA_CSVROWS_H

#include "data/ValueBlock.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// What the CSV rows read so far gave: the values, the label columns' texts
// and each row's label, the row names (kept as a number while they count up
// from the first one). A piece of the file read on its own thread fills its
// own and is then appended (Take) as one reading of both would have.
struct CsvRows
{
  // Values in one data set: counts elsewhere are 32-bit.
  static constexpr long long maxValues = INT_MAX;

  // One label column: its texts in the order they first appeared, and the
  // index of each row's text among them.
  struct Labels
  {
    std::unordered_map<std::string, std::uint32_t> index;
    std::vector<std::string> texts;
    std::vector<std::uint32_t> rows;
  };

  ValueBlock block;
  std::vector<Labels> labels;
  std::vector<std::string> rowNameTexts;
  long long firstRowNumber = -1;
  bool numbered = true;
  bool anyMissing = false;
  long long rowCount = 0;

  // Empty again for the rows of another piece, with `labelColumns` label columns.
  void Clear(std::size_t labelColumns);

  // Appends the rows `piece` read after these, as one reading of both
  // would have; the values only get their place (`into`, `placed`), for
  // the piece to put them there. False, with nothing changed, for a piece
  // that failed, would make too many values or does not fit the block.
  bool Take(CsvRows& piece, bool failed, std::size_t perRow, bool rowNames, float*& into,
            long long& placed);
};

#endif

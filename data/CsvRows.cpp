/*
 * Resets a set of rows and joins the rows of a later piece to it. Pieces must be taken in file
 * order, because label indices and counted row names depend on the rows before.
 */
#include "data/CsvRows.h"

#include <utility>

void CsvRows::Clear(std::size_t labelColumns)
{
  block.Clear();
  labels.assign(labelColumns, Labels());
  rowNameTexts.clear();
  firstRowNumber = -1;
  numbered = true;
  anyMissing = false;
  rowCount = 0;
}

bool CsvRows::Take(CsvRows& piece, bool failed, std::size_t perRow, bool rowNames, float*& into,
                   long long& placed)
{
  placed = 0;
  // These tests come before any change, so a refused piece can be read again by other means.
  if (failed || (rowCount + piece.rowCount) * (long long)perRow > maxValues ||
      block.Free() < piece.block.Size())
    return false;
  placed = piece.block.Size();
  into = block.Room(placed);
  block.Added(placed);
  for (std::size_t l = 0; l < labels.size(); ++l) {
    Labels& to = labels[l];
    Labels& from = piece.labels[l];
    // Maps the piece's label indices to the joined ones: with a, b here and b, c in the piece,
    // global is 1, 2, and the piece's rows 0, 1, 0 become 1, 2, 1.
    std::vector<std::uint32_t> global(from.texts.size());
    for (std::size_t t = 0; t < from.texts.size(); ++t) {
      auto found = to.index.find(from.texts[t]);
      if (found == to.index.end()) {
        found = to.index.emplace(from.texts[t], std::uint32_t(to.texts.size())).first;
        to.texts.push_back(std::move(from.texts[t]));
      }
      global[t] = found->second;
    }
    // No reserve here: growing by exactly one piece each time would copy
    // every earlier row again, piece after piece.
    for (const std::uint32_t r : from.rows)
      to.rows.push_back(global[r]);
  }
  if (rowNames && piece.rowCount > 0) {
    // The piece counted its row names from its own first row.
    const bool counting =
        piece.numbered && (rowCount == 0 || piece.firstRowNumber == firstRowNumber + rowCount);
    // With 100 rows counted from 1, the next piece must start at 101; otherwise the numbers on
    // both sides are spelled out as texts.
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
  // Comes last, as the row-name steps above need the count without the piece.
  rowCount += piece.rowCount;
  return true;
}

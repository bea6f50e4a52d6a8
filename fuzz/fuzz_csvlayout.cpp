// Feeds arbitrary bytes to the CSV layout an import preview shows and
// changes: the layout detected from the first rows, read unchanged, must
// give what reading without a layout gives; changed by the first bytes
// (columns left out, roles swapped), reading either refuses with a message
// or gives the components, labels and row names the layout asks for.
#include "data/CsvReader.h"
#include "data/LabelTexts.h"
#include "data/TupleNames.h"

#include <vtkFloatArray.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void require(bool condition, const char* what)
{
  if (!condition) {
    std::fprintf(stderr, "fuzz_csvlayout: %s\n", what);
    std::abort();
  }
}

bool sameValues(vtkFloatArray* a, vtkFloatArray* b)
{
  if (!a || !b)
    return a == b;
  return a->GetNumberOfComponents() == b->GetNumberOfComponents() &&
         a->GetNumberOfValues() == b->GetNumberOfValues() &&
         (a->GetNumberOfValues() == 0 ||
          std::memcmp(a->GetPointer(0), b->GetPointer(0),
                      sizeof(float) * std::size_t(a->GetNumberOfValues())) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2)
    return 0;
  // The first two bytes choose the changes; the rest is the file.
  const std::uint8_t leave = data[0], swap = data[1];
  const char* text = reinterpret_cast<const char*>(data + 2);
  const std::size_t length = size - 2;

  CsvLayout layout;
  try {
    layout = CsvReader::DetectBuffer(text, length, 5);
  } catch (const CsvReader::FormatException&) {
    return 0;
  }
  require(!layout.columns.empty(), "a layout without columns");
  require(layout.firstRows.size() <= 5, "more preview rows than asked for");
  for (const auto& row : layout.firstRows)
    require(row.size() == layout.columns.size(), "a preview row of another width");
  require(layout.decimal == '.' || (layout.decimal == ',' && layout.delimiter != ','),
          "decimal commas in a comma-separated file");

  // Unchanged: the same as reading without a layout.
  std::string plainFault, givenFault;
  CsvReader::Table plain, given;
  try {
    plain = CsvReader::ReadBuffer(text, length);
  } catch (const CsvReader::FormatException& e) {
    plainFault = e.what();
  }
  try {
    given = CsvReader::ReadBuffer(text, length, layout);
  } catch (const CsvReader::FormatException& e) {
    givenFault = e.what();
  }
  require(plainFault == givenFault, "the detected layout reads otherwise than no layout");
  if (plainFault.empty()) {
    require(sameValues(plain.values, given.values), "the detected layout gives other values");
    require(plain.labels.size() == given.labels.size(), "the detected layout gives other labels");
    require(plain.rowNames == given.rowNames, "the detected layout finds other row names");
  }

  // Changed: what it asks for, or a refusal.
  int rowNames = 0;
  for (std::size_t c = 0; c < layout.columns.size() && c < 8; ++c) {
    CsvLayout::Column& column = layout.columns[c];
    column.leftOut = (leave >> c) & 1;
    if ((swap >> c) & 1)
      column.role = CsvLayout::Role((int(column.role) + 1 + (swap >> 7)) % 3);
  }
  int labels = 0;
  for (const CsvLayout::Column& column : layout.columns)
    if (!column.leftOut) {
      labels += column.role == CsvLayout::Role::Label ? 1 : 0;
      rowNames += column.role == CsvLayout::Role::RowNames ? 1 : 0;
    }
  CsvReader::Table chosen;
  try {
    chosen = CsvReader::ReadBuffer(text, length, layout);
  } catch (const CsvReader::FormatException& e) {
    require(e.what()[0] != '\0', "a refusal without a message");
    return 0;
  }
  require(rowNames <= 1, "two columns of row names accepted");
  const int components = layout.Components();
  require(components == 0 ? !chosen.values
                          : chosen.values && chosen.values->GetNumberOfComponents() == components,
          "not the components the layout asks for");
  require(int(chosen.labels.size()) == labels, "not the label columns the layout asks for");
  require(chosen.rowNames == (rowNames == 1), "row names other than the layout asks for");
  if (chosen.values && chosen.rowNames)
    require(TupleNames::Has(chosen.values), "row names read but not kept");
  for (const CsvReader::LabelColumn& l : chosen.labels)
    require(LabelTexts::Get(l.indices) == l.texts, "label texts not on the array");
  return 0;
}

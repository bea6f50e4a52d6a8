#ifndef SHOALMARK_DATA_CSVLAYOUT_H
#define SHOALMARK_DATA_CSVLAYOUT_H

#include <string>
#include <vector>

// How a delimited text file is read: its delimiter and decimal mark, whether
// its first row is a header, and what each column is. CsvReader::Detect
// finds it from the first rows, as reading the file without a layout would;
// an import preview shows it, the user changes roles or leaves columns out,
// and CsvReader::ReadFile(path, layout) reads the file so.
struct CsvLayout
{
  enum class Role
  {
    Number,  // a component of the data set
    Label,   // texts: a labels set of their own
    RowNames // the tuples' names (R's row names, pandas' index): no component
  };

  struct Column
  {
    // Header text; empty without a header (and for R's row names).
    std::string name;
    // What the first rows make of it.
    Role detected = Role::Number;
    // What reading makes of it: the detected role unless changed. At most
    // one column holds row names.
    Role role = Role::Number;
    // Read past and not kept.
    bool leftOut = false;
  };

  char delimiter = ',';
  // '.', or ',' for numbers written with decimal commas (only in files not
  // separated by commas, as pandas reads them with decimal=",").
  char decimal = '.';
  bool header = false;
  std::vector<Column> columns;
  // The first data rows (after the header) as their cells' texts, for a preview.
  std::vector<std::vector<std::string>> firstRows;

  // "number", "label", "row names"
  static const char* RoleName(Role role);
  // One line for the preview: "separated by ';', decimal commas (as pandas'
  // decimal=\",\"), a header row, row names in the first column".
  std::string Summary() const;
  // The data set's components in order (columns read as numbers, not left out).
  int Components() const;
};

#endif

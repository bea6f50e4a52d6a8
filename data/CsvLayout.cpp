/*
 * Puts a layout into words for the import preview and counts the columns that become components.
 * Nothing here changes the layout.
 */
#include "data/CsvLayout.h"

const char* CsvLayout::RoleName(Role role)
{
  switch (role) {
  case Role::Number:
    return "number";
  case Role::Label:
    return "label";
  case Role::RowNames:
    return "row names";
  }
  return "number";
}

std::string CsvLayout::Summary() const
{
  std::string text = "separated by ";
  text += delimiter == '\t' ? std::string("tabs") : "'" + std::string(1, delimiter) + "'";
  if (decimal == ',')
    text += ", decimal commas (as pandas' decimal=\",\")";
  text += header ? ", a header row" : ", no header row";
  // Looks at the detected role, not the one in force, so the line keeps describing the file after
  // the user changes a role.
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (columns[c].detected == Role::RowNames)
      text += ", row names in column " + std::to_string(c + 1);
  return text;
}

int CsvLayout::Components() const
{
  int n = 0;
  for (const Column& c : columns)
    n += c.role == Role::Number && !c.leftOut ? 1 : 0;
  return n;
}

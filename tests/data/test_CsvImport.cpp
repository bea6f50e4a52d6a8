// Files as R and pandas write them: missing values, row names, decimal
// commas, and the layout an import preview shows and changes.
#include "data/CsvReader.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/TupleNames.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

CsvReader::Table Read(const std::string& text)
{
  return CsvReader::ReadBuffer(text.data(), text.size());
}

// The values with NaN as -999, so that they compare.
std::vector<float> Values(vtkFloatArray* a)
{
  std::vector<float> v;
  for (vtkIdType n = 0; n < a->GetNumberOfValues(); ++n)
    v.push_back(std::isnan(a->GetValue(n)) ? -999.0f : a->GetValue(n));
  return v;
}

std::vector<std::string> Names(vtkFloatArray* a)
{
  std::vector<std::string> names;
  for (int c = 0; c < a->GetNumberOfComponents(); ++c)
    names.push_back(a->GetComponentName(c) ? a->GetComponentName(c) : "");
  return names;
}

std::vector<std::string> TupleNamesOf(vtkFloatArray* a)
{
  std::vector<std::string> names;
  for (vtkIdType k = 0; k < a->GetNumberOfTuples(); ++k)
    names.push_back(TupleNames::Name(a, k));
  return names;
}

} // namespace

// pandas' default markers and empty cells are missing values: NaN, the array
// marked; a file without them stays unmarked. Infinities stay refused.
TEST(CsvImport, MissingValuesAreNaNOnAMarkedArray)
{
  const float m = -999.0f;
  const std::vector<std::pair<std::string, std::vector<float>>> cases = {
      {"a,alcohol\n1,2\n3,n/a\n", {1, 2, 3, m}},
      {"a,b\n1,2\n3,NA\n", {1, 2, 3, m}},
      {"a,b\n1,NA\n", {1, m}},
      {"a,b\n1,2\n3, NULL \n", {1, 2, 3, m}},
      {"a,b\n1,2\n3,\n", {1, 2, 3, m}},
      {"a,b\n1,2\n3,\"\"\n", {1, 2, 3, m}},
      {"a,b\n1,2\nnan,1\n", {1, 2, m, 1}},
      {"a,b\n1,N/A\n2,NaN\n3,null\n", {1, m, 2, m, 3, m}},
      // a missing first value hides neither the header nor the column's role
      {"name,value\nfoo,NA\nbar,2\nbaz,3\n", {m, 2, 3}},
      {"1,NA\n2,3\n4,5\n", {1, m, 2, 3, 4, 5}},
      // a whole tuple missing
      {"a,b\n1,2\n,\n3,4\n", {1, 2, m, m, 3, 4}},
  };
  for (const auto& [text, values] : cases) {
    SCOPED_TRACE(text);
    const CsvReader::Table t = Read(text);
    ASSERT_NE(t.values, nullptr);
    EXPECT_EQ(Values(t.values), values);
    EXPECT_TRUE(MissingValues::Marked(t.values));
  }
  EXPECT_FALSE(MissingValues::Marked(Read("a,b\n1,2\n").values));
  EXPECT_THROW(Read("a,b\n1,2\n1,-inf\n"), CsvReader::FormatException);
}

// R's write.csv writes row names under an empty header, pandas' to_csv its
// index: neither is a component; the tuples take them as names.
TEST(CsvImport, AFirstColumnUnderAnEmptyHeaderHoldsRowNames)
{
  struct Case
  {
    std::string text;
    std::vector<std::string> components;
    std::vector<std::string> names; // empty: no row names
  };
  const std::vector<Case> cases = {
      // R: write.csv(iris[1:3, 1:2])
      {"\"\",\"Sepal.Length\",\"Sepal.Width\"\n\"1\",5.1,3.5\n\"2\",4.9,3\n\"3\",4.7,3.2\n",
       {"Sepal.Length", "Sepal.Width"},
       {"1", "2", "3"}},
      // pandas: df.to_csv()
      {",a,b\n0,1.5,2\n1,3,4\n", {"a", "b"}, {"0", "1"}},
      // R: write.csv(mtcars[1:2, 1:2]), unique texts
      {"\"\",\"mpg\",\"cyl\"\n\"Mazda RX4\",21,6\n\"Datsun 710\",22.8,4\n",
       {"mpg", "cyl"},
       {"Mazda RX4", "Datsun 710"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CsvReader::Table t = Read(c.text);
    ASSERT_NE(t.values, nullptr);
    EXPECT_EQ(Names(t.values), c.components);
    EXPECT_TRUE(t.labels.empty());
    EXPECT_TRUE(t.rowNames);
    EXPECT_EQ(TupleNamesOf(t.values), c.names);
  }
  // Numbers that count up beyond the rows that decide and then stop
  // counting stay the tuples' names.
  std::string counting = ",a\n";
  for (int k = 1; k <= 1200; ++k)
    counting += std::to_string(k == 1200 ? 5000 : k) + ",0.5\n";
  const CsvReader::Table t = Read(counting);
  ASSERT_EQ(t.values->GetNumberOfTuples(), 1200);
  EXPECT_EQ(TupleNames::Name(t.values, 1198), "1199");
  EXPECT_EQ(TupleNames::Name(t.values, 1199), "5000");
  EXPECT_EQ(TupleNames::Name(t.values, 1200), "");

  // Not row names: a named first column, numbers that do not count from 0
  // or 1, texts that repeat (a labels column), a single column.
  const std::vector<std::string> plain = {
      "id,a\n1,5\n2,6\n",
      ",a\n5,1\n9,2\n",
      ",a\nx,1\nx,2\ny,3\n",
  };
  for (const std::string& text : plain) {
    SCOPED_TRACE(text);
    const CsvReader::Table t = Read(text);
    EXPECT_FALSE(t.rowNames);
    EXPECT_FALSE(TupleNames::Has(t.values));
  }
  EXPECT_EQ(Names(Read(",a\n5,1\n9,2\n").values), (std::vector<std::string>{"", "a"}));
}

// A ";"-separated file from a European spreadsheet: decimal commas, as
// pandas reads it with decimal=",".
TEST(CsvImport, DecimalCommasInFilesNotSeparatedByCommas)
{
  const CsvReader::Table t = Read("a;b;class\n1,5;-2;x\n3,25;4,125e1;y\n;NA;x\n");
  EXPECT_EQ(t.delimiter, ';');
  EXPECT_EQ(t.decimal, ',');
  EXPECT_EQ(Values(t.values), (std::vector<float>{1.5f, -2, 3.25f, 41.25f, -999, -999}));
  ASSERT_EQ(t.labels.size(), 1u);
  EXPECT_EQ(t.labels[0].texts, (std::vector<std::string>{"x", "y"}));

  // Tabs with decimal commas; a point anywhere keeps the point.
  EXPECT_EQ(Read("a\tb\n0,5\t1\n").decimal, ',');
  const CsvReader::Table points = Read("a;b\n1.5;2\n3;4\n");
  EXPECT_EQ(points.decimal, '.');
  EXPECT_EQ(Values(points.values), (std::vector<float>{1.5f, 2, 3, 4}));
  // A comma-separated file never has decimal commas.
  EXPECT_EQ(Read("a,b\n1,2\n").decimal, '.');
  // The layout says so.
  const std::string text = "a;b\n1,5;2\n";
  EXPECT_NE(CsvReader::DetectBuffer(text.data(), text.size()).Summary().find("decimal commas"),
            std::string::npos);
}

// The preview's layout: what detection finds, and the user's changes
// reaching the data read.
TEST(CsvImport, ALayoutIsDetectedAndReadWithTheUsersChoices)
{
  const std::string text = "\"\",\"alcohol\",\"ash\",\"class\",\"note\"\n"
                           "\"1\",13.2,2.1,\"Barolo\",\"a\"\n"
                           "\"2\",12.4,NA,\"Grignolino\",\"b\"\n"
                           "\"3\",13.9,2.6,\"Barolo\",\"c\"\n";
  CsvLayout layout = CsvReader::DetectBuffer(text.data(), text.size(), 2);
  EXPECT_EQ(layout.delimiter, ',');
  EXPECT_EQ(layout.decimal, '.');
  EXPECT_TRUE(layout.header);
  ASSERT_EQ(layout.columns.size(), 5u);
  const std::vector<CsvLayout::Role> roles = {CsvLayout::Role::RowNames, CsvLayout::Role::Number,
                                              CsvLayout::Role::Number, CsvLayout::Role::Label,
                                              CsvLayout::Role::Label};
  for (std::size_t c = 0; c < roles.size(); ++c) {
    EXPECT_EQ(layout.columns[c].detected, roles[c]) << c;
    EXPECT_EQ(layout.columns[c].role, roles[c]) << c;
    EXPECT_FALSE(layout.columns[c].leftOut);
  }
  EXPECT_EQ(layout.columns[1].name, "alcohol");
  EXPECT_EQ(layout.Components(), 2);
  ASSERT_EQ(layout.firstRows.size(), 2u);
  EXPECT_EQ(layout.firstRows[1], (std::vector<std::string>{"2", "12.4", "NA", "Grignolino", "b"}));
  EXPECT_EQ(layout.Summary(), "separated by ',', a header row, row names in column 1");

  // Read as detected, the file gives what reading without a layout gives.
  const CsvReader::Table same = CsvReader::ReadBuffer(text.data(), text.size(), layout);
  const CsvReader::Table plain = Read(text);
  EXPECT_EQ(Values(same.values), Values(plain.values));
  EXPECT_EQ(same.labels.size(), plain.labels.size());

  // Leave "ash" and "note" out; the row names become a component.
  layout.columns[2].leftOut = true;
  layout.columns[4].leftOut = true;
  layout.columns[0].role = CsvLayout::Role::Number;
  const CsvReader::Table chosen = CsvReader::ReadBuffer(text.data(), text.size(), layout);
  EXPECT_EQ(Names(chosen.values), (std::vector<std::string>{"", "alcohol"}));
  EXPECT_EQ(Values(chosen.values), (std::vector<float>{1, 13.2f, 2, 12.4f, 3, 13.9f}));
  EXPECT_FALSE(MissingValues::Marked(chosen.values));
  EXPECT_FALSE(TupleNames::Has(chosen.values));
  ASSERT_EQ(chosen.labels.size(), 1u);
  EXPECT_EQ(chosen.labels[0].name, "class");

  // A label column read as numbers must hold numbers; a file of another
  // width is not this layout; one column at most holds row names.
  CsvLayout wrong = CsvReader::DetectBuffer(text.data(), text.size());
  wrong.columns[3].role = CsvLayout::Role::Number;
  try {
    CsvReader::ReadBuffer(text.data(), text.size(), wrong);
    ADD_FAILURE() << "accepted";
  } catch (const CsvReader::FormatException& e) {
    EXPECT_EQ(std::string(e.what()), "line 2, column 'class': 'Barolo' is not a number");
  }
  const std::string narrow = "a,b\n1,2\n";
  EXPECT_THROW(CsvReader::ReadBuffer(narrow.data(), narrow.size(), layout),
               CsvReader::FormatException);
  CsvLayout twice = CsvReader::DetectBuffer(text.data(), text.size());
  twice.columns[4].role = CsvLayout::Role::RowNames;
  EXPECT_THROW(CsvReader::ReadBuffer(text.data(), text.size(), twice), CsvReader::FormatException);
}

// Written back, missing values and row names read as they were.
TEST(CsvImport, MissingValuesAndRowNamesWriteAndReadBack)
{
  const std::string text = "\"\",\"a\",\"b\"\n\"Mazda RX4\",21,NA\n\"Datsun 710\",,4\n";
  const CsvReader::Table t = Read(text);
  char path[] = "/tmp/shoalmark-csvimport-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(CsvReader::WriteFile(path, t.values));
  std::ifstream in(path);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "\"\",a,b\nMazda RX4,21,NA\nDatsun 710,NA,4\n");
  const CsvReader::Table back = CsvReader::ReadFile(path);
  EXPECT_EQ(Values(back.values), Values(t.values));
  EXPECT_TRUE(MissingValues::Marked(back.values));
  EXPECT_EQ(TupleNamesOf(back.values), (std::vector<std::string>{"Mazda RX4", "Datsun 710"}));
  std::remove(path);
}

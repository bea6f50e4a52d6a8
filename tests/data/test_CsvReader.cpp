// Delimited text: what is read, what is refused with which place, what is
// written, and how the file dispatch stores CSV and label texts.
#include "data/CompanionFile.h"
#include "data/CsvReader.h"
#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/TupleNames.h"
#include "support/ScratchDir.h"

#include <vtkFloatArray.h>
#include <vtkNew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {
// Flattens the array tuple by tuple. A null array gives an empty vector, so a missing result shows
// up as a failed comparison and not as a crash.
std::vector<float> Values(vtkFloatArray* a)
{
  std::vector<float> v;
  if (a)
    for (vtkIdType i = 0; i < a->GetNumberOfValues(); ++i)
      v.push_back(a->GetValue(i));
  return v;
}

// Components without a name give an empty string, so that positions in the vector still match the
// component numbers.
std::vector<std::string> Names(vtkFloatArray* a)
{
  std::vector<std::string> n;
  if (a)
    for (int c = 0; c < a->GetNumberOfComponents(); ++c)
      n.push_back(a->GetComponentName(c) ? a->GetComponentName(c) : "");
  return n;
}

// One text that must be accepted, and what the parsed table has to hold. An empty `names` doubles
// as the statement that no header is expected, and an empty `labels` that there is no label
// column.
struct Good
{
  const char* what;
  std::string text;
  char delimiter;
  std::vector<std::string> names; // of the numeric columns; empty without a header
  int components;
  std::vector<float> values;
  std::vector<std::string> labels; // texts of the one label column, if any
  // Texts are numbered in the order they first appear and spread evenly from 0 to 1: three texts
  // give 0, 0.5 and 1, two give 0 and 1, and a single one gives 0.
  std::vector<float> labelValues;
};

TEST(CsvReader, ReadsTheCommonShapesOfDelimitedText)
{
  // A column of texts becomes labels and drops out of the numeric ones. In the "label column" case
  // the rows Barolo, Grignolino, Barolo, Barbera turn into 0, 0.5, 0, 1, and `names` keeps just
  // "alcohol".
  const std::vector<Good> cases = {
      {"header, comma", "a,b\n1,2\n3,4\n", ',', {"a", "b"}, 2, {1, 2, 3, 4}, {}, {}},
      {"no header", "1,2\n3,4\n", ',', {}, 2, {1, 2, 3, 4}, {}, {}},
      {"semicolon", "a;b\n1.5;2\n", ';', {"a", "b"}, 2, {1.5f, 2}, {}, {}},
      {"tab", "a\tb\n1\t-2\n", '\t', {"a", "b"}, 2, {1, -2}, {}, {}},
      {"byte-order mark and CR LF",
       "\xEF\xBB\xBF"
       "a,b\r\n1,2\r\n3,4\r\n",
       ',',
       {"a", "b"},
       2,
       {1, 2, 3, 4},
       {},
       {}},
      {"no line end at the end", "a,b\n1,2", ',', {"a", "b"}, 2, {1, 2}, {}, {}},
      {"blank lines", "\na,b\n\n1,2\r\n\r\n3,4\n\n", ',', {"a", "b"}, 2, {1, 2, 3, 4}, {}, {}},
      {"signs, exponents, blanks",
       "x\n+1\n-2.5e3\n .5 \n1E-2\n",
       ',',
       {"x"},
       1,
       {1, -2500, 0.5f, 0.01f},
       {},
       {}},
      {"quoted fields with delimiters, quotes and line breaks",
       "\"x, y\",\"say \"\"hi\"\"\",c\n1,\"2\",\"line\nbreak\"\n3,4,plain\n",
       ',',
       {"x, y", "say \"hi\""},
       2,
       {1, 2, 3, 4},
       {"line\nbreak", "plain"},
       {0, 1}},
      {"label column",
       "name,alcohol\nBarolo,13.2\nGrignolino,12.1\nBarolo,13.9\nBarbera,13\n",
       ',',
       {"alcohol"},
       1,
       {13.2f, 12.1f, 13.9f, 13},
       {"Barolo", "Grignolino", "Barbera"},
       {0, 0.5f, 0, 1}},
      {"one label only", "c;v\nA;1\nA;2\n", ';', {"v"}, 1, {1, 2}, {"A"}, {0, 0}},
      {"label column without header",
       "1.5,Barolo\n2.5,Barbera\n",
       ',',
       {},
       1,
       {1.5f, 2.5f},
       {"Barolo", "Barbera"},
       {0, 1}},
      {"semicolons beside decimal points in quotes",
       "\"a;1\";b\n1;2\n",
       ';',
       {"a;1", "b"},
       2,
       {1, 2},
       {},
       {}},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.what);
    CsvReader::Table t;
    ASSERT_NO_THROW(t = CsvReader::ReadBuffer(c.text.data(), c.text.size()));
    EXPECT_EQ(t.delimiter, c.delimiter);
    EXPECT_EQ(t.header, !c.names.empty());
    ASSERT_NE(t.values, nullptr);
    EXPECT_EQ(t.values->GetNumberOfComponents(), c.components);
    EXPECT_EQ(Values(t.values), c.values);
    if (!c.names.empty())
      EXPECT_EQ(Names(t.values), c.names);
    else
      EXPECT_FALSE(t.values->HasAComponentName());
    if (c.labels.empty()) {
      EXPECT_TRUE(t.labels.empty());
      continue;
    }
    ASSERT_EQ(t.labels.size(), 1u);
    EXPECT_EQ(t.labels[0].texts, c.labels);
    // The texts are available twice, in the table and attached to the index array, and both must
    // agree.
    EXPECT_EQ(LabelTexts::Get(t.labels[0].indices), c.labels);
    EXPECT_EQ(Values(t.labels[0].indices), c.labelValues);
  }
}

TEST(CsvReader, RefusesWithTheFirstPlaceAtFault)
{
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the file is empty"},
      {"\n\r\n\n", "the file is empty"},
      {"a,b,c\n", "the file has a header (line 1) but no data"},
      {"a,b\n1\n", "line 2 has 1 field, line 1 has 2"},
      {"a,b\n1,2\n3\n", "line 3 has 1 field, line 1 has 2"},
      {"a,b\n1,2\n3,4,5\n", "line 3 has more than 2 fields, line 1 has 2"},
      {"a,b\n1,2\n1,-inf\n", "line 3, column 'b': '-inf' is not a finite number"},
      {"a,b\n1,2\n1,Infinity\n", "line 3, column 'b': 'Infinity' is not a finite number"},
      {"a,b\n1,2\n1,0x10\n", "line 3, column 'b': '0x10' is not a number"},
      {"a,b\n1,2\n1,1e39\n", "line 3, column 'b': '1e39' is too large for a 32-bit float"},
      {"1,2\n3,x\n", "line 2, column 2: 'x' is not a number"},
      {"a,b\n1,\"2\n", "line 2, column 'b': the quoted field is not closed"},
      {"a,b\n1,\"2\"x\n", "line 2, column 'b': text after the closing quote"},
      // header names and cells are quoted on one line, escaped
      {"a,\"long\nname\"\n1,2\n3,x\n", "line 4, column 'long\\nname': 'x' is not a number"},
      {"a,b\n1,2\n3,\"x\ty\x01\"\n", "line 3, column 'b': 'x\\ty\\x01' is not a number"},
      // the line count goes on inside quoted line breaks
      {"a,b\n\"x\ny\",1\nz,bad\n", "line 4, column 'b': 'bad' is not a number"},
      {std::string("a,b\n1,\0\n", 8), "the file is not text"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      CsvReader::ReadBuffer(text.data(), text.size());
      ADD_FAILURE() << "accepted";
    } catch (const CsvReader::FormatException& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// The roles of the columns come from most of their values, not from the
// first data row: an infinity or a number beyond the float range in that
// row is a bad value of a numeric column, named as such, not a label (and
// does not hide the header); a missing value there is a missing value.
TEST(CsvReader, ColumnRolesFollowMostOfTheValues)
{
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"a\n1e39\n2\n", "line 2, column 'a': '1e39' is too large for a 32-bit float"},
      {"a,b\n1,inf\n2,3\n", "line 2, column 'b': 'inf' is not a finite number"},
      {"a,b\n1,-1e40\n2,3\n", "line 2, column 'b': '-1e40' is too large for a 32-bit float"},
      {"x\nfoo\n1\n2\n", "line 2, column 'x': 'foo' is not a number"},
  };
  for (const auto& [text, message] : refused) {
    SCOPED_TRACE(text);
    try {
      CsvReader::ReadBuffer(text.data(), text.size());
      ADD_FAILURE() << "accepted";
    } catch (const CsvReader::FormatException& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }

  // Labels are the columns of texts, even where a value looks like a number
  // or is missing.
  const std::string mixed = "id,class,v\n1,7,0.5\n2,Barolo,1.5\n3,NA,2\n4,Barbera,3\n";
  const CsvReader::Table t = CsvReader::ReadBuffer(mixed.data(), mixed.size());
  EXPECT_TRUE(t.header);
  EXPECT_EQ(Names(t.values), (std::vector<std::string>{"id", "v"}));
  EXPECT_EQ(Values(t.values), (std::vector<float>{1, 0.5f, 2, 1.5f, 3, 2, 4, 3}));
  ASSERT_EQ(t.labels.size(), 1u);
  EXPECT_EQ(t.labels[0].name, "class");
  EXPECT_EQ(t.labels[0].texts, (std::vector<std::string>{"7", "Barolo", "NA", "Barbera"}));

  // A header over a column that holds only labels and one over numbers.
  const std::string named = "name,value\nfoo,1\nbar,2\n";
  const CsvReader::Table n = CsvReader::ReadBuffer(named.data(), named.size());
  EXPECT_TRUE(n.header);
  EXPECT_EQ(Values(n.values), (std::vector<float>{1, 2}));
  ASSERT_EQ(n.labels.size(), 1u);
  EXPECT_EQ(n.labels[0].texts, (std::vector<std::string>{"foo", "bar"}));
}

// Line ends of a CR alone (as spreadsheets on old systems write them) end
// lines as LF and CR LF do, read from memory and from a file alike.
TEST(CsvReader, CarriageReturnsAloneEndLines)
{
  ScratchDir dir;
  std::string big = "id\rname\r";
  for (int i = 0; i < 200000; ++i)
    big += std::to_string(i) + "\r";
  const std::vector<std::string> texts = {
      "a,b\r1,2\r3,4\r",
      "a;b\r\r1;2\r3;4",
      "\xEF\xBB\xBF" "a,\"x\ry\"\r1,2\r3,4\r",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for (bool file : {false, true}) {
      const CsvReader::Table t =
          file ? CsvReader::ReadFile(dir.Write("cr.csv", text)) : CsvReader::ReadBuffer(text.data(), text.size());
      EXPECT_TRUE(t.header);
      EXPECT_EQ(Values(t.values), (std::vector<float>{1, 2, 3, 4}));
      EXPECT_EQ(Names(t.values)[0], "a");
    }
  }
  const std::string refused = "a,b\r1,2\r3,x\r";
  try {
    CsvReader::ReadBuffer(refused.data(), refused.size());
    ADD_FAILURE() << "accepted";
  } catch (const CsvReader::FormatException& e) {
    EXPECT_EQ(std::string(e.what()), "line 3, column 'b': 'x' is not a number");
  }
  // Many read chunks of CR-only lines: "id" heads a column of numbers, so
  // "name" under it is a bad value.
  try {
    CsvReader::ReadFile(dir.Write("big.csv", big));
    ADD_FAILURE() << "accepted";
  } catch (const CsvReader::FormatException& e) {
    EXPECT_EQ(std::string(e.what()), "line 2, column 'id': 'name' is not a number");
  }
  big.erase(3, 5);
  const CsvReader::Table t = CsvReader::ReadFile(dir.Write("big.csv", big));
  ASSERT_NE(t.values, nullptr);
  EXPECT_EQ(t.values->GetNumberOfTuples(), 200000);
  EXPECT_EQ(t.values->GetValue(199999), 199999.0f);
}

// Every number reads as the nearest float, as strtof gives it, whatever its
// shape: short decimals take a quicker path than long ones and exponents.
TEST(CsvReader, NumbersReadAsTheNearestFloat)
{
  // The fixed seed repeats the same numbers on each run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> digit(0, 9), count(0, 12), shape(0, 9);
  std::string text = "x\n";
  std::vector<std::string> numbers;
  for (int i = 0; i < 50000; ++i) {
    // About one number in ten gets a minus, and about one in ten of the others a plus.
    std::string n = shape(random) == 0 ? "-" : (shape(random) == 0 ? "+" : "");
    // Values from 10 to 12 wrap round to 0 to 2, so there are at most nine digits before the point
    // and short numbers come up more often.
    const int before = count(random) % 10;
    const int after = count(random);
    for (int d = 0; d < before; ++d)
      n += char('0' + digit(random));
    // A number without digits before the point gets a point and at least one digit after it, as in
    // ".7", so no entry is ever empty. With digits before and none after, the point is left out,
    // as in "42".
    if (after > 0 || before == 0)
      n += '.';
    for (int d = 0; d < std::max(after, before == 0 ? 1 : 0); ++d)
      n += char('0' + digit(random));
    // Exponents run from -5 to 4, and with at most nine leading digits the numbers stay far below
    // the largest float.
    if (shape(random) == 0)
      n += "e" + std::to_string(digit(random) - 5);
    numbers.push_back(n);
    text += n + "\n";
  }
  const CsvReader::Table t = CsvReader::ReadBuffer(text.data(), text.size());
  ASSERT_EQ(t.values->GetNumberOfValues(), vtkIdType(numbers.size()));
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const float expected = std::strtof(numbers[i].c_str(), nullptr);
    // Compared for equality and not approximately, because a result one step away from the nearest
    // float would already be wrong.
    ASSERT_EQ(t.values->GetValue(vtkIdType(i)), expected) << numbers[i];
  }
}

TEST(CsvReader, RefusesMoreThanTwoToTheTwentyColumns)
{
  std::string row;
  // The <= makes one column more than allowed, 1048577. Both rows are equally long, so the number
  // of columns is the only fault.
  for (std::size_t i = 0; i <= CsvReader::maxColumns; ++i)
    row += i ? ",1" : "1";
  const std::string text = row + "\n" + row + "\n";
  try {
    CsvReader::ReadBuffer(text.data(), text.size());
    ADD_FAILURE() << "accepted";
  } catch (const CsvReader::FormatException& e) {
    EXPECT_EQ(std::string(e.what()), "line 1: more than 1048576 columns");
  }
}

// A file of several read chunks, with quoted labels that cross chunk
// borders, reads as the same text in memory does.
TEST(CsvReader, AFileReadsInChunksAsTheSameTextInMemory)
{
  std::string text = "\xEF\xBB\xBFid;\"long\nname\";value\r\n";
  const char* kinds[] = {"\"a;b\"", "plain", "\"with \"\"quotes\"\"\nand a break\""};
  // Every third row has a quoted line break, 50,000 of the 150,000 in all, which the expected line
  // number below takes into account.
  for (int i = 0; i < 150000; ++i)
    text += std::to_string(i) + ";" + kinds[i % 3] + ";" + std::to_string(i * 0.25 - 7) + "\r\n";
  ScratchDir dir;
  const std::string path = dir.Write("big.csv", text);
  const CsvReader::Table file = CsvReader::ReadFile(path);
  const CsvReader::Table memory = CsvReader::ReadBuffer(text.data(), text.size());
  ASSERT_NE(file.values, nullptr);
  EXPECT_EQ(file.values->GetNumberOfTuples(), 150000);
  EXPECT_EQ(Names(file.values), (std::vector<std::string>{"id", "value"}));
  EXPECT_EQ(Values(file.values), Values(memory.values));
  // Component 1 is the value column, because the label column between the two is not counted among
  // the numeric ones.
  EXPECT_FLOAT_EQ(file.values->GetComponent(149999, 1), float(149999 * 0.25 - 7));
  ASSERT_EQ(file.labels.size(), 1u);
  EXPECT_EQ(file.labels[0].name, "long\nname");
  EXPECT_EQ(file.labels[0].texts,
            (std::vector<std::string>{"a;b", "plain", "with \"quotes\"\nand a break"}));
  EXPECT_EQ(Values(file.labels[0].indices), Values(memory.labels[0].indices));

  // a fault far into the file is reported at its line, which counts the quoted breaks
  text += "150000;plain;oops\r\n";
  dir.Write("bad.csv", text);
  try {
    CsvReader::ReadFile(dir.Path("bad.csv"));
    ADD_FAILURE() << "accepted";
  } catch (const CsvReader::FormatException& e) {
    EXPECT_EQ(std::string(e.what()), "line " + std::to_string(3 + 150000 + 50000) +
                                         ", column 'value': 'oops' is not a number");
  }
  // A file that cannot be opened is reported with the same exception type as a fault in the text.
  EXPECT_THROW(CsvReader::ReadFile(dir.Path("missing.csv")), CsvReader::FormatException);

  // the delimiter is guessed from the same lines as in memory, the last one included
  const CsvReader::Table small = CsvReader::ReadFile(dir.Write("small.csv", "a;b,c\n1;2"));
  // A semicolon splits both lines into two fields, while a comma would give two and then one. The
  // second line has no line end and still has to count.
  EXPECT_EQ(small.delimiter, ';');
  EXPECT_EQ(Names(small.values), (std::vector<std::string>{"a", "b,c"}));
}

TEST(CsvReader, WritesWhatReadsBackExactly)
{
  ScratchDir dir;
  vtkNew<vtkFloatArray> a;
  a->SetNumberOfComponents(3);
  a->SetComponentName(0, "\xEF\xBB\xBF"
                         "alcohol"); // begins like a byte-order mark
  a->SetComponentName(1, "odd, \"name\"");
  // Two tuples of three, chosen to be awkward in decimal: a third, very small and very large
  // numbers, and one with more digits than a float holds.
  const float values[] = {13.2f, 1.0f / 3.0f, -1e-30f, 1e30f, 0.0f, 123456.789f};
  for (float v : values)
    a->InsertNextValue(v);
  ASSERT_TRUE(CsvReader::WriteFile(dir.Path("out.csv"), a));
  // The first name is quoted so that its leading bytes are not taken for a byte-order mark on
  // reading. The unnamed component gets a header made from its index, and 13.2f is written in its
  // short form.
  EXPECT_EQ(ScratchDir::Read(dir.Path("out.csv"))
                .rfind("\"\xEF\xBB\xBF"
                       "alcohol\",\"odd, \"\"name\"\"\",component 2\n13.2,",
                       0),
            0u);
  const CsvReader::Table back = CsvReader::ReadFile(dir.Path("out.csv"));
  EXPECT_EQ(Names(back.values), (std::vector<std::string>{"\xEF\xBB\xBF"
                                                          "alcohol",
                                                          "odd, \"name\"", "component 2"}));
  // Exact equality: the digits written must be enough to get each float back.
  EXPECT_EQ(Values(back.values), std::vector<float>(std::begin(values), std::end(values)));

  // a labels set is written as its texts, and reads back as labels
  vtkNew<vtkFloatArray> l;
  l->SetComponentName(0, "class");
  // With three texts the values 0, 0.5 and 1 stand for the first, second and third, so the rows
  // come out as Barolo, Grignolino and Barbera, red.
  for (float v : {0.0f, 1.0f, 0.5f})
    l->InsertNextValue(v);
  LabelTexts::Set(l, {"Barolo", "Barbera, red", "Grignolino"});
  ASSERT_TRUE(CsvReader::WriteFile(dir.Path("labels.csv"), l));
  EXPECT_EQ(ScratchDir::Read(dir.Path("labels.csv")),
            "class\nBarolo\nGrignolino\n\"Barbera, red\"\n");

  // A path that cannot be written gives false, not an exception.
  EXPECT_FALSE(CsvReader::WriteFile(dir.Path("no/such/dir.csv"), a));
}

class DataSetFilesTest : public ::testing::Test
{
protected:
  // DSContainer is shared by the whole process, so it is deleted after each test to keep stored
  // sets out of the next one.
  void TearDown() override { DSContainer::Delete(); }
  ScratchDir dir;
};

TEST_F(DataSetFilesTest, ACsvFileGivesADataSetAndALabelsSet)
{
  // Only the last extension is dropped for the name, which leaves "wine.data".
  const std::string path =
      dir.Write("wine.data.csv", "class,alcohol,ash\nBarolo,13.2,2.4\nBarbera,12.1,2.2\n");
  const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(path);
  // The numeric columns come first as one set, followed by a set for each label column.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_STREQ(sets[0].array->GetName(), "wine.data");
  EXPECT_EQ(sets[0].type, DATA);
  EXPECT_EQ(sets[0].width, -1);
  EXPECT_EQ(Names(sets[0].array), (std::vector<std::string>{"alcohol", "ash"}));
  EXPECT_STREQ(sets[1].array->GetName(), "wine.data labels");
  EXPECT_EQ(sets[1].type, CLUSTER);
  EXPECT_EQ(LabelTexts::TextOf(sets[1].array, sets[1].array->GetValue(1)), "Barbera");

  // several label columns are told apart by their headers
  const std::vector<DataSetFiles::Set> two =
      DataSetFiles::Read(dir.Write("two.csv", "class,v,colour\nA,1,red\nB,2,red\n"));
  ASSERT_EQ(two.size(), 3u);
  EXPECT_STREQ(two[1].array->GetName(), "two class labels");
  EXPECT_STREQ(two[2].array->GetName(), "two colour labels");
  EXPECT_EQ(LabelTexts::Get(two[2].array), (std::vector<std::string>{"red"}));

  // a native file of another version stays a native file's fault
  dir.Write("old.sm", "ShoalMark 0.2\nDATA\nx\n1\n1\n1\n");
  // The kind of exception tells the cases apart: a native file that does not fit, a file that
  // cannot be opened, and faulty delimited text.
  EXPECT_THROW(DataSetFiles::Read(dir.Path("old.sm")), DataReader::WrongFormatException);
  EXPECT_THROW(DataSetFiles::Read(dir.Path("missing")), DataReader::FileNotOpenedException);
  dir.Write("bad.csv", "a\n1\nx y\n");
  EXPECT_THROW(DataSetFiles::Read(dir.Path("bad.csv")), CsvReader::FormatException);
}

TEST_F(DataSetFilesTest, LabelTextsTravelWithANativeFileInItsCompanion)
{
  const std::vector<DataSetFiles::Set> sets =
      DataSetFiles::Read(dir.Write("w.csv", "class,v\nBarolo,1\nBarbera,2\nBarolo,3\n"));
  DSContainer* store = DSContainer::GetMe();
  for (const DataSetFiles::Set& s : sets)
    store->AddDS(s.array, s.width, s.height, s.type);

  const std::string saved = dir.Path("labels.sm");
  DataSetFiles::SaveNative(saved, "w labels");
  EXPECT_EQ(ScratchDir::Read(DataSetFiles::LabelsCompanion(saved)),
            CompanionFile::TieLine(CompanionFile::Of(saved)) + "Barolo\nBarbera\n");
  const std::vector<DataSetFiles::Set> back = DataSetFiles::Read(saved);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].type, CLUSTER);
  EXPECT_EQ(LabelTexts::Get(back[0].array), (std::vector<std::string>{"Barolo", "Barbera"}));

  // a companion that does not fit the values is left out
  dir.Write("labels.sm.labels", "only one\n");
  EXPECT_FALSE(LabelTexts::Has(DataSetFiles::Read(saved)[0].array));

  // the data set itself keeps the label of each tuple of its labels set,
  // and reads back with them as a labels set of its own
  DataSetFiles::SaveNative(saved, "w");
  EXPECT_EQ(ScratchDir::Read(DataSetFiles::LabelsCompanion(saved)),
            CompanionFile::TieLine(CompanionFile::Of(saved)) + "Barolo\nBarbera\nBarolo\n");
  const std::vector<DataSetFiles::Set> withLabels = DataSetFiles::Read(saved);
  ASSERT_EQ(withLabels.size(), 2u);
  EXPECT_EQ(withLabels[1].type, CLUSTER);
  EXPECT_STREQ(withLabels[1].array->GetName(), "w labels");
  EXPECT_EQ(LabelSet::Indices(withLabels[1].array), (std::vector<int>{0, 1, 0}));

  // saving a set without texts over it removes the old companion
  store->RemoveDS("w labels");
  DataSetFiles::SaveNative(saved, "w");
  EXPECT_FALSE(std::filesystem::exists(DataSetFiles::LabelsCompanion(saved)));

  // CSV through the table of file types
  const auto& types = DataSetFiles::SaveTypes();
  ASSERT_GE(types.size(), 2u);
  EXPECT_STREQ(types[1].filter, "CSV files (*.csv)");
  types[1].Save(dir.Path("w2.csv"), "w", false);
  EXPECT_EQ(ScratchDir::Read(dir.Path("w2.csv")), "v\n1\n2\n3\n");
  EXPECT_THROW(types[1].Save(dir.Path("no/dir.csv"), "w", false), DataReader::FileNotOpenedException);
}
} // namespace

namespace {
// All a reading gives, or the message of its refusal, as one text.
// With `firstColumnNames`, the first column is read as row names, whatever
// its values look like.
std::string Outcome(const std::string& path, const FilePieces::Split& split,
                    bool firstColumnNames = false)
{
  std::string o;
  try {
    CsvLayout layout;
    if (firstColumnNames) {
      layout = CsvReader::Detect(path);
      layout.columns[0].role = CsvLayout::Role::RowNames;
    }
    const CsvReader::Table t = firstColumnNames ? CsvReader::ReadFile(path, layout, split)
                                                : CsvReader::ReadFile(path, split);
    o += std::string("delimiter ") + t.delimiter + " decimal " + t.decimal +
         (t.header ? " header" : "") + (t.rowNames ? " row names" : "") + "\n";
    if (t.values) {
      for (const std::string& n : Names(t.values))
        o += "[" + n + "]";
      o += MissingValues::Marked(t.values) ? " marked\n" : "\n";
      for (vtkIdType i = 0; i < t.values->GetNumberOfValues(); ++i) {
        const float v = t.values->GetValue(i);
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        o += std::to_string(bits) + " ";
      }
      o += "\n";
      if (TupleNames::Has(t.values))
        for (vtkIdType k = 0; k < t.values->GetNumberOfTuples(); ++k)
          o += "<" + TupleNames::Name(t.values, k) + ">";
      o += "\n";
    }
    for (const CsvReader::LabelColumn& l : t.labels) {
      o += l.name + ":";
      for (const std::string& text : l.texts)
        o += " {" + text + "}";
      for (const float v : Values(l.indices))
        o += " " + std::to_string(v);
      o += "\n";
    }
  } catch (const CsvReader::FormatException& e) {
    o = std::string("refused: ") + e.what();
  }
  return o;
}
} // namespace

// Pieces of a few bytes, so that small files are read on several threads,
// give what one thread reads: values, labels, row names, refusals and lines.
TEST(CsvReader, PiecesOnEveryThreadReadAsOneThread)
{
  std::string rows;
  for (int i = 1; i <= 40; ++i)
    rows += std::to_string(i) + "," + std::to_string(i * 0.37 - 5) + "," +
            (i % 7 == 0 ? "NA" : std::to_string(i * 3)) + "\n";
  std::string labelled;
  for (int i = 1; i <= 40; ++i)
    labelled += std::to_string(i * 1.5) + ";" + std::string(1, char('a' + i % 5)) + ";" +
                std::to_string(i % 3) + "\r\n";
  std::string named = ",x,y\n";
  for (int i = 1; i <= 30; ++i)
    named += std::to_string(i) + "," + std::to_string(i) + ",0.5\n";
  std::string renamed = named;
  renamed.replace(renamed.find("\n17,"), 4, "\n99,"); // the count breaks in a later piece
  std::string texts = ",x\n";
  for (int i = 1; i <= 30; ++i)
    texts += "r" + std::to_string(i % 4) + "," + std::to_string(i) + "\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"header, missing values", "a,b,c\n" + rows},
      {"no header", rows},
      {"blank lines", "a,b,c\n\n" + rows + "\n\n\n1,2,3\n\n"},
      {"CR LF, labels, semicolons", "v;kind;n\r\n" + labelled},
      {"CR LF and blank lines", "v;kind;n\r\n\r\n" + labelled + "\r\n\r\n"},
      {"row names counting", named},
      {"row names that stop counting (given as such)", renamed},
      {"row names counting (given as such)", named},
      {"row names as texts", texts},
      {"quoted fields with line breaks", "a,b,c\n" + rows + "\"7\n8\",2,3\n" + rows},
      {"quoted fields", "a,b,\"c\"\n" + rows + "\"1\",\"2\",\"\"\"x\"\"\"\n" + rows},
      {"a bad value in the last piece", "a,b,c\n" + rows + "1,2,oops\n"},
      {"a bad value early", "a,b,c\n1,2,3\n4,five,6\n" + rows + "7,8,nine\n"},
      {"a ragged row late", "a,b,c\n" + rows + "1,2\n" + rows},
      {"a row too long late", "a,b,c\n" + rows + "1,2,3,4\n" + rows},
      {"an unclosed quote at the end", "a,b,c\n" + rows + "1,2,\"3\n"},
      {"text after a closing quote", "a,b,c\n" + rows + "1,\"2\"x,3\n"},
      {"an infinity late", "a,b,c\n" + rows + "1,inf,3\n"},
      {"decimal commas", "a;b\n" + std::string("1,5;2\n3,25;4\n5;6,5\n7,125;8\n9;10\n") +
                             "11,5;12\n13;14,75\n15,5;16\n"},
      {"no line end at the end", "a,b,c\n" + rows + "1,2,3"},
  };
  FilePieces::Split one;
  one.threads = 1;
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::string path = dir.Write("pieces.csv", c.second);
    const bool given = std::string(c.first).find("given") != std::string::npos;
    const std::string expected = Outcome(path, one, given);
    for (const long long piece : {1LL, 3LL, 8LL, 29LL, 200LL})
      for (const long long line : {2LL, 1LL << 20}) {
        FilePieces::Split split;
        split.threads = 4;
        split.smallBytes = 0;
        split.pieceBytes = piece;
        split.lineBytes = line;
        EXPECT_EQ(Outcome(path, split, given), expected)
            << "pieces of " << piece << " bytes, lines up to " << line;
      }
  }
}

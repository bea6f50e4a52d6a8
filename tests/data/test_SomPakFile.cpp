// SOM_PAK codebooks and data files: reading, the labels set, refusals,
// saving and reading back, and telling the formats apart.
#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/SomPakFile.h"

#include "support/ConsoleCapture.h"
#include "support/ScratchDir.h"

#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationStringKey.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Feeds the text to ReadCodebook through an in-memory stream, so most reading tests need no file.
// The name ends up on the values array, and with " labels" added on the labels set. A
// FormatException passes through to the calling test.
SomPakFile::Content codebook(const std::string& text, const std::string& name = "map")
{
  std::istringstream in(text);
  return SomPakFile::ReadCodebook(in, name);
}

// Counterpart for data files, whose header is the dimension alone. It catches nothing either,
// which the table of refusals relies on.
SomPakFile::Content data(const std::string& text, const std::string& name = "set")
{
  std::istringstream in(text);
  return SomPakFile::ReadData(in, name);
}

// Copies the components in storage order, tuple after tuple, so that whole arrays compare with one
// ==. That comparison takes -0.0f for 0.0f and would never match a NaN.
std::vector<float> values(vtkFloatArray* a)
{
  return std::vector<float>(a->GetPointer(0), a->GetPointer(0) + a->GetNumberOfValues());
}

// Goes from each stored number back to its text. Using the tuple index as value index holds
// because a labels set has one component.
std::vector<std::string> tupleLabels(vtkFloatArray* labels)
{
  std::vector<std::string> texts;
  for (vtkIdType t = 0; t < labels->GetNumberOfTuples(); ++t)
    texts.push_back(LabelTexts::TextOf(labels, labels->GetValue(t)));
  return texts;
}

// The tests reach the store through the static GetMe, so a set such as "points" would outlive the
// test that added it. Deleting the store on both sides of a test gives each one an empty start.
class SomPakSave : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Declared before the deletion so that the capture is in place while Delete runs.
    ConsoleCapture quiet;
    DSContainer::Delete();
  }
  void TearDown() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
  }
};
} // namespace

TEST(SomPakRead, CodebookNodesRunRowAfterRowWithTheirTopology)
{
  // x runs fastest in SOM_PAK, as tuple j * width + i does in the store.
  const SomPakFile::Content c = codebook("# trained with vsom\n"
                                         "2 hexa 3 2 gaussian\n"
                                         "#n column row\n"
                                         "0 0\n1 0\n2 0\n"
                                         "\n"
                                         "# second row\n"
                                         "0 10\n1 10\n2 10\n");
  EXPECT_EQ(c.type, SOM);
  EXPECT_EQ(c.width, 3);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.topology, MapTopology::Hexagonal);
  EXPECT_EQ(std::string(c.values->GetName()), "map");
  // ASSERT rather than EXPECT: the loop below indexes six tuples of two components, so a wrong
  // shape has to end the test here.
  ASSERT_EQ(c.values->GetNumberOfComponents(), 2);
  ASSERT_EQ(c.values->GetNumberOfTuples(), 6);
  // For example j = 1, i = 2 is tuple 5, the last line of the text, which holds 2 and 10. The
  // comment and blank line between the rows must not shift this count.
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.values->GetTypedComponent(j * 3 + i, 0), float(i));
      EXPECT_EQ(c.values->GetTypedComponent(j * 3 + i, 1), float(10 * j));
    }
  EXPECT_STREQ(SomPakFile::NEIGHBOURHOOD()->Get(c.values->GetInformation()), "gaussian");
  // No line has a word after its values, so there is no labels set at all, rather than one full of
  // empty labels.
  EXPECT_EQ(c.labels, nullptr);
  EXPECT_STREQ(c.values->GetComponentName(0), "column");
  EXPECT_STREQ(c.values->GetComponentName(1), "row");

  // A #n line that does not fit the dimension loses all its names, but the file is still read. The
  // header also leaves out the neighbourhood, and its four words are enough.
  const SomPakFile::Content plain = codebook("#n one two three\n1 rect 1 1\n5\n");
  EXPECT_EQ(plain.topology, MapTopology::Rectangular);
  EXPECT_FALSE(plain.values->HasAComponentName()); // three names for one component
}

TEST(SomPakRead, NumbersInAnyDecimalSyntaxSeparatedByAnyWhiteSpace)
{
  // The carriage returns must count as white space, or neither the header "8" nor the last value
  // would parse. The sign of -0 goes unchecked, since == ignores it.
  const SomPakFile::Content c = data("8\r\n 1e-3\t.5  -2. +3 1E+2 -0 7.25e1 0.000001\r\n");
  EXPECT_EQ(values(c.values),
            (std::vector<float>{1e-3f, 0.5f, -2.0f, 3.0f, 100.0f, -0.0f, 72.5f, 1e-6f}));
  EXPECT_EQ(c.type, DATA);
  // A byte order mark before the first line.
  EXPECT_EQ(values(data("\xEF\xBB\xBF"
                        "1\n2\n")
                       .values),
            std::vector<float>{2.0f});
  // A data file describes no grid, which a width and height of -1 express.
  EXPECT_EQ(c.width, -1);
  EXPECT_EQ(c.height, -1);
  EXPECT_EQ(c.labels, nullptr);
}

TEST(SomPakRead, TrailingLabelsBecomeALabelsSet)
{
  // With dimension 2 the first two words of a line are its values and the rest is its label. Words
  // such as weight=2 and fixed=1,2 are left out of the label, so the fourth tuple gets plain "dog"
  // and shares the entry of the first.
  const SomPakFile::Content c = data("2\n"
                                     "1 2 dog\n"
                                     "3 4\n"            // no label: the empty one
                                     "5 6 cat  tabby\n" // words joined by one blank
                                     "7 8 dog weight=2 fixed=1,2\n"
                                     "9 1 horse\n");
  ASSERT_NE(c.labels, nullptr);
  EXPECT_EQ(std::string(c.labels->GetName()), "set labels");
  EXPECT_EQ(c.labels->GetNumberOfComponents(), 1);
  // Five lines of two values give ten numbers; labels and qualifiers add none.
  EXPECT_EQ(values(c.values).size(), 10u);
  // Distinct labels in order of first appearance, index / (count - 1).
  EXPECT_EQ(LabelTexts::Get(c.labels), (std::vector<std::string>{"dog", "", "cat tabby", "horse"}));
  // Four distinct labels are divided by 3: "dog" is 0, the empty label 1/3, "cat tabby" 2/3 and
  // "horse" 3/3. The second "dog" reuses 0 instead of taking a new number.
  EXPECT_EQ(values(c.labels), (std::vector<float>{0.0f, 1.0f / 3, 2.0f / 3, 0.0f, 1.0f}));
  EXPECT_EQ(tupleLabels(c.labels),
            (std::vector<std::string>{"dog", "", "cat tabby", "dog", "horse"}));

  // A codebook's node labels (as vcal writes them) likewise, one per node.
  const SomPakFile::Content m = codebook("1 rect 2 1 bubble\n0.5 A\n0.25 A\n");
  // With one distinct label, index / (count - 1) would be 0 / 0, so this case needs its own
  // answer.
  ASSERT_NE(m.labels, nullptr);
  EXPECT_EQ(std::string(m.labels->GetName()), "map labels");
  EXPECT_EQ(values(m.labels), (std::vector<float>{0.0f, 0.0f})); // a single label gives 0
}

TEST(SomPakRead, RefusalsNameTheFirstPlaceAtFault)
{
  // One refused text with the reader to use and the start of the message expected from it.
  struct Case
  {
    bool isCodebook;
    std::string text;
    std::string message;
  };
  // The length is given because construction from a plain literal would stop at the embedded zero.
  // The 11 bytes are 2 for the header, 4 for the first tuple and 5 for the second.
  const std::string nul("2\n1 2\n3\0 4\n", 11);
  const Case cases[] = {
      {false, "3\n1 2 3\n\n4 5 y\n", "line 4, column 3: 'y' is not a number"},
      {true, "3 rect 2 1 bubble\n1 2 3\n1 x 3\n",
       "line 3, column 2: 'x' marks a missing value, which a codebook's prototypes cannot have"},
      {false, "3\n1 2\n", "line 2: 2 values where the header says 3"},
      {false, "2\n1 inf\n", "line 2, column 2: 'inf' is not a finite number"},
      {false, "2\n1 1e39\n", "line 2, column 2: '1e39' is not a finite number"},
      {false, "2\n1 0x10\n", "line 2, column 2: '0x10' is not a number"},
      {false, "two\n1 2\n", "line 1: the dimension 'two' is not a whole number above 0"},
      {false, "0\n", "line 1: the dimension '0' is not a whole number above 0"},
      {false, "# only a comment\n2\n", "the file holds no tuples after its header"},
      {false, "", "the file has no first line with the dimension"},
      {false, nul, "line 3: holds a zero byte; this is no text file"},
      {true, "2 rect 2 2 bubble\n1 2\n3 4\n5 6\n",
       "the header names 2 x 2 = 4 nodes, the file holds 3 prototypes"},
      {true, "1 rect 2 1 bubble\n1\n2\n# end\n3\n",
       "line 5: more prototypes than the 2 x 1 nodes of the header"},
      {true, "2 tri 2 2 bubble\n", "line 1: unknown topology 'tri' (known: rect, hexa)"},
      {true, "2 rect 2 2 cone\n", "line 1: unknown neighbourhood 'cone' (known: bubble, gaussian)"},
      {true, "2 rect 2\n",
       "line 1: a codebook header reads \"dim topology xdim ydim neighbourhood\""},
      {true, "2 rect -2 2 bubble\n", "line 1: the map width '-2' is not a whole number above 0"},
      {true, "2 rect 2 2.5 bubble\n", "line 1: the map height '2.5' is not a whole number above 0"},
      {true, "2000000000 rect 2000000000 2000000000 bubble\n",
       "line 1: a map of 2000000000 x 2000000000 nodes of dimension 2000000000 is too large"},
      {true, "3 rect 40000 40000 bubble\n1 2 3\n",
       "line 1: a map of 40000 x 40000 nodes of dimension 3 is too large"},
      {true, "1 rect 99999999999999999999 2 bubble\n",
       "line 1: the map width '99999999999999999999' is not a whole number above 0"},
      {true, "", "the file has no header line"},
  };
  for (const Case& c : cases) {
    try {
      if (c.isCodebook)
        codebook(c.text);
      else
        data(c.text);
      // Reached when nothing was thrown; without it a reader that accepts everything would pass.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SomPakFile::FormatException& e) {
      // Compares the start of the message, so a message may go on after the expected text but not
      // stop short of it. An exception of another type is not caught here and fails the test.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << c.text;
    }
  }
}

// The header asks for 1.6 billion nodes; only what the file holds is read.
TEST(SomPakRead, AHugeHeaderAllocatesNothingAhead)
{
  // As floats these nodes would take 6.4 GB. The header passes the size check, so the refusal
  // comes from comparing the counts once the file has ended.
  try {
    codebook("1 rect 40000 40000 bubble\n0.5\n");
    ADD_FAILURE() << "accepted a codebook 1.6e9 prototypes short";
  } catch (const SomPakFile::FormatException& e) {
    // The whole message is compared here, including the singular "prototype" for a count of 1.
    EXPECT_STREQ(e.what(), "the header names 40000 x 40000 = 1600000000 nodes, the file holds 1 "
                           "prototype");
  }
}

TEST(SomPakRead, FilesAreNamedWithoutTheirExtension)
{
  ScratchDir dir;
  const std::string path = dir.Write("animals.cod", "1 rect 1 1 bubble\n2\n");
  EXPECT_EQ(std::string(SomPakFile::ReadCodebookFile(path).values->GetName()), "animals");
  // The dot in the directory "b.c" starts no extension, and neither does the leading dot of
  // ".hidden". Of several extensions the last one goes.
  EXPECT_EQ(SomPakFile::NameFromPath("/a/b.c/d"), "d");
  EXPECT_EQ(SomPakFile::NameFromPath("x/.hidden"), ".hidden");
  EXPECT_EQ(SomPakFile::NameFromPath("my.data.dat"), "my.data");
  // A file that cannot be opened has its own exception type, so callers can tell it from one with
  // bad content.
  EXPECT_THROW(SomPakFile::ReadDataFile(dir.Path("missing.dat")),
               DataReader::FileNotOpenedException);
}

// Saved and read back: values bit for bit (the shortest text of each
// float), the map's size and topology, neighbourhood and labels.
TEST_F(SomPakSave, SavedFilesReadBackExactly)
{
  ScratchDir dir;
  DSContainer* store = DSContainer::GetMe();
  // The fixed seed repeats the same values on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  // Both passes use the name "som" and the same path. The second must therefore save the newly
  // added map and not the first, or the topology read back would still be rectangular.
  for (MapTopology topology : {MapTopology::Rectangular, MapTopology::Hexagonal}) {
    auto som = vtkSmartPointer<vtkFloatArray>::New();
    som->SetName("som");
    som->SetNumberOfComponents(3);
    // 4 x 3 nodes of 3 components make 36 values. Two are set by hand near the ends of the float
    // range, where text with a fixed number of decimals would fail.
    for (int n = 0; n < 4 * 3 * 3; ++n)
      som->InsertNextValue(n == 5 ? 1e-30f : n == 6 ? 3.4e38f : value(random));
    SomPakFile::NEIGHBOURHOOD()->Set(som->GetInformation(), "gaussian");
    // Component 1 stays unnamed on purpose, and this name contains a blank; the #n line separates
    // names by blanks and can hold neither as it is.
    som->SetComponentName(0, "body mass");
    som->SetComponentName(2, "legs");
    // One text per node, 4 x 3 = 12. Nine stay empty and two nodes share "wolf", so both gaps and
    // repeats make the round trip.
    std::vector<std::string> nodeLabels(12);
    nodeLabels[1] = "wolf";
    nodeLabels[7] = "big cat";
    nodeLabels[8] = "wolf";
    // SaveCodebook is given no labels, just the name "som". The labels set has to carry the name
    // NameFor derives from it to be found in the store.
    auto labels = LabelSet::Make(LabelSet::NameFor("som"), nodeLabels);
    store->AddDS(som, 4, 3, SOM, topology);
    store->AddDS(labels, CLUSTER);

    const std::string path = dir.Path("som.cod");
    SomPakFile::SaveCodebook(path, "som");
    const SomPakFile::Content back = SomPakFile::ReadCodebookFile(path);
    EXPECT_EQ(back.topology, topology);
    EXPECT_EQ(back.width, 4);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(values(back.values), values(som));
    EXPECT_STREQ(SomPakFile::NEIGHBOURHOOD()->Get(back.values->GetInformation()), "gaussian");
    // Names travel as one word each; a missing one as its number.
    EXPECT_STREQ(back.values->GetComponentName(0), "body_mass");
    EXPECT_STREQ(back.values->GetComponentName(1), "1");
    EXPECT_STREQ(back.values->GetComponentName(2), "legs");
    ASSERT_NE(back.labels, nullptr);
    EXPECT_EQ(tupleLabels(back.labels), nodeLabels);
    // The numbers must match as well as the texts. In order of first appearance the empty label is
    // 0, "wolf" 0.5 and "big cat" 1.
    EXPECT_EQ(values(back.labels), values(labels));
  }
  // The two header lines are 20 characters each, hence 40. The file is the one from the second
  // pass, so it says hexa.
  EXPECT_EQ(ScratchDir::Read(dir.Path("som.cod")).substr(0, 40),
            "3 hexa 4 3 gaussian\n#n body_mass 1 legs\n");

  // A data set of other type as a data file; without a labels set no labels.
  auto set = vtkSmartPointer<vtkFloatArray>::New();
  set->SetName("points");
  set->SetNumberOfComponents(2);
  // 123456.789f is really 123456.7890625, and floats of this size lie 1/128 apart. The text
  // 123456.79 is therefore enough to get the same float back.
  for (float v : {0.5f, -1.0f, 1e-7f, 123456.789f})
    set->InsertNextValue(v);
  store->AddDS(set, CLUSTER);
  SomPakFile::SaveData(dir.Path("points.dat"), "points");
  EXPECT_EQ(ScratchDir::Read(dir.Path("points.dat")), "2\n0.5 -1\n1e-07 123456.79\n");
  const SomPakFile::Content back = SomPakFile::ReadDataFile(dir.Path("points.dat"));
  EXPECT_EQ(values(back.values), values(set));
  EXPECT_EQ(back.labels, nullptr);
}

TEST_F(SomPakSave, SavingRefusesWhatTheFormatCannotHold)
{
  ScratchDir dir;
  DSContainer* store = DSContainer::GetMe();
  auto set = vtkSmartPointer<vtkFloatArray>::New();
  set->SetName("points");
  set->SetNumberOfComponents(1);
  set->InsertNextValue(1.0f);
  // Stored without a map size, so there is no grid to write into a codebook header.
  store->AddDS(set, DATA);
  EXPECT_THROW(SomPakFile::SaveCodebook(dir.Path("points.cod"), "points"),
               SomPakFile::FormatException);
  // The target is a directory, which cannot be opened as a file. A name the store does not know
  // ends in the same exception type.
  EXPECT_THROW(SomPakFile::SaveData(dir.Dir(), "points"), DataReader::FileNotOpenedException);
  EXPECT_THROW(SomPakFile::SaveData(dir.Path("none.dat"), "not stored"),
               DataReader::FileNotOpenedException);
  // "nan" would not read back: refused, and nothing is written.
  set->InsertNextValue(std::numeric_limits<float>::quiet_NaN());
  try {
    SomPakFile::SaveData(dir.Path("nan.dat"), "points");
    ADD_FAILURE() << "saved a NaN";
  } catch (const DataReader::NotFiniteException& e) {
    // Tuple and component count from 0 here, unlike the lines and columns in the messages of the
    // reader: the NaN is the second value added, tuple 1.
    EXPECT_EQ(e.Tuple(), 1);
    EXPECT_EQ(e.Component(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("nan.dat")));
}

TEST(DataSetFileDetect, ContentFirstThenExtension)
{
  // The head stands for the start of a file's content and the path supplies the name, so none of
  // these files need exist.
  struct Case
  {
    std::string head;
    std::string path;
    DataSetFiles::Kind kind;
  };
  // For "3\n1 2\n" two values do not fill dimension 3, so the content does not pass as SOM_PAK
  // data. The extension is matched without regard to case (.COD), and a dot in a directory name is
  // no extension. The literal with the byte order mark is split because a hex escape would swallow
  // the digit 2 after it.
  const Case cases[] = {
      {"ShoalMark 0.1\nSOM\n", "a.cod", DataSetFiles::Native},
      {"# comment\n\n 5 hexa 12 8 bubble\n", "a.txt", DataSetFiles::SomPakCodebook},
      {"5 rect 12 8\n", "a", DataSetFiles::SomPakCodebook},
      {"#x\n3\r\n1 2 3", "a.sm", DataSetFiles::SomPakData},
      {"+3\n2 4 6\n", "a", DataSetFiles::SomPakData},
      {"1\n5 dog\n", "a.txt", DataSetFiles::SomPakData},
      {"12\n1 2 3 4 5 6 7 8 9 10 11 12 dog\n", "a", DataSetFiles::SomPakData},
      {"\xEF\xBB\xBF"
       "2 hexa 3 3\n",
       "a", DataSetFiles::SomPakCodebook},
      // One column of numbers is delimited text, and so is anything named .csv.
      {"5\n3\n7\n", "a", DataSetFiles::Delimited},
      // A first line that can be a data row of the file is one: a dimension
      // alone must not fit the lines after it as a row does.
      {"1\n5\n7\n", "x.txt", DataSetFiles::Delimited},
      {"1\n5\n7\n", "x.tsv", DataSetFiles::Delimited},
      {"1\n5\n7\n", "x", DataSetFiles::Delimited},
      {"1\n5\n7\n", "x.dat", DataSetFiles::SomPakData},
      {"+3\n", "a", DataSetFiles::Delimited},
      {"3\n1 2\n", "a", DataSetFiles::Delimited},
      {"2\n1 2\n", "a.csv", DataSetFiles::Delimited},
      {"garbage\n", "a.COD", DataSetFiles::SomPakCodebook},
      {"garbage\n", "dir.dat/a", DataSetFiles::Delimited},
      {"garbage\n", "a.dat", DataSetFiles::SomPakData},
      {"5 tri 12 8\n", "a", DataSetFiles::Delimited},
      {"0\n", "a", DataSetFiles::Delimited},
      {"", "a", DataSetFiles::Delimited},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataSetFiles::Detect(c.head, c.path), c.kind) << c.head << " / " << c.path;

  ScratchDir dir;
  EXPECT_EQ(DataSetFiles::Detect(dir.Write("x.sm", "2\n1 2\n")), DataSetFiles::SomPakData);
  // A file that cannot be read does not throw here; its extension decides.
  EXPECT_EQ(DataSetFiles::Detect(dir.Path("missing.cod")), DataSetFiles::SomPakCodebook);
}

// A one-column text file whose first line is a small whole number keeps
// that number as its first value, whatever it is named (but .dat); a choice
// the content made alone is said on standard error.
TEST(DataSetFileDetect, AFirstValueIsNotTakenForADimension)
{
  ScratchDir dir;
  for (const char* name : {"x.txt", "x.tsv", "x.csv", "x"}) {
    SCOPED_TRACE(name);
    // Made anew for each name, so that Err holds the output of this pass alone.
    ConsoleCapture console;
    // The text could also mean dimension 1 with the two tuples 5 and 7. Three values show that the
    // leading 1 was kept as data.
    const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(dir.Write(name, "1\n5\n7\n"));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].type, DATA);
    ASSERT_EQ(sets[0].array->GetNumberOfValues(), 3);
    EXPECT_EQ(sets[0].array->GetValue(0), 1.0f);
    EXPECT_EQ(sets[0].array->GetValue(2), 7.0f);
    // The extension .csv settles the format by itself, so the message about an ambiguous first
    // line is not expected for it.
    if (std::string(name) != "x.csv") {
      EXPECT_EQ(console.Err(), "\"" + dir.Path(name) +
                                   "\": read as delimited text; its first line could also be the "
                                   "dimension of a SOM_PAK data file, which the extension .dat "
                                   "would say.\n");
    }
  }
  ConsoleCapture console;
  // The same bytes under .dat: now 1 is the dimension, which leaves 5 and 7 as the two values, and
  // nothing is printed.
  const std::vector<DataSetFiles::Set> dat = DataSetFiles::Read(dir.Write("x.dat", "1\n5\n7\n"));
  ASSERT_EQ(dat.size(), 1u);
  EXPECT_EQ(dat[0].array->GetNumberOfValues(), 2);
  EXPECT_EQ(console.Err(), "");
  // Rows of two numbers cannot continue a first row of one, so here the content points to
  // dimension 2 although .txt says nothing about it.
  const std::vector<DataSetFiles::Set> txt = DataSetFiles::Read(dir.Write("y.txt", "2\n5 6\n7 8\n"));
  ASSERT_EQ(txt.size(), 1u);
  EXPECT_EQ(txt[0].array->GetNumberOfTuples(), 2);
  EXPECT_EQ(console.Err(), "\"" + dir.Path("y.txt") +
                               "\": read as a SOM_PAK data file of dimension 2 (its first line "
                               "holds the dimension alone).\n");
}

// SOM_PAK files read in pieces on several threads give what one thread
// gives: values to the bit, labels and their numbering, component names,
// the missing-values mark, the transform of the comments, warnings, and the
// message naming the first line at fault.
#include "data/DataTransform.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/SomPakFile.h"

#include "support/ConsoleCapture.h"
#include "support/ScratchDir.h"

#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationStringKey.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Holds what a caller can observe of one read as plain values, so that two reads can be compared
// after their arrays are gone. When the read is refused, the fields taken from the content keep
// their defaults.
struct Outcome
{
  std::string message; // of the refusal; empty when read
  std::string err;
  // Bit patterns instead of floats, because == would accept 0 for -0 and reject a NaN compared
  // with itself.
  std::vector<std::uint32_t> bits;
  int dim = 0;
  std::vector<std::string> names;
  bool missing = false;
  std::string transform;
  std::string neighbourhood;
  int width = -1;
  int height = -1;
  int topology = -1;
  std::vector<std::string> labelTexts;
  std::vector<float> labelValues;
  std::string labelName;
};

// Copies with memcpy, the defined way to see a float's bits as an integer; it relies on floats of
// 4 bytes. An empty array skips the copy, so no pointer into it is needed.
std::vector<std::uint32_t> bitsOf(vtkFloatArray* a)
{
  std::vector<std::uint32_t> bits(std::size_t(a->GetNumberOfValues()));
  if (!bits.empty())
    std::memcpy(bits.data(), a->GetPointer(0), bits.size() * sizeof(float));
  return bits;
}

// Runs the read and records either its content or its refusal. Only FormatException counts as a
// refusal; another exception leaves this function and fails the test.
Outcome outcomeOf(bool codebook, const std::function<SomPakFile::Content()>& read)
{
  Outcome o;
  // Has to exist before read() is called, or warnings printed while reading would be missed.
  ConsoleCapture console;
  try {
    const SomPakFile::Content c = read();
    o.bits = bitsOf(c.values);
    o.dim = c.values->GetNumberOfComponents();
    // An unnamed component gives a null pointer, from which no std::string may be built, so "-"
    // takes its place.
    for (int k = 0; k < o.dim; ++k)
      o.names.push_back(c.values->GetComponentName(k) ? c.values->GetComponentName(k) : "-");
    o.missing = MissingValues::Marked(c.values);
    if (DataTransform::Has(c.values))
      o.transform = DataTransform::Get(c.values).Text();
    // HasInformation is asked first because GetInformation creates the information object when
    // there is none.
    if (codebook && c.values->HasInformation() &&
        SomPakFile::NEIGHBOURHOOD()->Get(c.values->GetInformation()))
      o.neighbourhood = SomPakFile::NEIGHBOURHOOD()->Get(c.values->GetInformation());
    o.width = c.width;
    o.height = c.height;
    o.topology = int(c.topology);
    if (c.labels) {
      o.labelTexts = LabelTexts::Get(c.labels);
      o.labelName = c.labels->GetName();
      for (vtkIdType t = 0; t < c.labels->GetNumberOfTuples(); ++t)
        o.labelValues.push_back(c.labels->GetValue(t));
    }
  } catch (const SomPakFile::FormatException& e) {
    o.message = e.what();
  }
  // Taken after the catch, so that warnings printed before a refusal are compared too.
  o.err = console.Err();
  return o;
}

// EXPECT throughout, so one run shows every field that differs and not just the first.
void expectSame(const Outcome& a, const Outcome& b)
{
  EXPECT_EQ(a.message, b.message);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(a.bits, b.bits);
  EXPECT_EQ(a.dim, b.dim);
  EXPECT_EQ(a.names, b.names);
  EXPECT_EQ(a.missing, b.missing);
  EXPECT_EQ(a.transform, b.transform);
  EXPECT_EQ(a.neighbourhood, b.neighbourhood);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.topology, b.topology);
  EXPECT_EQ(a.labelTexts, b.labelTexts);
  EXPECT_EQ(a.labelValues, b.labelValues);
  EXPECT_EQ(a.labelName, b.labelName);
}

// Lines of three values each, numbered so that no two are alike.
std::string tuples(int from, int count, const std::string& end = "\n")
{
  std::string text;
  // For example i = 8 gives "8.25 -8e-3 1". The end follows the third value directly, so callers
  // can pass " b\n" to add a label or "\r\n" to change the line end. i = 0 gives -0e-3, a negative
  // zero that the comparison by bits can tell from 0.
  for (int i = from; i < from + count; ++i)
    text += std::to_string(i) + ".25 -" + std::to_string(i) + "e-3 " + std::to_string(i % 7) + end;
  return text;
}

// Head and tail are separate so that a case can put tuples between the two halves of one
// transform. The head followed at once by "#t end" makes the transform that does not read.
const std::string transformHead = "#t ShoalMark transform 1\n#t step standardize 0 1\n";
const std::string transformTail = "#t source s\n#t 0.5 2\n#t -1 4\n#t end\n";

struct Case
{
  const char* what;
  bool codebook;
  std::string text;
};

std::vector<Case> cases()
{
  const std::string data = "3\n";
  // 5 x 8 is 40 nodes. The codebook cases below are built around that number: 20 + 20 and 30 + 1 +
  // 9 fill the map, 39 are too few and 42 too many.
  const std::string map = "3 hexa 5 8 gaussian\n";
  std::vector<Case> c{
      {"comments and blank lines", false,
       data + "# made by hand\n" + tuples(0, 10) + "\n\n  # between\n\t\n" + tuples(10, 10) +
           "#\n"},
      {"CR LF", false, data + tuples(0, 12, "\r\n") + "\r\n" + tuples(12, 12, "\r\n")},
      {"the last line without a line end", false, data + tuples(0, 20) + "1 2 3"},
      {"labels after lines without", false,
       data + tuples(0, 6) + "1 2 3 cat\n4 5 6 dog  sat\n7 8 9 weight=2 cat\n" + tuples(6, 5) +
           "1 1 1 fixed=3,4 bird\n2 2 2 cat\r\n3 3 3 dog sat\n" + tuples(11, 8)},
      {"labels from the first line on", false,
       data + "0 0 0 a\n" + tuples(0, 9, " b\n") + tuples(9, 9, " a\n") + tuples(30, 4)},
      {"missing values", false,
       data + tuples(0, 8) + "x 1 2\n3 x x a\n" + tuples(8, 8) + "x x x\n" + tuples(16, 4)},
      {"names and a transform in two places", false,
       data + transformHead + "#n first second third\n" + tuples(0, 10) + transformTail +
           "#n not these\n" + tuples(10, 10)},
      {"names that do not fit", false, data + "#n one two\n" + tuples(0, 25)},
      {"a transform that does not read", false,
       data + tuples(0, 10) + transformHead + "#t end\n" + tuples(10, 10)},
      {"a bad value in the last line", false, data + tuples(0, 30) + "1 2 3e\n"},
      {"a bad value early", false, data + tuples(0, 1) + "1 nan 3\n" + tuples(1, 30)},
      {"an infinite value late", false, data + tuples(0, 20) + "1 2 1e40\n" + tuples(20, 3)},
      {"a line a value short", false, data + tuples(0, 20) + "1 2\n" + tuples(20, 3)},
      {"a zero byte late", false, data + tuples(0, 20) + std::string("1 2 3 a\0b\n", 10)},
      {"a codebook", true,
       map + "# map\n" + tuples(0, 20, " n\r\n") + "\n" + tuples(20, 20, "\r\n")},
      {"a codebook with a missing value", true, map + tuples(0, 30) + "1 x 3\n" + tuples(30, 9)},
      {"a codebook with too many prototypes", true, map + tuples(0, 40) + "\n#\n" + tuples(40, 2)},
      {"a codebook with too few prototypes", true, map + tuples(0, 39) + "\n"},
      {"a codebook ending in comments", true, map + tuples(0, 40) + "# end\n\n\n"},
      {"found by fuzzing", false,
       "2\n1 9 a b1\n#n a b c\n1 2 3 cat\r\n\n# c\n4 x 6\n7 8 9 dog weight-2\n#t step "
       "standardize 0 1\n3 4 weight=2 fixed=1,2 c\n5 6\n"},
  };
  // Random lines: values, "x", labels, comments, blanks, CR and bad tokens.
  std::mt19937 random(11);
  const std::vector<std::string> tokens{"1",  "-2.5",     "3e2", "x",  "x", "a",  "bb", "#",
                                        "#t", "weight=1", "1e",  "+4", " ", "\t", "\r"};
  // Every fourth round is a codebook, 10 of the 40. With 1 to 60 lines against 40 nodes, many of
  // these end in a refusal, whose message then has to agree.
  for (int round = 0; round < 40; ++round) {
    std::string text = round % 4 == 0 ? map : data;
    const int lines = std::uniform_int_distribution<int>(1, 60)(random);
    for (int l = 0; l < lines; ++l) {
      // About nine lines in ten are well formed, which lets some faults come late in the text,
      // after several pieces.
      const bool good = std::uniform_int_distribution<int>(0, 9)(random) > 0;
      if (good) {
        text += tuples(l, 1, "");
        // Indices 5 and 6 are the labels "a" and "bb". Changing the order of the tokens would
        // change what is appended here.
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0)
          text += " " + tokens[std::uniform_int_distribution<std::size_t>(5, 6)(random)];
      } else {
        // Zero tokens give a blank line, and a "\r" may land in the middle of one.
        const int n = std::uniform_int_distribution<int>(0, 5)(random);
        for (int t = 0; t < n; ++t)
          text += tokens[std::uniform_int_distribution<std::size_t>(0, tokens.size() - 1)(random)] +
                  " ";
      }
      text += "\n";
    }
    c.push_back({"random", round % 4 == 0, text});
  }
  return c;
}

// Nine piece sizes with two line limits each make 18 splits. The smallest pieces are shorter than
// a line, so borders fall inside numbers, labels and CR LF pairs. A limit of 3 bytes is below the
// length of a tuple line, while 1 MiB is above any line here.
std::vector<FilePieces::Split> smallPieces()
{
  std::vector<FilePieces::Split> splits;
  for (const long long piece : {1LL, 2LL, 3LL, 5LL, 8LL, 13LL, 31LL, 64LL, 200LL})
    for (const long long line : {3LL, 1LL << 20}) {
      FilePieces::Split split;
      split.threads = 3;
      split.smallBytes = 0;
      split.pieceBytes = piece;
      split.lineBytes = line;
      splits.push_back(split);
    }
  return splits;
}

TEST(SomPakPieces, PiecesOnSeveralThreadsReadAsOneThread)
{
  ScratchDir dir;
  FilePieces::Split one;
  one.threads = 1;
  int index = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string(c.what) + " (case " + std::to_string(index) + ")");
    // The array takes its name from the file, so the stream reader below must get the same one.
    // The index has already moved on by then, hence index - 1 there.
    const std::string path = dir.Write("case" + std::to_string(index++) + ".dat", c.text);
    const auto readFile = [&](const FilePieces::Split& split) {
      return outcomeOf(c.codebook, [&] {
        // The flag picks the reader; the extension plays no part, as codebooks are written to .dat
        // files here too.
        return c.codebook ? SomPakFile::ReadCodebookFile(path, split)
                          : SomPakFile::ReadDataFile(path, split);
      });
    };
    const Outcome expected = readFile(one);
    // One thread reads the file as the stream reader reads its bytes.
    expectSame(expected, outcomeOf(c.codebook, [&] {
                 std::istringstream in(c.text);
                 return c.codebook
                            ? SomPakFile::ReadCodebook(in, "case" + std::to_string(index - 1))
                            : SomPakFile::ReadData(in, "case" + std::to_string(index - 1));
               }));
    for (const FilePieces::Split& split : smallPieces()) {
      SCOPED_TRACE("pieces of " + std::to_string(split.pieceBytes) + " bytes, lines up to " +
                   std::to_string(split.lineBytes));
      expectSame(expected, readFile(split));
    }
    // Stops after the first case that fails, as the remaining ones would bury its output under up
    // to 18 splits each.
    if (HasFailure())
      return;
  }
}

// The cases above mean what they say: the messages name the right lines.
TEST(SomPakPieces, TheFirstLineAtFaultIsNamedWhateverThePieces)
{
  ScratchDir dir;
  FilePieces::Split tiny;
  tiny.threads = 3;
  tiny.smallBytes = 0;
  // Seven bytes are fewer than any tuple line has, the shortest being "0.25 -0e-3 0", so every
  // such line crosses a border.
  tiny.pieceBytes = 7;
  const std::string late = dir.Write("late.dat", "3\n" + tuples(0, 30) + "1 2 3e\n");
  EXPECT_EQ(outcomeOf(false, [&] { return SomPakFile::ReadDataFile(late, tiny); }).message,
            "line 32, column 3: '3e' is not a number");
  const std::string early =
      dir.Write("early.dat", "3\n" + tuples(0, 1) + "1 nan 3\n" + tuples(1, 30));
  EXPECT_EQ(outcomeOf(false, [&] { return SomPakFile::ReadDataFile(early, tiny); }).message,
            "line 3, column 2: 'nan' is not a finite number");
  const std::string many =
      dir.Write("many.cod", "3 rect 2 20\n" + tuples(0, 40) + "\n#\n" + tuples(40, 2));
  EXPECT_EQ(outcomeOf(true, [&] { return SomPakFile::ReadCodebookFile(many, tiny); }).message,
            "line 44: more prototypes than the 2 x 20 nodes of the header");
  // The first label appears on the 21st tuple. The 20 before it must still get the empty label,
  // and it must be numbered first although their pieces hold no label at all.
  const std::string labelled =
      dir.Write("labelled.dat", "3\n" + tuples(0, 20) + "1 2 3 z\n" + tuples(20, 20, " a\n"));
  const Outcome o = outcomeOf(false, [&] { return SomPakFile::ReadDataFile(labelled, tiny); });
  EXPECT_EQ(o.labelTexts, (std::vector<std::string>{"", "z", "a"}));
  ASSERT_EQ(o.labelValues.size(), 41u);
  // Three distinct labels are divided by 2. Tuple 19 is the last without a label (0), tuple 20 has
  // "z" (1/2) and tuple 40 is the last with "a" (2/2).
  EXPECT_EQ(o.labelValues[19], 0.0f);
  EXPECT_EQ(o.labelValues[20], 0.5f);
  EXPECT_EQ(o.labelValues[40], 1.0f);
}
} // namespace

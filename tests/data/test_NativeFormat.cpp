/*
 * Checks reading and saving of the native text format: a version line, a type, a name, integer
 * counts and then the values. Most reads go through readWithDataReader, which turns one use of
 * DataReader into an Outcome; readWithStandardStreams builds the Outcome to compare with from
 * plain stream extraction. The fixture gives each test a fresh directory and an empty DSContainer,
 * the shared store from which SaveFile takes a data set by its name. Several save tests also check
 * the old content and the directory listing, which shows whether a refused save left anything
 * behind. Tests that change signal handling or the file size limit put it back before they end, as
 * both belong to the whole process.
 */
#include "data/DSContainer.h"
#include "data/DataReader.h"

#include "support/ConsoleCapture.h"

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
const std::string header = "ShoalMark 0.1\n";

// What a read leaves behind: the exception (empty on success), the console,
// and the reader's members.
struct Outcome
{
  std::string exception;
  std::string out;
  std::string err;
  // The defaults from here on equal the reader's state after Init, so a file refused at its first
  // line still compares equal field by field.
  format type = ERR;
  int dim = -1;
  int points = -1;
  int width = -1;
  int height = -1;
  std::string name;
  std::vector<float> values;
};

// Compares bits and not values, so -0 and 0 count as different. Empty vectors are handled first
// because their data() may be null, which memcmp does not allow.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
  return a.size() == b.size() &&
    (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Leaves out the standard output, which readWithStandardStreams does not fill in. The input goes
// into the trace so that a failing random case can be repeated.
void expectSame(const Outcome& expected, const Outcome& actual, const std::string& input)
{
  SCOPED_TRACE("input: [" + input + "]");
  EXPECT_EQ(actual.exception, expected.exception);
  EXPECT_EQ(actual.err, expected.err);
  EXPECT_EQ(actual.type, expected.type);
  EXPECT_EQ(actual.dim, expected.dim);
  EXPECT_EQ(actual.points, expected.points);
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_EQ(actual.name, expected.name);
  EXPECT_TRUE(sameBits(actual.values, expected.values))
    << actual.values.size() << " values against " << expected.values.size();
}

// Runs one read and records how it ended. The state is collected after a failure too, so the tests
// can check what a refused file left in the reader. An exception of a type not caught here passes
// on to the caller.
Outcome readWithDataReader(const std::string& path, const FilePieces::Split& split = {})
{
  Outcome o;
  ConsoleCapture console; // also takes the reader's farewell line
  // Declared after the capture and so destroyed before it, while the farewell line is still
  // caught. The output is copied earlier, so o.out does not contain that line.
  DataReader reader;
  reader.Init();
  reader.SetSplit(split);
  try
  {
    reader.OpenFile(path);
  }
  catch (const DataReader::FileNotOpenedException&)
  {
    o.exception = "FileNotOpenedException";
  }
  catch (const DataReader::WrongFormatException&)
  {
    o.exception = "WrongFormatException";
  }
  catch (const DataReader::UnknownDSTypeException&)
  {
    o.exception = "UnknownDSTypeException";
  }
  catch (const DataReader::NotEnoughFloatsException&)
  {
    o.exception = "NotEnoughFloatsException";
  }
  o.out = console.Out();
  o.err = console.Err();
  o.type = reader.GetFormat();
  o.dim = reader.GetNumberOfElements();
  o.points = reader.GetNumberOfPoints();
  o.width = reader.GetDimensionX();
  o.height = reader.GetDimensionY();
  vtkFloatArray* array = reader.GetDataArray();
  o.name = array->GetName() ? array->GetName() : "";
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
  {
    o.values.push_back(array->GetValue(i));
  }
  return o;
}

// The reading algorithm written plainly with the standard extraction, as the
// yardstick for the reader.
Outcome readWithStandardStreams(const std::string& path)
{
  Outcome o;
  std::ostringstream err;
  std::ifstream in(path.c_str());
  if (!in.is_open())
  {
    o.exception = "FileNotOpenedException";
    return o;
  }
  // Ends the read with the fields set so far, since the reader keeps what it had parsed before a
  // failure and expectSame compares those members too.
  auto finish = [&](const char* exception) {
    o.exception = exception;
    o.err = err.str();
    return o;
  };
  std::string line;
  std::getline(in, line);
  if (line != "ShoalMark 0.1")
  {
    err << "Wrong file type!" << std::endl;
    return finish("WrongFormatException");
  }
  // getline sets the end-of-file state when the text stops without a line break. A file that is
  // just "ShoalMark 0.1" therefore has the right first line but fails here, without a message.
  if (!in.good())
  {
    return finish("WrongFormatException");
  }
  std::getline(in, line);
  if (line == "SOM")
  {
    o.type = SOM;
  }
  else if (line == "CLUSTER")
  {
    o.type = CLUSTER;
  }
  else if (line == "DATA")
  {
    o.type = DATA;
  }
  else
  {
    err << "Unknown data set type. Known types are SOM, CLUSTER, and DATA." << std::endl;
    return finish("UnknownDSTypeException");
  }
  if (!in.good())
  {
    return finish("WrongFormatException");
  }
  std::getline(in, o.name);
  // Pointers to the fields in the order the file gives them: components, then width and height for
  // a SOM or the number of points for the other types.
  std::vector<int*> integers = { &o.dim };
  if (o.type == SOM)
  {
    integers.push_back(&o.width);
    integers.push_back(&o.height);
  }
  else
  {
    integers.push_back(&o.points);
  }
  for (int* target : integers)
  {
    // Asks for good() before each integer, so a file that ends directly behind one integer fails
    // when another is due: "2" at the end of the file leaves nothing for the number of points.
    if (!in.good())
    {
      return finish("WrongFormatException");
    }
    in >> *target;
  }
  // Tests fail() and not good(), because the last integer may end the file. "2", "3" and then the
  // end is a whole header that fails later for want of values.
  if (in.fail())
  {
    return finish("WrongFormatException");
  }
  if (o.type == SOM)
  {
    // Widened before multiplying: 65536 * 65536 is 4294967296, more than an int holds, while 46340
    // * 46340 is 2147395600 and fits. The sides are tested for their sign as well, since -2 * -3
    // would pass as 6 nodes.
    const long long nodes = static_cast<long long>(o.width) * o.height;
    if (o.width < 0 || o.height < 0 || nodes > std::numeric_limits<int>::max())
    {
      return finish("WrongFormatException");
    }
    o.points = static_cast<int>(nodes);
  }
  const long long total = static_cast<long long>(o.dim) * o.points;
  // An empty data set may not claim more than 2^20 components.
  if (o.dim < 1 || o.points < 0 || total > std::numeric_limits<int>::max() ||
    (total == 0 && o.dim > (1 << 20)))
  {
    return finish("WrongFormatException");
  }
  float v;
  // The size is tested before the extraction, so the loop does not consume a value behind the last
  // one. That value is left for the check for surplus values below.
  while (static_cast<long long>(o.values.size()) < total && in >> v)
  {
    o.values.push_back(v);
  }
  if (static_cast<long long>(o.values.size()) < total)
  {
    err << "End of file reached before <dimension> * <number of data points> floats could be read."
        << std::endl;
    return finish("NotEnoughFloatsException");
  }
  // Only a further number brings the warning. Text such as "end" makes the extraction fail and is
  // passed over in silence.
  if (in >> v)
  {
    err << std::endl
        << "WARNING: There are still values to be found after reading <dimension> * <# of points> values!"
        << std::endl
        << "You might want to check your data file. (" << path << ")" << std::endl;
  }
  return finish("");
}

class NativeFormatTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // mkdtemp replaces the six X in place, so it needs a writable string and not the temporary
    // path itself.
    std::string pattern = (fs::temp_directory_path() / "shoalmark-native-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir = pattern;
    ConsoleCapture quiet;
    // The store outlives a single test; deleting it makes the next GetMe start without data sets.
    // The capture takes whatever the deletion prints.
    DSContainer::Delete();
  }
  void TearDown() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
    fs::remove_all(dir);
  }

  // Calls that use the default file name replace each other's file, so a returned path is good
  // until the next such call.
  std::string write(const std::string& content, const std::string& file = "input.txt")
  {
    const std::string path = (dir / file).string();
    // A fresh file each time: rewriting a truncated one makes some file systems flush it.
    fs::remove(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path;
  }

  static std::string slurp(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  Outcome read(const std::string& content)
  {
    return readWithDataReader(write(content));
  }

  // Stores an array the way the add command does and returns it.
  vtkFloatArray* store(const std::string& name, int components, const std::vector<float>& values,
    format type, int width = -1, int height = -1)
  {
    // New gives this function one reference and the store takes its own, so the Delete below drops
    // ours without destroying the array. The returned pointer is valid for as long as the store
    // keeps the data set.
    vtkFloatArray* array = vtkFloatArray::New();
    array->SetName(name.c_str());
    array->SetNumberOfComponents(components);
    // The values have to fill whole tuples, as the division drops a remainder: 6 values of 2
    // components make 3 tuples.
    array->SetNumberOfTuples(vtkIdType(values.size()) / components);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
      array->SetValue(vtkIdType(i), values[i]);
    }
    ConsoleCapture quiet;
    DSContainer::GetMe()->AddDS(array, width, height, type);
    array->Delete();
    return array;
  }

  std::vector<std::string> filesInDir() const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
    {
      names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted to be comparable with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
};
} // namespace

TEST_F(NativeFormatTest, ReadsDataAndSomFiles)
{
  const Outcome data = read(header + "DATA\nabc\n2\n3\n1 2\n3 4\n5 6\n");
  EXPECT_EQ(data.exception, "");
  EXPECT_EQ(data.err, "");
  EXPECT_EQ(data.type, DATA);
  EXPECT_EQ(data.name, "abc");
  EXPECT_EQ(data.dim, 2);
  EXPECT_EQ(data.points, 3);
  EXPECT_EQ(data.width, -1);
  EXPECT_EQ(data.height, -1);
  EXPECT_EQ(data.values, (std::vector<float>{ 1, 2, 3, 4, 5, 6 }));

  // 4 components on a map of 10 by 8 nodes need 4 * 80 = 320 values. Each value is its own index,
  // so the last one, component 3 of tuple 79, is 79 * 4 + 3 = 319.
  std::string som = header + "SOM\nmap\n4\n10\n8\n";
  for (int i = 0; i < 320; ++i)
  {
    som += std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
  }
  ConsoleCapture console;
  DataReader reader;
  reader.Init();
  reader.OpenFile(write(som));
  EXPECT_EQ(reader.GetFormat(), SOM);
  EXPECT_EQ(reader.GetNumberOfElements(), 4);
  EXPECT_EQ(reader.GetNumberOfPoints(), 80);
  EXPECT_EQ(reader.GetDimensionX(), 10);
  EXPECT_EQ(reader.GetDimensionY(), 8);
  EXPECT_EQ(reader.GetDataArray()->GetNumberOfComponents(), 4);
  EXPECT_EQ(reader.GetDataArray()->GetNumberOfTuples(), 80);
  EXPECT_EQ(reader.GetDataArray()->GetComponent(79, 3), 319.0);
  EXPECT_EQ(console.Err(), "");
}

TEST_F(NativeFormatTest, NamesKeepBlanksAndMayBeEmpty)
{
  EXPECT_EQ(read(header + "DATA\nmy data set\n1\n1\n5\n").name, "my data set");
  EXPECT_EQ(read(header + "DATA\n  padded  \n1\n1\n5\n").name, "  padded  ");
  // The empty line is taken as the name. Were it skipped, the first count would become the name
  // and the header would run short.
  const Outcome empty = read(header + "CLUSTER\n\n1\n1\n5\n");
  EXPECT_EQ(empty.exception, "");
  EXPECT_EQ(empty.name, "");
  // A carriage return belongs to the line.
  EXPECT_EQ(read(header + "DATA\ndos\r\n1\n1\n5\n").name, "dos\r");
}

TEST_F(NativeFormatTest, ValuesMaySpreadOverLinesAndWhiteSpace)
{
  const std::vector<float> expected{ 1, 2, 3, 4, 5, 6 };
  // The header asks for 3 components and 2 tuples. Line ends have no meaning among the values, and
  // vertical tabs and form feeds separate them just as blanks do.
  for (const char* body : { "1 2 3 4 5 6", "1\n2\n3\n4\n5\n6\n", "1\t2\r\n3\v4\f5\n\n\n6   ",
         "\n\n  1 2 3\n4 5 6" })
  {
    const Outcome o = read(header + "DATA\nx\n3\n2\n" + body);
    EXPECT_EQ(o.exception, "") << body;
    EXPECT_EQ(o.values, expected) << body;
  }
}

TEST_F(NativeFormatTest, MissingAndExtraValues)
{
  const std::string notEnough =
    "End of file reached before <dimension> * <number of data points> floats could be read.\n";
  // Six values are due. The sixth is absent, is a word, or breaks off after the exponent sign, and
  // the three cases are reported alike.
  for (const char* body : { "1 2 3 4 5", "1 2 3 4 5\n", "1 2 3 4 5 x", "1 2 3 4 5 1.5e" })
  {
    const Outcome o = read(header + "DATA\nshort\n2\n3\n" + body);
    EXPECT_EQ(o.exception, "NotEnoughFloatsException") << body;
    EXPECT_EQ(o.err, notEnough) << body;
    // The five values before the fault stay in the reader's array, which is not padded to the
    // promised size.
    EXPECT_EQ(o.values.size(), 5u) << body;
  }

  // The 7 is a number behind the sixth value, which is enough for the warning; the read still
  // succeeds with the six values asked for.
  const std::string path = write(header + "DATA\nlong\n2\n3\n1 2 3 4 5 6 7 and more\n8\n");
  const Outcome extra = readWithDataReader(path);
  EXPECT_EQ(extra.exception, "");
  EXPECT_EQ(extra.values, (std::vector<float>{ 1, 2, 3, 4, 5, 6 }));
  EXPECT_EQ(extra.err,
    "\nWARNING: There are still values to be found after reading <dimension> * <# of points> "
    "values!\nYou might want to check your data file. (" +
      path + ")\n");

  // What follows the six values is no number to the stream extraction, "nan" included, so there is
  // no warning.
  for (const char* tail : { "1 2 3 4 5 6 end", "1 2 3 4 5 6\nnan\n", "1 2 3 4 5 6 .x" })
  {
    const Outcome o = read(header + "DATA\nword\n2\n3\n" + tail);
    EXPECT_EQ(o.exception, "") << tail;
    EXPECT_EQ(o.err, "") << tail;
  }
}

TEST_F(NativeFormatTest, HeaderWithoutPointsIsAnEmptyDataSet)
{
  // The second and third bodies end or go on right behind a zero count. A SOM is empty when either
  // side is 0, as with 0 by 5 or 4 by 0, and the component count of 3 is kept even so.
  for (const char* file : { "DATA\nnone\n3\n0\n", "DATA\nnone\n3\n0", "SOM\nnone\n3\n0\n5",
         "SOM\nnone\n3\n4\n0\n  " })
  {
    ConsoleCapture console;
    DataReader reader;
    reader.Init();
    EXPECT_NO_THROW(reader.OpenFile(write(header + file))) << file;
    EXPECT_EQ(reader.GetNumberOfPoints(), 0) << file;
    EXPECT_EQ(reader.GetDataArray()->GetNumberOfComponents(), 3) << file;
    EXPECT_EQ(reader.GetDataArray()->GetNumberOfTuples(), 0) << file;
    EXPECT_EQ(console.Err(), "") << file;
  }
}

// Every malformed file ends in its exception; the store is not touched.
TEST_F(NativeFormatTest, MalformedFilesEndInTheirException)
{
  vtkFloatArray* stored = store("kept", 1, { 1 }, DATA);
  struct Case
  {
    std::string content;
    const char* exception;
    const char* err;
  };
  const char* wrongType = "Wrong file type!\n";
  const char* unknownType = "Unknown data set type. Known types are SOM, CLUSTER, and DATA.\n";
  const char* notEnough =
    "End of file reached before <dimension> * <number of data points> floats could be read.\n";
  // A header line needs its line break and an integer needs something behind it, except for the
  // last integer, which may end the file. Counts are judged before values are read: 65536 * 65536
  // points exceed an int and make a wrong format, while one component with 2147483647 points is a
  // valid header that runs out of values.
  const std::vector<Case> cases = {
    // truncated at every field
    { "", "WrongFormatException", wrongType },
    { "ShoalMark", "WrongFormatException", wrongType },
    { "ShoalMark 0.1", "WrongFormatException", "" },
    { header, "UnknownDSTypeException", unknownType },
    { header + "DAT", "UnknownDSTypeException", unknownType },
    { header + "DATA", "WrongFormatException", "" },
    { header + "DATA\n", "WrongFormatException", "" },
    { header + "DATA\nname", "WrongFormatException", "" },
    { header + "DATA\nname\n", "WrongFormatException", "" },
    { header + "DATA\nname\n2", "WrongFormatException", "" },
    { header + "DATA\nname\n2\n", "WrongFormatException", "" },
    { header + "DATA\nname\n2\n3", "NotEnoughFloatsException", notEnough },
    { header + "DATA\nname\n2\n3\n", "NotEnoughFloatsException", notEnough },
    { header + "DATA\nname\n2\n3\n1 2 3", "NotEnoughFloatsException", notEnough },
    { header + "SOM\nname\n2\n", "WrongFormatException", "" },
    { header + "SOM\nname\n2\n3\n", "WrongFormatException", "" },
    { header + "SOM\nname\n2\n3\n1", "NotEnoughFloatsException", notEnough },
    // wrong headers
    { "ShoalMark 0.1 \nDATA\nx\n1\n1\n1\n", "WrongFormatException", wrongType },
    { "shoalmark 0.1\nDATA\nx\n1\n1\n1\n", "WrongFormatException", wrongType },
    { "ShoalMark 0.2\nDATA\nx\n1\n1\n1\n", "WrongFormatException", wrongType },
    { "CDataset 0.1\nDATA\nx\n1\n1\n1\n", "WrongFormatException", wrongType },
    { "\xef\xbb\xbfShoalMark 0.1\nDATA\nx\n1\n1\n1\n", "WrongFormatException", wrongType },
    { header + "som\nx\n1\n1\n1\n", "UnknownDSTypeException", unknownType },
    { header + "DATA \nx\n1\n1\n1\n", "UnknownDSTypeException", unknownType },
    { header + "\nDATA\nx\n1\n1\n1\n", "UnknownDSTypeException", unknownType },
    // Windows line ends fail at the header already
    { "ShoalMark 0.1\r\nDATA\r\nx\r\n1\r\n1\r\n1\r\n", "WrongFormatException", wrongType },
    { header + "DATA\r\nx\n1\n1\n1\n", "UnknownDSTypeException", unknownType },
    // header integers that are not integers
    { header + "DATA\nx\ntwo\n1\n1\n", "WrongFormatException", "" },
    { header + "DATA\nx\n1.5\n1\n1\n", "WrongFormatException", "" },
    { header + "DATA\nx\n0x10\n1\n1\n", "WrongFormatException", "" },
    { header + "DATA\nx\n- 1\n1\n1\n", "WrongFormatException", "" },
    { header + "DATA\nx\n1\n2147483648\n1\n", "WrongFormatException", "" },
    { header + "SOM\nx\n1\n2\nthree\n1\n", "WrongFormatException", "" },
    // absurd counts
    { header + "DATA\nx\n0\n1\n1\n", "WrongFormatException", "" },
    { header + "DATA\nx\n-3\n1\n1\n", "WrongFormatException", "" },
    { header + "DATA\nx\n1\n-1\n1\n", "WrongFormatException", "" },
    { header + "SOM\nx\n1\n-2\n-3\n1\n", "WrongFormatException", "" },
    { header + "SOM\nx\n1\n5\n-1\n1\n", "WrongFormatException", "" },
    { header + "SOM\nx\n1\n65536\n65536\n1\n", "WrongFormatException", "" },
    { header + "DATA\nx\n65536\n65536\n1\n", "WrongFormatException", "" },
    { header + "DATA\nx\n2147483647\n0\n", "WrongFormatException", "" },
    { header + "DATA\nx\n1\n2147483647\n1 2 3\n", "NotEnoughFloatsException", notEnough },
    { header + "DATA\nx\n2147483647\n1\n1 2 3\n", "NotEnoughFloatsException", notEnough },
    { header + "SOM\nx\n1\n46340\n46340\n1\n", "NotEnoughFloatsException", notEnough },
  };
  for (const Case& c : cases)
  {
    const Outcome o = read(c.content);
    EXPECT_EQ(o.exception, c.exception) << "[" << c.content << "]";
    EXPECT_EQ(o.err, c.err) << "[" << c.content << "]";
    EXPECT_EQ(o.out, "") << "[" << c.content << "]";
    // The store must still hold the one array from before. ASSERT ends the test at the first
    // difference, as the cases after it would fail for the same reason.
    ASSERT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 1);
    ASSERT_EQ(DSContainer::GetMe()->GetDS(0), stored);
  }

  const Outcome missing = readWithDataReader((dir / "does not exist").string());
  EXPECT_EQ(missing.exception, "FileNotOpenedException");
  EXPECT_EQ(missing.err, "");
}

// The reader's tokens follow std::istream >> float / >> int exactly.
TEST_F(NativeFormatTest, TokensFollowTheStandardExtraction)
{
  // No results are listed, because the plain stream version decides what each token means. The
  // list covers signs, broken exponents, values around the largest and smallest float, rounding at
  // 16777217, very long digit strings and a NUL byte inside a token.
  const std::vector<std::string> tokens = { "1", "+1", "-1", ".5", "5.", "+.5", "-5.", "-.5e-2",
    "1e5x", "1.5e", "1.5e+", "1.5E-", "1e+5", "1E-5", "1e5e5", "1e0.5", "1e+-5", "5.e3", ".e5",
    "e5", "..5", "1.2.3", "+", "-", "+-1", "--1", ".", "-.", "nan", "NaN", "inf", "-inf",
    "infinity", "0x10", "0X1p3", "1,5", "00012", "-0", "0e99999", "1e39", "-1e39",
    "3.4028235e38", "3.40282356e38", "3.4028236e38", "1e-38", "1e-45", "1e-46", "1e-50",
    "7e-46", "1.40129846e-45", "16777217", "16777216.5", "0.1", "1e10", "1e11", "1e-10",
    "1e-11", "123456789012345678901234567890", "0.000000000000000000000000000000000001",
    "4.5e-45", "1e99999999999999999999", "1e-99999999999999999999",
    "0.3000000000000000166533453693773481063544750213623046875", "2.5\t", "2\n.5", "2 .5",
    "1\r\n2", "1\v2\f3", "1" + std::string(1, '\0') + "2", "\x80", "1e", "1e\n5", "9e-1x", "+e5",
    "-0x", "0.", "0.0e0", "000.000", "1e0000000000000000000000000001" };
  for (const std::string& token : tokens)
  {
    // Short inputs, and inputs with enough behind each token for the reader's
    // word-at-a-time path.
    const std::string pad(70, ' ');
    // Four values are due, and the token stands alone, first, in the middle and last. With an
    // ordinary number as the token, "1 token 2 3 4" has one value too many, so the warning is
    // compared as well. The last form puts a minus sign in front, which turns "-1" into "--1".
    for (const std::string& body : { token, "1 " + token + " 2 3 4", "1 2 3 " + token,
           "1 2 3 4 " + token, token + "\n2\n3\n4\n5", token + pad,
           "1 " + token + " 2 3 4" + pad, "1 2 3 4 " + token + pad,
           "-" + token + "\t" + token + "\t" + token + "\t" + token + pad })
    {
      const std::string content = header + "DATA\ntokens\n1\n4\n" + body;
      const std::string path = write(content);
      expectSame(readWithStandardStreams(path), readWithDataReader(path), body);
    }
    // Puts the token in the place of the component count, so that the extraction of an int is
    // compared as well as that of a float.
    const std::string content = header + "SOM\ntokens\n" + token + "\n1\n1\n7\n";
    const std::string path = write(content);
    expectSame(readWithStandardStreams(path), readWithDataReader(path), content);
  }
}

TEST_F(NativeFormatTest, RandomInputsAgreeWithTheStandardExtraction)
{
  // A fixed seed gives the same inputs on each run, so a failing round can be found again.
  std::mt19937 random(20261221);
  // The digits 0 and 1 as well as signs and exponent letters occur more than once, which makes
  // them likelier than the rest and yields more texts that are nearly numbers.
  const std::string alphabet = "0123456789000111+-..eEeE  \t\n\rxinfa,";
  auto randomText = [&](int maxLength) {
    std::string s;
    const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
    for (int i = 0; i < length; ++i)
    {
      s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    }
    return s;
  };
  const std::string path = (dir / "random.txt").string();
  for (int round = 0; round < 10000; ++round)
  {
    std::string content = header;
    // Two rounds in three have a valid header, needing 2 * 3 = 6 values as DATA and 2 * 2 * 1 = 4
    // as SOM. The third kind has random text for its two counts, so it mostly tests how a bad
    // header ends.
    switch (round % 3)
    {
      case 0:
        content += "DATA\nr\n2\n3\n";
        break;
      case 1:
        content += "SOM\nr\n" + std::to_string(1 + round % 3) + "\n2\n1\n";
        break;
      default:
        content += "CLUSTER\nr\n" + randomText(4) + " " + randomText(4) + "\n";
        break;
    }
    for (int token = 0; token < 8; ++token)
    {
      content += randomText(10) + " ";
    }
    // Every other round gets 70 blanks at the end, so that the reader's path for longer inputs and
    // the one near the end of the data both meet random tokens.
    if (round % 2 == 0)
    {
      content += std::string(70, ' ');
    }
    write(content, "random.txt");
    const Outcome expected = readWithStandardStreams(path);
    const Outcome actual = readWithDataReader(path);
    expectSame(expected, actual, content);
    // Stops at the first round that differs instead of reporting up to 10000 of them.
    if (HasFailure())
    {
      break;
    }
  }
}

TEST_F(NativeFormatTest, LongInputsAndTokensAcrossBufferEnds)
{
  // Well over the reader's buffer, with tokens of every length straddling its ends.
  std::mt19937 random(7);
  std::string body;
  int count = 0;
  while (body.size() < 3u * 1024 * 1024)
  {
    // The drawn length counts the leading digit and the point, so a length of 1 still gives a
    // token of two characters. Every fifth token also gets an exponent from e-0 to e-35.
    const int length = std::uniform_int_distribution<int>(1, 40)(random);
    std::string token = std::to_string(std::uniform_int_distribution<int>(0, 9)(random));
    token += ".";
    while (int(token.size()) < length)
    {
      token += char('0' + std::uniform_int_distribution<int>(0, 9)(random));
    }
    if (count % 5 == 0)
    {
      token += "e-" + std::to_string(count % 40);
    }
    body += token + (count % 11 == 0 ? "\n" : " ");
    ++count;
  }
  // The count was kept while the body was built, so the header promises exactly the values that
  // follow.
  const std::string many = write(header + "DATA\nmany\n1\n" + std::to_string(count) + "\n" + body, "many.txt");
  expectSame(readWithStandardStreams(many), readWithDataReader(many), "many values");

  // Single tokens of most of the buffer, behind values that make them straddle its end.
  const std::string zeros(700 * 1024, '0');
  // 600 KiB of blanks and a token of 700 KiB reach past the 1 MiB that a single value may take,
  // while the token by itself stays below it.
  const std::string before = std::string(600 * 1024, ' ') + "3 ";
  // The zeros are 716800 digits. In the fourth text the 1 stands at decimal place 716801, so with
  // the exponent 716805 the value is 10 to the power 4. A reader that cut off digits or limited
  // the exponent too early would get 0 or an overflow here.
  for (const std::string& giant : { "0." + zeros + "15", "1" + zeros, "1." + zeros + "1e-5",
         "0." + zeros + "1e716805", zeros + "7", "." + zeros })
  {
    const std::string path =
      write(header + "DATA\ngiant\n1\n3\n" + before + giant + " 2\n", "giant.txt");
    expectSame(readWithStandardStreams(path), readWithDataReader(path), giant.substr(0, 20));
  }

  // A token longer than the buffer is longer than any number needs: refused
  // as it is read, however long it goes on, with nothing stored.
  const std::string endless(3 * 1024 * 1024, '0');
  for (const std::string& giant : { "0." + endless + "15", "1" + endless, endless })
  {
    const std::string path = write(header + "DATA\ngiant\n1\n2\n" + giant + " 2\n", "giant.txt");
    const Outcome o = readWithDataReader(path);
    // TooLongException arrives in the handler for WrongFormatException, so it is a kind of it. The
    // second read below catches it by its own type to check the reason.
    EXPECT_EQ(o.exception, "WrongFormatException") << giant.substr(0, 20);
    EXPECT_TRUE(o.values.empty());
    try
    {
      DataReader reader;
      ConsoleCapture quiet;
      reader.Init();
      reader.OpenFile(path);
      ADD_FAILURE() << "accepted";
    }
    catch (const DataReader::TooLongException& e)
    {
      EXPECT_EQ(e.reason(), "a value after the header is longer than 1 MiB");
    }
  }
}

// Pieces of a few bytes, so that small files are read on several threads.
std::vector<FilePieces::Split> smallPieces()
{
  // Five piece sizes with two line limits each make ten splits. A piece of one byte cuts inside
  // every token that has more than one character.
  std::vector<FilePieces::Split> splits;
  for (const long long piece : { 1LL, 2LL, 5LL, 16LL, 61LL })
    for (const long long line : { 3LL, 1LL << 20 })
    {
      FilePieces::Split split;
      split.threads = 4;
      split.smallBytes = 0;
      split.pieceBytes = piece;
      split.lineBytes = line;
      splits.push_back(split);
    }
  return splits;
}

TEST_F(NativeFormatTest, PiecesOnEveryThreadReadAsOneThread)
{
  // The measure here is the same reader on one thread, so this test shows that splitting changes
  // nothing, not that the values are right.
  FilePieces::Split one;
  one.threads = 1;
  // Holds exactly the 12 values that both headers below ask for, and ends in a blank so that text
  // appended to it starts a new token.
  const std::string values = "1.5 -2e3\t3\r\n\n4 0.000001 6e-45 7\n  8 9\r\n10\v11 12 ";
  const std::vector<std::string> bodies{
    values,
    values + "\n\n\n", // blank lines at the end
    "\r\n\r\n" + values, // CR LF and blank lines before the values
    values + "13 and more\n", // values left over: the warning
    values + "13", // the last value ends the file
    "1 2 3 4 5 6 7 8 9 10 11 bad 13", // a bad value in the last piece
    "1 2 3 4 5 6 7 8 9 10 11", // the file ends a value short
    "1 2 x 4 5 6 7 8 9 10 11 12", // a bad value early, good ones after
    "0.1234567890123456789 1.0000000000000000001e0 123456789012345678901234567890 4 5 6 7 8 9 "
    "10 11 12", // long tokens over piece ends
    "1 2 3 4 5 6 7 8 9 10 11 12 1.5e", // a token that is no number after the last value
  };
  std::mt19937 random(5);
  std::vector<std::string> cases = bodies;
  // Random tokens as in the test against the standard extraction.
  const std::string alphabet = "0123456789000111+-..eE  \t\n\rx";
  for (int round = 0; round < 40; ++round)
  {
    std::string body;
    const int length = std::uniform_int_distribution<int>(0, 80)(random);
    for (int i = 0; i < length; ++i)
      body += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    cases.push_back(body);
  }
  for (const std::string& body : cases)
  {
    // 3 * 4 and 2 * 3 * 2 both come to 12 values. The SOM header ends in a blank and not in a line
    // break, so its values begin on the line of the last count.
    for (const std::string& head : { std::string("DATA\nd\n3\n4\n"), std::string("SOM\ns\n2\n3\n2 ") })
    {
      const std::string content = header + head + body;
      const std::string path = write(content);
      const Outcome expected = readWithDataReader(path, one);
      for (const FilePieces::Split& split : smallPieces())
      {
        SCOPED_TRACE("pieces of " + std::to_string(split.pieceBytes) + " bytes, lines up to " +
          std::to_string(split.lineBytes));
        expectSame(expected, readWithDataReader(path, split), content);
      }
      // One differing input ends the test, after its remaining splits have been compared.
      if (HasFailure())
        return;
    }
  }
}

TEST_F(NativeFormatTest, SaveWritesTheFormatByteForByte)
{
  store("my data set", 3, { 0.5f, 1e-05f, 100000, 1e6f, 1234567, -0.0f, 0.1f, 123.4567f, 1e-5f * 3 },
    CLUSTER);
  store("grid", 1, { 1, 2, 3, 4, 5, 6 }, SOM, 3, 2);
  const std::string cluster = (dir / "cluster.txt").string();
  const std::string som = (dir / "som.txt").string();
  DataReader::SaveFile(cluster, "my data set");
  DataReader::SaveFile(som, "grid");
  // Values have up to six significant digits, as with %g: 1234567 becomes 1.23457e+06. A tab
  // follows each value, the last of a tuple included, and a line break follows each tuple.
  EXPECT_EQ(slurp(cluster),
    "ShoalMark 0.1\nCLUSTER\nmy data set\n3\n3\n"
    "0.5\t1e-05\t100000\t\n1e+06\t1.23457e+06\t-0\t\n0.1\t123.457\t3e-05\t\n");
  // A SOM has its width and height, 3 and 2, where the other types have the number of points.
  EXPECT_EQ(slurp(som), "ShoalMark 0.1\nSOM\ngrid\n1\n3\n2\n1\t\n2\t\n3\t\n4\t\n5\t\n6\t\n");
  // The listing shows that no temporary file stays behind after a save.
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{ "cluster.txt", "som.txt" }));
}

TEST_F(NativeFormatTest, SavedValuesMatchPrintf)
{
  // These lie around the places where %g changes to an exponent, below 1e-4 and from 1e6 on, and
  // at the ends of the float range, including the smallest subnormal numbers.
  std::vector<float> values = { 0, -0.0f, 1, -1, 0.1f, 1e-4f, 9.99999e-5f, 0.0001f, 99999.95f,
    999999.5f, 1e6f, 1234565, 1234575, 0.000123456f, 3.40282347e38f, -3.40282347e38f, 1.17549435e-38f,
    1.4e-45f, -1.4e-45f };
  std::mt19937 random(3);
  for (int i = 0; i < 20000; ++i)
  {
    // Random bits reach every exponent, whereas the two uniform draws below cover ranges that
    // ordinary data would have.
    std::uint32_t bits = random();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    // NaN and infinities are refused (see SaveRefusesValuesThatCannotBeReadBack).
    values.push_back(std::isfinite(f) ? f : 1.0f);
    values.push_back(std::uniform_real_distribution<float>(-1e7f, 1e7f)(random));
    values.push_back(std::uniform_real_distribution<float>(0, 1)(random));
  }
  store("printf", 1, values, DATA);
  const std::string path = (dir / "printf.txt").string();
  DataReader::SaveFile(path, "printf");
  std::string expected = "ShoalMark 0.1\nDATA\nprintf\n1\n" + std::to_string(values.size()) + "\n";
  char text[64];
  for (float v : values)
  {
    // With one component each value is a tuple of its own, hence the tab and the line break after
    // every number.
    std::snprintf(text, sizeof text, "%g\t\n", v);
    expected += text;
  }
  // Compared inside EXPECT_TRUE so that a difference does not print two texts of some 60000 lines.
  EXPECT_TRUE(slurp(path) == expected);
}

TEST_F(NativeFormatTest, RoundTripsAllTypes)
{
  struct Case
  {
    std::string name;
    format type;
    int components;
    int width;
    int height;
    std::vector<float> values;
  };
  const std::vector<Case> cases = {
    { "plain data", DATA, 2, -1, -1, { 1, 2.5f, -3e-7f, 4e12f, 0.333333333f, 6 } },
    { "", CLUSTER, 1, -1, -1, { 7, 8, 9 } },
    { " map with  blanks ", SOM, 3, 2, 1, { 1.23456789f, -9.87654321f, 1e-30f, 0, 5, 6 } },
    { "empty", DATA, 4, -1, -1, {} },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE("[" + c.name + "]");
    {
      ConsoleCapture quiet;
      // Each case starts with an empty store, so the data set saved under its name can only be its
      // own.
      DSContainer::Delete();
    }
    store(c.name, c.components, c.values, c.type, c.width, c.height);
    const std::string path = (dir / "round.txt").string();
    DataReader::SaveFile(path, c.name);
    const Outcome o = readWithDataReader(path);
    EXPECT_EQ(o.exception, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.type, c.type);
    EXPECT_EQ(o.name, c.name);
    EXPECT_EQ(o.dim, c.components);
    EXPECT_EQ(o.points, int(c.values.size()) / c.components);
    EXPECT_EQ(o.width, c.width);
    EXPECT_EQ(o.height, c.height);
    ASSERT_EQ(o.values.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i)
    {
      char text[32];
      // Saving keeps six digits, so the value expected back is that of the text and not the
      // original: 0.333333333 is written as 0.333333 and read as the float nearest to that.
      std::snprintf(text, sizeof text, "%g", c.values[i]);
      EXPECT_EQ(o.values[i], std::strtof(text, nullptr)) << i;
    }
  }
}

TEST_F(NativeFormatTest, SaveRefusesWithoutTouchingTheTarget)
{
  const std::string target = write("old content\n", "target.txt");
  ConsoleCapture console;
  EXPECT_THROW(DataReader::SaveFile(target, "not stored"), DataReader::FileNotOpenedException);
  // A name that is not in the store must not create the file either; the listing at the end would
  // show it.
  EXPECT_THROW(DataReader::SaveFile((dir / "fresh.txt").string(), "not stored"),
    DataReader::FileNotOpenedException);
  store("stored", 1, { 1, 2 }, DATA);
  EXPECT_THROW(DataReader::SaveFile((dir / "no such dir" / "x.txt").string(), "stored"),
    DataReader::FileNotOpenedException);
  EXPECT_THROW(DataReader::SaveFile(dir.string(), "stored"), DataReader::FileNotOpenedException);
  EXPECT_EQ(slurp(target), "old content\n");
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{ "target.txt" }));
}

TEST_F(NativeFormatTest, FailedWriteLeavesTheOldFile)
{
  // Each value takes nine bytes as text with its tab, about 900 KB in all, so the limit of 4096
  // bytes below is met early in the write.
  std::vector<float> values(100000, 0.123456f);
  store("big", 10, values, DATA);
  const std::string target = write("old content\n", "target.txt");

  // A file size limit makes the writes fail part way.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which would end the process by default. With the signal
  // ignored, the write returns an error that SaveFile can report.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Lowers the soft limit only. The hard limit stays as it was, so the process may raise the soft
  // one again afterwards.
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  bool refused = false;
  try
  {
    DataReader::SaveFile(target, "big");
  }
  catch (const DataReader::FileNotOpenedException&)
  {
    refused = true;
  }
  // Put back before the checks, since the limit binds whatever the test program itself writes to a
  // file.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_TRUE(refused);
  EXPECT_EQ(slurp(target), "old content\n");
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{ "target.txt" }));

  // The same call succeeds without the limit, so the limit was the reason for the refusal.
  DataReader::SaveFile(target, "big");
  // The 28 characters end within the number of tuples: 100000 values of 10 components make 10000,
  // of which the first two digits are compared.
  EXPECT_EQ(slurp(target).substr(0, 28), "ShoalMark 0.1\nDATA\nbig\n10\n10");
}

TEST_F(NativeFormatTest, SaveKeepsModeAndLinks)
{
  store("s", 1, { 1 }, DATA);
  const std::string target = write("old\n", "target.txt");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  DataReader::SaveFile(target, "s");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  const fs::path link = dir / "link.txt";
  fs::create_symlink("target.txt", link);
  // Stored again under the same name with the value 2, so the text below shows that the second
  // save reached the file behind the link.
  store("s", 1, { 2 }, DATA);
  DataReader::SaveFile(link.string(), "s");
  // The save has to follow the link and replace what it points to; replacing the link itself would
  // leave the target with its old content.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(target), "ShoalMark 0.1\nDATA\ns\n1\n1\n2\t\n");

  // The super-user may write in spite of mode 0440, so the refusal is tested for other users only.
  if (geteuid() != 0)
  {
    // Without write permission the file is not replaced.
    ASSERT_EQ(chmod(target.c_str(), 0440), 0);
    EXPECT_THROW(DataReader::SaveFile(target, "s"), DataReader::FileNotOpenedException);
  }
}

TEST_F(NativeFormatTest, ReaderLinesAndReset)
{
  ConsoleCapture console;
  {
    DataReader reader;
    reader.Init();
    reader.OpenFile(write(header + "SOM\nshown\n2\n2\n1\n1.5 2\n3 4\n"));
    console.Clear();
    reader.PrintSelf();
    EXPECT_EQ(console.Out(),
      "Data Set Name: shown\nType: SOM\nDimension: 2\n# of points: 2\nSOM width: 2\n"
      "SOM height: 1\nData Set: \n1.5 2 \n3 4 \n\n");

    // Init puts the counts, the type and the values back to their start but leaves the array's
    // name as it was.
    reader.Init();
    EXPECT_EQ(reader.GetFormat(), ERR);
    EXPECT_EQ(reader.GetNumberOfElements(), -1);
    EXPECT_EQ(reader.GetNumberOfPoints(), -1);
    EXPECT_EQ(reader.GetDimensionX(), -1);
    EXPECT_EQ(reader.GetDimensionY(), -1);
    EXPECT_EQ(reader.GetDataArray()->GetNumberOfValues(), 0);
    EXPECT_STREQ(reader.GetDataArray()->GetName(), "shown");
    reader.SetName("renamed");
    EXPECT_STREQ(reader.GetDataArray()->GetName(), "renamed");
    console.Clear();
    reader.PrintSelf();
    EXPECT_EQ(console.Out(),
      "Data Set Name: renamed\nType: ERR\nDimension: -1\n# of points: -1\nSOM width: -1\n"
      "SOM height: -1\nData Set: \n\n");
    // Clears the output while the reader still lives, so what is compared after the block is just
    // the line its destructor prints.
    console.Clear();
  }
  EXPECT_EQ(console.Out(), "deleting darray (~DataReader)\n");
}

TEST_F(NativeFormatTest, ReadArrayOutlivesTheReaderInTheStore)
{
  ConsoleCapture console;
  // A plain pointer without a reference of its own; after the block it is the store that keeps the
  // array alive.
  vtkFloatArray* array;
  {
    DataReader reader;
    reader.Init();
    reader.OpenFile(write(header + "DATA\nkept\n1\n2\n1 2\n"));
    array = reader.GetDataArray();
    DSContainer::GetMe()->AddDS(array, reader.GetFormat());
    // One reference belongs to the reader and one to the store. The count is 1 once the reader is
    // gone, so its destructor gave up its own share and no more.
    EXPECT_EQ(array->GetReferenceCount(), 2);
  }
  EXPECT_EQ(DSContainer::GetMe()->GetDS("kept"), array);
  EXPECT_EQ(array->GetReferenceCount(), 1);
  EXPECT_EQ(array->GetValue(1), 2.0f);
}

// "nan" and "inf" would be written, which no reader takes back.
TEST_F(NativeFormatTest, SaveRefusesValuesThatCannotBeReadBack)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    const char* name;
    std::vector<float> values;
    long long tuple;
    int component;
  };
  // The position follows from the index in tuples of two: index 5 is tuple 2, component 1, and
  // index 3 is tuple 1, component 1. The second case also has a NaN at index 3, but the infinity
  // at index 0 comes first and is the one reported.
  const Case cases[] = { { "nan", { 1, 2, 3, 4, 5, nan }, 2, 1 },
    { "inf", { inf, 2, 3, nan, 5, 6 }, 0, 0 }, { "minus inf", { 1, 2, 3, -inf, 5, 6 }, 1, 1 } };
  const std::string target = write("old content\n", "target.txt");
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    store(c.name, 2, c.values, DATA);
    // Tries an existing file and a new one: the first has to keep its content and the second must
    // not come into being.
    for (const std::string& path : { target, (dir / "new.txt").string() })
    {
      try
      {
        DataReader::SaveFile(path, c.name);
        ADD_FAILURE() << "saved";
      }
      catch (const DataReader::NotFiniteException& e)
      {
        EXPECT_EQ(e.Tuple(), c.tuple);
        EXPECT_EQ(e.Component(), c.component);
        const std::string where =
          "in tuple " + std::to_string(c.tuple) + ", component " + std::to_string(c.component);
        // rfind with position 0 tests whether the reason starts with this text, without searching
        // the rest.
        EXPECT_EQ(e.reason().rfind("the data set \"" + std::string(c.name) + "\" holds a value that is not a finite number (", 0), 0u) << e.reason();
        EXPECT_NE(e.reason().find(where), std::string::npos) << e.reason();
      }
    }
  }
  EXPECT_EQ(slurp(target), "old content\n");
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{ "target.txt" }));
}

// The header's first line is read no further than it can be long: a file
// without line ends is refused at once, not read into memory whole.
TEST_F(NativeFormatTest, AFirstLineThatNeverEndsIsRefusedAtOnce)
{
  {
    ConsoleCapture console;
    DataReader reader;
    reader.Init();
    // The device delivers zero bytes without end and without a line break, so a reader that waited
    // for the whole line would not return.
    EXPECT_THROW(reader.OpenFile("/dev/zero"), DataReader::WrongFormatException);
    EXPECT_EQ(console.Err(), "Wrong file type!\n");
  }

  // A pipe that would go on for 64 MiB: the reader must stop long before.
  const std::string fifo = (dir / "endless").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Once the reader has closed the pipe, writing to it raises SIGPIPE, which would end the
  // process. Ignored, it makes write return -1 and the feeder leaves its loop.
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  long long written = 0;
  // Opening a pipe for writing waits for a reader, so the feeder needs a thread beside the one
  // that reads.
  std::thread feeder([&] {
    const int f = ::open(fifo.c_str(), O_WRONLY);
    const std::string block(1 << 16, 'x');
    while (written < (64 << 20))
    {
      const ssize_t n = ::write(f, block.data(), block.size());
      if (n <= 0)
      {
        break;
      }
      written += n;
    }
    ::close(f);
  });
  {
    ConsoleCapture console;
    DataReader reader;
    reader.Init();
    EXPECT_THROW(reader.OpenFile(fifo), DataReader::WrongFormatException);
  }
  // The count of written bytes is shared without a lock, so it may be read only after the thread
  // has ended.
  feeder.join();
  std::signal(SIGPIPE, previous);
  // The count includes what the pipe itself had buffered, so the 4 MiB bound is generous; it still
  // lies far below the 64 MiB on offer.
  EXPECT_LT(written, 4 << 20);
}

TEST_F(NativeFormatTest, SaveIntoADirectoryThatTakesNoNewFilesWritesInPlaceOnRequest)
{
  if (geteuid() == 0)
  {
    GTEST_SKIP() << "permissions do not bind the super-user";
  }
  store("s", 1, { 3 }, DATA);
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  const std::string target = (locked / "target.txt").string();
  {
    std::ofstream out(target);
    out << "old\n";
  }
  // Mode 0555 forbids new entries in the directory, but the existing file stays writable. That is
  // the one situation where writing in place is possible and replacing is not.
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  // Without the third argument the save refuses with a type of its own, which lets a caller ask
  // before the old content is overwritten directly.
  EXPECT_THROW(DataReader::SaveFile(target, "s"), DataReader::InPlaceOnlyException);
  EXPECT_EQ(slurp(target), "old\n");
  EXPECT_NO_THROW(DataReader::SaveFile(target, "s", true));
  // Writing in place needs a file that is already there; a new one cannot be created in this
  // directory even on request.
  EXPECT_THROW(DataReader::SaveFile((locked / "new.txt").string(), "s", true),
    DataReader::FileNotOpenedException);
  // Gives the permission back so that TearDown can delete the file in this directory.
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(slurp(target), "ShoalMark 0.1\nDATA\ns\n1\n1\n3\t\n");
}

TEST_F(NativeFormatTest, ReadsFromAPipeOfUnknownSize)
{
  // Without a file size the reservation starts small and grows with the values.
  std::string content = header + "DATA\npiped\n2\n100000\n";
  // 200000 values fill 100000 tuples of two, with a tab after the first of a pair and a line break
  // after the second. For i = 1000 the text is 23.12, from 1000 % 977 and 1000 % 13.
  for (int i = 0; i < 200000; ++i)
  {
    content += std::to_string(i % 977) + "." + std::to_string(i % 13) + (i % 2 ? "\n" : "\t");
  }
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening either end of the pipe waits for the other, so writing and reading have to run at the
  // same time.
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    out << content;
  });
  const Outcome piped = readWithDataReader(fifo);
  writer.join();
  // The same text as a regular file, whose size can be known, is the measure: the source must make
  // no difference to the result.
  const Outcome plain = read(content);
  EXPECT_EQ(piped.exception, "");
  EXPECT_EQ(piped.points, 100000);
  expectSame(plain, piped, "pipe");
}

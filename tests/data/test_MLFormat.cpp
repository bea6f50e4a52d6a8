/*
 * Builds binary records byte by byte and checks how DataReader imports and exports them. Record
 * describes the bytes; they reach the reader through a string stream, a gzip file or a plain file,
 * and the resulting values are compared bit by bit. For failing reads, Preload first fills the
 * reader and a Snapshot taken before the read is compared afterwards, so a partial update would
 * show. The saving tests put arrays into DSContainer, because SaveMLFile finds its data there by
 * name, and the fixture deletes that store after each test.
 */
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/gzstream.h"

#include "support/ConsoleCapture.h"
#include "support/FloatArrayValues.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
float NaN()
{
  return std::numeric_limits<float>::quiet_NaN();
}

// Little-endian, whatever the host.
void PutInt(std::string& s, std::int32_t v)
{
  // Copying the bits into an unsigned integer keeps the shifts free of sign effects. The low byte
  // goes first: 13 becomes 0d 00 00 00, and -1 becomes four ff bytes.
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i)
  {
    s.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
  }
}

// Writes the float's bit pattern through PutInt, so the byte order is the same: 5.5 has the bits
// 40b00000 and is written as 00 00 b0 40.
void PutFloat(std::string& s, float v)
{
  std::int32_t i;
  std::memcpy(&i, &v, 4);
  PutInt(s, i);
}

// One record as plain fields, with defaults that form a valid file. Nothing ties the counts to the
// values, so a test can change one field and get a record that contradicts itself. The defaults
// take 74 bytes: 4 for the header length, 13 of header, 16 for four counts, 4 for the info length,
// 5 of info and 32 of values.
struct Record
{
  // The explicit length matters: without it the string would stop at the 12 visible characters and
  // lose the zero byte.
  std::string header = std::string("CDataset 0.1", 13); // with its zero byte
  std::int32_t items = 2;
  std::int32_t grow = 5;
  std::int32_t input = 3;
  std::int32_t output = 1;
  std::string info = std::string("info", 5);
  // Two items of 3 + 1 components make eight values, stored item after item.
  std::vector<float> values = { 1, 2, 3, 4, 5.5f, -6, 7e-3f, 8e20f };
  std::optional<std::int32_t> infoLength; // written instead of the info's size

  std::string Bytes() const
  {
    std::string s;
    PutInt(s, static_cast<std::int32_t>(header.size()));
    s += header;
    PutInt(s, items);
    PutInt(s, grow);
    PutInt(s, input);
    PutInt(s, output);
    // The override lets the written length disagree with the info text that follows, as the
    // malformed records need.
    PutInt(s, infoLength.value_or(static_cast<std::int32_t>(info.size())));
    s += info;
    for (float v : values)
    {
      PutFloat(s, v);
    }
    return s;
  }
};

// Exposes the bit pattern, since comparing floats directly would treat -0.0 as equal to 0.0 and a
// NaN as unequal to itself.
std::uint32_t Bits(float v)
{
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& want)
{
  // The sizes must match before the loop indexes both vectors. ASSERT leaves this helper alone, so
  // the calling test carries on after a mismatch.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
  {
    EXPECT_EQ(Bits(got[i]), Bits(want[i])) << "value " << i;
  }
}

// What a reader holds, to show that a failed read changed nothing.
struct Snapshot
{
  format type;
  int dim, points, x, y, comps;
  std::string name;
  std::vector<float> values;

  // Copies the values out of the array, so later changes in the reader do not reach the snapshot.
  // The reader must already hold an array, because the constructor dereferences it; a missing
  // array name is recorded as an empty string.
  explicit Snapshot(const DataReader& r)
    : type(r.GetFormat())
    , dim(r.GetNumberOfElements())
    , points(r.GetNumberOfPoints())
    , x(r.GetDimensionX())
    , y(r.GetDimensionY())
    , comps(r.GetDataArray()->GetNumberOfComponents())
    , name(r.GetDataArray()->GetName() ? r.GetDataArray()->GetName() : "")
    , values(FloatArrayValues(r.GetDataArray()))
  {
  }
  // Takes a second snapshot and compares field by field, so a failure names the property that
  // changed.
  void ExpectUnchanged(const DataReader& r) const
  {
    const Snapshot now(r);
    EXPECT_EQ(now.type, type);
    EXPECT_EQ(now.dim, dim);
    EXPECT_EQ(now.points, points);
    EXPECT_EQ(now.x, x);
    EXPECT_EQ(now.y, y);
    EXPECT_EQ(now.comps, comps);
    EXPECT_EQ(now.name, name);
    ExpectSameBits(now.values, values);
  }
};

class MLFormatTest : public ::testing::Test
{
protected:
  void TearDown() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
  }

  std::string Path(const std::string& name) const { return scratch.Path(name); }

  std::string WriteGz(const std::string& name, const std::string& bytes) const
  {
    const std::string path = Path(name);
    ogzstream out(path.c_str());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the remaining compressed data, so the stream state is checked afterwards;
    // checked earlier, a failed last write would go unnoticed.
    out.close();
    EXPECT_TRUE(out.good());
    return path;
  }
  std::string WritePlain(const std::string& name, const std::string& bytes) const
  {
    return scratch.Write(name, bytes);
  }
  static std::string ReadRaw(const std::string& path) { return ScratchDir::Read(path); }
  std::vector<std::string> Files() const
  {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(scratch.Dir()))
    {
      names.push_back(e.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted to let tests compare them
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // A reader that already holds a data set, so that a failed read can be seen to leave it.
  void Preload(DataReader& reader) const
  {
    // One item of two components, 42 and 43, named kept: its shape, values and name differ from
    // those of the default record, so a reader that took over even part of a new record would be
    // noticed.
    Record r;
    r.items = 1;
    r.input = 2;
    r.output = 0;
    r.values = { 42, 43 };
    reader.Init();
    std::istringstream in(r.Bytes());
    ConsoleCapture quiet;
    reader.ReadMLStream(in);
    reader.SetName("kept");
  }

  ScratchDir scratch{ "shoalmark-ml" };
};

TEST_F(MLFormatTest, ReadsACompressedRecord)
{
  const Record r;
  const std::string path = WriteGz("two items.gz", r.Bytes());
  DataReader reader;
  reader.Init();
  ConsoleCapture console;
  reader.ReadMLFile(path);
  // The reader reports the header length and the four counts as it goes; 13 is the 12 characters
  // plus the zero byte.
  EXPECT_EQ(console.Out(),
    "read 13\n"
    "No. of items: 2\n"
    "iGrowSize:    5\n"
    "iInputDim:    3\n"
    "iOutputDim:   1\n");
  EXPECT_EQ(console.Err(), "");
  EXPECT_EQ(reader.GetFormat(), CLUSTER);
  // Input and output dimensions are joined into one tuple: 3 + 1 = 4 components for each of the 2
  // items.
  EXPECT_EQ(reader.GetNumberOfElements(), 4);
  EXPECT_EQ(reader.GetNumberOfPoints(), 2);
  EXPECT_EQ(reader.GetDimensionX(), -1);
  EXPECT_EQ(reader.GetDimensionY(), -1);
  vtkFloatArray* a = reader.GetDataArray();
  EXPECT_EQ(a->GetNumberOfComponents(), 4);
  EXPECT_EQ(a->GetNumberOfTuples(), 2);
  EXPECT_EQ(std::string(a->GetName()), path);
  ExpectSameBits(FloatArrayValues(a), r.values);
  // Item 1 starts at the fifth value, 5.5, which pins the order down as item by item and not
  // component by component.
  EXPECT_EQ(a->GetComponent(1, 0), 5.5f);
}

TEST_F(MLFormatTest, LayoutVariantsThatAreAccepted)
{
  struct Variant
  {
    const char* what;
    Record record;
  };
  std::vector<Variant> variants;
  {
    Record r;
    // The dimensions still add up to 4, so the eight default values remain enough for two items.
    r.output = 0;
    r.input = 4;
    variants.push_back({ "no output dimension", r });
  }
  {
    Record r;
    r.info.clear();
    variants.push_back({ "no info text", r });
  }
  {
    Record r;
    r.header = "CDataset 0.1";
    variants.push_back({ "header without zero byte", r });
  }
  {
    Record r;
    // 12 characters, a zero byte, 7 letters of padding and a final zero byte make 21. The text
    // counts up to its first zero byte and the rest is skipped.
    r.header = std::string("CDataset 0.1\0padding\0", 21);
    variants.push_back({ "header padded after its zero byte", r });
  }
  {
    Record r;
    r.input = 0;
    r.output = 4;
    variants.push_back({ "only output dimensions", r });
  }
  {
    Record r;
    // These include a negative zero and the smallest subnormals, which a conversion or a flush to
    // zero on the way would change.
    r.values = { std::numeric_limits<float>::lowest(), -0.0f,
      std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
      std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), 1, 2 };
    variants.push_back({ "extreme finite values keep their bits", r });
  }
  for (const Variant& v : variants)
  {
    SCOPED_TRACE(v.what);
    for (bool compressed : { true, false })
    {
      SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
      const std::string bytes = v.record.Bytes();
      // ReadMLFile has to take the same record with and without gzip compression, whatever the
      // file is called.
      const std::string path = compressed ? WriteGz("v.gz", bytes) : WritePlain("v.ml", bytes);
      DataReader reader;
      reader.Init();
      ConsoleCapture quiet;
      reader.ReadMLFile(path);
      const int dim = v.record.input + v.record.output;
      EXPECT_EQ(reader.GetNumberOfElements(), dim);
      EXPECT_EQ(reader.GetDataArray()->GetNumberOfComponents(), dim);
      EXPECT_EQ(reader.GetNumberOfPoints(), v.record.items);
      ExpectSameBits(FloatArrayValues(reader.GetDataArray()), v.record.values);
    }
  }
}

TEST_F(MLFormatTest, ARecordWithoutItemsIsAnEmptyDataSet)
{
  Record r;
  r.items = 0;
  r.values.clear();
  DataReader reader;
  // The reader starts with a data set, so the zero points afterwards come from the record and not
  // from a fresh reader. The dimension of 4 must survive although there are no values to show it.
  Preload(reader);
  std::istringstream in(r.Bytes());
  ConsoleCapture quiet;
  reader.ReadMLStream(in);
  EXPECT_EQ(reader.GetNumberOfPoints(), 0);
  EXPECT_EQ(reader.GetNumberOfElements(), 4);
  EXPECT_EQ(reader.GetDataArray()->GetNumberOfComponents(), 4);
  EXPECT_EQ(reader.GetDataArray()->GetNumberOfTuples(), 0);
}

TEST_F(MLFormatTest, AnotherHeaderVersionIsAWrongMLFormat)
{
  Record r;
  r.header = std::string("CDataset 0.2", 13);
  DataReader reader;
  reader.Init();
  std::istringstream in(r.Bytes());
  ConsoleCapture console;
  EXPECT_THROW(reader.ReadMLStream(in), DataReader::WrongMLFormatException);
  // The length is reported before the header text is compared, so that line appears even though
  // the read fails.
  EXPECT_EQ(console.Out(), "read 13\n");
  EXPECT_EQ(console.Err(), "wrong file system\n");
}

TEST_F(MLFormatTest, AMissingFileIsNotOpened)
{
  DataReader reader;
  reader.Init();
  EXPECT_THROW(reader.ReadMLFile(Path("missing.gz")), DataReader::FileNotOpenedException);
}

// Names the stage at which a read is expected to fail; ExpectThrows maps each one to its exception
// type.
enum Expect
{
  Header,
  Format,
  Floats
};

template <typename Read>
void ExpectThrows(Read read, Expect expect)
{
  // EXPECT_THROW needs the exception type at compile time, so a table of cases carries an enum
  // value and this switch picks the matching check.
  switch (expect)
  {
    case Header:
      EXPECT_THROW(read(), DataReader::WrongMLFormatException);
      break;
    case Format:
      EXPECT_THROW(read(), DataReader::WrongFormatException);
      break;
    case Floats:
      EXPECT_THROW(read(), DataReader::NotEnoughFloatsException);
      break;
  }
}

TEST_F(MLFormatTest, ARecordCutAnywhereFailsAndLeavesTheReader)
{
  const Record r;
  const std::string bytes = r.Bytes();
  const std::size_t headerEnd = 4 + r.header.size();
  // The 20 bytes are the four counts and the info length. With the default record the header ends
  // at 17 and the info at 42.
  const std::size_t infoEnd = headerEnd + 20 + r.info.size();
  DataReader reader;
  Preload(reader);
  const Snapshot before(reader);
  // The uncut record has 74 bytes and is left out, as it would succeed. Cuts 0 to 16 fail as
  // Header, 17 to 41 as Format and 42 to 73 as Floats; a cut at 42 has a complete description but
  // no values.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
  {
    SCOPED_TRACE(cut);
    const Expect expect = cut < headerEnd ? Header : cut < infoEnd ? Format : Floats;
    std::istringstream in(bytes.substr(0, cut));
    ConsoleCapture quiet;
    ExpectThrows([&] { reader.ReadMLStream(in); }, expect);
    before.ExpectUnchanged(reader);
  }
}

TEST_F(MLFormatTest, MalformedRecordsFailAndLeaveTheReader)
{
  struct Bad
  {
    const char* what;
    std::string bytes;
    Expect expect;
  };
  std::vector<Bad> cases;
  // Applies one change to a fresh default record, so a case differs from a valid file in the
  // stated way alone.
  auto with = [](auto change) {
    Record r;
    change(r);
    return r.Bytes();
  };
  cases.push_back({ "empty file", "", Header });
  cases.push_back({ "negative header length", [] {
                     std::string s;
                     PutInt(s, -13);
                     // Dropping the first 4 bytes of a valid record removes its own length field,
                     // so -13 takes that place and the rest stays valid.
                     return s + Record().Bytes().substr(4);
                   }(),
    Header });
  cases.push_back({ "header length far beyond the file", [] {
                     std::string s;
                     PutInt(s, 2000000000);
                     s += std::string("CDataset 0.1", 13);
                     // Fills the file up to 100 bytes, 83 of them x, which is far less than the
                     // two billion announced. The reader must fail on the missing bytes instead of
                     // trusting the length.
                     return s + std::string(100 - s.size(), 'x');
                   }(),
    Header });
  cases.push_back(
    { "header text longer", with([](Record& r) { r.header = "CDataset 0.1X"; }), Header });
  cases.push_back(
    { "header text shorter", with([](Record& r) { r.header = "CDataset 0."; }), Header });
  cases.push_back({ "header text with zero byte first",
    with([](Record& r) { r.header = std::string("\0CDataset 0.1", 13); }), Header });
  cases.push_back({ "lower-case header",
    with([](Record& r) { r.header = std::string("cdataset 0.1", 13); }), Header });
  // The first four letters, Shoa, are taken as the header length and give 1634691155, so a native
  // file fails at the header as well.
  cases.push_back(
    { "native file instead", "ShoalMark 0.1\nDATA\nname\n1\n1\n5\n", Header });
  cases.push_back({ "negative item count", with([](Record& r) { r.items = -1; }), Format });
  cases.push_back({ "negative input dimension", with([](Record& r) { r.input = -1; }), Format });
  cases.push_back(
    { "negative output dimension", with([](Record& r) { r.output = -2; }), Format });
  cases.push_back({ "negative info length", with([](Record& r) {
                     r.info.clear();
                     r.infoLength = -1;
                   }),
    Format });
  cases.push_back({ "info length beyond the file", with([](Record& r) {
                     r.info.clear();
                     r.infoLength = 2000000000;
                   }),
    Format });
  cases.push_back({ "no dimension at all", with([](Record& r) {
                     r.input = 0;
                     r.output = 0;
                     r.values.clear();
                   }),
    Format });
  // 2147483647 + 1 does not fit a signed 32-bit integer, so the sum has to be checked before it is
  // formed in that type.
  cases.push_back({ "dimension overflows", with([](Record& r) {
                     r.input = std::numeric_limits<std::int32_t>::max();
                     r.output = 1;
                   }),
    Format });
  // 65536 * 32768 is 2147483648, one more than a signed 32-bit integer can hold.
  cases.push_back({ "value count overflows", with([](Record& r) {
                     r.items = 65536;
                     r.input = 32768;
                     r.output = 0;
                   }),
    Format });
  // With no items the value count is 0 and passes a limit on the product, so the dimension needs a
  // limit of its own.
  cases.push_back({ "no items but an absurd dimension", with([](Record& r) {
                     r.items = 0;
                     r.input = 2000000000;
                     r.output = 0;
                     r.values.clear();
                   }),
    Format });
  // 500000000 items of 4 components make 2000000000 values, which still fits 32 bits. The format
  // is therefore accepted and the read fails for lack of values.
  cases.push_back(
    { "item count far beyond the file", with([](Record& r) { r.items = 500000000; }), Floats });
  cases.push_back({ "value count just fits but the values are missing", with([](Record& r) {
                     r.items = std::numeric_limits<std::int32_t>::max();
                     r.input = 1;
                     r.output = 0;
                   }),
    Floats });
  cases.push_back({ "one value short", with([](Record& r) { r.values.pop_back(); }), Floats });
  // The cut leaves 72 bytes, so the last float has two of its four bytes and must not count as
  // read.
  cases.push_back({ "half a value short", [] {
                     std::string s = Record().Bytes();
                     return s.substr(0, s.size() - 2);
                   }(),
    Floats });

  for (const Bad& c : cases)
  {
    SCOPED_TRACE(c.what);
    for (bool compressed : { false, true })
    {
      SCOPED_TRACE(compressed ? "through a compressed file" : "from memory");
      DataReader reader;
      Preload(reader);
      const Snapshot before(reader);
      ConsoleCapture console;
      if (compressed)
      {
        const std::string path = WriteGz("bad.gz", c.bytes);
        ExpectThrows([&] { reader.ReadMLFile(path); }, c.expect);
      }
      else
      {
        std::istringstream in(c.bytes);
        ExpectThrows([&] { reader.ReadMLStream(in); }, c.expect);
      }
      before.ExpectUnchanged(reader);
      // This line on the error stream belongs to header failures; the text printed for the other
      // failures is not checked.
      if (c.expect == Header)
      {
        EXPECT_EQ(console.Err(), "wrong file system\n");
      }
    }
  }
}

// The native format has no text for NaN and infinities and refuses them; so
// does the import, naming where the first one is, and stores nothing.
TEST_F(MLFormatTest, NotFiniteValuesAreRefusedAndNothingIsStored)
{
  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    const char* what;
    std::size_t index;
    float value;
  };
  // The values lie four to an item, so index 6 is item 1, component 2, index 3 is item 0,
  // component 3, and index 7 is the very last value.
  const Case cases[] = { { "NaN", 6, NaN() }, { "infinity", 0, inf }, { "minus infinity", 7, -inf },
    { "signalling NaN", 3, std::numeric_limits<float>::signaling_NaN() } };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Record r;
    r.values[c.index] = c.value;
    // When the case already uses index 7, writing NaN there would replace the value under test.
    if (c.index != 7)
    {
      r.values[7] = NaN(); // only the first is named
    }
    for (bool compressed : { false, true })
    {
      DataReader reader;
      Preload(reader);
      const Snapshot before(reader);
      ConsoleCapture console;
      try
      {
        if (compressed)
        {
          reader.ReadMLFile(WriteGz("nan.gz", r.Bytes()));
        }
        else
        {
          std::istringstream in(r.Bytes());
          reader.ReadMLStream(in);
        }
        ADD_FAILURE() << "accepted";
      }
      catch (const DataReader::NotFiniteException& e)
      {
        EXPECT_EQ(e.Tuple(), static_cast<long long>(c.index / 4));
        EXPECT_EQ(e.Component(), static_cast<int>(c.index % 4));
        const std::string where = "item " + std::to_string(c.index / 4) + ", component " +
          std::to_string(c.index % 4) + " ";
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test. The space that ends the prefix keeps component 1 from matching a component 12.
        EXPECT_EQ(e.reason().rfind(where, 0), 0u) << e.reason();
        EXPECT_EQ(console.Err(), e.reason() + "\n");
      }
      before.ExpectUnchanged(reader);
    }
  }
}

TEST_F(MLFormatTest, ALargeRecordReadsWholeAndFailsWhenCut)
{
  Record r;
  r.items = 1000;
  r.input = 50;
  r.output = 0;
  r.values.assign(50000, 0.f);
  for (std::size_t i = 0; i < r.values.size(); ++i)
  {
    // The sine gives neighbouring values different bits, so a chunk that was dropped, repeated or
    // shifted would show in the comparison.
    r.values[i] = std::sin(float(i));
  }
  // More values than the reader takes in one chunk.
  const std::string wholePath = WriteGz("whole.gz", r.Bytes());
  DataReader reader;
  reader.Init();
  ConsoleCapture quiet;
  reader.ReadMLFile(wholePath);
  EXPECT_EQ(reader.GetDataArray()->GetNumberOfTuples(), 1000);
  ExpectSameBits(FloatArrayValues(reader.GetDataArray()), r.values);

  const std::string whole = ReadRaw(wholePath);
  // Half of the compressed bytes still unpack to the header and the counts, so the failure comes
  // from the missing values.
  const std::string path = WritePlain("cut.gz", whole.substr(0, whole.size() / 2));
  Preload(reader);
  const Snapshot before(reader);
  EXPECT_THROW(reader.ReadMLFile(path), DataReader::NotEnoughFloatsException);
  before.ExpectUnchanged(reader);
}

// Stores an array under the given name so that SaveMLFile can find it. The capture covers the line
// printed when the first call creates the store.
void AddToStore(const std::string& name, int comps, const std::vector<float>& values)
{
  ConsoleCapture quiet;
  DSContainer::GetMe()->AddDS(MakeFloatArray(comps, values, name), DATA);
}

TEST_F(MLFormatTest, SavedDataSetsImportBackIdentically)
{
  const std::vector<float> values = { 1.5f, -2, 3e-30f, -0.0f, 5, 6.125f, 7, 8, 9 };
  AddToStore("three by three", 3, values);
  const std::string path = Path("export.gz");
  DataReader::SaveMLFile(path, "three by three");

  // The full record: "CDataset 0.1" with its zero byte, N, grow size 0, I, O = 0, no info.
  Record expected;
  expected.items = 3;
  expected.grow = 0;
  expected.input = 3;
  expected.output = 0;
  expected.info.clear();
  // The nine values include -0.0 and 3e-30, and the comparison of whole byte strings holds them to
  // their exact bits.
  expected.values = values;
  igzstream in(path.c_str());
  const std::string got(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(got, expected.Bytes());
  // With -t gunzip checks the compressed file without writing anything, and it exits with 0 if the
  // file is intact. The quotes keep the path in one piece for the shell.
  EXPECT_EQ(std::system(("gunzip -t '" + path + "'").c_str()), 0);

  DataReader reader;
  reader.Init();
  ConsoleCapture quiet;
  reader.ReadMLFile(path);
  EXPECT_EQ(reader.GetNumberOfElements(), 3);
  EXPECT_EQ(reader.GetNumberOfPoints(), 3);
  EXPECT_EQ(reader.GetDataArray()->GetNumberOfTuples(), 3);
  ExpectSameBits(FloatArrayValues(reader.GetDataArray()), values);
}

TEST_F(MLFormatTest, SavingAnEmptyDataSetRoundTrips)
{
  vtkNew<vtkFloatArray> a;
  a->SetName("empty");
  // The component count is set although no tuple follows; it is the one thing about the shape that
  // the file can carry, and the read must give 2 back.
  a->SetNumberOfComponents(2);
  {
    ConsoleCapture quiet;
    DSContainer::GetMe()->AddDS(a, CLUSTER);
  }
  const std::string path = Path("empty.gz");
  DataReader::SaveMLFile(path, "empty");
  DataReader reader;
  reader.Init();
  ConsoleCapture quiet;
  reader.ReadMLFile(path);
  EXPECT_EQ(reader.GetNumberOfElements(), 2);
  EXPECT_EQ(reader.GetNumberOfPoints(), 0);
}

TEST_F(MLFormatTest, SavingReplacesAnOldFileAndLeavesNothingElse)
{
  const std::string path = WritePlain("target.gz", "old content");
  AddToStore("d", 1, { 1, 2 });
  DataReader::SaveMLFile(path, "d");
  // Comparing the whole listing shows that no temporary or backup file stays beside the target.
  EXPECT_EQ(Files(), std::vector<std::string>{ "target.gz" });
  DataReader reader;
  reader.Init();
  ConsoleCapture quiet;
  reader.ReadMLFile(path);
  EXPECT_EQ(reader.GetNumberOfPoints(), 2);
}

TEST_F(MLFormatTest, SavingFailuresWriteNothing)
{
  AddToStore("d", 1, { 1, 2 });
  const std::string old = WritePlain("old.gz", "old content");

  // A name that is not stored.
  EXPECT_THROW(DataReader::SaveMLFile(old, "not stored"), DataReader::FileNotOpenedException);
  EXPECT_THROW(
    DataReader::SaveMLFile(Path("new.gz"), "not stored"), DataReader::FileNotOpenedException);
  // A target that cannot be created, and one that is a directory.
  EXPECT_THROW(
    DataReader::SaveMLFile(Path("no/such/dir.gz"), "d"), DataReader::FileNotOpenedException);
  // A directory at the target path cannot be replaced by a file, and the final listing shows that
  // it is still there.
  ASSERT_EQ(mkdir(Path("a dir").c_str(), 0755), 0);
  EXPECT_THROW(DataReader::SaveMLFile(Path("a dir"), "d"), DataReader::FileNotOpenedException);

  // Values the import would refuse.
  AddToStore("holey", 2, { 1, 2, 3, std::numeric_limits<float>::infinity() });
  try
  {
    DataReader::SaveMLFile(old, "holey");
    ADD_FAILURE() << "saved";
  }
  catch (const DataReader::NotFiniteException& e)
  {
    // Infinity is the fourth value, index 3; with two components that is tuple 1, component 1,
    // both counted from 0.
    EXPECT_EQ(e.Tuple(), 1);
    EXPECT_EQ(e.Component(), 1);
  }

  // Two failed saves aimed at this file, one for an unknown name and one for the infinity, and
  // neither may have touched its content.
  EXPECT_EQ(ReadRaw(old), "old content");
  EXPECT_EQ(Files(), (std::vector<std::string>{ "a dir", "old.gz" }));
}
}

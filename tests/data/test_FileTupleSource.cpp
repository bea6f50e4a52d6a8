#include "data/DataSetFiles.h"
#include "data/FileTupleSource.h"
#include "data/SomTrainer.h"

#include "support/ScratchDir.h"
#include "support/ThreadRanks.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

struct File
{
  const char* name;
  std::string text;
};

// The same 997 tuples of 3 components in each format, with what each
// format allows around them: comments and blank lines, CR LF, a header, a
// label column, names, tuples wrapped over lines in the native format.
std::vector<File> Files(std::vector<float>& expected)
{
  std::mt19937 random(4);
  std::uniform_int_distribution<int> digits(-99999, 99999);
  const int tuples = 997;
  expected.clear();
  std::ostringstream native, wrapped, csv, dat;
  native << "ShoalMark 0.1\nDATA\nparts\n3\n" << tuples << "\n";
  wrapped << "ShoalMark 0.1\nDATA\nparts\n3\n" << tuples << "\n";
  csv << "a,b,kind,c\r\n";
  dat << "3\n# a comment\n\n";
  for (int k = 0; k < tuples; ++k) {
    std::string v[3];
    for (int c = 0; c < 3; ++c) {
      const float value = static_cast<float>(digits(random)) / 1000.0f;
      std::ostringstream text;
      text.precision(9);
      text << value;
      v[c] = text.str();
      expected.push_back(std::stof(v[c]));
    }
    native << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
    wrapped << v[0] << (k % 2 ? '\n' : ' ') << v[1] << '\n' << v[2] << (k % 5 ? ' ' : '\n');
    csv << v[0] << ',' << v[1] << ',' << (k % 3 ? "x" : "y") << ',' << v[2] << "\r\n";
    if (k % 100 == 7)
      csv << "\r\n";
    dat << v[0] << ' ' << v[1] << ' ' << v[2] << (k % 4 ? " label" : "") << '\n';
    if (k % 50 == 3)
      dat << "# more\n";
  }
  return {{"data.sm", native.str()},
          {"wrapped.sm", wrapped.str()},
          {"data.csv", csv.str()},
          {"data.dat", dat.str()}};
}

// Reads the file with `parts` ranks; every tuple in order, as the ranks hold them.
std::vector<float> ReadShared(const std::string& path, int parts, long long memory,
                              FileTupleSource::Held* held = nullptr)
{
  ThreadWorld world(parts);
  std::vector<std::vector<float>> got(static_cast<size_t>(parts));
  std::vector<long long> firsts(static_cast<size_t>(parts));
  world.Run([&](RankGroup& ranks) {
    FileTupleSource source(path, ranks, memory, 100);
    firsts[ranks.Rank()] = source.FirstTuple();
    if (held && ranks.First())
      *held = source.How();
    for (int pass = 0; pass < 2; ++pass) {
      got[ranks.Rank()].clear();
      source.Rewind();
      const float* tuples = nullptr;
      for (long long n; (n = source.Next(tuples)) > 0;)
        got[ranks.Rank()].insert(got[ranks.Rank()].end(), tuples, tuples + n * 3);
    }
  });
  std::vector<float> all;
  for (int r = 0; r < parts; ++r) {
    EXPECT_EQ(firsts[r] * 3, static_cast<long long>(all.size())) << "rank " << r;
    all.insert(all.end(), got[r].begin(), got[r].end());
  }
  return all;
}

} // namespace

// Any number of parts, held in memory, in a cache or read again each pass,
// give every tuple once, in order, with the values of the whole-file readers.
TEST(FileTupleSourceTest, PartsOfEveryFormatHoldTheWholeFilesTuples)
{
  ScratchDir dir;
  std::vector<float> expected;
  for (const File& file : Files(expected)) {
    const std::string path = dir.Write(file.name, file.text);
    const auto sets = DataSetFiles::Read(path);
    ASSERT_FALSE(sets.empty());
    const float* v = sets[0].array->GetPointer(0);
    ASSERT_EQ(std::vector<float>(v, v + sets[0].array->GetNumberOfValues()), expected) << file.name;
    for (int parts : {1, 2, 3, 4, 7}) {
      SCOPED_TRACE(std::string(file.name) + ", " + std::to_string(parts) + " parts");
      FileTupleSource::Held held;
      EXPECT_EQ(ReadShared(path, parts, 1LL << 30, &held), expected);
      EXPECT_EQ(held, FileTupleSource::Held::Memory);
      EXPECT_EQ(ReadShared(path, parts, 0, &held), expected);
      EXPECT_EQ(held, FileTupleSource::Held::Cache);
      EXPECT_TRUE(std::filesystem::exists(FileTupleSource::CacheFor(path, 0, parts)));
      // Known again: read from the cache without the file's values.
      EXPECT_EQ(ReadShared(path, parts, 0), expected);
    }
  }
  // A changed file is read anew, not from its old cache.
  const std::string path = dir.Path("data.sm");
  std::string text = Files(expected)[0].text;
  text.replace(text.rfind('\n', text.size() - 2) + 1, 1, "9");
  dir.Write("data.sm", text);
  const struct stat before = [&] {
    struct stat s;
    ::stat(FileTupleSource::CacheFor(path, 0, 2).c_str(), &s);
    return s;
  }();
  const std::vector<float> changed = ReadShared(path, 2, 0);
  EXPECT_NE(changed, expected);
  EXPECT_EQ(changed, ReadShared(path, 1, 1LL << 30));
  (void)before;

  // A folder that takes no files: each pass reads the file again.
  ScratchDir locked;
  const std::string lockedPath = locked.Write("data.csv", Files(expected)[2].text);
  ::chmod(locked.Dir().c_str(), 0555);
  if (::access(locked.Dir().c_str(), W_OK) != 0) {
    FileTupleSource::Held held;
    EXPECT_EQ(ReadShared(lockedPath, 3, 0, &held), expected);
    EXPECT_EQ(held, FileTupleSource::Held::File);
  }
  ::chmod(locked.Dir().c_str(), 0755);
}

// A bad value in the last part is refused on every rank, naming its line in the file.
TEST(FileTupleSourceTest, ABadValueNamesItsLineInTheFile)
{
  ScratchDir dir;
  std::vector<float> expected;
  const std::vector<File> files = Files(expected);
  struct Bad
  {
    const char* name;
    std::string text;
    std::string reason;
  };
  std::string csv = files[2].text, dat = files[3].text, native = files[0].text;
  auto lineStart = [](const std::string& t, int line) {
    size_t at = 0;
    for (int n = 1; n < line; ++n)
      at = t.find('\n', at) + 1;
    return at;
  };
  csv.insert(lineStart(csv, 990), "oops");
  dat.insert(lineStart(dat, 1000), "oops ");
  native.insert(lineStart(native, 900), "oops ");
  std::string reasons[3];
  {
    std::ostringstream whole;
    try {
      DataSetFiles::Read(dir.Write("whole.csv", csv));
    } catch (const std::exception& e) {
      reasons[0] = e.what();
    }
    try {
      DataSetFiles::Read(dir.Write("whole.dat", dat));
    } catch (const std::exception& e) {
      reasons[1] = e.what();
    }
  }
  reasons[2] = "line 900: a value that is not a number";
  const Bad bad[] = {
      {"bad.csv", csv, reasons[0]}, {"bad.dat", dat, reasons[1]}, {"bad.sm", native, reasons[2]}};
  for (const Bad& b : bad) {
    const std::string path = dir.Write(b.name, b.text);
    ASSERT_EQ(b.reason.compare(0, 5, "line "), 0) << b.reason;
    for (int parts : {1, 3}) {
      ThreadWorld world(parts);
      std::vector<std::string> said(static_cast<size_t>(parts));
      world.Run([&](RankGroup& ranks) {
        try {
          FileTupleSource source(path, ranks, 1LL << 30);
        } catch (const DataFileShare::Refusal& e) {
          said[ranks.Rank()] = e.what();
        }
      });
      for (const std::string& s : said)
        EXPECT_EQ(s, b.reason) << b.name << ", " << parts << " parts";
    }
  }
}

// Files the fuzzer found: each is refused with a reason or read as the
// whole-file reader reads it, never past its end; a header the rest of the
// file cannot back is refused before a component takes memory and before
// the announced values overflow.
TEST(FileTupleSourceTest, FilesThatEndEarlyOrAnnounceTooMuchAreReadOrRefused)
{
  ScratchDir dir;
  const struct
  {
    const char* text;
    bool refused;
  } files[] = {
      {"ShoalMark 0.1\nCLUSTER\n\n1\n0", false}, // the head ends with the count
      {"ShoalMark 0.1\nSOM\nm\n2\n1 1", true},
      {"ShoalMark 0.1\nDATA\nd\n2\n3", true},
      {"ShoalMark 0.1\nSOM\nsom\n2000000002\n2\n2\n0.2\n", true},
      {"ShoalMark 0.1\nDATA\nd\n20\n999999999999999999\n1 2\n", true},
      {"ShoalMark 0.1\nSOM\nm\n2\n4611686018427387904\n4\n1 2\n", true},
      {"ShoalMark 0.1\nDATA\nd\n2097152\n0\n", true},
  };
  for (const auto& file : files) {
    const std::string path = dir.Write("early.sm", file.text);
    SCOPED_TRACE(file.text);
    RankGroup one;
    try {
      FileTupleSource source(path, one, 1LL << 26, 64);
      EXPECT_FALSE(file.refused);
      long long tuples = 0;
      const float* run = nullptr;
      for (long long n; (n = source.Next(run)) > 0;)
        tuples += n;
      const auto sets = DataSetFiles::Read(path);
      ASSERT_FALSE(sets.empty());
      EXPECT_EQ(tuples, sets[0].array->GetNumberOfTuples());
    } catch (const DataFileShare::Refusal& e) {
      EXPECT_TRUE(file.refused) << e.what();
      EXPECT_NE(std::string(e.what()), "");
    }
  }
}

// Training on a file's parts gives the map of training on the file in memory.
TEST(FileTupleSourceTest, TrainingOnPartsEqualsTrainingInMemory)
{
  ScratchDir dir;
  std::vector<float> expected;
  const std::string path = dir.Write("wrapped.sm", Files(expected)[1].text);
  auto sets = DataSetFiles::Read(path);
  SomTrainer::Options options;
  options.width = 4;
  options.height = 3;
  options.epochs = 5;
  const SomTrainer::Result whole = SomTrainer::Train(sets[0].array, options);
  const std::vector<float> want(whole.codebook->GetPointer(0),
                                whole.codebook->GetPointer(0) +
                                    whole.codebook->GetNumberOfValues());
  for (long long memory : {1LL << 30, 0LL}) {
    ThreadWorld world(3);
    world.Run([&](RankGroup& ranks) {
      FileTupleSource source(path, ranks, memory, 64);
      const SomTrainer::Result result = SomTrainer::Train(source, options, {}, ranks);
      const float* v = result.codebook->GetPointer(0);
      EXPECT_EQ(std::vector<float>(v, v + result.codebook->GetNumberOfValues()), want);
      EXPECT_EQ(result.quantisationError, whole.quantisationError);
    });
  }
}

/*
 * Stores data sets in DSContainer, turns them into session entries with SessionDataSets::Describe,
 * and turns entries back into arrays with Read. Describe leaves a set in its own file while that
 * file still matches the stamp taken when it was read; otherwise it writes the set beside the
 * session and flags it in `written`, which Discard later uses to remove those files. Read answers
 * each entry with either an array or a problem text. Two tests build their entries by hand to try
 * Read without Describe. The container is shared by the whole process, so the fixture deletes it
 * before and after each test.
 */
#include "state/SessionDataSets.h"

#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/DataSetFiles.h"
#include "data/DataTransform.h"
#include "data/MissingValues.h"
#include "data/Normalizer.h"
#include "state/SessionFile.h"
#include "support/ConsoleCapture.h"
#include "support/ScratchDir.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

// A native file holding a 2 x 2 map named "map", with one value for each of its four nodes.
const char* const som = "ShoalMark 0.1\nSOM\nmap\n1\n2\n2\n0.1\n0.2\n0.3\n0.4\n";

// The second value is fixed at 0.5, so sets are told apart by their first value. Two values also
// fill the 2 x 1 map that one test stores.
vtkSmartPointer<vtkFloatArray> Array(const char* name, float first)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(1);
  a->InsertNextValue(first);
  a->InsertNextValue(0.5f);
  return a;
}

class SessionDataSetsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ConsoleCapture quiet;
    // Must come before GetMe: `store` is a plain pointer to the singleton and would dangle if the
    // container were deleted afterwards.
    DSContainer::Delete();
    store = DSContainer::GetMe();
  }
  void TearDown() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
  }
  // Stored as "Add data set..." stores a file's first set.
  void AddFromFile(const std::string& path)
  {
    // Stamped before reading: if the file changes in between, the stamp is the older one and the
    // set counts as changed. The other order could pair a new stamp with old contents.
    const DSContainer::SourceFile source = SessionDataSets::Stamp(path);
    // at() throws when the file yields no set, so a bad fixture file ends the test here.
    const DataSetFiles::Set s = DataSetFiles::Read(path).at(0);
    store->AddDS(s.array, s.width, s.height, s.type);
    // The source is attached by index, so this has to follow AddDS directly, while the new set is
    // still the last.
    store->SetSource(store->GetNumberOfArrays() - 1, source);
  }
  std::vector<std::string> Files() const
  {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Dir()))
      names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order; sorting lets tests compare with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDir dir;
  DSContainer* store = nullptr;
};

} // namespace

TEST_F(SessionDataSetsTest, SetsWithoutAnUnchangedFileOfTheirOwnAreWrittenBesideTheSession)
{
  const std::string map = dir.Write("map.sm", som);
  const std::string points = dir.Write("points.sm", "ShoalMark 0.1\nDATA\npoints\n1\n2\n1\n2\n");
  AddFromFile(map);
  AddFromFile(points);
  store->AddDS(Array("made here", 0.25f), DATA);
  store->AddDS(Array("hexagons", 0.5f), 2, 1, SOM, MapTopology::Hexagonal);
  // the points' file changes after it was read: its contents are no longer what is stored
  dir.Write("points.sm", "ShoalMark 0.1\nDATA\npoints\n1\n3\n1\n2\n3\n");
  dir.Write("s-1.sm.names", "taken\n"); // a companion of another file keeps its name taken

  std::vector<bool> written;
  const std::vector<SessionFile::DataSet> d =
      SessionDataSets::Describe(dir.Path("s.json"), written);
  ASSERT_EQ(d.size(), 4u);
  // The map alone still matches its stamp. points.sm grew by two bytes, the third value and its
  // newline, so its size gives the change away even if both writes get the same modification time.
  // The last two sets never had a file.
  EXPECT_EQ(written, (std::vector<bool>{false, true, true, true}));
  EXPECT_FALSE(d[0].hexagonal);
  EXPECT_TRUE(d[3].hexagonal); // which a native file cannot say
  EXPECT_EQ(d[0].path, map);
  EXPECT_EQ(d[0].name, "map");
  EXPECT_EQ(d[0].type, SOM);
  EXPECT_EQ(d[0].width, 2);
  EXPECT_EQ(d[0].size, static_cast<long long>(std::string(som).size()));
  // The first set to need a file would get s-1, but the companion file holds that name, so
  // numbering goes on with s-2 and s-3.
  EXPECT_EQ(d[1].path, dir.Path("s-2.sm"));
  EXPECT_EQ(d[2].path, dir.Path("s-3.sm"));
  EXPECT_EQ(d[2].name, "made here");
  EXPECT_EQ(d[2].size, SessionDataSets::Stamp(dir.Path("s-3.sm")).size);

  // What was written reads back as what is stored.
  const std::vector<SessionDataSets::Opened> back = SessionDataSets::Read(d);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[0].topology, MapTopology::Rectangular);
  EXPECT_EQ(back[3].topology, MapTopology::Hexagonal);
  for (const SessionDataSets::Opened& o : back)
    ASSERT_TRUE(o.problem.empty()) << o.problem;
  EXPECT_EQ(back[1].array->GetNumberOfTuples(), 2); // as read, not as the file is now
  EXPECT_FLOAT_EQ(back[2].array->GetValue(0), 0.25f);
  EXPECT_EQ(back[0].width, 2);
  EXPECT_EQ(back[0].type, SOM);

  // The flags decide what goes: d[0] names the user's own map.sm and is false in `written`, so
  // that file must survive.
  SessionDataSets::Discard(d, written);
  EXPECT_EQ(Files(), (std::vector<std::string>{"map.sm", "points.sm", "s-1.sm.names"}));
}

TEST_F(SessionDataSetsTest, AFailedWriteRemovesWhatThisSaveWrote)
{
  store->AddDS(Array("first", 0.25f), DATA);
  // This NaN is not marked with MissingValues::Mark, and the save is expected to fail on it.
  // "first" comes before it and can be written, so the empty folder checked below shows that
  // s-1.sm was removed again.
  store->AddDS(Array("second", std::numeric_limits<float>::quiet_NaN()), DATA);
  std::vector<bool> written;
  try {
    SessionDataSets::Describe(dir.Path("s.json"), written);
    FAIL() << "a value no file can hold was written";
  } catch (const SessionDataSets::NotWrittenException& e) {
    EXPECT_EQ(e.dataSet(), "second");
    EXPECT_EQ(e.file(), dir.Path("s-2.sm"));
    EXPECT_NE(e.reason().find("cannot hold"), std::string::npos) << e.reason();
  }
  EXPECT_TRUE(Files().empty());

  // A session in a folder that does not exist writes nothing either.
  store->RemoveDS(std::string("second"));
  // With "second" gone, what is left can be written, so the missing folder is the one cause for
  // this exception.
  EXPECT_THROW(SessionDataSets::Describe(dir.Path("none/s.json"), written),
               SessionDataSets::NotWrittenException);
}

TEST_F(SessionDataSetsTest, EntriesFindTheirSetsOrSayWhyNot)
{
  const std::string map = dir.Write("map.sm", som);
  // Yields one DATA set from v and two CLUSTER sets, classes before colours. Red comes first in
  // the rows but after blue in the alphabet, so class 0 for red shows numbering by first
  // appearance.
  const std::string csv = dir.Write("t.csv", "class,v,colour\nA,0.1,red\nB,0.2,blue\n");
  const DSContainer::SourceFile mapNow = SessionDataSets::Stamp(map);
  std::filesystem::create_directory(dir.Path("folder"));
  ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0); // reading it would wait for ever

  // Width, height, size and modification time keep their defaults. The CSV entries below are found
  // that way, so unset values are not held against a file.
  auto entry = [](const std::string& name, int type, const std::string& path) {
    SessionFile::DataSet d;
    d.name = name;
    d.type = type;
    d.path = path;
    return d;
  };
  std::vector<SessionFile::DataSet> entries = {
      entry("numbers", DATA, csv),            // renamed: the file's only DATA set
      entry("t colour labels", CLUSTER, csv), // its own name, though second
      entry("classes", CLUSTER, csv), // renamed: the file's first CLUSTER set not taken by name
      entry("map", SOM, map),
      entry("wider map", SOM, map),
      entry("stale map", SOM, map),
      entry("gone", DATA, dir.Path("missing.sm")),
      entry("folder", DATA, dir.Path("folder")),
      entry("pipe", DATA, dir.Path("pipe")),
      entry("no map", SOM, csv),
  };
  // These indexes follow the order of the list above. Entry 3 matches the file fully, entry 4 asks
  // for 3 x 2 nodes where the file has 2 x 2, and entry 5 has the right shape but a size one byte
  // too large.
  entries[3].width = entries[3].height = 2;
  entries[3].size = mapNow.size;
  entries[3].modified = mapNow.modified;
  entries[4].width = 3;
  entries[4].height = 2;
  entries[5].width = entries[5].height = 2;
  entries[5].size = mapNow.size + 1;
  entries[5].modified = mapNow.modified;

  const std::vector<SessionDataSets::Opened> o = SessionDataSets::Read(entries);
  ASSERT_EQ(o.size(), entries.size());
  const std::vector<std::string> problems = {"",
                                             "",
                                             "",
                                             "",
                                             "no longer holds a SOM of 3 x 2 nodes",
                                             "has changed since the session was saved",
                                             "is gone",
                                             "is not a regular file",
                                             "is not a regular file",
                                             "holds no SOM data set"};
  for (size_t i = 0; i < o.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(o[i].problem, problems[i]);
    // Exactly one of the two is set: an array without a problem, or a problem without an array.
    EXPECT_EQ(o[i].array == nullptr, !problems[i].empty());
    if (o[i].array) {
      EXPECT_EQ(o[i].array->GetName(), entries[i].name);
    }
  }
  EXPECT_EQ(o[0].array->GetNumberOfComponents(), 1);
  EXPECT_FLOAT_EQ(o[0].array->GetValue(1), 0.2f);
  EXPECT_EQ(o[0].source.path, csv);
  EXPECT_EQ(o[0].source.size, SessionDataSets::Stamp(csv).size);
  // "red" is class 0 of the colours; "B" class 1 of the classes
  EXPECT_EQ(o[1].array->GetValue(0), 0.0f);
  EXPECT_EQ(o[2].array->GetValue(1), 1.0f);
  EXPECT_EQ(o[3].type, SOM);
  EXPECT_EQ(o[3].width, 2);
  EXPECT_EQ(o[3].height, 2);
}

TEST_F(SessionDataSetsTest, AnImportedMlFileIsReadAgainByItsOwnReader)
{
  store->AddDS(Array("ml", 0.75f), CLUSTER);
  const std::string path = dir.Path("set.ml.gz");
  {
    ConsoleCapture quiet;
    DataReader::SaveMLFile(path, "ml");
  }
  // Nothing in this entry says that the file is an ML export, so Read has to find that out from
  // the path or the contents.
  SessionFile::DataSet d;
  d.name = "imported";
  d.type = CLUSTER;
  d.path = path;
  const std::vector<SessionDataSets::Opened> o = SessionDataSets::Read({d});
  ASSERT_EQ(o.size(), 1u);
  ASSERT_TRUE(o[0].problem.empty()) << o[0].problem;
  EXPECT_STREQ(o[0].array->GetName(), "imported");
  EXPECT_FLOAT_EQ(o[0].array->GetValue(0), 0.75f);
  EXPECT_EQ(o[0].type, CLUSTER);
}

// A session keeps each set's transform, and writes a set made here that
// holds missing values beside it as CSV, which keeps them.
TEST_F(SessionDataSetsTest, TransformsAndMissingValuesComeBack)
{
  auto raw = vtkSmartPointer<vtkFloatArray>::New();
  raw->SetName("raw");
  raw->SetNumberOfComponents(2);
  // Three tuples of two components: (1, 10), (2, NaN), (4, 30). The missing value is tuple 1,
  // component 1, hence index 1 * 2 + 1 = 3 in the check at the end.
  for (float v : {1.0f, 10.0f, 2.0f, std::nanf(""), 4.0f, 30.0f})
    raw->InsertNextValue(v);
  MissingValues::Mark(raw);
  auto standardized = vtkSmartPointer<vtkFloatArray>::New();
  Normalizer::standardize(raw, standardized, 0, 1);
  standardized->SetName("raw standardized");
  store->AddDS(standardized, DATA);
  const std::string text = DataTransform::Get(standardized).Text();

  std::vector<bool> written;
  const std::string session = dir.Path("s.json");
  std::vector<SessionFile::DataSet> entries;
  {
    ConsoleCapture quiet;
    entries = SessionDataSets::Describe(session, written);
  }
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, dir.Path("s-1.csv"));
  EXPECT_EQ(entries[0].transform, text);
  SessionFile file;
  file.dataSets = entries;
  // The entries pass through JSON text, so Read works on what a session file would hold and a
  // transform lost in either direction shows up.
  const SessionFile back = SessionFile::FromJson(file.ToJson());
  ASSERT_EQ(back.dataSets.size(), 1u);
  EXPECT_EQ(back.dataSets[0].transform, text);

  std::vector<SessionDataSets::Opened> opened;
  {
    ConsoleCapture quiet;
    opened = SessionDataSets::Read(back.dataSets);
  }
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(opened[0].array) << opened[0].problem;
  EXPECT_TRUE(MissingValues::Marked(opened[0].array));
  EXPECT_TRUE(std::isnan(opened[0].array->GetValue(3)));
  // Compared exactly, so the CSV must carry enough digits to restore the same float. It also shows
  // that the stored values come back as they are, without the transform being applied a second
  // time.
  EXPECT_EQ(opened[0].array->GetValue(0), standardized->GetValue(0));
  EXPECT_EQ(DataTransform::Get(opened[0].array).Text(), text);
}

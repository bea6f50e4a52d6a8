/*
 * Checks the JSON session format from both directions: a session written out comes back the same,
 * and text that breaks the format is refused with an exact reason. Sample() supplies one filled
 * session; the tests turn it into JSON, alter that text and parse it again, so the sample's values
 * and the search strings have to agree. Tests that need real files work in a temporary folder,
 * where relative data set paths, a pipe and a missing target folder are tried.
 */
#include "state/SessionFile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first data set and first record are filled with distinctive values, while the second ones
// stay largely at their defaults, so both kinds pass through the format. Changing a value here
// also means changing the text that the refusal test searches for.
SessionFile Sample()
{
  SessionFile s;
  s.page = 2;
  SessionFile::DataSet map;
  map.name = "wine som 6x4";
  map.type = 0;
  map.path = "/home/ana/data/wine som.sm";
  map.width = 6;
  map.height = 4;
  map.hexagonal = true;
  map.size = 12345;
  // Too large for 32 bits, so a squeeze through an int on the way out or back would show.
  map.modified = 1766000000123LL;
  SessionFile::DataSet latin;
  // The byte 0xFC in this place is not valid UTF-8, so the name and the path test that raw bytes
  // survive a text format.
  latin.name = "M\xfcller";
  latin.type = 2;
  latin.path = "/tmp/M\xfcller.sm";
  s.dataSets = {map, latin};
  SessionFile::Record r;
  r.visType = 1;
  r.som = "wine som 6x4";
  r.data = "M\xfcller";
  r.mapping = std::vector<int>(17, -1);
  r.mapping[12] = 3;
  r.defaults = std::vector<double>(17, 0.5);
  r.nodeDistance = 12.5;
  r.fishSize = 2.0;
  r.colourMap = 1;
  r.displayScaling = true;
  r.fishBudget = 1234;
  // Both seeds lie above 2147483647, the largest signed 32-bit value, and below 4294967295, the
  // upper limit that the refusal test expects for the sample seed.
  r.sampleSeed = 4000000000LL;
  r.placementSeed = 3000000000LL;
  SessionFile::Record hsi;
  hsi.hsi = true;
  s.records = {r, hsi};
  s.currentRecord = 0;
  s.camera.set = true;
  s.camera.position = {{1.5, 80, -40}};
  s.camera.focalPoint = {{30, 0, 20}};
  s.camera.viewUp = {{0, 0.7, 0.7}};
  s.camera.viewAngle = 25;
  return s;
}

} // namespace

TEST(SessionFileTest, WhatIsSavedComesBackExactly)
{
  const SessionFile s = Sample();
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("s.json")).toStdString();
  s.Save(path);
  const SessionFile back = SessionFile::Load(path);
  // Equal JSON covers what ToJson writes, but a field it left out would be missing on both sides.
  // The separate checks below catch that.
  EXPECT_EQ(back.ToJson(), s.ToJson());
  // ASSERT ends the test here, because the indexing that follows would run past a shorter vector.
  ASSERT_EQ(back.dataSets.size(), 2u);
  EXPECT_EQ(back.dataSets[1].name, "M\xfcller");
  EXPECT_EQ(back.dataSets[1].path, "/tmp/M\xfcller.sm");
  EXPECT_TRUE(back.dataSets[0].hexagonal);
  EXPECT_EQ(back.dataSets[0].modified, 1766000000123LL);
  ASSERT_EQ(back.records.size(), 2u);
  EXPECT_EQ(back.records[0].mapping[12], 3);
  EXPECT_EQ(back.records[0].data, "M\xfcller");
  EXPECT_DOUBLE_EQ(back.records[0].fishSize, 2.0);
  EXPECT_TRUE(back.records[0].displayScaling);
  EXPECT_EQ(back.records[0].fishBudget, 1234);
  EXPECT_EQ(back.records[0].sampleSeed, 4000000000LL);
  EXPECT_EQ(back.records[0].placementSeed, 3000000000LL);
  EXPECT_FALSE(back.records[0].hsi);
  EXPECT_TRUE(back.records[1].hsi);
  // Sample() sets no placement seed in the second record, so this is the default of 1 after a trip
  // through the file.
  EXPECT_EQ(back.records[1].placementSeed, 1);
  EXPECT_EQ(back.currentRecord, 0);
  EXPECT_EQ(back.page, 2);
  EXPECT_TRUE(back.camera.set);
  EXPECT_DOUBLE_EQ(back.camera.position[1], 80);
  // indexOf gives -1 when nothing is found. The spacing matters too, since the newer-version check
  // replaces exactly this text.
  EXPECT_NE(s.ToJson().indexOf("\"shoalmark-session\": 1"), -1);
}

TEST(SessionFileTest, RefusesWhatIsNotASessionItCanRead)
{
  const QByteArray good = Sample().ToJson();
  // Changes the first match only, which is why an edit of "type" is reported for data set 0 and
  // one of "gridType" for record 0. The auto return type drops the reference that replace() gives
  // back, so the caller gets its own copy and not a reference to a local.
  auto with = [&](const char* from, const char* to) {
    QByteArray changed = good;
    const int at = changed.indexOf(from);
    EXPECT_GE(at, 0) << from;
    return changed.replace(at, static_cast<int>(qstrlen(from)), to);
  };
  struct Case
  {
    QByteArray json;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"", "not a session file: illegal value at byte 0"},
      {"[1, 2]", "not a session file: no JSON object"},
      // A name twice in one object (which Qt's parser would half drop) is no session of ours.
      {"{\"shoalmark-session\": 1, \"x\": {}, \"x\": 1}",
       "not a session file: the name \"x\" appears twice in one object"},
      {"{\"a\": [{\"x\": [], \"\\u0078\": 1}]}",
       "not a session file: the name \"x\" appears twice in one object"},
      {with("\"page\": 2", "\"page\": 2, \"page\": 2"),
       "not a session file: the name \"page\" appears twice in one object"},
      {"{\"\\ame\": 1, \"x\": [], \"x\": 2}",
       "not a session file: the name \"x\" appears twice in one object"},
      {"{\"page\": 0}", "not a session file: no \"shoalmark-session\" version"},
      {with("\"page\": 2", "\"page\": 7"), "\"page\" is not a number from 0 to 2"},
      {with("\"type\": 0", "\"type\": \"SOM\""),
       "data set 0: \"type\" is not a number from 0 to 2"},
      {with("\"gridType\": 0", "\"gridType\": 1.5"),
       "record 0: \"gridType\" is not a whole number"},
      {with("\"currentRecord\": 0", "\"currentRecord\": 2"), "\"currentRecord\" names no record"},
      {with("\"name\": \"wine som 6x4\"", "\"name\": {\"bytes\": \"TfxsbGVy\"}"),
       "data set 1: \"name\" is used by an earlier data set"},
      {with("\"viewUp\": [", "\"viewUp\": [1, "), "camera: \"viewUp\" does not hold three numbers"},
      {with("\"hsi\": false", "\"hsi\": 0"), "record 0: \"hsi\" is not true or false"},
      {with("\"fishBudget\": 1234", "\"fishBudget\": 0"),
       "record 0: \"fishBudget\" is not a number from 1 to 2147483647"},
      {with("\"sampleSeed\": 4000000000", "\"sampleSeed\": -3"),
       "record 0: \"sampleSeed\" is not a number from 0 to 4294967295"},
      {with("\"placementSeed\": 3000000000", "\"placementSeed\": 1.5"),
       "record 0: \"placementSeed\" is not a whole number"},
      {with("\"colourModel\": \"RGB\"", "\"colourModel\": \"CMYK\""),
       "record 0: \"colourModel\" is not \"HSI\" or \"RGB\""},
  };
  for (const Case& c : cases) {
    // The first 80 bytes keep the failure message readable, as a whole session would swamp it.
    SCOPED_TRACE(c.json.left(80).toStdString());
    try {
      SessionFile::FromJson(c.json);
      // Records the failure and lets the loop go on to the remaining cases.
      ADD_FAILURE() << "taken";
    } catch (const SessionFile::BadSessionException& e) {
      EXPECT_EQ(e.reason(), c.reason);
    }
  }
  // Sessions written before the fish budget existed take the defaults.
  const SessionFile older = SessionFile::FromJson(
      with("\"fishBudget\": 1234,", "").replace("\"sampleSeed\": 4000000000,", ""));
  // The two keys were cut out together with their commas, so the text is still valid JSON and the
  // missing values are filled in.
  EXPECT_EQ(older.records[0].fishBudget, 200000);
  EXPECT_EQ(older.records[0].sampleSeed, 1);
  // Sessions written before placements were seeded, or before the colour
  // model was applied (their "hsi" said nothing about the picture, which was
  // red, green and blue), take the same seed and RGB.
  QByteArray unseeded = with("\"placementSeed\": 3000000000,", "");
  // The sample has one record of each model, so both spellings have to go.
  unseeded.replace("\"colourModel\": \"HSI\",", "").replace("\"colourModel\": \"RGB\",", "");
  // With the model gone, an "hsi" of true must have no effect; the loop below expects false for
  // both records.
  unseeded.replace("\"hsi\": false", "\"hsi\": true");
  // Proves that the replacements matched. Otherwise the models would still be there and the
  // defaults would go untested.
  ASSERT_EQ(unseeded.indexOf("colourModel"), -1);
  const SessionFile unseededSession = SessionFile::FromJson(unseeded);
  for (const SessionFile::Record& r : unseededSession.records) {
    EXPECT_EQ(r.placementSeed, 1);
    EXPECT_FALSE(r.hsi);
  }

  try {
    // The rest of the text is valid, so the version alone causes the refusal. It has its own
    // exception type, which carries the version found.
    SessionFile::FromJson(with("\"shoalmark-session\": 1", "\"shoalmark-session\": 3"));
    ADD_FAILURE() << "a newer version was taken";
  } catch (const SessionFile::NewerVersionException& e) {
    EXPECT_EQ(e.foundVersion(), 3);
  }

  // A pipe without a writer is refused at once instead of blocking.
  QTemporaryDir dir;
  const std::string fifo = dir.filePath(QStringLiteral("pipe")).toStdString();
  // Mode 0600 lets the owner read and write, so missing permission is not what causes the refusal.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(SessionFile::Load(fifo), SessionFile::BadSessionException);
  EXPECT_THROW(SessionFile::Load(dir.filePath(QStringLiteral("none")).toStdString()),
               SessionFile::BadSessionException);
  // Save does not create missing folders; it throws a different type from the one used for
  // reading.
  EXPECT_THROW(Sample().Save(dir.filePath(QStringLiteral("no/such/dir.json")).toStdString()),
               SessionFile::FileNotWrittenException);
}

// A relative data set path stands for the file in the session's folder,
// wherever the program runs; absolute paths stay as they are.
TEST(SessionFileTest, RelativePathsAreTheSessionFoldersFiles)
{
  QTemporaryDir dir;
  // The session sits one level below the temporary folder, so resolving against another folder
  // would give a visibly different path.
  const std::string folder = dir.filePath(QStringLiteral("work")).toStdString();
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  SessionFile s = Sample();
  // No such file or folder is created, so Load has to work out the path without needing the target
  // to exist.
  s.dataSets[0].path = "maps/wine som.sm";
  s.dataSets[1].path = "/tmp/M\xfcller.sm";
  s.Save(folder + "/s.json");
  const SessionFile back = SessionFile::Load(folder + "/s.json");
  EXPECT_EQ(back.dataSets[0].path, folder + "/maps/wine som.sm");
  EXPECT_EQ(back.dataSets[1].path, "/tmp/M\xfcller.sm");

  // A session named relative to the working folder: the path is made absolute.
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(::chdir(dir.path().toStdString().c_str()), 0);
  const SessionFile relative = SessionFile::Load("work/s.json");
  // The working folder belongs to the whole process, so it is put back before the result is
  // checked.
  ASSERT_EQ(::chdir(before), 0);
  // Three parts are joined: the working folder, "work" from the session's name and the stored
  // "maps/wine som.sm".
  EXPECT_EQ(relative.dataSets[0].path, folder + "/maps/wine som.sm");
}

// The labels, the fish colour, the boundaries, the terrains beyond the
// cluster plane and the map view come back; a session written before them
// takes the defaults.
TEST(SessionFileTest, ClassesAndTheMapViewComeBack)
{
  SessionFile s = Sample();
  s.records[0].labels = "wine labels";
  s.records[0].fishColour = 1;
  s.records[0].groupBoundaries = false;
  s.records[0].gridType = 5;
  s.camera.mapView = true;
  const SessionFile back = SessionFile::FromJson(s.ToJson());
  EXPECT_EQ(back.records[0].labels, "wine labels");
  EXPECT_EQ(back.records[0].fishColour, 1);
  EXPECT_FALSE(back.records[0].groupBoundaries);
  EXPECT_EQ(back.records[0].gridType, 5);
  EXPECT_TRUE(back.camera.mapView);
  // The second record was left alone, so these are defaults that went through the JSON, not values
  // filled in for missing keys.
  EXPECT_EQ(back.records[1].labels, "no dataset");
  EXPECT_TRUE(back.records[1].groupBoundaries);

  QByteArray older = Sample().ToJson();
  for (const char* key : {"labels", "fishColour", "groupBoundaries"}) {
    // Finds the first match only, so the key is cut from one record; the checks further down look
    // at record 0.
    const int at = older.indexOf(QByteArray("\"") + key + "\"");
    ASSERT_GE(at, 0) << key;
    const int end = older.indexOf('\n', at);
    // The + 1 takes the line break too, so the whole entry goes, its comma included.
    older.remove(at, end - at + 1);
  }
  // The line before each removed one ends in a comma that now precedes "}".
  older.replace(",\n            }", "\n            }");
  older.replace(",\n        }", "\n        }");
  const SessionFile old = SessionFile::FromJson(older);
  EXPECT_EQ(old.records[0].labels, "no dataset");
  EXPECT_EQ(old.records[0].fishColour, 0);
  EXPECT_TRUE(old.records[0].groupBoundaries);
  EXPECT_FALSE(old.camera.mapView);
}

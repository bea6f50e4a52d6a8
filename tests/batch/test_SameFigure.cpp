// The batch program as the way of making the same figure again: the same
// command draws the same PNG, byte for byte; --seed places the fish anew,
// and a session keeps its record's placement seed.
#include "state/SessionFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the batch program through the shell in a scratch directory and compares the PNG files it
// writes as whole byte strings. Run starts one command and gathers its exit status and both output
// streams; Png builds on it to render a scene and hand back the file's bytes. The test keeps a
// first picture as reference and holds later runs against it, first for a scene given by options,
// then for a saved session. Refused seeds and the help text come last.
struct Outcome
{
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& p)
{
  // Binary mode keeps the PNG bytes as they are; a file that cannot be opened gives an empty
  // string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SameFigure : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("shoalmark_same_figure_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  Outcome Run(const std::string& arguments) const
  {
    // Each run overwrites these two files, so their text is copied into the Outcome before
    // returning.
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string command = "env -u DISPLAY " + std::string(SHOALMARK_BINARY_DIR) +
                                "/batch/shoalmark-batch " + arguments + " > " + out.string() +
                                " 2> " + err.string() + " < /dev/null";
    Outcome o;
    const int raw = std::system(command.c_str());
    // The raw value is a wait status, not the exit code; an abnormal end gives -1, which matches
    // neither 0 nor 2.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out);
    o.err = Slurp(err);
    return o;
  }
  // Renders `scene` into a new PNG named `name`; its bytes.
  std::string Png(const std::string& scene, const char* name) const
  {
    const Outcome o = Run(scene + " -o " + Path(name));
    EXPECT_EQ(o.status, 0) << o.err;
    return Slurp(dir / name);
  }
  std::string Path(const char* name) const { return (dir / name).string(); }

  fs::path dir;
};

const std::string kExamples = std::string(SHOALMARK_SOURCE_DIR) + "/examples/";

TEST_F(SameFigure, TheSameCommandWritesTheSamePngAndTheSeedPlacesAnew)
{
  // The iris flowers above their map (type 1): 150 fish in clouds.
  const std::string scene = "render --som " + kExamples + "data/iris-som.sm --data " + kExamples +
                            "data/iris.csv --settings " + kExamples +
                            "settings/iris_view.txt --scale --size 480x360";
  const std::string first = Png(scene, "a.png");
  // Without this, two runs that wrote nothing would compare equal as empty strings.
  ASSERT_GT(first.size(), 1000u);
  // Comparing inside EXPECT_TRUE keeps raw PNG bytes out of the failure message.
  EXPECT_TRUE(Png(scene, "b.png") == first) << "the same command drew another picture";
  // The record's seed is 1 unless asked otherwise.
  EXPECT_TRUE(Png(scene + " --seed 1", "c.png") == first);
  const std::string seven = Png(scene + " --seed 7", "d.png");
  EXPECT_FALSE(seven == first);
  EXPECT_TRUE(Png(scene + " --seed 7", "e.png") == seven);

  // A session keeps its record's seed; --seed overrides it.
  SessionFile session;
  SessionFile::DataSet map;
  map.name = "map";
  map.type = 0;
  map.path = kExamples + "data/example_som.sm";
  map.width = 12;
  map.height = 10;
  SessionFile::DataSet data;
  data.name = "data";
  data.type = 2;
  data.path = kExamples + "data/example_data.sm";
  session.dataSets = {map, data};
  SessionFile::Record record;
  record.visType = 1;
  record.som = "map";
  record.data = "data";
  record.mapping = std::vector<int>(17, -1);
  record.mapping[12] = 0;
  record.mapping[0] = 1;
  record.defaults = std::vector<double>(17, 0.5);
  record.relief = 15;
  // Differs from the default of 1, so a seed lost in saving or loading would show against --seed
  // 99 below.
  record.placementSeed = 99;
  session.records = {record};
  session.currentRecord = 0;
  session.Save(Path("s.json"));
  const std::string kept = "render --session " + Path("s.json") + " --size 320x240";
  const std::string saved = Png(kept, "s1.png");
  EXPECT_TRUE(Png(kept, "s2.png") == saved);
  EXPECT_TRUE(Png(kept + " --seed 99", "s3.png") == saved);
  EXPECT_FALSE(Png(kept + " --seed 100", "s4.png") == saved);

  // One below the range, one above its top (2^32 - 1 = 4294967295), and no number.
  for (const char* bad : {"-1", "4294967296", "x"}) {
    SCOPED_TRACE(bad);
    const Outcome o = Run(scene + " --seed " + bad + " -o " + Path("x.png"));
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, std::string("shoalmark-batch: option --seed takes a whole number from 0 to "
                                 "4294967295, not '") +
                         bad + "'\n");
  }
  // All three refused runs named x.png, so one check covers them.
  EXPECT_FALSE(fs::exists(dir / "x.png"));
  EXPECT_NE(Run("--help").out.find("--seed N"), std::string::npos);
}

} // namespace

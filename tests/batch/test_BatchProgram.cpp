// The batch program as a user runs it: a child process, its exit status,
// what it prints and what it writes.
#include "data/CompanionFile.h"
#include "state/SessionFile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Outcome
{
  // Stays -1 when the command did not exit normally. No exit status has that value, so a check
  // against 0 or 2 then fails.
  int status = -1;
  std::string out, err;
};

// Reads byte for byte, which the comparisons of whole files rely on. A file that cannot be opened
// gives an empty string, so tests that care whether a file exists ask fs::exists instead.
std::string Slurp(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test an empty folder of its own and runs the program through the shell. Every Run
// writes to the same two capture files, so an Outcome holds copies of their text and stays valid
// after the next Run.
class BatchProgramTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The process number keeps test processes that run at the same time out of each other's
    // folders. Tests within one process reuse the name one after the other.
    dir = fs::temp_directory_path() / ("shoalmark_batch_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // `limits` are shell commands run first, e.g. a file size limit.
  Outcome Run(const std::string& arguments, const std::string& limits = std::string()) const
  {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    // The arguments go to the shell unquoted, so paths must hold no blanks or shell characters.
    // Standard input is empty, so the program cannot wait for a terminal.
    const std::string program = "env -u DISPLAY " + std::string(SHOALMARK_BINARY_DIR) +
                                "/batch/shoalmark-batch " + arguments + " > " + out.string() +
                                " 2> " + err.string() + " < /dev/null";
    // The limits run in the same bash that then becomes the program through exec, so the program
    // inherits them and its exit status is the one reported. The whole command stands in single
    // quotes, so neither `limits` nor `arguments` may contain one.
    const std::string command =
        limits.empty() ? program : "bash -c '" + limits + "; exec " + program + "'";
    Outcome o;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit status: on Linux an exit with 2 arrives as
    // 512 and is unpacked to 2 here.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out);
    o.err = Slurp(err);
    return o;
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  void Write(const char* name, const std::string& content) const
  {
    // The temporary stream is closed at the end of the statement, so the content is on file before
    // a following Run reads it.
    std::ofstream(dir / name, std::ios::binary) << content;
  }

  fs::path dir;
};

// 40 tuples in two clusters, around (0, 0) and (5, 5).
std::string TwoClusters()
{
  // The header gives the kind, the name, 2 components and 40 tuples.
  std::string s = "ShoalMark 0.1\nDATA\npoints\n2\n40\n";
  for (int k = 0; k < 40; ++k) {
    // Even tuples lie near (0, 0), odd ones near (5, 5), so a tuple's parity tells its cluster.
    // Tuple 3 becomes 5.03 and 4.97; no offset exceeds 0.06, far less than the gap between the
    // clusters.
    const double base = k % 2 ? 5.0 : 0.0;
    s += std::to_string(base + 0.01 * (k % 7)) + " " + std::to_string(base - 0.01 * (k % 5)) + "\n";
  }
  return s;
}

} // namespace

// Each faulty call must end with status 2 and exactly one line on standard error, and must leave
// no output file behind.
TEST_F(BatchProgramTest, BadArgumentsAndBadInputGiveStatusTwoWithOneLine)
{
  Write("points.sm", TwoClusters());
  // The header announces 5 tuples of 2 components, so 10 values, and only 3 follow.
  Write("broken.sm", "ShoalMark 0.1\nDATA\nx\n2\n5\n1 2 3\n");
  struct Case
  {
    std::string arguments;
    std::string line;
  };
  // The expected lines are complete, line end included. The last case hands a data file to winners
  // where a map belongs: the file itself reads well, but its kind is wrong.
  const std::vector<Case> cases = {
      {"", "shoalmark-batch: no command given (see --help)\n"},
      {"frobnicate", "shoalmark-batch: unknown command 'frobnicate' (see --help)\n"},
      {"convert " + Path("points.sm"), "shoalmark-batch: expected convert IN OUT (see --help)\n"},
      {"convert " + Path("missing.sm") + " " + Path("x.sm"),
       "shoalmark-batch: " + Path("missing.sm") + ": No such file or directory\n"},
      {"convert " + Path("broken.sm") + " " + Path("x.sm"),
       "shoalmark-batch: " + Path("broken.sm") + ": fewer values than the header announces\n"},
      {"train " + Path("points.sm") + " -W 3 -o " + Path("x.sm"),
       "shoalmark-batch: train needs -W WIDTH, -H HEIGHT and -o SOM (see --help)\n"},
      {"train " + Path("points.sm") + " -W 0 -H 2 -o " + Path("x.sm"),
       "shoalmark-batch: option -W takes a whole number from 1 to 1000, not '0'\n"},
      {"train " + Path("points.sm") + " -W 3 -H 2 --bogus -o " + Path("x.sm"),
       "shoalmark-batch: unknown option --bogus (see --help)\n"},
      {"winners " + Path("points.sm") + " " + Path("points.sm") + " -o " + Path("w.csv"),
       "shoalmark-batch: " + Path("points.sm") + ": not a SOM\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome o = Run(c.arguments);
    EXPECT_EQ(o.status, 2);
    // Compares all of standard error, so a second line or a stray library warning fails the case
    // too.
    EXPECT_EQ(o.err, c.line);
  }
  // Most of the cases name one of these two files as output; a refused command must not create it,
  // not even empty.
  EXPECT_FALSE(fs::exists(dir / "x.sm"));
  EXPECT_FALSE(fs::exists(dir / "w.csv"));

  // Help is an answer and not an error, so it goes to standard output with status 0.
  const Outcome help = Run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* word :
       {"convert IN OUT", "train DATA", "winners SOM DATA", "--hits", "Exit status"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// Follows one map through the program: train it, list the winners, count the hits and convert it.
// Each step reads the files of the one before, so the status checks are ASSERTs that stop the test
// at the first failure.
TEST_F(BatchProgramTest, TrainsAMapAndListsTheWinnersOfEveryTuple)
{
  Write("points.sm", TwoClusters());
  const Outcome trained =
      Run("train " + Path("points.sm") + " -W 4 -H 2 --epochs 20 -o " + Path("map.sm"));
  ASSERT_EQ(trained.status, 0) << trained.err;
  EXPECT_NE(trained.out.find("quantisation error: "), std::string::npos) << trained.out;
  EXPECT_NE(trained.out.find("topographic error: "), std::string::npos) << trained.out;
  const std::string map = Slurp(dir / "map.sm");
  // rfind with position 0 tests for a prefix. The map is named after its data and size, and the
  // numbers are 2 components, width 4 and height 2; the trained values that follow are not
  // compared.
  EXPECT_EQ(map.rfind("ShoalMark 0.1\nSOM\npoints som 4x2\n2\n4\n2\n", 0), 0u) << map;

  const Outcome listed =
      Run("winners " + Path("map.sm") + " " + Path("points.sm") + " -o " + Path("w.csv"));
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::istringstream csv(Slurp(dir / "w.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "tuple,node column,node row,node index,distance");
  // The first node won by an even and by an odd tuple; -1 means none seen yet.
  int rows = 0, evenNode = -1, oddNode = -1;
  bool separated = true;
  while (std::getline(csv, line)) {
    int tuple, column, row, node;
    double distance;
    char c;
    std::istringstream fields(line);
    // `c` swallows the comma between two fields, so a line with too few fields or a text in place
    // of a number fails here.
    ASSERT_TRUE(fields >> tuple >> c >> column >> c >> row >> c >> node >> c >> distance) << line;
    EXPECT_EQ(tuple, rows);
    // Nodes are numbered row by row from 0: on this map of width 4, column 2 in row 1 is node 6.
    EXPECT_EQ(node, row * 4 + column);
    // The cluster centres are about 7.07 apart, so a distance below 1 means the winner has settled
    // near the tuple's own cluster.
    EXPECT_LT(distance, 1.0);
    // Picks the variable for this tuple's parity by reference, so the assignment below fills
    // evenNode or oddNode.
    int& seen = tuple % 2 ? oddNode : evenNode;
    if (seen < 0)
      seen = node;
    // Turns false for good once a tuple wins the node first seen for the other cluster. For tuple
    // 0 the other side is still -1, which equals no node index.
    separated = separated && node != (tuple % 2 ? evenNode : oddNode);
    ++rows;
  }
  EXPECT_EQ(rows, 40);
  EXPECT_TRUE(separated);

  const Outcome hits =
      Run("winners " + Path("map.sm") + " " + Path("points.sm") + " --hits -o " + Path("h.csv"));
  ASSERT_EQ(hits.status, 0) << hits.err;
  std::istringstream counts(Slurp(dir / "h.csv"));
  std::getline(counts, line);
  EXPECT_EQ(line, "node column,node row,node index,hits");
  int nodes = 0, total = 0;
  while (std::getline(counts, line)) {
    ++nodes;
    // The hits are the last field, so the number starts right after the last comma.
    total += std::stoi(line.substr(line.rfind(',') + 1));
  }
  // Nodes without hits are listed as well, so there are 4 x 2 = 8 rows, and the 40 tuples each
  // count once.
  EXPECT_EQ(nodes, 8);
  EXPECT_EQ(total, 40);

  const Outcome converted = Run("convert " + Path("map.sm") + " " + Path("copy.sm"));
  EXPECT_EQ(converted.status, 0) << converted.err;
  // Converting native to native must reproduce the file byte for byte, name and numbers included.
  EXPECT_EQ(Slurp(dir / "copy.sm"), map);
}

// Draws real scenes and judges the pictures by counting pixels rather than against a stored image,
// so small differences between renderers do not matter.
TEST_F(BatchProgramTest, RendersASceneToPngWithoutADisplay)
{
  const std::string examples = std::string(SHOALMARK_SOURCE_DIR) + "/examples/";
  // Holds no -o, --size or --view, so the calls below can each add their own.
  const std::string scene = "render --som " + examples + "data/example_som.sm --data " + examples +
                            "data/example_data.sm --settings " + examples +
                            "settings/example_data_clusters.txt --cluster " + examples +
                            "data/example_clusters.sm";
  // env -u DISPLAY: no X server to be had.
  const Outcome drawn = Run(scene + " -o " + Path("view.png") + " --size 400x300");
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  // Standard output carries data only; the message goes to standard error.
  EXPECT_EQ(drawn.err, "wrote " + Path("view.png") + " (400 x 300)\n");
  EXPECT_EQ(drawn.out, "");

  vtkNew<vtkPNGReader> png;
  png->SetFileName(Path("view.png").c_str());
  png->Update();
  int* dims = png->GetOutput()->GetDimensions();
  EXPECT_EQ(dims[0], 400);
  EXPECT_EQ(dims[1], 300);
  vtkDataArray* pixels = png->GetOutput()->GetPointData()->GetScalars();
  // Without pixels the loop below would use a null pointer, so the test stops here.
  ASSERT_NE(pixels, nullptr);
  // The background (0.1, 0.2, 0.4) and a scene on it: many pixels of other colours.
  vtkIdType drawnPixels = 0;
  for (vtkIdType p = 0; p < pixels->GetNumberOfTuples(); ++p) {
    const double r = pixels->GetComponent(p, 0), g = pixels->GetComponent(p, 1),
                 b = pixels->GetComponent(p, 2);
    // The background in bytes is 0.1 x 255 = 25.5, 51 and 102. The tolerance of 3 absorbs
    // rounding, and one channel beyond it is enough to count the pixel as drawn.
    if (std::abs(r - 25.5) > 3 || std::abs(g - 51) > 3 || std::abs(b - 102) > 3)
      ++drawnPixels;
  }
  EXPECT_GT(drawnPixels, 1000);

  // Iris flowers in their own units, a map trained on them: only with --scale.
  const std::string iris = "render --som " + examples + "data/iris-som.sm --data " + examples +
                           "data/iris.csv --settings " + examples + "settings/iris_view.txt -o " +
                           Path("iris.png") + " --size 200x150";
  // Without --scale the values in their own units are refused with status 2; the same call with
  // --scale must draw.
  const Outcome unscaled = Run(iris);
  EXPECT_EQ(unscaled.status, 2);
  EXPECT_NE(unscaled.err.find("Value(s) out of Range"), std::string::npos) << unscaled.err;
  const Outcome scaled = Run(iris + " --scale");
  EXPECT_EQ(scaled.status, 0) << scaled.err;

  // Seen from above (--view top) the fish show only their backs: far fewer
  // of their pixels than from 45 degrees (--view oblique, the render's own
  // first view). Counted below the key, which covers the top left.
  auto fishPixels = [&](const std::string& view, const char* name) {
    const Outcome o = Run(scene + " -o " + Path(name) + " --size 400x300 --view " + view);
    EXPECT_EQ(o.status, 0) << o.err;
    vtkNew<vtkPNGReader> reader;
    reader->SetFileName(Path(name).c_str());
    reader->Update();
    // A picture that could not be read leaves no scalars; the loop then does not run and the count
    // of 0 fails the checks below.
    vtkDataArray* values = reader->GetOutput()->GetPointData()->GetScalars();
    int n = 0;
    // VTK's rows run bottom to top: the lower two thirds come first. The
    // fish are the warm pixels (red 0.9 and green 0.7 by default), unlike
    // the background, the cluster plane's blue, green and red and the
    // legend's white.
    for (vtkIdType p = 0; values && p < 400 * 200; ++p) {
      const double r = values->GetComponent(p, 0), g = values->GetComponent(p, 1),
                   b = values->GetComponent(p, 2);
      // The default fish in full light has red 230 and green 179: above 90, and 179 exceeds 0.45 x
      // 230 = 103.5. White fails the comparison with blue, and a red with little green fails the
      // last one. The ratio to red still holds when shading darkens a fish.
      n += r > 90 && r > b + 30 && g > 0.45 * r;
    }
    return n;
  };
  const int oblique = fishPixels("oblique", "oblique.png");
  // A floor of its own, because a handful of stray pixels could satisfy the comparison with the
  // top view alone.
  EXPECT_GT(oblique, 400);
  EXPECT_GT(oblique, 2 * fishPixels("top", "top.png"));

  struct Case
  {
    std::string arguments;
    std::string line;
  };
  // Refused render calls, each naming x.png as output, which must not exist afterwards. A data set
  // of type 2 in the scene needs a second data file, hence the message about --extra.
  const std::vector<Case> cases = {
      {"render -o " + Path("x.png"),
       "shoalmark-batch: render needs either --session or --som with --settings (see --help)\n"},
      {scene + " -o " + Path("x.png") + " --size 10x10",
       "shoalmark-batch: option --size takes WIDTHxHEIGHT, each from 16 to 8192, not '10x10'\n"},
      {scene + " -o " + Path("x.png") + " --view sideways",
       "shoalmark-batch: option --view takes oblique, top or map, not 'sideways'\n"},
      {scene + " --type 2 -o " + Path("x.png"),
       "shoalmark-batch: render of type 2 needs --extra\n"},
      {"render --session " + Path("none.json") + " -o " + Path("x.png"),
       "shoalmark-batch: " + Path("none.json") + ": the file could not be opened\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome o = Run(c.arguments);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, c.line);
  }
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

// 600 tuples over a budget of 200: a sample, said on the output; --all
// draws every tuple and says nothing of a sample.
TEST_F(BatchProgramTest, RenderKeepsToTheFishBudgetUnlessAllAreAskedFor)
{
  const std::string examples = std::string(SHOALMARK_SOURCE_DIR) + "/examples/";
  const std::string scene = "render --som " + examples + "data/example_som.sm --data " + examples +
                            "data/example_data.sm --settings " + examples +
                            "settings/example_data_clusters.txt --cluster " + examples +
                            "data/example_clusters.sm -o " + Path("v.png") + " --size 200x150";
  // The budget is below the 600 tuples of the example, so a sample must be drawn and announced.
  const Outcome sampled = Run(scene + " --budget 200");
  ASSERT_EQ(sampled.status, 0) << sampled.err;
  // The text after the number shown. It includes the final "wrote" line, so finding it also checks
  // that the two messages follow each other directly.
  const std::string tail = " of 600 tuples: a sample within the fish budget of 200 (--all draws "
                           "every tuple)\nwrote " +
                           Path("v.png") + " (200 x 150)\n";
  const std::string showing = "shoalmark-batch: showing ";
  EXPECT_EQ(sampled.out, "");
  ASSERT_EQ(sampled.err.rfind(showing, 0), 0u) << sampled.err;
  const size_t of = sampled.err.find(tail);
  ASSERT_NE(of, std::string::npos) << sampled.err;
  // The number stands between the fixed beginning and the tail. It is not compared with one exact
  // value, since the sample may exceed the budget a little.
  const int shown = std::stoi(sampled.err.substr(showing.size(), of - showing.size()));
  EXPECT_GE(shown, 200);
  EXPECT_LE(shown, 320); // at most one more for each of the 120 nodes
  // A second run with the same data, budget and seed must show the same number of tuples. This
  // compares the messages, not the pictures.
  EXPECT_EQ(Run(scene + " --budget 200").err, sampled.err);

  EXPECT_EQ(Run(scene + " --budget 200 --all").err,
            "shoalmark-batch: render takes either --budget or --all, not both (see --help)\n");
  const Outcome all = Run(scene + " --all");
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.err, "wrote " + Path("v.png") + " (200 x 150)\n");
  // The default budget of 200,000 holds the 600 tuples.
  EXPECT_EQ(Run(scene).err, all.err);
  EXPECT_EQ(Run(scene + " --budget 0").status, 2);
}

// Builds a session with one stored map and one record that refers to it by name, first correctly
// and then with a name no data set has.
TEST_F(BatchProgramTest, RendersTheCurrentRecordOfASession)
{
  SessionFile session;
  SessionFile::DataSet map;
  map.name = "the map"; // not the file's own name: the session's name counts
  map.type = 0;
  map.path = std::string(SHOALMARK_SOURCE_DIR) + "/examples/data/example_som.sm";
  map.width = 12;
  map.height = 10;
  session.dataSets = {map};
  SessionFile::Record record;
  record.visType = 0;
  record.som = "the map";
  // One entry per fish parameter, with -1 for a parameter that no component drives.
  record.mapping = std::vector<int>(17, -1);
  // Parameters 12 to 14 are the fish's colour: components 0 and 1 drive the first two, and the
  // third stays unmapped.
  record.mapping[12] = 0;
  record.mapping[13] = 1;
  record.defaults = std::vector<double>(17, 0.5);
  session.records = {record};
  // An index into the records, so 0 is the only one there is.
  session.currentRecord = 0;
  session.Save(Path("s.json"));

  const Outcome drawn =
      Run("render --session " + Path("s.json") + " -o " + Path("s.png") + " --size 200x150");
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  vtkNew<vtkPNGReader> png;
  png->SetFileName(Path("s.png").c_str());
  png->Update();
  EXPECT_EQ(png->GetOutput()->GetDimensions()[0], 200);

  // Saving does not check the reference, so the faulty name reaches the program, which must refuse
  // it when it looks the map up.
  session.records[0].som = "not stored";
  session.Save(Path("bad.json"));
  const Outcome refused = Run("render --session " + Path("bad.json") + " -o " + Path("x.png"));
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "shoalmark-batch: the SOM data set \"not stored\" is not stored\n");
}

// Saving keeps the old file unless the new one was written whole; where the
// folder takes no new files, only --in-place overwrites.
TEST_F(BatchProgramTest, SavesKeepTheOldFileAndOverwriteInPlaceOnlyWhenAsked)
{
  Write("points.sm", TwoClusters());
  // 500 tuples of 2 components, so the loop writes 1000 values. Converted, they need well over the
  // single block of 1024 bytes that ulimit -f 1 allows in bash.
  std::string many = "ShoalMark 0.1\nDATA\nmany\n2\n500\n";
  for (int k = 0; k < 1000; ++k)
    many += std::to_string(0.001 * k) + "\n";
  Write("many.sm", many);
  Write("old.sm", "old content\n");
  // A size limit makes the writes fail half-way (SIGXFSZ ignored, as an
  // ignored signal stays ignored across exec).
  const Outcome limited =
      Run("convert " + Path("many.sm") + " " + Path("old.sm"), "trap \"\" XFSZ; ulimit -f 1");
  EXPECT_EQ(limited.status, 2);
  EXPECT_EQ(limited.err, "shoalmark-batch: " + Path("old.sm") +
                             ": could not be written completely (File too large); the file that "
                             "was there is unchanged\n");
  // The failed write went on for a while before it hit the limit, yet none of it may show in the
  // old file.
  EXPECT_EQ(Slurp(dir / "old.sm"), "old content\n");

  // NaN in an ML file, which the native format could not carry.
  {
    std::string ml;
    // Appends the raw bytes of a value, so numbers are stored in the byte order of the machine
    // that runs the test.
    auto put = [&](const void* p, size_t n) { ml.append(static_cast<const char*>(p), n); };
    const char header[] = "CDataset 0.1";
    // sizeof counts the terminating zero: 12 characters and the zero make 13, and the zero is
    // written with the text.
    const int32_t length = sizeof header;
    put(&length, 4);
    put(header, sizeof header);
    for (int32_t v : {1, 0, 2, 0, 0})
      put(&v, 4);
    // The second value is negative infinity. Positions count from 0, so the message names item 0,
    // component 1 and prints the value as -inf.
    const float values[2] = {0.5f, -std::numeric_limits<float>::infinity()};
    put(values, sizeof values);
    Write("holey.ml", ml);
  }
  const Outcome holey = Run("convert " + Path("holey.ml") + " " + Path("old.sm"));
  EXPECT_EQ(holey.status, 2);
  EXPECT_EQ(holey.err, "shoalmark-batch: " + Path("holey.ml") +
                           ": item 0, component 1 holds a value that is not a finite number "
                           "(-inf)\n");
  EXPECT_EQ(Slurp(dir / "old.sm"), "old content\n");

  // A folder out of inodes takes no temporary: a tmpfs, which needs the super-user.
  const fs::path full = dir / "full";
  fs::create_directories(full);
  // Without the right to mount, the test ends here as skipped; the checks above have already run,
  // and TearDown still removes the folder.
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=1m,nr_inodes=4") != 0)
    GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  // The file to be overwritten has to exist before the loop below uses up the inodes.
  std::ofstream(full / "out.sm") << "old content\n";
  // Ten attempts for at most four inodes: the later ones fail, and a stream that could not open
  // its file stays silent about it.
  for (int i = 0; i < 10; ++i)
    std::ofstream(full / ("f" + std::to_string(i)));
  // The plain call runs first and must refuse; the same call with --in-place then succeeds in the
  // same full folder.
  const Outcome refused = Run("convert " + Path("points.sm") + " " + (full / "out.sm").string());
  const Outcome inPlace =
      Run("convert " + Path("points.sm") + " " + (full / "out.sm").string() + " --in-place");
  // Read before unmounting, because the content disappears with the tmpfs.
  const std::string after = Slurp(full / "out.sm");
  // Has to happen before TearDown, whose remove_all cannot delete a folder that is still a mount
  // point.
  umount2(full.c_str(), MNT_DETACH);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "shoalmark-batch: " + (full / "out.sm").string() +
                             ": this folder takes no new files; --in-place overwrites the file in "
                             "place, without a safety copy\n");
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  // The first 26 characters are the three header lines: 14, 5 and 7 with their line ends.
  EXPECT_EQ(after.substr(0, 26), "ShoalMark 0.1\nDATA\npoints\n");
}

// Names of components live in a file beside the data, with ".names" added to its name and one line
// per component. Training and converting must both pass them on.
TEST_F(BatchProgramTest, ComponentNamesTravelInTheCompanionFiles)
{
  Write("points.sm", TwoClusters());
  // Written by hand without the line that ties a companion to its data file; it is accepted all
  // the same.
  Write("points.sm.names", "width\nheight\n");
  const Outcome trained =
      Run("train " + Path("points.sm") + " -W 2 -H 2 --epochs 5 -o " + Path("map.sm"));
  ASSERT_EQ(trained.status, 0) << trained.err;
  // Each companion first names the data file it was saved with.
  auto tie = [&](const char* data) { return CompanionFile::TieLine(CompanionFile::Of(Path(data))); };
  // The names come from the training data, but the first line ties the new companion to the map
  // and not to points.sm.
  EXPECT_EQ(Slurp(dir / "map.sm.names"), tie("map.sm") + "width\nheight\n");
  const Outcome converted = Run("convert " + Path("map.sm") + " " + Path("copy.sm"));
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(Slurp(dir / "copy.sm.names"), tie("copy.sm") + "width\nheight\n");

  // A companion that does not fit is named on standard error; the data still converts.
  Write("map.sm.names", "width\n");
  const Outcome misfit = Run("convert " + Path("map.sm") + " " + Path("copy.sm"));
  ASSERT_EQ(misfit.status, 0) << misfit.err;
  // The warning comes first and the usual "wrote" line follows, since the names are left out but
  // the conversion goes on.
  EXPECT_EQ(misfit.err, "Component names file \"" + Path("map.sm.names") +
                            "\" ignored: it has 1 line for 2 components.\nwrote " +
                            Path("copy.sm") + "\n");
  // The conversion before this one left a companion here. It must be gone, or the new copy would
  // show names that its source no longer supplies.
  EXPECT_FALSE(fs::exists(dir / "copy.sm.names"));
}

// A native file does not know its map is hexagonal; the session that says so
// has it drawn with shifted rows.
TEST_F(BatchProgramTest, ASessionsHexagonalMapIsDrawnSo)
{
  SessionFile session;
  SessionFile::DataSet map;
  map.name = "example som";
  map.type = 0;
  map.path = std::string(SHOALMARK_SOURCE_DIR) + "/examples/data/example_som.sm";
  map.width = 12;
  map.height = 10;
  session.dataSets = {map};
  SessionFile::Record record;
  record.visType = 0;
  record.som = "example som";
  record.mapping = std::vector<int>(17, -1);
  record.defaults = std::vector<double>(17, 0.5);
  session.records = {record};
  session.currentRecord = 0;
  session.Save(Path("rect.json"));
  // The two sessions differ in this flag only, so a difference between the pictures comes from the
  // topology.
  session.dataSets[0].hexagonal = true;
  session.Save(Path("hexa.json"));

  // The smart pointers keep each picture alive after the reader of its loop pass is gone.
  std::vector<vtkSmartPointer<vtkImageData>> frames;
  for (const char* name : {"rect", "hexa"}) {
    const std::string png = Path(name) + ".png";
    const Outcome drawn =
        Run("render --session " + Path(name) + ".json -o " + png + " --size 200x150 --view top");
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    vtkNew<vtkPNGReader> reader;
    reader->SetFileName(png.c_str());
    reader->Update();
    frames.push_back(reader->GetOutput());
  }
  vtkDataArray* a = frames[0]->GetPointData()->GetScalars();
  vtkDataArray* b = frames[1]->GetPointData()->GetScalars();
  // The loop below uses one index for both pictures, so they must have equally many pixels.
  ASSERT_EQ(a->GetNumberOfTuples(), b->GetNumberOfTuples());
  vtkIdType differing = 0;
  // A pixel counts once if its red or its blue differs.
  for (vtkIdType p = 0; p < a->GetNumberOfTuples(); ++p)
    differing += a->GetComponent(p, 0) != b->GetComponent(p, 0) ||
                 a->GetComponent(p, 2) != b->GetComponent(p, 2);
  // 200 of the 30,000 pixels: more than a few changed edge pixels, as shifted rows move whole
  // nodes.
  EXPECT_GT(differing, 200);
}

// Takes maps through the SOM_PAK formats in both directions and checks what each format keeps and
// what it refuses.
TEST_F(BatchProgramTest, SomPakFilesInAndOutKeepTheMapsTopology)
{
  Write("points.sm", TwoClusters());
  const Outcome trained =
      Run("train " + Path("points.sm") + " -W 4 -H 2 --hex --epochs 5 -o " + Path("map.cod"));
  ASSERT_EQ(trained.status, 0) << trained.err;
  const std::string codebook = Slurp(dir / "map.cod");
  // The first line of a codebook holds the components, the topology, width, height and
  // neighbourhood; --hex must arrive there as "hexa".
  EXPECT_EQ(codebook.rfind("2 hexa 4 2 gaussian\n", 0), 0u) << codebook;

  // A codebook with labels in, a native file and the codebook again out.
  Write("labelled.cod", "1 hexa 2 1 gaussian\n0.5 left\n0.25 right\n");
  ASSERT_EQ(Run("convert " + Path("labelled.cod") + " " + Path("labelled.sm")).status, 0);
  // The native file is named after the codebook and keeps the size and values, but neither the
  // labels nor the topology.
  EXPECT_EQ(Slurp(dir / "labelled.sm"), "ShoalMark 0.1\nSOM\nlabelled\n1\n2\n1\n0.5\t\n0.25\t\n");
  ASSERT_EQ(Run("convert " + Path("labelled.cod") + " " + Path("again.cod")).status, 0);
  // From codebook to codebook nothing is lost: labels, topology and neighbourhood return
  // unchanged.
  EXPECT_EQ(Slurp(dir / "again.cod"), "1 hexa 2 1 gaussian\n0.5 left\n0.25 right\n");

  // Two components and one tuple, whose second value is "x".
  Write("bad.dat", "2\n1 x\n");
  const Outcome bad = Run("convert " + Path("bad.dat") + " " + Path("out.sm"));
  EXPECT_EQ(bad.status, 2);
  // SOM_PAK's "x" is a missing value, which the native format cannot keep.
  EXPECT_EQ(bad.err, "shoalmark-batch: " + Path("out.sm") +
                         ": not written: the data set \"bad\" holds missing values (the first in "
                         "tuple 0, component 1), which the native format cannot keep; CSV and "
                         "SOM_PAK data files (.dat) keep them\n");
  EXPECT_FALSE(fs::exists(dir / "out.sm"));
  // The input holds plain data and no map, so it has no nodes to write as a codebook.
  const Outcome notSom = Run("convert " + Path("points.sm") + " " + Path("points.cod"));
  EXPECT_EQ(notSom.status, 2);
  EXPECT_EQ(notSom.err,
            "shoalmark-batch: " + Path("points.cod") +
                ": only a SOM with one prototype per node can be saved as a codebook\n");
  EXPECT_FALSE(fs::exists(dir / "out.sm"));
  EXPECT_FALSE(fs::exists(dir / "points.cod"));
}

// Data read in parts (--stream, held in memory or through the cache beside
// the file) train the map and list the winners of loading the file whole,
// byte for byte, for each format read in parts.
TEST_F(BatchProgramTest, StreamedDataGiveTheBytesOfLoadedData)
{
  Write("points.sm", TwoClusters());
  // The three files hold the same 40 tuples, made by the program itself, so each format's reader
  // is tested on equal data.
  ASSERT_EQ(Run("convert " + Path("points.sm") + " " + Path("points.csv")).status, 0);
  ASSERT_EQ(Run("convert " + Path("points.sm") + " " + Path("points.dat")).status, 0);
  for (const std::string data : {"points.sm", "points.csv", "points.dat"}) {
    SCOPED_TRACE(data);
    // Ends with "-o ", so each call adds its output path and the options for reading in parts
    // follow it.
    const std::string train = "train " + Path(data.c_str()) + " -W 3 -H 2 --epochs 7 -o ";
    const Outcome whole = Run(train + Path("whole.sm"));
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const std::string how : {"--stream", "--stream --memory 0"}) {
      const Outcome parts = Run(train + Path("parts.sm") + " " + how);
      ASSERT_EQ(parts.status, 0) << parts.err;
      // Standard output carries the error figures, which must agree to the last printed digit.
      EXPECT_EQ(parts.out, whole.out);
      EXPECT_EQ(Slurp(dir / "parts.sm"), Slurp(dir / "whole.sm"));
      for (const std::string hits : {"", " --hits"}) {
        // Both listings use the map trained on the whole file, so a difference can only come from
        // how the data are read.
        const std::string winners = "winners " + Path("whole.sm") + " " + Path(data.c_str()) + hits;
        ASSERT_EQ(Run(winners + " -o " + Path("whole.csv")).status, 0);
        const Outcome listed = Run(winners + " " + how + " -o " + Path("parts.csv"));
        ASSERT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(Slurp(dir / "parts.csv"), Slurp(dir / "whole.csv"));
      }
    }
    // The cache is kept beside the data after the runs, under the full file name with ".smcache"
    // added.
    EXPECT_TRUE(std::filesystem::exists(Path(data.c_str()) + ".smcache"));
  }
}

// The terrain's sets are checked before anything is drawn: a cluster set
// must have one value per node (a data file or a per-tuple set is refused
// with what to do instead), a Cluster terrain needs one at all (it drew
// nothing and exited 0), labels need a labels set of the data, hits data
// above the map. Labels, hits and the map view draw.
TEST_F(BatchProgramTest, RenderChecksTheTerrainsSetsAndDrawsClasses)
{
  const std::string examples = std::string(SHOALMARK_SOURCE_DIR) + "/examples/";
  // Ends without a blank, so the arguments of each case below begin with one.
  const std::string iris = "render --som " + examples + "data/iris-som.sm --data " + examples +
                           "data/iris.csv --settings " + examples +
                           "settings/iris_view.txt --scale -o " + Path("iris.png") +
                           " --size 320x240";
  // One value per tuple of the 150 flowers, with their texts, as a native file.
  std::string perTuple = "ShoalMark 0.1\nCLUSTER\nflower classes\n1\n150\n";
  // The division is between whole numbers and comes first: tuples 0 to 49 give 0, 50 to 99 give
  // 0.5 and 100 to 149 give 1.
  for (int t = 0; t < 150; ++t)
    perTuple += std::to_string(t / 50 * 0.5) + "\n";
  Write("classes.sm", perTuple);
  struct Case
  {
    std::string arguments;
    int status;
    std::string says;
  };
  // The first cases must be refused, the last three draw. The flower file is given again as a
  // cluster or labels set; loaded a second time, it appears in the first message as "iris 2".
  const std::vector<Case> cases = {
      {" --cluster " + examples + "data/iris.csv", 2,
       "The cluster set \"iris 2\" has 4 components, not one value per node; the map \"iris som "
       "10x8\" has 80 nodes."},
      {" --cluster " + Path("classes.sm") + " --terrain cluster", 2,
       "The cluster set \"flower classes\" holds 150 values, one per tuple of \"iris\"; the map "
       "\"iris som 10x8\" has 80 nodes. Show it as labels of the data (Fish colour) or as the "
       "majority label per node (terrain Labels)."},
      {" --terrain cluster", 2, "the terrain \"Cluster\" needs a cluster set with one value per node"},
      {" --terrain labels", 2, "needs a labels set of the data set \"iris\""},
      {" --labels " + Path("classes.sm"), 2, "holds no labels set"},
      {" --terrain hits --type 0", 2, "the terrain \"Hits\" needs data above the map"},
      {" --terrain sideways", 2, "option --terrain takes umat, component N, cluster, labels"},
      {" --labels " + examples + "data/iris.csv --fish-colour labels --terrain labels", 0, ""},
      {" --labels " + examples + "data/iris.csv --terrain hits --view map", 0, ""},
      {" --terrain error --view map", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome o = Run(iris + c.arguments);
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.status != 0) {
      EXPECT_EQ(o.err.rfind("shoalmark-batch: ", 0), 0u) << o.err;
      // Counts line ends, so a refusal that brings further output from a library fails.
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << "one line: " << o.err;
    }
    // Looks for a part of the message only. The cases that draw have an empty text, which is found
    // in any output.
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    if (c.status == 0) {
      EXPECT_NE(o.err.find("wrote "), std::string::npos);
    }
  }
  // A settings file asking for the Cluster terrain, no cluster set given.
  const Outcome noCluster = Run("render --som " + examples + "data/example_som.sm --data " +
                                examples + "data/example_data.sm --settings " + examples +
                                "settings/example_data_clusters.txt -o " + Path("c.png"));
  // No --terrain is given here: the request comes from the settings file and must be checked just
  // like one from the command line.
  EXPECT_EQ(noCluster.status, 2);
  EXPECT_NE(noCluster.err.find("the terrain \"Cluster\" needs a cluster set with one value per "
                               "node of the map \"example som\", and none is chosen"),
            std::string::npos)
      << noCluster.err;
}

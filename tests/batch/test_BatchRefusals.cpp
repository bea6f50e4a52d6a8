// What the batch program refuses and how it says so: one line on standard
// error, exit status 2, said before any work is done for an output that
// cannot be written, and exactly what is on disk after a save went wrong.
#include "data/CompanionFile.h"
#include "state/SessionDataSets.h"
#include "state/SessionFile.h"

#include "support/BatchRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string examples = std::string(SHOALMARK_SOURCE_DIR) + "/examples/";

// 40 tuples in two clusters, around (0, 0) and (5, 5).
std::string TwoClusters()
{
  std::string s = "ShoalMark 0.1\nDATA\npoints\n2\n40\n";
  for (int k = 0; k < 40; ++k) {
    const double base = k % 2 ? 5.0 : 0.0;
    s += std::to_string(base + 0.01 * (k % 7)) + " " + std::to_string(base - 0.01 * (k % 5)) + "\n";
  }
  return s;
}

class BatchRefusalsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    dir = fs::temp_directory_path() / ("shoalmark_batch_refusals_" + std::to_string(getpid()));
    fs::create_directories(dir);
    Write("points.sm", TwoClusters());
  }
  void TearDown() override
  {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }
  std::string Write(const std::string& name, const std::string& content) const
  {
    std::ofstream(dir / name, std::ios::binary) << content;
    return Path(name);
  }
  BatchRun::Outcome Run(const std::string& arguments, const std::string& before = "") const
  {
    return BatchRun(dir)(arguments, before);
  }

  fs::path dir;
};

// A small tmpfs over a folder of the scratch directory (mounting needs the
// super-user); unmounted when it goes.
class SmallTmpfs
{
public:
  SmallTmpfs(const fs::path& at, const char* options) : dir(at)
  {
    fs::create_directories(dir);
    mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallTmpfs()
  {
    if (mounted)
      ::umount2(dir.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted; }
  // Takes every free page but `pages`.
  void FillBut(int pages) const
  {
    const std::string filler = (dir / "filler").string();
    const int f = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    off_t size = 0;
    while (::write(f, block.data(), block.size()) == ssize_t(block.size()))
      size += off_t(block.size());
    if (::ftruncate(f, size - off_t(pages) * 4096) != 0)
      std::perror("ftruncate");
    ::close(f);
  }
  long FreePages() const
  {
    struct statvfs v;
    return ::statvfs(dir.c_str(), &v) == 0 ? long(v.f_bavail * v.f_frsize / 4096) : -1;
  }

private:
  fs::path dir;
  bool mounted = false;
};

} // namespace

TEST_F(BatchRefusalsTest, InputsAndArgumentsAreRefusedWithWhatTheyWereReadAs)
{
  const std::string som = examples + "data/example_som.sm";
  const std::string data = examples + "data/example_data.sm";
  const std::string scene = "render --som " + som + " --data " + data + " --settings " + examples +
                            "settings/example_data_clusters.txt";
  Write("na.csv", "name,value\nfoo,NA\nbar,2\nbaz,3\n");
  Write("labels.csv", "class\nA\nB\nA\n");
  Write("binary.bin", std::string("\x01\x02\x00\x03zzzz", 8));
  fs::create_directories(dir / "folder");
  struct Case
  {
    std::string arguments;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"train " + Path("points.sm") + " -W 5 -W 6 -H 2 -o " + Path("m.sm"),
       "option -W is given more than once"},
      {"winners " + som + " " + data + " --hits --hits -o " + Path("w.csv"),
       "option --hits is given more than once"},
      {"convert " + Path("na.csv") + " " + Path("x.sm"),
       Path("x.sm") + ": not written: the data set \"na\" holds missing values (the first in "
                      "tuple 0, component 0), which the native format cannot keep; CSV and "
                      "SOM_PAK data files (.dat) keep them"},
      {"convert " + Path("binary.bin") + " " + Path("x.sm"),
       Path("binary.bin") +
           ": not a data set file this program reads (not text, and not in the ML format "
           "\"CDataset 0.1\")"},
      {"convert " + Path("folder") + " " + Path("x.sm"),
       Path("folder") + ": is a directory, not a data set file"},
      {"train " + Path("labels.csv") + " -W 2 -H 2 -o " + Path("m.sm"),
       Path("labels.csv") + ": holds labels only (texts, no numbers)"},
      {"train " + som + " -W 2 -H 2 -o " + Path("m.sm"),
       som + ": a SOM, not data (its prototypes are no tuples to map)"},
      {"winners " + som + " " + som + " -o " + Path("w.csv"),
       som + ": a SOM, not data (its prototypes are no tuples to map)"},
      {"winners " + som + " " + Path("labels.csv") + " -o " + Path("w.csv"),
       Path("labels.csv") + ": holds labels only (texts, no numbers)"},
      {scene + " -o " + Path("x.png") + " --size 4294967312x4294967312",
       "option --size takes WIDTHxHEIGHT, each from 16 to 8192, not '4294967312x4294967312'"},
      {scene + " -o " + Path("x.png") + " --size 16x-16",
       "option --size takes WIDTHxHEIGHT, each from 16 to 8192, not '16x-16'"},
      // Outputs are checked first: the directory is named, not the bad input.
      {"train " + Path("labels.csv") + " -W 2 -H 2 -o " + Path("folder"),
       Path("folder") + ": is a directory, not a file to write"},
      {"convert " + Path("na.csv") + " " + Path("no/such/x.sm"),
       Path("no/such/x.sm") + ": could not be written (No such file or directory)"},
      {"render --som " + examples + "data/iris-som.sm --data " + examples +
           "data/iris.csv --settings " + examples + "settings/iris_view.txt -o " + Path("folder"),
       Path("folder") + ": is a directory, not a file to write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const BatchRun::Outcome o = Run(c.arguments);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "shoalmark-batch: " + c.line + "\n");
  }
  EXPECT_FALSE(fs::exists(dir / "x.sm"));
  EXPECT_FALSE(fs::exists(dir / "m.sm"));
  EXPECT_FALSE(fs::exists(dir / "x.png"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));

  // A render into a directory is refused before the scene is drawn: at once.
  const auto start = std::chrono::steady_clock::now();
  const BatchRun::Outcome refused = Run(scene + " --all -o " + Path("folder"));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(refused.err,
            "shoalmark-batch: " + Path("folder") + ": is a directory, not a file to write\n");
  std::printf("render refused in %.2f s\n", seconds);
}

// More threads than the process may use are capped and said; under a CPU
// mask of one core the runs print nothing beyond their own lines (no oneTBB
// warnings), and a render still draws.
TEST_F(BatchRefusalsTest, ThreadCountsFollowWhatTheProcessMayUse)
{
  const BatchRun::Outcome many =
      Run("train " + Path("points.sm") + " -W 3 -H 2 --epochs 5 --threads 4096 -o " + Path("m.sm"));
  ASSERT_EQ(many.status, 0) << many.err;
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(many.err.rfind("shoalmark-batch: --threads 4096 is more than the ", 0), 0u) << many.err;
  EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 1) << many.err;
  EXPECT_NE(many.err.find(" threads this process may use; training on "), std::string::npos);
  EXPECT_LE(std::stol(many.err.substr(many.err.rfind(' ') + 1)), cores);

  const std::string oneCore = "taskset -pc 0 $$ > /dev/null";
  const BatchRun::Outcome one =
      Run("train " + Path("points.sm") + " -W 3 -H 2 --epochs 5 --threads 4 -o " + Path("m.sm"),
          oneCore);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err, "shoalmark-batch: --threads 4 is more than the 1 threads this process may "
                     "use; training on 1\n");
  const BatchRun::Outcome trained =
      Run("train " + Path("points.sm") + " -W 3 -H 2 --epochs 5 -o " + Path("m.sm"), oneCore);
  EXPECT_EQ(trained.status, 0);
  EXPECT_EQ(trained.err, "");
  const BatchRun::Outcome winners =
      Run("winners " + Path("m.sm") + " " + Path("points.sm") + " -o " + Path("w.csv"), oneCore);
  EXPECT_EQ(winners.status, 0);
  EXPECT_EQ(winners.err, "wrote " + Path("w.csv") + "\n");
  const BatchRun::Outcome drawn =
      Run("render --som " + examples + "data/example_som.sm --data " + examples +
              "data/example_data.sm --cluster " + examples + "data/example_clusters.sm --settings " +
              examples + "settings/example_data_clusters.txt -o " + Path("v.png") +
              " --size 200x150",
          oneCore);
  EXPECT_EQ(drawn.status, 0);
  EXPECT_EQ(drawn.err, "wrote " + Path("v.png") + " (200 x 150)\n");
  EXPECT_EQ(drawn.out, "");
}

// render --session loads the session's data sets as the window does and
// refuses a session the window would not load whole; relative paths stand
// for files beside the session; pipes are never waited on.
TEST_F(BatchRefusalsTest, SessionsAreCheckedAsTheWindowChecksThem)
{
  fs::create_directories(dir / "maps");
  fs::copy_file(examples + "data/example_som.sm", dir / "maps/som.sm");
  const std::string som = Path("maps/som.sm");
  const DSContainer::SourceFile stamp = SessionDataSets::Stamp(som);
  SessionFile session;
  SessionFile::DataSet map;
  map.name = "the map";
  map.type = 0;
  map.path = som;
  map.width = 12;
  map.height = 10;
  map.size = stamp.size;
  map.modified = stamp.modified;
  session.dataSets = {map};
  SessionFile::Record record;
  record.visType = 0;
  record.som = "the map";
  record.mapping = std::vector<int>(17, -1);
  record.mapping[12] = 0;
  record.defaults = std::vector<double>(17, 0.5);
  session.records = {record};
  session.currentRecord = 0;
  const std::string png = " -o " + Path("s.png") + " --size 200x150";

  session.Save(Path("good.json"));
  const BatchRun::Outcome good = Run("render --session " + Path("good.json") + png);
  EXPECT_EQ(good.status, 0) << good.err;

  // A path relative to the session's folder, whatever folder the program runs in.
  session.dataSets[0].path = "maps/som.sm";
  session.Save(Path("relative.json"));
  const BatchRun::Outcome relative = Run("render --session " + Path("relative.json") + png, "cd /");
  EXPECT_EQ(relative.status, 0) << relative.err;

  ASSERT_EQ(::mkfifo(Path("pipe.sm").c_str(), 0644), 0);
  struct Case
  {
    const char* what;
    std::function<void(SessionFile::DataSet&)> change;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"changed since", [](SessionFile::DataSet& d) { d.size += 1; },
       "has changed since the session was saved"},
      {"another type", [](SessionFile::DataSet& d) { d.type = 2; }, "holds no DATA data set"},
      {"another map size", [](SessionFile::DataSet& d) { d.width = 5; },
       "no longer holds a SOM of 5 x 10 nodes"},
      {"gone", [&](SessionFile::DataSet& d) { d.path = Path("gone.sm"); }, "is gone"},
      {"a pipe", [&](SessionFile::DataSet& d) { d.path = Path("pipe.sm"); },
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionFile changed = session;
    changed.dataSets[0].path = som;
    c.change(changed.dataSets[0]);
    changed.Save(Path("bad.json"));
    const BatchRun::Outcome o = Run("render --session " + Path("bad.json") + png);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "shoalmark-batch: " + Path("bad.json") + ": the data set \"the map\", \"" +
                         changed.dataSets[0].path + "\", " + c.problem + "\n");
  }

  // A name that breaks a line is quoted on one line.
  SessionFile named = session;
  named.records[0].som = "two\nlines";
  named.Save(Path("named.json"));
  const BatchRun::Outcome refused = Run("render --session " + Path("named.json") + png);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "shoalmark-batch: the SOM data set \"two\\nlines\" is not stored\n");

  // A settings file given as a pipe: read when something writes to it, and
  // refused at once when nothing does.
  const std::string scene = "render --som " + examples + "data/example_som.sm --data " + examples +
                            "data/example_data.sm --cluster " + examples +
                            "data/example_clusters.sm" + png;
  ASSERT_EQ(::mkfifo(Path("settings.fifo").c_str(), 0644), 0);
  const BatchRun::Outcome unwritten = Run(scene + " --settings " + Path("settings.fifo"));
  EXPECT_EQ(unwritten.status, 2);
  EXPECT_EQ(unwritten.err, "shoalmark-batch: Settings::fromFile: \"" + Path("settings.fifo") +
                               "\" ends early, before the data set name lines\n");
  const BatchRun::Outcome piped =
      Run(scene + " --settings <(cat " + examples + "settings/example_data_clusters.txt)", "true");
  EXPECT_EQ(piped.status, 0) << piped.err;
}

// After a save that went wrong the message says what is on disk, and no
// data file is read with names it was not saved with.
TEST_F(BatchRefusalsTest, FailedSavesSayWhatIsOnDisk)
{
  // Names too long for what is left on the disk after the data.
  Write("points.sm.names", std::string(3000, 'w') + "\n" + std::string(3000, 'h') + "\n");
  const fs::path disk = dir / "disk";
  SmallTmpfs full(disk, "size=256k");
  if (!full.Mounted())
    GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const std::string out = (disk / "out.sm").string();
  Write("small.sm", "ShoalMark 0.1\nDATA\nold\n2\n1\n1 2\n");
  ASSERT_EQ(Run("convert " + Path("small.sm") + " " + out).status, 0);
  std::ofstream(out + ".names") << "old1\nold2\n";
  full.FillBut(1);
  ASSERT_EQ(full.FreePages(), 1);
  const BatchRun::Outcome namesLost = Run("convert " + Path("points.sm") + " " + out);
  EXPECT_EQ(namesLost.status, 2);
  EXPECT_EQ(namesLost.err, "shoalmark-batch: " + out +
                               ": written, but its component names could "
                               "not be (" +
                               out + ".names: No space left on device); it has none now\n");
  EXPECT_EQ(BatchRun::Slurp(out).substr(0, 26), "ShoalMark 0.1\nDATA\npoints\n");
  EXPECT_FALSE(fs::exists(out + ".names"));

  // A full disk that takes no temporary: the old file is unchanged, even when
  // --in-place was given (the folder still takes new files).
  fs::remove(disk / "filler");
  ASSERT_EQ(Run("convert " + Path("small.sm") + " " + out).status, 0);
  const std::string before = BatchRun::Slurp(out);
  full.FillBut(0);
  for (const char* inPlace : {"", " --in-place"}) {
    SCOPED_TRACE(inPlace);
    const BatchRun::Outcome o = Run("convert " + Path("points.sm") + " " + out + inPlace);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "shoalmark-batch: " + out +
                         ": could not be written completely (No space "
                         "left on device); the file that was there is unchanged\n");
    EXPECT_EQ(BatchRun::Slurp(out), before);
  }
}

// A folder that takes no new files: --in-place overwrites the data and its
// names in place, and they read back together.
TEST_F(BatchRefusalsTest, InPlaceSavesReplaceTheNamesInPlaceToo)
{
  Write("points.sm.names", "width\nheight\n");
  const fs::path disk = dir / "locked";
  SmallTmpfs locked(disk, "size=1m,nr_inodes=8");
  if (!locked.Mounted())
    GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const std::string out = (disk / "out.sm").string();
  Write("small.sm", "ShoalMark 0.1\nDATA\nold\n2\n1\n1 2\n");
  Write("small.sm.names", "old1\nold2\n");
  ASSERT_EQ(Run("convert " + Path("small.sm") + " " + out).status, 0);
  for (int i = 0; i < 20; ++i)
    std::ofstream(disk / ("f" + std::to_string(i)));
  const BatchRun::Outcome refused = Run("convert " + Path("points.sm") + " " + out);
  EXPECT_EQ(refused.status, 2);
  const BatchRun::Outcome inPlace = Run("convert " + Path("points.sm") + " " + out + " --in-place");
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(BatchRun::Slurp(out + ".names"),
            CompanionFile::TieLine(CompanionFile::Of(out)) + "width\nheight\n");
  // Read back with its names, and no word about them.
  const BatchRun::Outcome back = Run("convert " + out + " " + Path("back.sm"));
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.err, "wrote " + Path("back.sm") + "\n");
  EXPECT_EQ(BatchRun::Slurp(dir / "back.sm.names")
                .substr(BatchRun::Slurp(dir / "back.sm.names").find('\n') + 1),
            "width\nheight\n");
}

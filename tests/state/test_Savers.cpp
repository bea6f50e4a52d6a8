// The three savers (data sets, ML export, settings) share one way of
// replacing a file: what they do with pipes, devices, links, full disks, size
// limits, folders that take no new files and kills half-way.
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/ReplacingFile.h"
#include "state/Settings.h"

#include "support/ConsoleCapture.h"
#include "support/FloatArrayValues.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// How a saver ended: saved, or failed (for the data set savers, with which exception).
enum class Outcome
{
  Saved,
  Failed,
  InPlaceOnly,
  NotWritten
};

struct Saver
{
  const char* what;
  std::function<bool(const std::string&)> save; // false when it reported a failure
  std::string start;                            // what the file it writes begins with
};

Outcome DataSetOutcome(const std::function<void()>& save)
{
  try {
    save();
    return Outcome::Saved;
  } catch (const DataReader::InPlaceOnlyException&) {
    return Outcome::InPlaceOnly;
  } catch (const DataReader::FileNotWrittenException&) {
    return Outcome::NotWritten;
  } catch (const DataReader::FileNotOpenedException&) {
    return Outcome::Failed;
  }
}

const std::string dataSet = "saved set";

std::vector<Saver> Savers()
{
  return {
      {"data set",
       [](const std::string& path) {
         return DataSetOutcome([&] { DataReader::SaveFile(path, dataSet); }) == Outcome::Saved;
       },
       "ShoalMark 0.1\nDATA\n"},
      {"ML export",
       [](const std::string& path) {
         return DataSetOutcome([&] { DataReader::SaveMLFile(path, dataSet); }) == Outcome::Saved;
       },
       "\x1f\x8b"},
      {"settings",
       [](const std::string& path) {
         Settings s;
         return s.toFile(path);
       },
       "no dataset\nno dataset\n-1\n"},
  };
}

// Runs `body` in a child process and returns its exit status, or 100 plus
// the signal that ended it; a child still running after `seconds` is killed.
int InChild(const std::function<int()>& body, unsigned seconds = 20)
{
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

std::vector<std::string> Entries(const std::string& dir)
{
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A small tmpfs over a scratch folder, for a full disk or a folder out of
// inodes; mounting needs the super-user.
class SmallTmpfs
{
public:
  SmallTmpfs(const std::string& at, const std::string& options) : dir(at)
  {
    fs::create_directories(dir);
    mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs()
  {
    if (mounted)
      ::umount2(dir.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted; }

  // Fills what is left: bytes or, with `files`, inodes.
  void Fill(bool files)
  {
    if (files) {
      for (int i = 0; i < 100000; ++i) {
        const int f = ::open((dir + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
        if (f < 0)
          break;
        ::close(f);
      }
      return;
    }
    const int f = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    while (::write(f, block.data(), block.size()) > 0) {
    }
    while (::write(f, "x", 1) > 0) {
    }
    ::close(f);
  }

private:
  std::string dir;
  bool mounted = false;
};

class SaversTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Random values so that the compressed export is about as large as the data.
    std::mt19937 random(7);
    std::vector<float> values(40000);
    for (float& v : values)
      v = std::uniform_real_distribution<float>(-1, 1)(random);
    ConsoleCapture quiet;
    DSContainer::GetMe()->AddDS(MakeFloatArray(4, values, dataSet), DATA);
  }
  void TearDown() override
  {
    ConsoleCapture quiet;
    DSContainer::GetMe()->RemoveDS(dataSet);
  }

  ScratchDir scratch{"shoalmark-savers"};
  ConsoleCapture console;
};

TEST_F(SaversTest, PipesDevicesLinksAndDirectoriesStayWhatTheyAre)
{
  for (const Saver& saver : Savers()) {
    SCOPED_TRACE(saver.what);
    const std::string fifo = scratch.Path("fifo");
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    // Nobody reads: refused at once rather than waited on for ever.
    const int unread = InChild([&] { return saver.save(fifo) ? 1 : 0; });
    EXPECT_EQ(unread, 0) << "1: saved, 114: hung";
    EXPECT_TRUE(fs::is_fifo(fifo));

    // With a reader the content goes through the pipe.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int status = -1;
    std::string got;
    const pid_t writer = ::fork();
    if (writer == 0) {
      ::alarm(20);
      ::_exit(saver.save(fifo) ? 0 : 1);
    }
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(reader, buf, sizeof buf);
      if (n > 0)
        got.append(buf, std::size_t(n));
      else if (::waitpid(writer, &status, WNOHANG) == writer)
        break;
      else
        ::usleep(1000);
    }
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;)
      got.append(buf, std::size_t(n));
    ::close(reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got.substr(0, saver.start.size()), saver.start);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A device node such as /dev/null.
    const std::string null = scratch.Path("null");
    fs::remove(null);
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
      EXPECT_TRUE(saver.save(null));
      EXPECT_TRUE(fs::is_character_file(null));
    }

    // A link stays a link; the file it names is replaced.
    const std::string file = scratch.Write("file", "old");
    const std::string link = scratch.Path("link");
    fs::remove(link);
    fs::create_symlink("file", link);
    EXPECT_TRUE(saver.save(link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ScratchDir::Read(file).substr(0, saver.start.size()), saver.start);

    // A directory is refused and stays.
    const std::string dir = scratch.Path("dir");
    fs::create_directories(dir);
    EXPECT_FALSE(saver.save(dir));
    EXPECT_TRUE(fs::is_directory(dir));
  }
  std::vector<std::string> expected = {"dir", "fifo", "file", "link"};
  if (fs::exists(scratch.Path("null")))
    expected.push_back("null");
  EXPECT_EQ(Entries(scratch.Dir()), expected);
}

TEST_F(SaversTest, AFileSizeLimitFailsTheSaveAndKeepsTheOldFile)
{
  for (const Saver& saver : Savers()) {
    for (rlim_t limit : {rlim_t(16), rlim_t(64)}) {
      SCOPED_TRACE(std::string(saver.what) + ", limit " + std::to_string(limit));
      const std::string target = scratch.Write("target", "old content\n");
      const int status = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit l = {limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &l) != 0)
          return 3;
        return saver.save(target) ? 1 : 0;
      });
      EXPECT_EQ(status, 0) << "1: reported as saved";
      EXPECT_EQ(ScratchDir::Read(target), "old content\n");
      EXPECT_EQ(Entries(scratch.Dir()), std::vector<std::string>{"target"});
    }
  }
}

TEST_F(SaversTest, AFullDiskFailsTheSaveAndKeepsTheOldFile)
{
  SmallTmpfs disk(scratch.Path("disk"), "size=256k");
  if (!disk.Mounted())
    GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
  const std::string target = scratch.Write("disk/target", "old content\n");
  disk.Fill(false);
  for (const Saver& saver : Savers()) {
    SCOPED_TRACE(saver.what);
    EXPECT_FALSE(saver.save(target));
    EXPECT_EQ(ScratchDir::Read(target), "old content\n");
    EXPECT_EQ(Entries(scratch.Path("disk")), (std::vector<std::string>{"filler", "target"}));
  }
}

TEST_F(SaversTest, AFolderThatTakesNoNewFilesIsOverwrittenInPlaceOnlyOnRequest)
{
  SmallTmpfs disk(scratch.Path("disk"), "size=4m,nr_inodes=16");
  if (!disk.Mounted())
    GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
  const std::string target = scratch.Write("disk/target", "old content\n");
  disk.Fill(true);
  const std::vector<std::string> entries = Entries(scratch.Path("disk"));

  for (const Saver& saver : Savers()) {
    SCOPED_TRACE(saver.what);
    console.Clear();
    EXPECT_FALSE(saver.save(target));
    EXPECT_EQ(ScratchDir::Read(target), "old content\n");
  }
  EXPECT_EQ(console.Err(),
            "Settings::toFile: cannot write \"" + target + "\": the folder takes no new files\n");

  EXPECT_EQ(DataSetOutcome([&] { DataReader::SaveFile(target, dataSet); }), Outcome::InPlaceOnly);
  EXPECT_EQ(DataSetOutcome([&] { DataReader::SaveMLFile(target, dataSet); }), Outcome::InPlaceOnly);
  EXPECT_EQ(ScratchDir::Read(target), "old content\n");

  EXPECT_EQ(DataSetOutcome([&] { DataReader::SaveFile(target, dataSet, true); }), Outcome::Saved);
  EXPECT_EQ(ScratchDir::Read(target).substr(0, 19), "ShoalMark 0.1\nDATA\n");
  EXPECT_EQ(DataSetOutcome([&] { DataReader::SaveMLFile(target, dataSet, true); }), Outcome::Saved);
  EXPECT_EQ(ScratchDir::Read(target).substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(Entries(scratch.Path("disk")), entries);
}

TEST_F(SaversTest, AKilledSaveLeavesNoTemporaryBehind)
{
  const std::string target = scratch.Write("target", "old content\n");
  const int status = InChild([&] {
    ReplacingFile file(target);
    const std::string block(1 << 20, 'x');
    if (!file.IsOpen() || !file.Write(block.data(), block.size()))
      return 1;
    ::kill(::getpid(), SIGKILL);
    return 2;
  });
  EXPECT_EQ(status, 100 + SIGKILL);
  EXPECT_EQ(Entries(scratch.Dir()), std::vector<std::string>{"target"});
  EXPECT_EQ(ScratchDir::Read(target), "old content\n");
}

// Where the file system has no unnamed temporaries, a killed save leaves a
// named one: the next save into that folder removes it, but none in use.
TEST_F(SaversTest, TheNextSaveRemovesStaleTemporariesOnly)
{
  const std::string target = scratch.Write("target", "old content\n");
  auto plant = [&](const std::string& name, bool old) {
    const std::string path = scratch.Write(name, "partial");
    if (old) {
      const std::time_t then = std::time(nullptr) - 3600;
      struct timespec times[2] = {{then, 0}, {then, 0}};
      ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    return path;
  };
  plant(".shoalmark-save-Ab3x9Z", true);
  plant(".shoalmark-save-fresh1", false); // may be a save running now
  plant(".shoalmark-save-toolong", true); // not a name the savers use
  plant("shoalmark-save-abcdef", true);   // nor this
  const int held = ::open(plant(".shoalmark-save-locked", true).c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0); // a save in progress holds its lock

  for (const Saver& saver : Savers()) {
    SCOPED_TRACE(saver.what);
    plant(".shoalmark-save-Ab3x9Z", true);
    EXPECT_TRUE(saver.save(target));
    EXPECT_EQ(
        Entries(scratch.Dir()),
        (std::vector<std::string>{".shoalmark-save-fresh1", ".shoalmark-save-locked",
                                  ".shoalmark-save-toolong", "shoalmark-save-abcdef", "target"}));
  }
  ::close(held);
}
} // namespace

// Every reader refuses a line longer than a valid file needs while it reads
// it: its peak memory stays a fixed margin over what it stores, however long
// the line goes on. Measured in a child process from its peak resident
// memory (VmHWM, reset just before the read).
#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "data/LabelTexts.h"

#include "support/ConsoleCapture.h"
#include "support/FloatArrayValues.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <vtkFloatArray.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr long long MiB = 1 << 20;
// Each file's endless line: far beyond every reader's limit.
constexpr long long lineBytes = 96 * MiB;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true; // shadow memory and quarantine are no reader's own
#else
constexpr bool sanitized = false;
#endif

long long StatusKiB(const char* field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0)
      return std::stoll(line.substr(n + 1));
  return -1;
}

struct Peak
{
  long long growth = -1; // bytes; -1 when it could not be measured
  bool refused = false;  // the read threw
};

// How far above its resident memory before the read a child's peak went.
// The read runs in the child only: memory the parent freed after a read of
// its own would still be resident in the child and hide the peak.
Peak PeakOf(const std::function<void()>& read)
{
  Peak peak;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0)
    return peak;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    Peak measured;
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const long long before = StatusKiB("VmRSS:");
    try {
      ConsoleCapture quiet;
      read();
    } catch (...) {
      measured.refused = true;
    }
    const long long high = StatusKiB("VmHWM:");
    if (before >= 0 && high >= 0)
      measured.growth = (high - before) * 1024;
    (void)!::write(pipeEnds[1], &measured, sizeof measured);
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  if (::read(pipeEnds[0], &peak, sizeof peak) != sizeof peak)
    peak = Peak();
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return peak;
}

// `head`, then `bytes` more of `fill` (a sparse hole for zero bytes).
std::string Make(const ScratchDir& dir, const std::string& name, const std::string& head, char fill,
                 long long bytes)
{
  const std::string path = dir.Write(name, head);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  if (fill == '\0') {
    if (::ftruncate(fd, off_t(head.size() + bytes)) != 0)
      std::perror("ftruncate");
  } else {
    const std::string block(MiB, fill);
    for (long long done = 0; done < bytes; done += MiB)
      if (::write(fd, block.data(), block.size()) != ssize_t(block.size()))
        std::perror("write");
  }
  ::close(fd);
  return path;
}
} // namespace

TEST(ReaderMemory, AnEndlessLineIsRefusedWithinAFixedMargin)
{
  if (sanitized)
    GTEST_SKIP() << "peak memory under a sanitizer is not the reader's";
  ScratchDir dir("shoalmark-memory");
  struct Case
  {
    const char* what;
    std::string path;
    long long margin; // bytes over what the reader stores (nothing: each file is refused)
  };
  const Case cases[] = {
      {"native: a name line without end",
       Make(dir, "name.sm", "ShoalMark 0.1\nDATA\n", 'a', lineBytes), 4 * MiB},
      {"native: a value of endless zeros",
       Make(dir, "value.sm", "ShoalMark 0.1\nDATA\nx\n1\n2\n", '0', lineBytes), 4 * MiB},
      {"SOM_PAK data file of zero bytes", Make(dir, "zeros.dat", "", '\0', lineBytes), 4 * MiB},
      {"SOM_PAK codebook line of endless zeros",
       Make(dir, "long.cod", "5 rect 2 2\n", '0', lineBytes), 24 * MiB},
      {"SOM_PAK data file, one endless line", Make(dir, "long.dat", "2\n", '7', lineBytes),
       24 * MiB},
      {"CSV of one endless line", Make(dir, "long.csv", "", 'a', lineBytes), 24 * MiB},
      {"CSV, an endless second row", Make(dir, "row.csv", "a,b\n", '1', lineBytes), 24 * MiB},
      {"CSV of zero bytes", Make(dir, "zeros.csv", "", '\0', lineBytes), 4 * MiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Peak peak = PeakOf([&] { DataSetFiles::Read(c.path); });
    EXPECT_TRUE(peak.refused);
    ASSERT_GE(peak.growth, 0) << "no measure of the peak";
    EXPECT_LT(peak.growth, c.margin) << peak.growth / MiB << " MiB";
    std::printf("%-42s peak %6.1f MiB over the start\n", c.what, double(peak.growth) / MiB);
  }
}

// A labels companion of 64 MiB of line feeds beside a set of three tuples:
// refused by its line count, within the companion's bytes and a margin.
TEST(ReaderMemory, ALabelsCompanionOfLineFeedsIsRefusedWithinItsSize)
{
  if (sanitized)
    GTEST_SKIP() << "peak memory under a sanitizer is not the reader's";
  ScratchDir dir("shoalmark-memory");
  const std::string data = dir.Write("labels.sm", "ShoalMark 0.1\nCLUSTER\nl\n1\n3\n0\n0.5\n1\n");
  Make(dir, "labels.sm.labels", "", '\n', 64 * MiB);
  const Peak peak = PeakOf([&] { DataSetFiles::Read(data); });
  ASSERT_GE(peak.growth, 0);
  EXPECT_LT(peak.growth, 64 * MiB + 16 * MiB) << peak.growth / MiB << " MiB";
  // After the measure, in this process: what the reader says and keeps.
  vtkSmartPointer<vtkFloatArray> array;
  {
    ConsoleCapture console;
    array = DataSetFiles::Read(data).at(0).array;
    EXPECT_EQ(console.Err(), "Label texts file \"" + data +
                                 ".labels\" ignored: it has 67108864 texts for 3 tuples.\n");
  }
  EXPECT_FALSE(LabelTexts::Has(array));
  std::printf("labels companion of 64 MiB of line feeds: peak %.1f MiB over the start\n",
              double(peak.growth) / MiB);
}

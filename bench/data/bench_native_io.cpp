// shoalmark-bench: own-main
// Reading and writing a native DATA file of 1,000,000 tuples x 10 components,
// against a plain std::ifstream >> float loop and a plain fprintf("%g\t") loop
// measured in the same run; the read on every thread also against one thread,
// a read() loop over the file in the page cache and pandas' read_csv. Peak memory of OpenFile is measured in a child
// process of its own.
#include "data/DSContainer.h"
#include "data/DataReader.h"

#include <vtkFloatArray.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "bench/support/PeakMemory.h"
#include "bench/support/ReaderBaselines.h"

namespace fs = std::filesystem;

namespace
{
// The shape gives 10,000,000 floats, 40,000,000 bytes or about 38.1 MiB in memory. The fprintf
// loop and the pandas call take the same constants, so a change here reaches the baselines too.
constexpr int tuples = 1000000;
constexpr int components = 10;
// The key of the data set: makeData gives the array this name, and the writers find it again by
// the same string.
const std::string setName = "bench data";

// Both paths stay empty until main has made its temporary directory, so no benchmark function may
// run before that. The child process gets its path from the command line instead.
fs::path workDir;
std::string dataFile;

void makeData()
{
  vtkFloatArray* array = vtkFloatArray::New();
  array->SetName(setName.c_str());
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  // The fixed seed repeats the same sequence in every run, so timings and file sizes stay
  // comparable between runs.
  std::mt19937 random(42);
  // Mostly values of a few digits either side of the point, some small and large ones.
  std::uniform_real_distribution<float> uniform(-100.0f, 100.0f);
  std::uniform_int_distribution<int> rare(0, 99);
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
  {
    float v = uniform(random);
    // Of the 100 possible draws, 0 and 1 change the value, about 2 % in all: 50 becomes 5e-05 or
    // 5e+08, so reader and writer also meet exponents.
    const int r = rare(random);
    if (r == 0)
    {
      v *= 1e-6f;
    }
    else if (r == 1)
    {
      v *= 1e7f;
    }
    array->SetValue(i, v);
  }
  DSContainer::GetMe()->AddDS(array, DATA);
  // This drops only the reference that New() gave. The container has to hold its own, since the
  // writers fetch the array from it later.
  array->Delete();
}

void BM_OpenFile(benchmark::State& state)
{
  for (auto _ : state)
  {
    // The reader lives inside the loop, so its construction, Init and destruction, the release of
    // the array included, count towards the time.
    DataReader reader;
    reader.Init();
    reader.OpenFile(dataFile);
    benchmark::DoNotOptimize(reader.GetDataArray()->GetPointer(0));
  }
}

void BM_OpenFileOneThread(benchmark::State& state)
{
  FilePieces::Split one;
  one.threads = 1;
  for (auto _ : state)
  {
    DataReader reader;
    reader.Init();
    // The split has to be set before OpenFile, which does the reading.
    reader.SetSplit(one);
    reader.OpenFile(dataFile);
    benchmark::DoNotOptimize(reader.GetDataArray()->GetPointer(0));
  }
}

void BM_PageCacheRead(benchmark::State& state)
{
  for (auto _ : state)
  {
    long long bytes = 0;
    readerbaselines::PageCacheReadMs(dataFile, bytes);
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_IfstreamBaseline(benchmark::State& state)
{
  for (auto _ : state)
  {
    std::ifstream in(dataFile);
    std::string line;
    // Skips the format, type and name lines. The next two lines hold the component and tuple
    // counts, which >> reads as numbers.
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    int dim = 0;
    int points = 0;
    in >> dim >> points;
    std::vector<float> values;
    // The cast comes before the product, so it is computed in std::size_t and not in int. With
    // room for all 10,000,000 values, no reallocation falls into the loop.
    values.reserve(std::size_t(dim) * points);
    float v;
    // The size is tested first, so nothing is extracted after the last expected value; a failed
    // extraction ends the loop early.
    while (values.size() < std::size_t(dim) * points && in >> v)
    {
      values.push_back(v);
    }
    benchmark::DoNotOptimize(values.data());
  }
}

void BM_SaveFile(benchmark::State& state)
{
  const std::string path = (workDir / "saved.txt").string();
  for (auto _ : state)
  {
    DataReader::SaveFile(path, setName);
  }
}

void writeWithFprintf(const std::string& path)
{
  // The pointer is borrowed from the container and not released here, so the container must
  // outlive this call.
  vtkFloatArray* array = DSContainer::GetMe()->GetDS(setName);
  FILE* f = std::fopen(path.c_str(), "w");
  // These five header lines are what the stream baseline steps over and what skiprows=5 leaves out
  // for pandas. The tuple count is cast because the width of vtkIdType depends on the VTK build,
  // while %lld needs a long long.
  std::fprintf(f, "%s\n%s\n%s\n%d\n%lld\n", DataReader::smformat.c_str(), "DATA", setName.c_str(),
    array->GetNumberOfComponents(), static_cast<long long>(array->GetNumberOfTuples()));
  const float* values = array->GetPointer(0);
  for (vtkIdType t = 0; t < array->GetNumberOfTuples(); ++t)
  {
    for (int c = 0; c < components; ++c)
    {
      // Tuples lie one after another, so component 3 of tuple 2 is value 23. %g keeps six
      // significant digits (12.3456789 gives 12.3457), and a tab also follows the last value of a
      // line; the byte comparison in main depends on both.
      std::fprintf(f, "%g\t", values[t * components + c]);
    }
    std::fprintf(f, "\n");
  }
  std::fclose(f);
}

void BM_FprintfBaseline(benchmark::State& state)
{
  const std::string path = (workDir / "fprintf.txt").string();
  for (auto _ : state)
  {
    writeWithFprintf(path);
  }
}

// The benchmark library calls this with the times of the repetitions. The result of min_element is
// dereferenced, so the vector must not be empty.
double minimum(const std::vector<double>& v)
{
  return *std::min_element(v.begin(), v.end());
}

// Keeps the fastest repetition of every benchmark, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& report) override
  {
    benchmark::ConsoleReporter::ReportRuns(report);
    for (const Run& run : report)
    {
      // The library's own aggregates, such as mean and median, arrive here too; only the statistic
      // registered as "min" is kept.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
      {
        // function_name is the bare registered name, without the suffixes for iterations and
        // repeats, so main can look up "OpenFile". The time is in the benchmark's unit,
        // milliseconds here.
        best[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> best;
};

// Compares in blocks of 1 MiB. Two equal files of 2.5 MiB match in two full blocks and a half one;
// the fourth read yields 0 bytes on both sides and returns true. A difference in length shows up
// as unequal byte counts.
bool sameFiles(const std::string& a, const std::string& b)
{
  std::ifstream fa(a, std::ios::binary);
  std::ifstream fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20);
  std::vector<char> bb(1 << 20);
  for (;;)
  {
    fa.read(ba.data(), std::streamsize(ba.size()));
    fb.read(bb.data(), std::streamsize(bb.size()));
    if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), std::size_t(fa.gcount())) != 0)
    {
      return false;
    }
    if (fa.gcount() == 0)
    {
      return true;
    }
  }
}

// Child: reads the file once and reports resident memory before and at peak.
int peakChild(const std::string& path)
{
  std::ostringstream quiet;
  std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
  // Taken before the reader exists, so that the growth up to the peak belongs to the reading.
  const long before = peakmemory::StatusKb("VmRSS:");
  {
    DataReader reader;
    reader.Init();
    reader.OpenFile(path);
    // The report needs the real output and the reader's array, so it is made while the reader is
    // alive. Output is then silenced again for the reader's destructor at the closing brace.
    std::cout.rdbuf(old);
    peakmemory::ReportChild(before, static_cast<long long>(reader.GetDataArray()->GetNumberOfValues()));
    std::cout.rdbuf(quiet.rdbuf());
  }
  // std::cout must have its own buffer back before quiet is destroyed, or it would keep a dangling
  // pointer.
  std::cout.rdbuf(old);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  // Handled before any data is made, so the child starts without the array that makeData builds.
  if (argc == 3 && std::string(argv[1]) == "--peak-child")
  {
    return peakChild(argv[2]);
  }

  std::string pattern = (fs::temp_directory_path() / "shoalmark-bench-XXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs the string's own writable buffer; the name is
  // valid only after it succeeds.
  if (!mkdtemp(&pattern[0]))
  {
    std::perror("mkdtemp");
    return 1;
  }
  workDir = pattern;
  dataFile = (workDir / "data.txt").string();

  std::ostringstream quiet;
  std::streambuf* oldOut = std::cout.rdbuf(quiet.rdbuf());
  makeData();
  DataReader::SaveFile(dataFile, setName);
  std::cout.rdbuf(oldOut);
  // printf goes to stdout directly and is not affected by the buffer swaps on std::cout.
  std::printf("data file: %d tuples x %d components, %.1f MB; %u cores\n", tuples, components,
    double(fs::file_size(dataFile)) / 1e6, std::thread::hardware_concurrency());

  // The file in the page cache before anything is timed.
  long long fileBytes = 0;
  readerbaselines::PageCacheReadMs(dataFile, fileBytes);
  for (auto* b : { benchmark::RegisterBenchmark("PageCacheRead", BM_PageCacheRead),
         benchmark::RegisterBenchmark("OpenFile", BM_OpenFile),
         benchmark::RegisterBenchmark("OpenFileOneThread", BM_OpenFileOneThread),
         benchmark::RegisterBenchmark("IfstreamBaseline", BM_IfstreamBaseline),
         benchmark::RegisterBenchmark("SaveFile", BM_SaveFile),
         benchmark::RegisterBenchmark("FprintfBaseline", BM_FprintfBaseline) })
  {
    // Each repetition is one pass over the whole file. Five of them feed the "min" statistic, and
    // only aggregates reach the reporter.
    b->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(5)
      ->ComputeStatistics("min", minimum)
      ->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // The reader's farewell lines stay out of the table.
  std::ostream table(oldOut);
  reporter.SetOutputStream(&table);
  reporter.SetErrorStream(&table);
  // The table writes through the saved buffer and stays visible, while anything the readers send
  // to std::cout ends up in quiet.
  std::cout.rdbuf(quiet.rdbuf());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout.rdbuf(oldOut);
  std::cout.flush();

  // Baseline time over measured time: 900 ms against 60 ms gives 15. A benchmark that did not run
  // gives 0, also when the printf below has already inserted a zero for it through operator[].
  auto ratio = [&](const char* baseline, const char* measured) {
    const auto b = reporter.best.find(baseline);
    const auto m = reporter.best.find(measured);
    return (b == reporter.best.end() || m == reporter.best.end() || m->second <= 0)
      ? 0.0
      : b->second / m->second;
  };
  std::printf("\nfastest of 5 runs (ms): OpenFile %.1f, ifstream >> float %.1f, SaveFile %.1f, "
              "fprintf %.1f\n",
    reporter.best["OpenFile"], reporter.best["IfstreamBaseline"], reporter.best["SaveFile"],
    reporter.best["FprintfBaseline"]);
  std::printf("read:  OpenFile is %.1fx the ifstream >> float baseline (target >= 10x)\n",
    ratio("IfstreamBaseline", "OpenFile"));
  // Here the arguments are swapped on purpose of the wording: the result is OpenFile's time as a
  // multiple of the page cache read, so smaller is better.
  std::printf("read:  OpenFile %.1f ms on every thread is %.2fx the time of a read() loop over "
              "the file in the page cache, %.1f ms (target <= 3x); one thread %.1f ms, %.1fx\n",
    reporter.best["OpenFile"], ratio("OpenFile", "PageCacheRead"), reporter.best["PageCacheRead"],
    reporter.best["OpenFileOneThread"], ratio("OpenFileOneThread", "PageCacheRead"));
  // pandas reads the values after the five header lines, split at white space.
  const double pandas = readerbaselines::PandasReadCsvMs(
    dataFile, ", engine='c', delim_whitespace=True, skiprows=5, header=None", 5, tuples, components);
  if (pandas > 0)
  {
    std::printf("read:  OpenFile is %.1fx faster than pandas.read_csv (C engine, float64) of the "
                "same file, %.1f ms (target >= 15x)\n",
      pandas / reporter.best["OpenFile"], pandas);
  }
  else
  {
    std::printf("read:  pandas.read_csv not available (run bench/setup-baselines.sh)\n");
  }
  std::printf("write: SaveFile is %.1fx the fprintf(\"%%g\\t\") baseline (target >= 3x)\n",
    ratio("FprintfBaseline", "SaveFile"));

  const std::string saved = (workDir / "saved.txt").string();
  const std::string printed = (workDir / "fprintf.txt").string();
  // Both files are written anew, so the comparison does not depend on which benchmarks were
  // selected.
  DataReader::SaveFile(saved, setName);
  writeWithFprintf(printed);
  const bool identical = sameFiles(saved, printed);
  std::printf("write: SaveFile output %s the fprintf output\n",
    identical ? "is byte-identical to" : "DIFFERS from");

  long beforeKb = 0;
  long peakKb = 0;
  long long values = 0;
  if (peakmemory::MeasureInChild("bench_native_io", dataFile, beforeKb, peakKb, values))
  {
    const double arrayMb = double(values) * sizeof(float) / (1024.0 * 1024.0);
    // Growth minus the array itself: 20 MiB before and 70 MiB at peak leave 50 - 38.1 = 11.9 MiB
    // of working memory.
    const double extraMb = double(peakKb - beforeKb) / 1024.0 - arrayMb;
    std::printf("memory: OpenFile in a fresh process: resident %.1f MiB before, peak %.1f MiB; "
                "float array %.1f MiB, peak above it %.1f MiB (target <= 16 MiB)\n",
      beforeKb / 1024.0, peakKb / 1024.0, arrayMb, extraMb);
  }
  else
  {
    std::printf("memory: peak measurement failed\n");
  }

  {
    std::cout.rdbuf(quiet.rdbuf());
    DSContainer::Delete();
    std::cout.rdbuf(oldOut);
  }
  fs::remove_all(workDir);
  // Only a byte difference makes the program fail; a missed time or memory target is merely
  // printed.
  return identical ? 0 : 1;
}

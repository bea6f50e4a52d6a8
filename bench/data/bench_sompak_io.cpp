// shoalmark-bench: own-main
// Reading and writing a SOM_PAK data file of 1,000,000 tuples x 10
// components, against the native reader and writer on the same values, a
// plain std::ifstream >> float loop and a read() loop over the file in the
// page cache, on every thread against one thread, measured in the same run;
// the same with a label on every line. Peak memory of ReadDataFile is
// measured in a child process of its own.
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/SomPakFile.h"

#include <vtkFloatArray.h>

#include <benchmark/benchmark.h>

#include "bench/support/PeakMemory.h"
#include "bench/support/ReaderBaselines.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
// 10,000,000 floats in all, about 38.1 MiB in memory. The label step also uses the tuple count to
// reserve its text.
constexpr int tuples = 1000000;
constexpr int components = 10;
// makeData stores the array under this name, and both writers and the label step look it up by it.
const std::string setName = "bench data";

// main fills these four after creating the temporary directory and before registering any
// benchmark; the benchmark functions only read them.
fs::path workDir;
std::string nativeFile;
std::string sompakFile;
std::string labelledFile;

void makeData()
{
  // The smart pointer gives up its reference at the end of the function, so the array lives on
  // through the container's.
  auto array = vtkSmartPointer<vtkFloatArray>::New();
  array->SetName(setName.c_str());
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  // A fixed seed, so every run writes the same values and its times can be set against earlier
  // ones.
  std::mt19937 random(42);
  std::uniform_real_distribution<float> uniform(-100.0f, 100.0f);
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
    array->SetValue(i, uniform(random));
  DSContainer::GetMe()->AddDS(array, DATA);
}

// The same values with one of 20 labels on every line.
void makeLabelledFile(const std::string& path)
{
  // Needs makeData to have run, because the values come from the container.
  vtkFloatArray* values = DSContainer::GetMe()->GetDS(setName);
  std::ofstream out(path, std::ios::binary);
  std::ostringstream text;
  // The plain text is produced in memory first and the labels are then spliced in, so both SOM_PAK
  // files carry the same numbers.
  SomPakFile::WriteData(text, values, nullptr);
  const std::string plain = text.str();
  std::string labelled;
  // Eight bytes per line is the longest addition, as in " class19"; the newlines are already
  // counted in plain.
  labelled.reserve(plain.size() + std::size_t(tuples) * 8);
  long long line = 0;
  for (std::size_t at = 0; at < plain.size();) {
    // Every line has to end in a newline, the last one included, since the next line is taken to
    // start at end + 1.
    const std::size_t end = plain.find('\n', at);
    labelled.append(plain, at, end - at);
    // The first line holds the component count and gets no label. The counter is raised by the
    // test itself, so the first tuple sees 2 and becomes class2, while the nineteenth sees 20 and
    // becomes class0.
    if (line++ > 0)
      labelled += " class" + std::to_string(line % 20);
    labelled += '\n';
    at = end + 1;
  }
  out << labelled;
}

// Only the thread count differs from a default Split, so the one-thread runs keep the other
// defaults.
FilePieces::Split oneThread()
{
  FilePieces::Split one;
  one.threads = 1;
  return one;
}

void BM_SomPakRead(benchmark::State& state)
{
  for (auto _ : state) {
    // The content is destroyed at the end of each pass, so freeing the array is part of the
    // measured time.
    const SomPakFile::Content c = SomPakFile::ReadDataFile(sompakFile);
    benchmark::DoNotOptimize(c.values->GetPointer(0));
  }
}

void BM_SomPakReadOneThread(benchmark::State& state)
{
  for (auto _ : state) {
    const SomPakFile::Content c = SomPakFile::ReadDataFile(sompakFile, oneThread());
    benchmark::DoNotOptimize(c.values->GetPointer(0));
  }
}

void BM_PageCacheRead(benchmark::State& state)
{
  for (auto _ : state) {
    long long bytes = 0;
    readerbaselines::PageCacheReadMs(sompakFile, bytes);
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_SomPakReadLabelled(benchmark::State& state)
{
  for (auto _ : state) {
    const SomPakFile::Content c = SomPakFile::ReadDataFile(labelledFile);
    // Takes the labels instead of the values as the result to keep, since they are what this file
    // adds.
    benchmark::DoNotOptimize(c.labels->GetPointer(0));
  }
}

void BM_SomPakReadLabelledOneThread(benchmark::State& state)
{
  for (auto _ : state) {
    const SomPakFile::Content c = SomPakFile::ReadDataFile(labelledFile, oneThread());
    benchmark::DoNotOptimize(c.labels->GetPointer(0));
  }
}

void BM_PageCacheReadLabelled(benchmark::State& state)
{
  for (auto _ : state) {
    long long bytes = 0;
    // The labelled file needs a reference of its own: labels of 7 or 8 bytes on 1,000,000 lines
    // add about 7.5 MB to the plain one.
    readerbaselines::PageCacheReadMs(labelledFile, bytes);
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_NativeRead(benchmark::State& state)
{
  for (auto _ : state) {
    DataReader reader;
    reader.Init();
    // The reader is built afresh in each pass, so its set-up and destruction are timed along with
    // the reading.
    reader.OpenFile(nativeFile);
    benchmark::DoNotOptimize(reader.GetDataArray()->GetPointer(0));
  }
}

// The same SOM_PAK file through the standard stream's float extraction.
void BM_IfstreamBaseline(benchmark::State& state)
{
  for (auto _ : state) {
    std::ifstream in(sompakFile);
    int dim = 0;
    in >> dim;
    std::vector<float> values;
    float v;
    // Reads until extraction fails, which on this file is at its end; a label would stop it on the
    // first tuple. The vector is not reserved, as the first line gives only the component count,
    // so its growth is part of the time.
    while (in >> v)
      values.push_back(v);
    benchmark::DoNotOptimize(values.data());
  }
}

void BM_SomPakWrite(benchmark::State& state)
{
  // A separate output name, so that the file the read benchmarks use is left alone.
  const std::string path = (workDir / "saved.dat").string();
  for (auto _ : state)
    SomPakFile::SaveData(path, setName);
}

void BM_NativeWrite(benchmark::State& state)
{
  const std::string path = (workDir / "saved.txt").string();
  for (auto _ : state)
    DataReader::SaveFile(path, setName);
}

// Gets the times of the repetitions from the benchmark library and expects at least one.
double minimum(const std::vector<double>& v)
{
  return *std::min_element(v.begin(), v.end());
}

// Prints the usual console table and also keeps the fastest time of each benchmark under its
// registered name, from which main computes its ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& report) override
  {
    benchmark::ConsoleReporter::ReportRuns(report);
    for (const Run& run : report)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        best[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> best;
};

// Child: reads the file once and reports resident memory before and at peak.
int peakChild(const std::string& path)
{
  // Must come before the read, or the array would already be counted in the starting figure.
  const long before = peakmemory::StatusKb("VmRSS:");
  const SomPakFile::Content c = SomPakFile::ReadDataFile(path);
  peakmemory::ReportChild(before, static_cast<long long>(c.values->GetNumberOfValues()));
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  // The child leaves here, before any data is made, so its memory figures start without the
  // parent's array.
  if (argc == 3 && std::string(argv[1]) == "--peak-child")
    return peakChild(argv[2]);
  std::string pattern = (fs::temp_directory_path() / "shoalmark-bench-XXXXXX").string();
  // The X characters are overwritten in place with the unique part, which is why the string's own
  // buffer is passed.
  if (!mkdtemp(&pattern[0])) {
    std::perror("mkdtemp");
    return 1;
  }
  workDir = pattern;
  nativeFile = (workDir / "data.txt").string();
  sompakFile = (workDir / "data.dat").string();
  labelledFile = (workDir / "labelled.dat").string();

  std::ostringstream quiet;
  std::streambuf* oldOut = std::cout.rdbuf(quiet.rdbuf());
  // The array has to be in the container before the three files are written from it.
  makeData();
  DataReader::SaveFile(nativeFile, setName);
  SomPakFile::SaveData(sompakFile, setName);
  makeLabelledFile(labelledFile);
  std::cout.rdbuf(oldOut);
  std::printf("%d tuples x %d components: native file %.1f MB, SOM_PAK file %.1f MB, with labels "
              "%.1f MB; %u cores\n",
              tuples, components, double(fs::file_size(nativeFile)) / 1e6,
              double(fs::file_size(sompakFile)) / 1e6, double(fs::file_size(labelledFile)) / 1e6,
              std::thread::hardware_concurrency());

  // The files in the page cache before anything is timed.
  long long fileBytes = 0;
  readerbaselines::PageCacheReadMs(sompakFile, fileBytes);
  readerbaselines::PageCacheReadMs(labelledFile, fileBytes);
  // Each SOM_PAK read has a page cache read of the same file beside it, plain or labelled, to
  // serve as its divisor below.
  for (auto* b :
       {benchmark::RegisterBenchmark("PageCacheRead", BM_PageCacheRead),
        benchmark::RegisterBenchmark("SomPakRead", BM_SomPakRead),
        benchmark::RegisterBenchmark("SomPakReadOneThread", BM_SomPakReadOneThread),
        benchmark::RegisterBenchmark("PageCacheReadLabelled", BM_PageCacheReadLabelled),
        benchmark::RegisterBenchmark("SomPakReadLabelled", BM_SomPakReadLabelled),
        benchmark::RegisterBenchmark("SomPakReadLabelledOneThread", BM_SomPakReadLabelledOneThread),
        benchmark::RegisterBenchmark("NativeRead", BM_NativeRead),
        benchmark::RegisterBenchmark("IfstreamBaseline", BM_IfstreamBaseline),
        benchmark::RegisterBenchmark("SomPakWrite", BM_SomPakWrite),
        benchmark::RegisterBenchmark("NativeWrite", BM_NativeWrite)})
    b->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ComputeStatistics("min", minimum)
        ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // Bound to the saved buffer, so the table still appears while std::cout itself is diverted
  // during the runs.
  std::ostream table(oldOut);
  reporter.SetOutputStream(&table);
  reporter.SetErrorStream(&table);
  std::cout.rdbuf(quiet.rdbuf());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The real buffer returns before quiet goes out of scope, and the flush puts the table out ahead
  // of the printf lines.
  std::cout.rdbuf(oldOut);
  std::cout.flush();

  // Looking up a benchmark that did not run, for example after a filter on the command line,
  // inserts 0 and prints as 0.0.
  auto& best = reporter.best;
  std::printf("\nfastest of 5 runs (ms): SOM_PAK read %.1f, native read %.1f, ifstream >> float "
              "%.1f; SOM_PAK write %.1f, native write %.1f\n",
              best["SomPakRead"], best["NativeRead"], best["IfstreamBaseline"], best["SomPakWrite"],
              best["NativeWrite"]);
  // The read figures divide by SOM_PAK's time, so above 1 means it is faster: 3000 ms against 150
  // ms is 20x. The write figure is the other way round, and 1.2 means a fifth more time.
  if (best["SomPakRead"] > 0 && best["SomPakWrite"] > 0)
    std::printf("read: SOM_PAK is %.1fx the ifstream baseline, %.2fx the native reader\n"
                "write: SOM_PAK takes %.2fx the native writer's time\n",
                best["IfstreamBaseline"] / best["SomPakRead"],
                best["NativeRead"] / best["SomPakRead"], best["SomPakWrite"] / best["NativeWrite"]);
  // Both page cache times are divisors here, so the block is left out unless each was measured.
  if (best["PageCacheRead"] > 0 && best["PageCacheReadLabelled"] > 0) {
    std::printf("read: ReadDataFile %.1f ms on every thread is %.2fx the time of a read() loop "
                "over the file in the page cache, %.1f ms (target <= 4x); one thread %.1f ms, "
                "%.1fx\n",
                best["SomPakRead"], best["SomPakRead"] / best["PageCacheRead"],
                best["PageCacheRead"], best["SomPakReadOneThread"],
                best["SomPakReadOneThread"] / best["PageCacheRead"]);
    std::printf("read: with labels %.1f ms on every thread, %.2fx the page cache's %.1f ms; one "
                "thread %.1f ms, %.1fx\n",
                best["SomPakReadLabelled"],
                best["SomPakReadLabelled"] / best["PageCacheReadLabelled"],
                best["PageCacheReadLabelled"], best["SomPakReadLabelledOneThread"],
                best["SomPakReadLabelledOneThread"] / best["PageCacheReadLabelled"]);
  }

  long beforeKb = 0;
  long peakKb = 0;
  long long values = 0;
  if (peakmemory::MeasureInChild("bench_sompak_io", sompakFile, beforeKb, peakKb, values)) {
    const double arrayMb = double(values) * sizeof(float) / (1024.0 * 1024.0);
    // What the reader needs beyond its result: a growth of 60 MiB less the array's 38.1 MiB is
    // 21.9 MiB, to be held against the 32 MiB target.
    const double extraMb = double(peakKb - beforeKb) / 1024.0 - arrayMb;
    std::printf("memory: ReadDataFile in a fresh process: resident %.1f MiB before, peak %.1f "
                "MiB; float array %.1f MiB, peak above it %.1f MiB (target <= 32 MiB)\n",
                beforeKb / 1024.0, peakKb / 1024.0, arrayMb, extraMb);
  } else {
    std::printf("memory: peak measurement failed\n");
  }

  std::cout.rdbuf(quiet.rdbuf());
  // Comes after the last use of the array, with std::cout diverted so that the clean-up adds
  // nothing to the report.
  DSContainer::Delete();
  std::cout.rdbuf(oldOut);
  fs::remove_all(workDir);
  return 0;
}

// shoalmark-bench: own-main
// Reading and writing a SOM_PAK data file of 1,000,000 tuples x 10
// components, against the native reader and writer on the same values and
// a plain std::ifstream >> float loop, measured in the same run.
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/SomPakFile.h"

#include <vtkFloatArray.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Puts one random array into the data container, saves it in both file formats in a temporary
// directory, then times readers and writers on them. The benchmark functions take their paths from
// globals that main fills before the runs. The library reduces the repetitions to a minimum, which
// the reporter stores by name for the closing summary. std::cout is diverted during setup, runs
// and teardown, so results travel through a separate stream or printf.
constexpr int tuples = 1000000;
constexpr int components = 10;
// The writers are given only a path and this name, so the array in makeData has to carry the same
// one.
const std::string setName = "bench data";

fs::path workDir;
std::string nativeFile;
std::string sompakFile;

void makeData()
{
  auto array = vtkSmartPointer<vtkFloatArray>::New();
  array->SetName(setName.c_str());
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  std::mt19937 random(42);
  std::uniform_real_distribution<float> uniform(-100.0f, 100.0f);
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
    array->SetValue(i, uniform(random));
  DSContainer::GetMe()->AddDS(array, DATA);
}

void BM_SomPakRead(benchmark::State& state)
{
  // Freeing the parsed content at the end of each pass is timed as well.
  for (auto _ : state) {
    const SomPakFile::Content c = SomPakFile::ReadDataFile(sompakFile);
    benchmark::DoNotOptimize(c.values->GetPointer(0));
  }
}

void BM_NativeRead(benchmark::State& state)
{
  // A new reader per pass, so its construction, Init and destruction count towards the time.
  for (auto _ : state) {
    DataReader reader;
    reader.Init();
    reader.OpenFile(nativeFile);
    benchmark::DoNotOptimize(reader.GetDataArray()->GetPointer(0));
  }
}

// The same SOM_PAK file through the standard stream's float extraction.
void BM_IfstreamBaseline(benchmark::State& state)
{
  for (auto _ : state) {
    std::ifstream in(sompakFile);
    // The first number in the file is the dimension; it is taken off here so that it doesn't land
    // among the values.
    int dim = 0;
    in >> dim;
    // Nothing is reserved, so the vector's regrowth is part of the baseline's time.
    std::vector<float> values;
    float v;
    // Stops at the end of the file or at the first token that is not a number.
    while (in >> v)
      values.push_back(v);
    benchmark::DoNotOptimize(values.data());
  }
}

void BM_SomPakWrite(benchmark::State& state)
{
  // A separate file, so that writing never touches the input of the read benchmarks.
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

// Needs at least one value, since the end iterator of an empty vector can't be dereferenced.
double minimum(const std::vector<double>& v)
{
  return *std::min_element(v.begin(), v.end());
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& report) override
  {
    benchmark::ConsoleReporter::ReportRuns(report);
    // Picks the row made by the "min" statistic registered in main. function_name is the bare
    // registered name, without the iteration and repetition suffixes.
    for (const Run& run : report)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        best[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> best;
};
} // namespace

int main(int argc, char** argv)
{
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer and the X's
  // must come last.
  std::string pattern = (fs::temp_directory_path() / "shoalmark-bench-XXXXXX").string();
  if (!mkdtemp(&pattern[0])) {
    std::perror("mkdtemp");
    return 1;
  }
  workDir = pattern;
  nativeFile = (workDir / "data.txt").string();
  sompakFile = (workDir / "data.dat").string();

  std::ostringstream quiet;
  // Only std::cout is diverted; printf still reaches the terminal.
  std::streambuf* oldOut = std::cout.rdbuf(quiet.rdbuf());
  makeData();
  DataReader::SaveFile(nativeFile, setName);
  SomPakFile::SaveData(sompakFile, setName);
  std::cout.rdbuf(oldOut);
  std::printf("%d tuples x %d components: native file %.1f MB, SOM_PAK file %.1f MB\n", tuples,
              components, double(fs::file_size(nativeFile)) / 1e6,
              double(fs::file_size(sompakFile)) / 1e6);

  // One iteration in each of five repetitions gives five samples, and "min" keeps the smallest.
  // Only aggregates are reported.
  for (auto* b : {benchmark::RegisterBenchmark("SomPakRead", BM_SomPakRead),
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
  // Writes to the original buffer, so the result table stays visible while std::cout is diverted.
  std::ostream table(oldOut);
  reporter.SetOutputStream(&table);
  reporter.SetErrorStream(&table);
  std::cout.rdbuf(quiet.rdbuf());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout.rdbuf(oldOut);
  std::cout.flush();

  // operator[] adds a 0 for a benchmark that a filter left out, and the summary then shows 0.0.
  auto& best = reporter.best;
  std::printf("\nfastest of 5 runs (ms): SOM_PAK read %.1f, native read %.1f, ifstream >> float "
              "%.1f; SOM_PAK write %.1f, native write %.1f\n",
              best["SomPakRead"], best["NativeRead"], best["IfstreamBaseline"], best["SomPakWrite"],
              best["NativeWrite"]);
  // The read ratios divide by SOM_PAK's time, so larger means faster: 900 ms for ifstream against
  // 300 ms prints 3.0x. The write ratio is the other way round, so smaller is better.
  if (best["SomPakRead"] > 0 && best["SomPakWrite"] > 0)
    std::printf("read: SOM_PAK is %.1fx the ifstream baseline, %.2fx the native reader\n"
                "write: SOM_PAK takes %.2fx the native writer's time\n",
                best["IfstreamBaseline"] / best["SomPakRead"],
                best["NativeRead"] / best["SomPakRead"], best["SomPakWrite"] / best["NativeWrite"]);

  // Keeps console lines from the teardown off the terminal; std::cout gets its own buffer back
  // before quiet goes out of scope.
  std::cout.rdbuf(quiet.rdbuf());
  DSContainer::Delete();
  std::cout.rdbuf(oldOut);
  fs::remove_all(workDir);
  return 0;
}

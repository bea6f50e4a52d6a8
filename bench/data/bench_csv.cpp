// shoalmark-bench: own-main
// Reading a CSV file of 1,000,000 rows x 10 numeric columns with a header,
// against pandas' read_csv (C engine) on the same file in the same run
// (pandas from bench/setup-baselines.sh), against reading the file's bytes
// from the page cache, and on every thread against one thread. Peak memory
// of ReadFile is measured in a child process of its own.
#include "data/CsvReader.h"

#include <vtkFloatArray.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "bench/support/PeakMemory.h"
#include "bench/support/ReaderBaselines.h"

namespace fs = std::filesystem;

namespace {
constexpr int rows = 1000000;
constexpr int columns = 10;
constexpr int rounds = 5;

void makeFile(const std::string& path)
{
  vtkFloatArray* array = vtkFloatArray::New();
  array->SetNumberOfComponents(columns);
  array->SetNumberOfTuples(rows);
  for (int c = 0; c < columns; ++c)
    array->SetComponentName(c, ("feature " + std::to_string(c)).c_str());
  std::mt19937 random(42);
  // Values of a few digits either side of the point, as measurements come.
  std::uniform_int_distribution<int> digits(-99999, 99999);
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
    array->SetValue(i, float(digits(random)) / 1000.0f);
  CsvReader::WriteFile(path, array);
  array->Delete();
}

double readOnce(const std::string& path, long long& values, const FilePieces::Split& split = {})
{
  const auto start = std::chrono::steady_clock::now();
  const CsvReader::Table t = CsvReader::ReadFile(path, split);
  const auto end = std::chrono::steady_clock::now();
  values = t.values ? (long long)t.values->GetNumberOfValues() : 0;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

int peakChild(const std::string& path)
{
  const long before = peakmemory::StatusKb("VmRSS:");
  long long values = 0;
  readOnce(path, values);
  peakmemory::ReportChild(before, values);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::string(argv[1]) == "--peak-child")
    return peakChild(argv[2]);

  std::string pattern = (fs::temp_directory_path() / "shoalmark-bench-XXXXXX").string();
  if (!mkdtemp(&pattern[0])) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path workDir = pattern;
  const std::string path = (workDir / "data.csv").string();
  makeFile(path);
  std::printf("CSV file: %d rows x %d columns with a header, %.1f MB; %u cores\n", rows, columns,
              double(fs::file_size(path)) / 1e6, std::thread::hardware_concurrency());

  // Both read the file once before timing, so both meet it in the page cache.
  long long values = 0;
  readOnce(path, values);
  std::vector<double> ours;
  for (int r = 0; r < rounds; ++r)
    ours.push_back(readOnce(path, values));
  const double pandas = readerbaselines::PandasReadCsvMs(path, ", engine='c'", rounds, rows, columns);
  // ShoalMark again after pandas, in case the machine's load moved meanwhile.
  for (int r = 0; r < rounds; ++r)
    ours.push_back(readOnce(path, values));
  const double best = *std::min_element(ours.begin(), ours.end());
  std::vector<double> cache, single;
  long long bytes = 0;
  FilePieces::Split one;
  one.threads = 1;
  for (int r = 0; r < rounds; ++r) {
    cache.push_back(readerbaselines::PageCacheReadMs(path, bytes));
    single.push_back(readOnce(path, values, one));
  }
  const double cached = *std::min_element(cache.begin(), cache.end());
  const double oneThread = *std::min_element(single.begin(), single.end());
  std::sort(ours.begin(), ours.end());
  std::printf("CsvReader::ReadFile: fastest %.1f ms, median %.1f ms of %zu reads (%lld values)\n",
              best, ours[ours.size() / 2], ours.size(), values);
  std::printf("read: ReadFile %.1f ms on every thread is %.2fx the time of a read() loop over the "
              "file in the page cache, %.1f ms (target <= 4x); one thread %.1f ms, %.1fx\n",
              best, best / cached, cached, oneThread, oneThread / cached);
  int status = 0;
  if (pandas > 0) {
    std::printf("pandas.read_csv (C engine): fastest %.1f ms of %d reads\n", pandas, rounds);
    std::printf("read: ReadFile is %.2fx faster than pandas.read_csv (target >= 15x)\n",
                pandas / best);
  } else {
    std::printf("pandas.read_csv: not available (run bench/setup-baselines.sh)\n");
    status = 2;
  }

  // The same numbers with a class column of 50 texts: the labels of every
  // piece are merged in file order, which must stay as cheap as the rest.
  {
    const std::string labelled = (workDir / "labelled.csv").string();
    std::ifstream in(path);
    std::ofstream out(labelled);
    std::string line;
    std::getline(in, line);
    out << line << ",class\n";
    for (long long r = 0; std::getline(in, line); ++r)
      out << line << ",class " << (r * 7919 % 50) << '\n';
    out.close();
    std::vector<double> every, alone;
    for (int r = 0; r < rounds; ++r) {
      every.push_back(readOnce(labelled, values));
      alone.push_back(readOnce(labelled, values, one));
    }
    const double e = *std::min_element(every.begin(), every.end());
    const double a = *std::min_element(alone.begin(), alone.end());
    std::printf("labelled: ReadFile of the file with a class column, %.1f MB: %.1f ms on every "
                "thread, %.1f ms on one (%.2fx); the numbers alone %.1f ms (%.2fx)\n",
                double(fs::file_size(labelled)) / 1e6, e, a, a / e, best, e / best);
    fs::remove(labelled);
  }

  long beforeKb = 0;
  long peakKb = 0;
  if (peakmemory::MeasureInChild("bench_csv", path, beforeKb, peakKb, values)) {
    const double arrayMb = double(values) * sizeof(float) / (1024.0 * 1024.0);
    const double extraMb = double(peakKb - beforeKb) / 1024.0 - arrayMb;
    std::printf("memory: ReadFile in a fresh process: resident %.1f MiB before, peak %.1f MiB; "
                "float array %.1f MiB, peak above it %.1f MiB (target <= 32 MiB)\n",
                beforeKb / 1024.0, peakKb / 1024.0, arrayMb, extraMb);
  } else {
    std::printf("memory: peak measurement failed\n");
  }
  fs::remove_all(workDir);
  return status;
}

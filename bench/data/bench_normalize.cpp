// shoalmark-bench: own-main
// The four normalisation routines on 1,000,000 tuples x 10 components against
// a plain copy of the array into a new one (the baseline), with ratios.
#include "data/Normalizer.h"

#include <benchmark/benchmark.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <streambuf>
#include <string>

namespace
{
// Times each routine through Google Benchmark on one shared source array, every call writing into
// a new destination array. Run wraps the routines and keeps their console output off the terminal,
// while Copy times the plain copy that the ratios divide by. The reporter passes each batch of
// runs to the console table and keeps the fastest time per function name. main then looks those
// names up, so registered functions, map keys and the table of notes must agree.
constexpr vtkIdType tuples = 1000000;
constexpr int comps = 10;

vtkFloatArray* Source()
{
  // The static is filled on the first call and owns the array; callers get a raw pointer that they
  // must not delete.
  static vtkSmartPointer<vtkFloatArray> source = [] {
    auto a = vtkSmartPointer<vtkFloatArray>::New();
    a->SetNumberOfComponents(comps);
    a->SetNumberOfTuples(tuples);
    // A fixed seed gives every run of the program the same input.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-100.f, 100.f);
    float* p = a->GetPointer(0);
    for (vtkIdType i = 0; i < tuples * comps; ++i)
    {
      p[i] = dist(gen);
    }
    return a;
  }();
  return source;
}

class NullBuffer : public std::streambuf
{
protected:
  // With no buffer of its own, the class gets single characters here. Returning anything but eof
  // tells the stream that the write succeeded.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  // Claims all n characters as written; a smaller count would make the stream set badbit.
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Keeps std::cout away from the terminal while a routine runs.
class Silence
{
public:
  // sink is declared before old, so it already exists when its address is taken here. Installing a
  // buffer resets the stream state, so badbit has to be set afterwards.
  explicit Silence(bool format)
    : old(std::cout.rdbuf(&sink))
  {
    // A failed stream drops every line without formatting it.
    if (!format)
    {
      std::cout.setstate(std::ios_base::badbit);
    }
  }
  // Runs before sink is destroyed, so std::cout never points at a dead buffer.
  ~Silence()
  {
    std::cout.clear();
    std::cout.rdbuf(old);
  }

private:
  NullBuffer sink;
  std::streambuf* old;
};

void Copy(benchmark::State& state)
{
  vtkFloatArray* src = Source();
  for (auto _ : state)
  {
    // Allocating and freeing the destination falls inside the timed loop, as it does in Run.
    vtkNew<vtkFloatArray> dst;
    dst->SetNumberOfComponents(comps);
    dst->SetNumberOfTuples(tuples);
    std::copy(src->GetPointer(0), src->GetPointer(0) + tuples * comps, dst->GetPointer(0));
    benchmark::DoNotOptimize(dst->GetPointer(0));
  }
}

// The routine gets an array without tuples and has to size it itself. Silence sits outside the
// loop, so swapping the buffer is not timed.
template <typename F>
void Run(benchmark::State& state, F routine, bool formatLines = false)
{
  vtkFloatArray* src = Source();
  Silence quiet(formatLines);
  for (auto _ : state)
  {
    vtkNew<vtkFloatArray> dst;
    routine(src, dst.Get());
    benchmark::DoNotOptimize(dst->GetPointer(0));
  }
}

void ByTupleDropped(benchmark::State& s)
{
  Run(s, [](vtkFloatArray* a, vtkFloatArray* b) { Normalizer::byTuple(a, b, 0, 9, 0, 1); });
}
void ByTupleFormatted(benchmark::State& s)
{
  Run(
    s, [](vtkFloatArray* a, vtkFloatArray* b) { Normalizer::byTuple(a, b, 0, 9, 0, 1); }, true);
}
void OneElement(benchmark::State& s)
{
  Run(s, [](vtkFloatArray* a, vtkFloatArray* b) { Normalizer::oneElement(a, b, 4, 0, 1); });
}
void AllElements(benchmark::State& s)
{
  Run(s, [](vtkFloatArray* a, vtkFloatArray* b) { Normalizer::allElements(a, b, 0, 9, 0, 1); });
}
void AllElementsPart(benchmark::State& s)
{
  Run(s, [](vtkFloatArray* a, vtkFloatArray* b) { Normalizer::allElements(a, b, 2, 7, 0, 1); });
}
void NormAll(benchmark::State& s)
{
  Run(s, [](vtkFloatArray* a, vtkFloatArray* b) { Normalizer::normAll(a, b, 0, 9, 0, 1); });
}
void NormAllPart(benchmark::State& s)
{
  Run(s, [](vtkFloatArray* a, vtkFloatArray* b) { Normalizer::normAll(a, b, 2, 7, 0, 1); });
}

class Collect : public benchmark::ConsoleReporter
{
public:
  // Inside this class, Run means the library's result type, not the template above.
  void ReportRuns(const std::vector<Run>& runs) override
  {
    for (const Run& r : runs)
    {
      // Repetitions also yield aggregate rows such as mean and stddev; those and failed runs must
      // not compete for the minimum.
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
      {
        // The fastest repetition: the machine is shared, slow runs are other people's work.
        const std::string full = r.benchmark_name();
        // Cuts the settings the library appends: "Copy/repeats:5" becomes "Copy". Without a slash,
        // find gives npos and the whole name stays.
        const std::string name = full.substr(0, full.find('/'));
        // Time per iteration in the benchmark's own unit, so each registration needs kMillisecond
        // for the "ms" printed at the end.
        const double t = r.GetAdjustedRealTime();
        const auto known = times.find(name);
        if (known == times.end() || t < known->second)
        {
          times[name] = t;
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};
}

BENCHMARK(Copy)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ByTupleDropped)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(OneElement)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(AllElements)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(AllElementsPart)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(NormAll)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(NormAllPart)->Unit(benchmark::kMillisecond)->Repetitions(5);
// A single pass without repetitions, so its "fastest" time is its only sample.
BENCHMARK(ByTupleFormatted)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  // Builds the input now, so that the first benchmark doesn't pay for it.
  Source();
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto base = reporter.times.find("Copy");
  // A --benchmark_filter that leaves out Copy leaves nothing to divide by, so the ratio table is
  // dropped.
  if (base == reporter.times.end())
  {
    return 0;
  }
  std::printf("\n1,000,000 tuples x 10 components; fastest of the repetitions; ratio = routine / plain copy (%.2f ms)\n",
    base->second);
  // The first column is the lookup key and must match the registered function's name; the second
  // is the printed label.
  const char* notes[][2] = {
    { "ByTupleDropped", "byTuple, range 0..9, std::cout failed: no console lines" },
    { "OneElement", "oneElement, column 4" },
    { "AllElements", "allElements, range 0..9" },
    { "AllElementsPart", "allElements, range 2..7" },
    { "NormAll", "normAll, range 0..9" },
    { "NormAllPart", "normAll, range 2..7" },
    { "ByTupleFormatted", "byTuple, range 0..9, console lines formatted into a null sink" },
  };
  for (const auto& n : notes)
  {
    const auto t = reporter.times.find(n[0]);
    if (t != reporter.times.end())
    {
      // With a copy of 20 ms, a routine of 50 ms prints as 2.50x. Routines that did not run are
      // skipped.
      std::printf("  %-66s %9.2f ms  %6.2fx\n", n[1], t->second, t->second / base->second);
    }
  }
  return 0;
}

// shoalmark-bench: own-main
// The winner scan of 100,000 tuples x 20 components on a 40 x 40 map, with
// double and with float sums, on every vector path this processor runs,
// against the matrix product of the same multiply-adds by OpenBLAS (sgemm,
// dgemm: 100,000 x 20 times 20 x 1,600) in the same run: the limit a scan
// that reads every node for every tuple can approach. Also the node-major
// single-tuple scan the program used before (NearestNodes), and one thread
// against one thread. OpenBLAS comes from Debian's libopenblas-dev,
// installed by bench/setup-baselines.sh; without it the ratios to it are
// left out.
#include "data/NearestNodes.h"
#include "data/ParallelLoop.h"
#include "data/VectorPath.h"
#include "data/WinnerKernel.h"
#include "data/WinnerScan.h"

#include "support/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>
#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef SHOALMARK_HAVE_OPENBLAS
extern "C" {
// The prototypes are declared by hand with every enum argument as plain int, so no CBLAS header is
// needed. They must agree with the library's own signatures, since C linkage lets the linker
// accept a mismatch.
void cblas_sgemm(int order, int transA, int transB, int m, int n, int k, float alpha,
                 const float* a, int lda, const float* b, int ldb, float beta, float* c, int ldc);
void cblas_dgemm(int order, int transA, int transB, int m, int n, int k, double alpha,
                 const double* a, int lda, const double* b, int ldb, double beta, double* c,
                 int ldc);
void openblas_set_num_threads(int threads);
}
// CBLAS fixes these integers for row-major order, no transpose and transpose.
constexpr int rowMajor = 101, noTrans = 111, trans = 112;
#endif

namespace {
constexpr int tuples = 100000;
constexpr int components = 20;
constexpr int side = 40;
constexpr int nodes = side * side;

// The scans read the float arrays even when they sum in double. Only dgemm needs both operands in
// double, hence the second copy.
struct Inputs
{
  vtkSmartPointer<vtkFloatArray> data, som;
  std::vector<double> dataDouble, somDouble;
};

// Built once, on the first call. Each benchmark calls this ahead of its timing loop, so making the
// data is never timed, and all of them work on the same arrays.
const Inputs& Get()
{
  static const Inputs inputs = [] {
    Inputs in;
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> centre(-10.0f, 10.0f);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    // Twelve cluster centres, taken in turn: tuple 25 gets centre 25 % 12 = 1 plus unit noise in
    // each component.
    std::vector<std::vector<float>> centres(12, std::vector<float>(components));
    for (auto& c : centres)
      for (float& v : c)
        v = centre(random);
    in.data = vtkSmartPointer<vtkFloatArray>::New();
    in.data->SetNumberOfComponents(components);
    in.data->SetNumberOfTuples(tuples);
    float* v = in.data->GetPointer(0);
    for (int t = 0; t < tuples; ++t)
      for (int c = 0; c < components; ++c)
        v[static_cast<size_t>(t) * components + c] = centres[t % 12][c] + noise(random);
    in.som = vtkSmartPointer<vtkFloatArray>::New();
    in.som->SetNumberOfComponents(components);
    in.som->SetNumberOfTuples(nodes);
    // Both bounds are inclusive, hence tuples - 1. Each node is a copy of a tuple picked at
    // random, and a tuple can be picked twice, so two nodes may be identical and tie.
    std::uniform_int_distribution<int> pick(0, tuples - 1);
    for (int p = 0; p < nodes; ++p)
      in.som->SetTypedTuple(p,
                            in.data->GetPointer(static_cast<vtkIdType>(pick(random)) * components));
    // v still points at the start of the data, because the array is not resized after the pointer
    // was taken.
    in.dataDouble.assign(v, v + static_cast<size_t>(tuples) * components);
    in.somDouble.assign(in.som->GetPointer(0), in.som->GetPointer(0) + nodes * components);
    return in;
  }();
  return inputs;
}

// The whole Find call is timed, including whatever it prepares from the map and the result it
// returns.
void Scan(benchmark::State& state, bool doubleSum, int threads)
{
  const Inputs& in = Get();
  for (auto _ : state)
    benchmark::DoNotOptimize(WinnerScan::Find(in.som, in.data, components, doubleSum, threads));
}

// The kernel on one path, in the blocks and threads of WinnerScan::Find.
template <class Real> void OnPath(benchmark::State& state, VectorPath path)
{
  // The return keeps the kernel from being built and run with instructions the processor lacks.
  // The last loop of main makes the same test before it prints a ratio for the path.
  if (!vector_path::Supported(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  const Inputs& in = Get();
  // Built once before the loop, so unlike in Scan its construction is not in the figure.
  const WinnerKernel<Real> kernel(in.som->GetPointer(0), nodes, components, components, path);
  std::vector<int> winners(tuples);
  const float* d = in.data->GetPointer(0);
  // The block count rounds up: (100,000 + 255) / 256 = 391. The last block starts at 390 * 256 =
  // 99,840 and holds the remaining 160 tuples. Blocks write disjoint ranges of winners, so they
  // need no lock.
  for (auto _ : state)
    ParallelFor(0, (tuples + 255) / 256, 1, [&](int block) {
      Real sums[256];
      const int begin = block * 256;
      const int count = std::min(256, tuples - begin);
      kernel.Find(d + static_cast<size_t>(begin) * components, count, components, false,
                  winners.data() + begin, sums);
    });
}

// The single-tuple node-major scan the program used before.
template <class Real> void Before(benchmark::State& state)
{
  const Inputs& in = Get();
  const NearestNodes<Real> scan(in.som->GetPointer(0), nodes, components, components);
  std::vector<int> winners(tuples);
  const float* d = in.data->GetPointer(0);
  for (auto _ : state)
    ParallelFor(0, (tuples + 255) / 256, 1, [&](int block) {
      // Declared outside the tuple loop so that its storage can carry over from one Winner call to
      // the next, and inside the block so that no two threads share it.
      std::vector<Real> sums;
      const int end = std::min(tuples, (block + 1) * 256);
      for (int k = block * 256; k < end; ++k)
        winners[k] = scan.Winner(d + static_cast<size_t>(k) * components, sums);
    });
}

#ifdef SHOALMARK_HAVE_OPENBLAS
// C = data * somᵀ in one call on `threads` OpenBLAS threads.
void Sgemm(benchmark::State& state, int threads)
{
  const Inputs& in = Get();
  // The setting is global to the process and outlasts this benchmark. As the runs are interleaved
  // at random, each OpenBLAS benchmark has to set its own count first.
  openblas_set_num_threads(threads);
  // 160,000,000 floats, about 640 MB, and twice that in Dgemm. The vector zeroes them here, so the
  // first touch of the memory is not timed.
  std::vector<float> product(static_cast<size_t>(tuples) * nodes);
  for (auto _ : state) {
    // Entry t * nodes + p receives the dot product of tuple t and node p. The zero before the
    // output pointer is beta: each call overwrites the product instead of adding to the last one.
    cblas_sgemm(rowMajor, noTrans, trans, tuples, nodes, components, 1.0f, in.data->GetPointer(0),
                components, in.som->GetPointer(0), components, 0.0f, product.data(), nodes);
    benchmark::DoNotOptimize(product.data());
  }
}

void Dgemm(benchmark::State& state, int threads)
{
  const Inputs& in = Get();
  openblas_set_num_threads(threads);
  std::vector<double> product(static_cast<size_t>(tuples) * nodes);
  for (auto _ : state) {
    cblas_dgemm(rowMajor, noTrans, trans, tuples, nodes, components, 1.0, in.dataDouble.data(),
                components, in.somDouble.data(), components, 0.0, product.data(), nodes);
    benchmark::DoNotOptimize(product.data());
  }
}

// The same product in blocks of 1,024 tuples, one block per thread at a
// time, each into a product that stays in the thread's cache: the way a
// scan built on it would run.
template <class Real> void Blocked(benchmark::State& state)
{
  const Inputs& in = Get();
  // ParallelFor already spreads the blocks over threads, so each OpenBLAS call must stay on the
  // one that makes it.
  openblas_set_num_threads(1);
  constexpr int block = 1024;
  for (auto _ : state)
    ParallelFor(0, (tuples + block - 1) / block, 1, [&](int b) {
      // Kept by each thread across blocks and iterations, so only a thread's first block allocates
      // and zeroes it. The size is always that of a full block; the last one, 100,000 - 97 * 1,024
      // = 672 tuples, fills just the front.
      thread_local std::vector<Real> product;
      product.resize(static_cast<size_t>(block) * nodes);
      const int begin = b * block;
      const int count = std::min(block, tuples - begin);
      // The branch not taken is never instantiated. With a plain if, both calls would have to
      // compile, and one would get a product pointer of the wrong type.
      if constexpr (sizeof(Real) == sizeof(float))
        cblas_sgemm(rowMajor, noTrans, trans, count, nodes, components, 1.0f,
                    in.data->GetPointer(static_cast<vtkIdType>(begin) * components), components,
                    in.som->GetPointer(0), components, 0.0f, product.data(), nodes);
      else
        cblas_dgemm(rowMajor, noTrans, trans, count, nodes, components, 1.0,
                    in.dataDouble.data() + static_cast<size_t>(begin) * components, components,
                    in.somDouble.data(), components, 0.0, product.data(), nodes);
      benchmark::DoNotOptimize(product.data());
    });
}
#endif

} // namespace

int main(int argc, char** argv)
{
  const int hw = ThreadCount(0);
  const int paths = 4;
  const VectorPath all[paths] = {VectorPath::Plain, VectorPath::Sse2, VectorPath::Avx2,
                                 VectorPath::Avx512};
  // Real time is used because the work runs on several threads, and the CPU time of the calling
  // thread would miss most of it. The names double as keys into reporter.times and must match
  // those used after the runs.
  auto add = [](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(0.5);
  };
  add("scan/double", [](benchmark::State& s) { Scan(s, true, 0); });
  add("scan/float", [](benchmark::State& s) { Scan(s, false, 0); });
  add("scan/double/1 thread", [](benchmark::State& s) { Scan(s, true, 1); });
  add("scan/float/1 thread", [](benchmark::State& s) { Scan(s, false, 1); });
  // Starts at 1, which leaves out Plain. The lambdas copy path because they run only after this
  // loop has ended.
  for (int p = 1; p < paths; ++p) {
    const VectorPath path = all[p];
    add(std::string("path/double/") + vector_path::Name(path),
        [path](benchmark::State& s) { OnPath<double>(s, path); });
    add(std::string("path/float/") + vector_path::Name(path),
        [path](benchmark::State& s) { OnPath<float>(s, path); });
  }
  add("before/double", [](benchmark::State& s) { Before<double>(s); });
  add("before/float", [](benchmark::State& s) { Before<float>(s); });
#ifdef SHOALMARK_HAVE_OPENBLAS
  add("openblas/dgemm", [hw](benchmark::State& s) { Dgemm(s, hw); });
  add("openblas/sgemm", [hw](benchmark::State& s) { Sgemm(s, hw); });
  add("openblas/dgemm blocked", [](benchmark::State& s) { Blocked<double>(s); });
  add("openblas/sgemm blocked", [](benchmark::State& s) { Blocked<float>(s); });
  add("openblas/dgemm/1 thread", [](benchmark::State& s) { Dgemm(s, 1); });
  add("openblas/sgemm/1 thread", [](benchmark::State& s) { Sgemm(s, 1); });
#endif
  // Seven runs of each, in random turns, so that a change of load on the
  // shared machine falls on the scan and its limit alike (medians compared);
  // arguments given override these.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=7";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  // Inserted after the program name but before the user's arguments, so that a flag given by the
  // user is parsed later and wins.
  args.insert(args.begin() + 1, {repetitions, interleaving, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Picks the faster of two runs, or the other one if a run has no time. If neither has, it still
  // returns b, so callers must check the name again. count is asked first because operator[] would
  // insert a zero time.
  auto limit = [&](const char* a, const char* b) {
    if (!reporter.times.count(a))
      return std::string(b);
    if (!reporter.times.count(b))
      return std::string(a);
    return std::string(reporter.times[a] < reporter.times[b] ? a : b);
  };
  const std::string dlimit = limit("openblas/dgemm", "openblas/dgemm blocked");
  const std::string slimit = limit("openblas/sgemm", "openblas/sgemm blocked");
  // 6.4e9 operations, a multiply and an add per component. The leading 2.0 makes the product
  // double; in int, 100,000 * 1,600 * 20 would overflow.
  const double flops = 2.0 * tuples * nodes * components;
  std::printf("\n%d tuples x %d components on %d nodes, %d threads, vector path %s\n", tuples,
              components, nodes, hw, vector_path::Name(vector_path::Best()));
  // Times are in microseconds, the unit set in add, so times 1e3 gives nanoseconds, and operations
  // per nanosecond are GFLOP/s. A run of 20,000 microseconds gives 6.4e9 / 2e7 = 320.
  for (const std::string& g : {dlimit, slimit, std::string("openblas/dgemm/1 thread"),
                               std::string("openblas/sgemm/1 thread")})
    if (reporter.times.count(g))
      std::printf("%-28s %8.1f GFLOP/s\n", g.c_str(), flops / (reporter.times[g] * 1e3));
  reporter.Ratio("scan, double sums / dgemm (goal <= 1.5)", "scan/double", dlimit);
  reporter.Ratio("scan, float sums / sgemm (goal <= 1.5)", "scan/float", slimit);
  reporter.Ratio("one thread: double / dgemm", "scan/double/1 thread", "openblas/dgemm/1 thread");
  reporter.Ratio("one thread: float / sgemm", "scan/float/1 thread", "openblas/sgemm/1 thread");
  reporter.Ratio("before / now, double sums", "before/double", "scan/double");
  reporter.Ratio("before / now, float sums", "before/float", "scan/float");
  for (int p = 1; p < paths; ++p)
    for (const char* real : {"double", "float"}) {
      if (!vector_path::Supported(all[p]))
        continue;
      const std::string name = std::string("path/") + real + "/" + vector_path::Name(all[p]);
      reporter.Ratio(name + " / scan (" + real + ")", name, std::string("scan/") + real);
    }
  return 0;
}

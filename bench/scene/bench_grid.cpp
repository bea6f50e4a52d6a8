// Building the SOM terrain, and its U-matrix step against a plain loop that
// works out every neighbour distance from both sides.
#include "data/Normalizer.h"
#include "scene/Grid.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkDataSet.h>
#include <vtkFloatArray.h>
#include <vtkMapper.h>
#include <vtkSmartPointer.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace
{

constexpr int components = 10;

// The using-declaration makes Umat public here, so the benchmarks can time that step apart from
// Build.
class OpenGrid : public Grid
{
public:
  using Grid::Umat;
};

vtkSmartPointer<vtkFloatArray> MakeSom(int side)
{
  // The fixed seed gives the same values on each call with the same side, so the benchmarks work
  // on equal maps.
  std::mt19937 random(42);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  auto som = vtkSmartPointer<vtkFloatArray>::New();
  // Set before the tuple count, since the array is sized by tuples times components.
  som->SetNumberOfComponents(components);
  som->SetNumberOfTuples(static_cast<vtkIdType>(side) * side);
  for (vtkIdType k = 0; k < som->GetNumberOfValues(); ++k)
    som->SetValue(k, value(random));
  return som;
}

// One set-up for all grid benchmarks, so their figures can be compared. Callers declare the map
// before the grid, so it is released after it.
void Configure(Grid& grid, vtkFloatArray* som, int side)
{
  grid.SetDim(side, side);
  grid.SetMode(0);
  grid.SetNodeDist(16.0f);
  grid.SetHeight(15.0f);
  grid.SetSOM(som);
  grid.SetComponent(0);
}

// The straightforward U-matrix: per node, per neighbour, the full distance.
vtkFloatArray* PlainUmat(vtkFloatArray* som, int xnum, int znum)
{
  auto raw = vtkSmartPointer<vtkFloatArray>::New();
  raw->SetNumberOfComponents(1);
  raw->SetNumberOfTuples(static_cast<vtkIdType>(xnum) * znum);
  const int dim = som->GetNumberOfComponents();
  // Values lie tuple by tuple, so component k of node a is at a * dim + k.
  auto distance = [&](int a, int b) {
    float sum = 0.0f;
    for (int k = 0; k < dim; ++k)
    {
      const float d = som->GetValue(a * dim + k) - som->GetValue(b * dim + k);
      sum += d * d;
    }
    return std::sqrt(sum);
  };
  for (int j = 0; j < znum; ++j)
    for (int i = 0; i < xnum; ++i)
    {
      const int n = j * xnum + i;
      float sum = 0.0f;
      int count = 0;
      // Nodes are numbered row by row, and neighbours beyond the border are left out, so a corner
      // averages 2 distances, an edge 3 and an inner node 4. In a 3 x 3 map node 4 uses 3, 1, 5
      // and 7. Float sums depend on their order, so reordering these lines can break the bitwise
      // comparison in BM_UmatStep.
      if (i > 0) { sum += distance(n, n - 1); ++count; }
      if (j > 0) { sum += distance(n, n - xnum); ++count; }
      if (i + 1 < xnum) { sum += distance(n, n + 1); ++count; }
      if (j + 1 < znum) { sum += distance(n, n + xnum); ++count; }
      raw->SetValue(n, sum / count);
    }
  // Returned with the one reference that New gives, which the caller must release; raw frees
  // itself.
  vtkFloatArray* normalised = vtkFloatArray::New();
  Normalizer::normAll(raw, normalised, 0, 0, 0.0f, 1.0f);
  return normalised;
}

// Build and the console lines it prints go to a sink while measuring.
struct QuietConsole
{
  // Members are initialised in the order they are declared, not as listed here, so sink has to
  // stay above old: its buffer must exist before the console is pointed at it.
  QuietConsole() : old(std::cout.rdbuf(sink.rdbuf())) {}
  ~QuietConsole() { std::cout.rdbuf(old); }
  std::ostringstream sink;
  std::streambuf* old;
};

void BM_TerrainBuild(benchmark::State& state)
{
  const int side = static_cast<int>(state.range(0));
  auto som = MakeSom(side);
  OpenGrid grid;
  Configure(grid, som, side);
  QuietConsole quiet;
  for (auto _ : state)
  {
    vtkActorCollection* actors = grid.Build();
    actors->InitTraversal();
    vtkActor* actor = actors->GetNextActor();
    // Build only sets the pipeline up; this update makes it run, so the time covers the finished
    // geometry.
    actor->GetMapper()->Update();
    benchmark::DoNotOptimize(actor->GetMapper()->GetInput()->GetNumberOfCells());
    // Empties the captured text, which would otherwise grow with each iteration.
    quiet.sink.str(std::string());
  }
  state.counters["nodes"] = side * side;
}
BENCHMARK(BM_TerrainBuild)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// Build() alone: heights, points, strips and the pipeline set up, not yet run.
void BM_TerrainSetupOnly(benchmark::State& state)
{
  const int side = static_cast<int>(state.range(0));
  auto som = MakeSom(side);
  OpenGrid grid;
  Configure(grid, som, side);
  QuietConsole quiet;
  for (auto _ : state)
  {
    // The gap between this figure and BM_TerrainBuild is roughly the cost of running the pipeline.
    benchmark::DoNotOptimize(grid.Build());
    quiet.sink.str(std::string());
  }
}
BENCHMARK(BM_TerrainSetupOnly)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_UmatStep(benchmark::State& state)
{
  const int side = static_cast<int>(state.range(0));
  auto som = MakeSom(side);
  OpenGrid grid;
  Configure(grid, som, side);
  QuietConsole quiet;
  // Same values to the last bit as the plain loop.
  auto mine = vtkSmartPointer<vtkFloatArray>::Take(grid.Umat());
  auto plain = vtkSmartPointer<vtkFloatArray>::Take(PlainUmat(som, side, side));
  // The counts are compared first so that memcmp never reads past the shorter array. Comparing
  // bytes is stricter than comparing floats: 0.0 and -0.0 would count as different.
  if (mine->GetNumberOfValues() != plain->GetNumberOfValues() ||
    std::memcmp(mine->GetPointer(0), plain->GetPointer(0), sizeof(float) * mine->GetNumberOfValues()) != 0)
  {
    state.SkipWithError("U-matrix differs from the plain loop");
    return;
  }
  for (auto _ : state)
  {
    // The array is freed at the end of each iteration, so allocation and release are timed here as
    // they are in BM_UmatPlainLoop.
    auto u = vtkSmartPointer<vtkFloatArray>::Take(grid.Umat());
    benchmark::DoNotOptimize(u->GetPointer(0));
    quiet.sink.str(std::string());
  }
}
BENCHMARK(BM_UmatStep)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_UmatPlainLoop(benchmark::State& state)
{
  const int side = static_cast<int>(state.range(0));
  auto som = MakeSom(side);
  QuietConsole quiet;
  for (auto _ : state)
  {
    auto u = vtkSmartPointer<vtkFloatArray>::Take(PlainUmat(som, side, side));
    benchmark::DoNotOptimize(u->GetPointer(0));
    quiet.sink.str(std::string());
  }
}
BENCHMARK(BM_UmatPlainLoop)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// The six-neighbour U-matrix of a hexagonal map, against BM_UmatStep on the same map.
void BM_UmatHexagonal(benchmark::State& state)
{
  const int side = static_cast<int>(state.range(0));
  auto som = MakeSom(side);
  OpenGrid grid;
  Configure(grid, som, side);
  // The only setting that differs from BM_UmatStep. There is no comparison with PlainUmat, which
  // knows just four neighbours.
  grid.SetTopology(MapTopology::Hexagonal);
  QuietConsole quiet;
  for (auto _ : state)
  {
    auto u = vtkSmartPointer<vtkFloatArray>::Take(grid.Umat());
    benchmark::DoNotOptimize(u->GetPointer(0));
    quiet.sink.str(std::string());
  }
}
BENCHMARK(BM_UmatHexagonal)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

// shoalmark-bench: own-main
// Smoothing a fish's appended mesh, single-threaded, one fish per iteration
// over 64 random fish (every other one of random size).
//
// BM_SurfaceSmoother: SurfaceSmoother::Run, one instance and one output
// reused. BM_SmoothVtk: the baseline, vtkSmoothPolyDataFilter with the fish's
// settings, one filter re-executed on each fish's poly data as the fish's
// surface builder does. Both give the same points bit for bit
// (tests/glyph/test_SurfaceSmoother.cpp).

#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "glyph/surface/SurfaceSmoother.h"
#include "tests/support/FishStages.h"

#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct Inputs
{
  std::vector<vtkSmartPointer<vtkPolyData>> polyData;
  std::vector<FishMesh> meshes;
};

const Inputs& FishInputs()
{
  static const Inputs inputs = [] {
    std::ostringstream sink; // the fish destructors' console lines
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    Inputs made;
    for (unsigned seed = 0; seed < 64; ++seed) {
      Fish fish;
      FishStages::MakeRandom(fish, seed, seed % 2 == 1);
      made.polyData.push_back(FishStages::Run(fish).appended);
      made.meshes.push_back(FishMesh::FromPolyData(made.polyData.back()));
    }
    std::cout.rdbuf(old);
    return made;
  }();
  return inputs;
}
} // namespace

static void BM_SurfaceSmoother(benchmark::State& state)
{
  const Inputs& inputs = FishInputs();
  SurfaceSmoother smoother;
  FishMesh out;
  size_t k = 0;
  for (auto _ : state) {
    smoother.Run(inputs.meshes[k++ % inputs.meshes.size()], out);
    benchmark::DoNotOptimize(out.points.data());
  }
}
BENCHMARK(BM_SurfaceSmoother)->Unit(benchmark::kMicrosecond);

static void BM_SmoothVtk(benchmark::State& state)
{
  const Inputs& inputs = FishInputs();
  vtkNew<vtkSmoothPolyDataFilter> smooth;
  smooth->SetNumberOfIterations(100);
  smooth->BoundarySmoothingOn();
  smooth->FeatureEdgeSmoothingOn();
  size_t k = 0;
  for (auto _ : state) {
    smooth->SetInputData(inputs.polyData[k++ % inputs.polyData.size()]);
    smooth->Update();
    benchmark::DoNotOptimize(smooth->GetOutput()->GetPoints());
  }
}
BENCHMARK(BM_SmoothVtk)->Unit(benchmark::kMicrosecond);


int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Ratio("smoothing a fish", "BM_SurfaceSmoother", "BM_SmoothVtk");
  benchmark::Shutdown();
  return 0;
}

// shoalmark-bench: own-main
// The triangle and subdivision stages of the fish surface, single-threaded,
// per fish: SurfaceTriangulator and ButterflySubdivider (one instance, one
// output mesh reused) against the VTK filters they replace, re-executed on
// the same inputs with one filter object reused, as the fish's pipeline does.
// Inputs are VTK's outputs of the stage before, made before timing, for 64
// random fish (half of random size).
//
// After the runs, one line per figure with its baseline and the ratio.

#include "glyph/surface/ButterflySubdivider.h"
#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "glyph/surface/SurfaceTriangulator.h"
#include "tests/support/FishStages.h"

#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"

#include <vtkButterflySubdivisionFilter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct Inputs
{
  std::vector<vtkSmartPointer<vtkPolyData>> smoothed, triangles;
  std::vector<FishMesh> smoothedMeshes, triangleMeshes;
};

const Inputs& FishInputs()
{
  static const Inputs inputs = [] {
    std::ostringstream sink; // the fish's destructor lines
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    Inputs in;
    for (unsigned seed = 0; seed < 64; ++seed) {
      Fish fish;
      FishStages::MakeRandom(fish, seed, seed % 2 == 1);
      const FishStages::Stages s = FishStages::Run(fish);
      in.smoothed.push_back(s.smoothed);
      in.triangles.push_back(s.triangles);
      in.smoothedMeshes.push_back(FishMesh::FromPolyData(s.smoothed));
      in.triangleMeshes.push_back(FishMesh::FromPolyData(s.triangles));
    }
    std::cout.rdbuf(old);
    return in;
  }();
  return inputs;
}
} // namespace

static void BM_Triangles(benchmark::State& state)
{
  const Inputs& in = FishInputs();
  SurfaceTriangulator triangulator;
  FishMesh out;
  size_t i = 0;
  for (auto _ : state) {
    triangulator.Run(in.smoothedMeshes[i++ % in.smoothedMeshes.size()], out);
    benchmark::DoNotOptimize(out.polys.ids.data());
  }
}
BENCHMARK(BM_Triangles)->Unit(benchmark::kMicrosecond);

static void BM_TrianglesVtk(benchmark::State& state)
{
  const Inputs& in = FishInputs();
  vtkNew<vtkTriangleFilter> filter;
  size_t i = 0;
  for (auto _ : state) {
    filter->SetInputData(in.smoothed[i++ % in.smoothed.size()]);
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetNumberOfCells());
  }
}
BENCHMARK(BM_TrianglesVtk)->Unit(benchmark::kMicrosecond);

static void BM_Subdivision(benchmark::State& state)
{
  const Inputs& in = FishInputs();
  const int levels = static_cast<int>(state.range(0));
  ButterflySubdivider subdivider;
  FishMesh out;
  size_t i = 0;
  for (auto _ : state) {
    subdivider.Run(in.triangleMeshes[i++ % in.triangleMeshes.size()], levels, out);
    benchmark::DoNotOptimize(out.polys.ids.data());
  }
}
BENCHMARK(BM_Subdivision)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

static void BM_SubdivisionVtk(benchmark::State& state)
{
  const Inputs& in = FishInputs();
  vtkNew<vtkButterflySubdivisionFilter> filter;
  filter->SetNumberOfSubdivisions(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    filter->SetInputData(in.triangles[i++ % in.triangles.size()]);
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetNumberOfCells());
  }
}
BENCHMARK(BM_SubdivisionVtk)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);


int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.Ratio("triangles", "BM_Triangles", "BM_TrianglesVtk");
  for (const char* levels : {"0", "1", "2"}) {
    reporter.Ratio(std::string("subdivision, detail ") + levels,
                   std::string("BM_Subdivision/") + levels,
                   std::string("BM_SubdivisionVtk/") + levels);
  }
  benchmark::Shutdown();
  return 0;
}

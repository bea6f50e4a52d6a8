// shoalmark-bench: own-main
// The last fish surface stage, normals and splitting at feature edges, one
// thread, per fish at levels of detail 0, 1 and 2.
//
// BM_SurfaceNormals: SurfaceNormals on plain arrays (one instance, one output
// reused). BM_PolyDataNormals: the baseline, a reused vtkPolyDataNormals set
// as the fish's pipeline sets it, re-executed on each fish. Both run over the
// same 64 subdivided surfaces of random fish, made before timing.

#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "glyph/surface/SurfaceNormals.h"
#include "tests/support/FishStages.h"

#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr unsigned kFish = 64;

struct Inputs
{
  std::vector<vtkSmartPointer<vtkPolyData>> data;
  std::vector<FishMesh> meshes;
};

const Inputs& InputsAt(int level)
{
  static std::map<int, Inputs> inputs;
  Inputs& in = inputs[level];
  if (in.data.empty()) {
    std::ostringstream sink; // the fish's destructor lines
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    Fish::SetLevelOfDetail(level);
    for (unsigned seed = 1; seed <= kFish; ++seed) {
      Fish fish;
      FishStages::MakeRandom(fish, seed, seed % 2 == 0);
      in.data.push_back(FishStages::Run(fish).subdivided);
      in.meshes.push_back(FishMesh::FromPolyData(in.data.back()));
    }
    Fish::SetLevelOfDetail(0);
    std::cout.rdbuf(old);
  }
  return in;
}
} // namespace

static void BM_SurfaceNormals(benchmark::State& state)
{
  const Inputs& in = InputsAt(static_cast<int>(state.range(0)));
  SurfaceNormals normals;
  FishMesh out;
  size_t k = 0;
  for (auto _ : state) {
    normals.Run(in.meshes[k++ % kFish], out);
    benchmark::DoNotOptimize(out.normals.data());
  }
}
BENCHMARK(BM_SurfaceNormals)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

static void BM_PolyDataNormals(benchmark::State& state)
{
  const Inputs& in = InputsAt(static_cast<int>(state.range(0)));
  vtkNew<vtkPolyDataNormals> normals;
  normals->SplittingOn();
  normals->SetFeatureAngle(60.0);
  size_t k = 0;
  for (auto _ : state) {
    normals->SetInputData(in.data[k++ % kFish]);
    normals->Update();
    benchmark::DoNotOptimize(normals->GetOutput()->GetNumberOfPoints());
  }
}
BENCHMARK(BM_PolyDataNormals)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);


int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* detail : {"0", "1", "2"}) {
    reporter.Ratio(std::string("normals, detail ") + detail,
                   std::string("BM_SurfaceNormals/") + detail,
                   std::string("BM_PolyDataNormals/") + detail);
  }
  benchmark::Shutdown();
  return 0;
}

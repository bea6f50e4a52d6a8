// shoalmark-bench: own-main
// Building fish surfaces and placing fish clouds, single-threaded.
//
// BM_FishSurface/<detail>/<stages>: construct a fish, Build(): the renderer's
// cost per fish, with the direct stages (0) or through VTK's filters, reused
// per thread (1). BM_FishSurfacePlain: the baseline, the same surface from the
// straightforward pipeline (a new VTK pipeline per fish, stock locators, VTK's
// parallel loops as they come), timed without construction and body points.
// All give identical geometry (the fish and stage tests compare them point for
// point).
//
// BM_CloudCreate: create a cloud of n fish (created, placed around the
// origin, mapped); BM_CloudPlace: place an existing cloud again. "growths"
// counts how often a placement had to enlarge its sphere (1000 collisions in a
// row for one fish). BM_CloudDrawsOnly: the baseline, the random draws of one
// placement of n fish without collisions, redraws and collision tests.
//
// After the runs, one line per figure with its baseline and the ratio.

#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/surface/FishMesh.h"
#include "tests/support/FishReferenceSurface.h"

#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"

#include <vtkFloatArray.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {
int kUnmapped[17] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The destructors' console lines stay out of the figures.
struct Quiet
{
  std::ostringstream sink;
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  ~Quiet() { std::cout.rdbuf(old); }
};

void Vary(Fish& fish, int seed)
{
  for (int j = 0; j < 17; ++j) {
    fish.SetParam(static_cast<float>((seed * 7 + j * 13) % 17) / 16.0f, j);
  }
}
} // namespace

static void BM_FishSurface(benchmark::State& state)
{
  Quiet quiet;
  Fish::SetLevelOfDetail(static_cast<int>(state.range(0)));
  Fish::SetSurfaceStages(state.range(1) ? Fish::SurfaceStages::Vtk : Fish::SurfaceStages::Direct);
  int seed = 0;
  for (auto _ : state) {
    Fish fish;
    Vary(fish, seed++ % 8);
    fish.Build();
    benchmark::DoNotOptimize(fish.GetMesh()->PointCount());
  }
  state.SetLabel(state.range(1) ? "VTK stages" : "direct stages");
  Fish::SetLevelOfDetail(0);
  Fish::SetSurfaceStages(Fish::SurfaceStages::Direct);
}
BENCHMARK(BM_FishSurface)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

static void BM_FishSurfacePlain(benchmark::State& state)
{
  Quiet quiet;
  Fish::SetLevelOfDetail(static_cast<int>(state.range(0)));
  int seed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fish = std::make_unique<Fish>();
    Vary(*fish, seed++ % 8);
    fish->Build();
    state.ResumeTiming();
    auto surface = FishReference::Surface(*fish);
    benchmark::DoNotOptimize(surface->GetNumberOfPoints());
    state.PauseTiming();
    fish.reset();
    state.ResumeTiming();
  }
  state.SetLabel(vtkSMPTools::GetBackend());
  Fish::SetLevelOfDetail(0);
}
BENCHMARK(BM_FishSurfacePlain)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

namespace {
vtkSmartPointer<vtkFloatArray> CloudData(int n)
{
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  data->SetNumberOfComponents(1);
  data->SetNumberOfTuples(n);
  data->FillValue(0.5f);
  return data;
}
} // namespace

static void BM_CloudCreate(benchmark::State& state)
{
  Quiet quiet;
  auto data = CloudData(static_cast<int>(state.range(0)));
  long growths = 0, placements = 0;
  for (auto _ : state) {
    FishCloud cloud(data, kUnmapped, false, 0, 0, 0);
    growths += cloud.GetRadiusGrowths();
    ++placements;
    benchmark::DoNotOptimize(cloud.GetSingle(0)->GetOffsetX());
  }
  state.counters["growths"] = static_cast<double>(growths);
  state.counters["placements"] = static_cast<double>(placements);
  state.counters["growths/placement"] =
      placements ? static_cast<double>(growths) / static_cast<double>(placements) : 0.0;
}
BENCHMARK(BM_CloudCreate)->Arg(1)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

// Placing an existing cloud again: at a node far from where it stands (the
// renderer's move after creation, argument 0), or where it stands (1), where
// the previous offsets block much of the sphere.
static void BM_CloudPlace(benchmark::State& state)
{
  Quiet quiet;
  auto data = CloudData(static_cast<int>(state.range(0)));
  FishCloud cloud(data, kUnmapped, false, 0, 0, 0);
  const bool inPlace = state.range(1) != 0;
  long growths = 0, placements = 0;
  float x = 0.0f;
  for (auto _ : state) {
    if (!inPlace) {
      x += 4.0f * cloud.GetMaxRadius();
    }
    cloud.SetOffset(x, 0.0f, 0.0f, true);
    growths += cloud.GetRadiusGrowths();
    ++placements;
  }
  state.counters["growths"] = static_cast<double>(growths);
  state.counters["placements"] = static_cast<double>(placements);
  state.counters["growths/placement"] =
      placements ? static_cast<double>(growths) / static_cast<double>(placements) : 0.0;
}
BENCHMARK(BM_CloudPlace)
    ->ArgsProduct({{1, 8, 64, 512, 4096, 100000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The baseline for large clouds: every draw tested against every fish.
static void BM_CloudPlaceEveryFish(benchmark::State& state)
{
  FishCloud::UseCollisionGrid(false);
  BM_CloudPlace(state);
  FishCloud::UseCollisionGrid(true);
}
BENCHMARK(BM_CloudPlaceEveryFish)
    ->ArgsProduct({{512, 4096}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

static void BM_CloudDrawsOnly(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) {
      const float phi = static_cast<float>(rand()) * 6.2831853f / 2147483647.0f;
      const float theta = static_cast<float>(rand()) * 6.2831853f / 2147483647.0f;
      const float r = powf(static_cast<float>(rand()) * 0x1p-31f, 1.0f / 3.0f);
      sum += r * cosf(phi) + r * sinf(phi) * sinf(theta) + r * sinf(phi) * cosf(theta);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_CloudDrawsOnly)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Arg(512)
    ->Arg(4096)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\ncores: %u, VTK parallel backend: %s\n", std::thread::hardware_concurrency(),
              vtkSMPTools::GetBackend());
  for (const char* detail : {"0", "1", "2"}) {
    reporter.Ratio(std::string("fish surface, detail ") + detail + ", vs VTK stages",
                   std::string("BM_FishSurface/") + detail + "/0",
                   std::string("BM_FishSurface/") + detail + "/1");
    reporter.Ratio(std::string("fish surface, detail ") + detail + ", vs plain pipeline",
                   std::string("BM_FishSurface/") + detail + "/0",
                   std::string("BM_FishSurfacePlain/") + detail);
  }
  for (const char* n : {"1", "8", "64", "512", "4096", "100000"}) {
    for (const char* where : {"0", "1"}) {
      reporter.Ratio(std::string("placing ") + n + " fish" + (where[0] == '1' ? " in place" : ""),
                     std::string("BM_CloudPlace/") + n + "/" + where,
                     std::string("BM_CloudDrawsOnly/") + n);
    }
  }
  for (const char* n : {"512", "4096"}) {
    for (const char* where : {"0", "1"}) {
      reporter.Ratio(std::string("placing ") + n + " fish" + (where[0] == '1' ? " in place" : "") +
                         ", vs testing every fish",
                     std::string("BM_CloudPlace/") + n + "/" + where,
                     std::string("BM_CloudPlaceEveryFish/") + n + "/" + where);
    }
  }
  benchmark::Shutdown();
  return 0;
}

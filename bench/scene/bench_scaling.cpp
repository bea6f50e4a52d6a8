// shoalmark-bench: own-main
//
// What display scaling costs a render: the scene of a 20 x 20 SOM with
// 20,000 data tuples of 10 components (type 1, 20,400 fish, every parameter
// mapped), built with the values as they are (baseline) and with every
// mapped component scaled to [0, 1] for the fish; and the scaling step alone
// (its ranges over the data and the map, then scaling the tuples) against
// copying the same tuples (baseline). Render(Settings*) only: nothing is drawn.
// Before any Qt header: the TBB headers behind it use the name Qt defines as "emit".
#include <vtkSMPTools.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <benchmark/benchmark.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "scene/DisplayScaling.h"
#include "scene/Renderer.h"
#include "state/Settings.h"

#include "bench/support/SceneBench.h"

namespace {

using scenebench::Clock;
using scenebench::Quiet;
using scenebench::Seconds;
using scenebench::Uniform;

std::map<std::string, double> figures;




std::unique_ptr<Settings> scene[2];
std::unique_ptr<Settings> emptyScene;

void MakeData()
{
  Quiet quiet;
  DSContainer* store = DSContainer::GetMe();
  store->AddDS(Uniform("som20", 400, 10, 2), 20, 20, SOM);
  store->AddDS(Uniform("data20k", 20000, 10, 3), DATA);
  for (int scaled = 0; scaled < 2; ++scaled) {
    scene[scaled] = std::make_unique<Settings>();
    Settings* s = scene[scaled].get();
    s->setVisType(1);
    s->setSomDS("som20");
    s->setDataset("data20k");
    for (int p = 0; p < 17; ++p)
      s->setMapping(p % 10, p);
    s->setDisplayScaling(scaled == 1);
  }
  emptyScene = std::make_unique<Settings>();
}

// Every iteration renders both ways, in an order that turns from round to
// round; the median of each way is its figure.
void BM_Render(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  std::vector<double> times[2];
  int round = 0;
  for (auto _ : state) {
    double roundTime = 0;
    for (int k = 0; k < 2; ++k) {
      const int way = (k + round) % 2;
      {
        Quiet quiet;
        r->Render(emptyScene.get());
      }
      const Clock::time_point start = Clock::now();
      {
        Quiet quiet;
        r->Render(scene[way].get());
      }
      const double t = Seconds(start, Clock::now());
      times[way].push_back(t);
      roundTime += t;
    }
    state.SetIterationTime(roundTime);
    ++round;
  }
  const char* names[2] = {"render as loaded", "render scaled"};
  for (int way = 0; way < 2; ++way) {
    std::sort(times[way].begin(), times[way].end());
    figures[names[way]] = times[way][times[way].size() / 2];
  }
}

// state.range(0): 0 copies the tuples (baseline), 1 takes the ranges and
// scales a copy, as a render does for its clouds.
void BM_ScalingStep(benchmark::State& state)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(std::string("som20"));
  vtkFloatArray* data = store->GetDS(std::string("data20k"));
  const bool scaling = state.range(0) == 1;
  int mapping[17];
  for (int p = 0; p < 17; ++p)
    mapping[p] = p % 10;
  vtkSmartPointer<vtkFloatArray> copy = vtkSmartPointer<vtkFloatArray>::New();
  std::vector<double> times;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    copy->DeepCopy(data);
    if (scaling) {
      DisplayScaling scale(mapping, 17);
      scale.Measure(som, som->GetNumberOfTuples());
      scale.Measure(data, data->GetNumberOfTuples());
      scale.Apply(copy);
    }
    const double t = Seconds(start, Clock::now());
    state.SetIterationTime(t);
    times.push_back(t);
    benchmark::DoNotOptimize(copy->GetPointer(0));
  }
  std::sort(times.begin(), times.end());
  figures[scaling ? "copy and scale 20,000 x 10" : "copy 20,000 x 10"] = times[times.size() / 2];
}

BENCHMARK(BM_ScalingStep)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void Ratio(const char* what, const std::string& baseline, const std::string& other)
{
  if (!figures.count(baseline) || !figures.count(other))
    return;
  std::printf("%-36s %9.2f ms -> %9.2f ms   %5.2fx\n", what, 1e3 * figures[baseline],
              1e3 * figures[other], figures[other] / figures[baseline]);
}

} // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Renderer* r = nullptr;
  {
    Quiet quiet;
    r = Renderer::CreateOffscreen(300, 300);
  }
  r->SetBuildThreads(0);
  MakeData();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nbuild threads: %d\n", r->GetEffectiveBuildThreads());
  Ratio("scaling step (copy = 1)", "copy 20,000 x 10", "copy and scale 20,000 x 10");
  Ratio("render of 20,400 fish (as loaded = 1)", "render as loaded", "render scaled");
  // The renders differ by the noise of a shared machine; the step's share is the figure.
  if (figures.count("render as loaded") && figures.count("copy and scale 20,000 x 10"))
    std::printf("scaling step / render as loaded: %.3f %%\n",
                100.0 * figures["copy and scale 20,000 x 10"] / figures["render as loaded"]);
  {
    Quiet quiet;
    Renderer::Delete();
    DSContainer::Delete();
  }
  benchmark::Shutdown();
  return 0;
}

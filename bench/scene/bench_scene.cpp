// shoalmark-bench: own-main
//
// Scene building and drawing, on generated normalised data:
//   * a 50 x 50 SOM of 10 components, type 0 (2,500 fish), and
//   * a 20 x 20 SOM with 20,000 data tuples, type 1 (20,400 fish):
//     time from Render(Settings*) to the first frame drawn, with the whole
//     surfaces built through VTK's filters on one thread (baseline), by the
//     direct stages on one thread, and by the direct stages on all threads;
//   * the resident memory of the whole process at its peak (VmHWM) while it
//     builds, draws and orbits the 20,400-fish scene, measured first in a
//     fresh process, against the size of the scene's mesh arrays;
//   * the median frame while the camera orbits 2,501, 20,400, 101,600,
//     201,600 and 1,001,600 fish (every tuple of 100,000, 200,000 and
//     1,000,000 over a 40 x 40 map), every fish at full detail (the
//     baseline) against detail by on-screen size at rest and while the camera
//     moves, from the same points of view, and the first frame and the
//     discarding of each scene;
//   * the winning-node assignment of 100,000 tuples x 20 components on a
//     40 x 40 map: the plain scan (baseline) against the parallel one;
//   * a million tuples x 10 components over a 40 x 40 map, type 1, with the
//     default fish budget: the winner scan (the plain scan as baseline), the
//     sample, Measure + Render to the first frame, the orbit frame and the
//     process's peak memory;
//   * `shoalmark-batch render --all` of the million tuples (time and peak
//     resident memory of that process), and rendering the 201,600-fish scene
//     again in a fresh process (its peak against the scene shown).
// Ratios against the baselines of the same run are printed at the end.
// Before any Qt header: the TBB headers behind it use the name Qt defines as "emit".
#include <vtkSMPTools.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QFrame>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "data/NativeWriter.h"
#include "data/ReplacingFile.h"
#include "glyph/Fish.h"
#include "scene/FishBatch.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Renderer.h"
#include "state/Settings.h"
#include "scene/TupleSample.h"
#include "tests/support/FishReferenceSurface.h"

#include "bench/support/PeakMemory.h"
#include "bench/support/SceneBench.h"

namespace {

using scenebench::Clock;
using scenebench::Quiet;
using scenebench::Seconds;
using scenebench::Uniform;

// Seconds per figure, for the summary.
std::map<std::string, double> figures;

struct Scene
{
  const char* name;
  std::unique_ptr<Settings> set;
};
std::vector<Scene> scenes;
std::unique_ptr<Settings> emptyScene;

void MakeData()
{
  Quiet quiet;
  DSContainer* store = DSContainer::GetMe();
  store->AddDS(Uniform("som50", 2500, 10, 1), 50, 50, SOM);
  store->AddDS(Uniform("som20", 400, 10, 2), 20, 20, SOM);
  store->AddDS(Uniform("data20k", 20000, 10, 3), DATA);

  auto single = std::make_unique<Settings>();
  single->setVisType(0);
  single->setSomDS("som50");
  auto above = std::make_unique<Settings>();
  above->setVisType(1);
  above->setSomDS("som20");
  above->setDataset("data20k");
  for (Settings* s : {single.get(), above.get()})
    for (int p = 0; p < 17; ++p)
      s->setMapping(p % 10, p);
  scenes.push_back({"type0_50x50", std::move(single)});
  scenes.push_back({"type1_20x20_20000", std::move(above)});
  emptyScene = std::make_unique<Settings>();
}

void DrawNow(Renderer* r)
{
  r->GetRenderWindow()->Render();
  vtkOpenGLRenderWindow::SafeDownCast(r->GetRenderWindow())->WaitForCompletion();
}

void ClearScene(Renderer* r)
{
  Quiet quiet;
  r->Render(emptyScene.get());
  DrawNow(r);
}

// Render(Settings*) to the first frame drawn, for each way of building: 0 the
// direct stages on every hardware thread (what the program does), 1 the VTK
// stages one after another (the baseline: the same surfaces through VTK's
// filters, reused, fish after fish), 2 the direct stages one after another.
// Every iteration is a round of all three, in an order that turns from round
// to round, so that each way meets the process in the same states (a process
// that has built and thrown away scenes before allocates more slowly than a
// fresh one).
void BM_FirstFrame(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  Scene& scene = scenes[state.range(0)];
  const int threads[3] = {0, 1, 1};
  const Fish::SurfaceStages stages[3] = {Fish::SurfaceStages::Direct, Fish::SurfaceStages::Vtk,
                                         Fish::SurfaceStages::Direct};
  const char* names[3] = {" parallel", " sequential", " sequential direct"};
  std::vector<double> times[3];
  double renderPart[3] = {0, 0, 0}, drawPart[3] = {0, 0, 0};
  int round = 0;
  for (auto _ : state) {
    double roundTime = 0;
    for (int k = 0; k < 3; ++k) {
      const int w = (k + round) % 3;
      r->SetBuildThreads(threads[w]);
      Fish::SetSurfaceStages(stages[w]);
      ClearScene(r);
      const Clock::time_point start = Clock::now();
      {
        Quiet quiet;
        r->Render(scene.set.get());
      }
      const Clock::time_point built = Clock::now();
      DrawNow(r);
      const double t = Seconds(start, Clock::now());
      times[w].push_back(t);
      roundTime += t;
      renderPart[w] += Seconds(start, built);
      drawPart[w] += Seconds(built, Clock::now());
    }
    state.SetIterationTime(roundTime);
    ++round;
  }
  for (int w = 0; w < 3; ++w) {
    std::sort(times[w].begin(), times[w].end());
    figures[std::string("first frame ") + scene.name + names[w]] = times[w][times[w].size() / 2];
    std::string way = names[w] + 1;
    std::replace(way.begin(), way.end(), ' ', '_');
    state.counters[way + "_s"] = times[w][times[w].size() / 2];
    state.counters[way + "_Render_s"] = renderPart[w] / state.iterations();
    state.counters[way + "_draw_s"] = drawPart[w] / state.iterations();
  }
  r->SetBuildThreads(0);
  Fish::SetSurfaceStages(Fish::SurfaceStages::Direct);
  state.counters["threads"] = r->GetEffectiveBuildThreads();
  state.counters["fish_and_terrain"] = r->GetSceneActorCount();
  state.counters["vtk_actors"] = r->GetVTKRenderer()->VisibleActorCount();
  state.SetLabel(scene.name);
}

// The data of the large scenes, made when first needed: a 40 x 40 map of 10
// components and 100,000, 200,000 and 1,000,000 tuples over it.
void MakeLargeData()
{
  DSContainer* store = DSContainer::GetMe();
  if (store->GetDS("som40x40"))
    return;
  Quiet quiet;
  store->AddDS(Uniform("som40x40", 1600, 10, 6), 40, 40, SOM);
  store->AddDS(Uniform("data1m", 1000000, 10, 7), DATA);
  store->AddDS(Uniform("data100k", 100000, 10, 8), DATA);
  store->AddDS(Uniform("data200k", 200000, 10, 9), DATA);
}

// Type 1 over the 40 x 40 map with `data`, the mapping of the other scenes.
std::unique_ptr<Settings> LargeRecord(const char* data)
{
  Quiet quiet;
  auto set = std::make_unique<Settings>();
  set->setVisType(1);
  set->setSomDS("som40x40");
  set->setDataset(data);
  for (int p = 0; p < 17; ++p)
    set->setMapping(p % 10, p);
  return set;
}

// What the interactor sets while the camera is moved, and at rest.
const double kMovingRate = 15.0;
const double kRestingRate = 0.0001;

// Median frame while the camera orbits a scene (from 30 degrees above the
// first view, 5 degrees round per frame), drawn three ways from each point of
// view in turn: every fish with its whole surface (the baseline: how every
// frame was drawn before), detail by on-screen size at rest, and detail by
// size while the camera moves (the window at the interactor's interactive
// update rate). The 1,001,600 fish are not drawn whole at full detail (some
// 12 GB of surfaces): their baseline is the 101,600-fish one, scaled by the
// number of fish. state.range(0): 0 2,501 fish, 1 20,400, 2 101,600 (every
// tuple of 100,000 over 40 x 40), 3 1,001,600 (every tuple of 1,000,000), 4
// 201,600 (every tuple of 200,000).
void BM_OrbitFrame(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  const int which = static_cast<int>(state.range(0));
  const char* names[5] = {"2,501 fish (type 0, 50 x 50)", "20,400 fish (20 x 20 + 20,000)",
                          "101,600 fish (40 x 40 + 100,000, all)",
                          "1,001,600 fish (40 x 40 + 1,000,000, all)",
                          "201,600 fish (40 x 40 + 200,000, all)"};
  std::unique_ptr<Settings> large;
  Settings* set = which < 2 ? scenes[which].set.get() : nullptr;
  if (which >= 2) {
    MakeLargeData();
    large = LargeRecord(which == 2 ? "data100k" : which == 3 ? "data1m" : "data200k");
    set = large.get();
  }
  r->SetBuildThreads(0);
  const Clock::time_point start = Clock::now();
  {
    Quiet quiet;
    r->Render(set, which >= 2 ? Renderer::Fishes::All : Renderer::Fishes::Budget);
  }
  DrawNow(r);
  const std::string name = names[which];
  figures["orbit " + name + ": first frame"] = Seconds(start, Clock::now());
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  camera->Elevation(30);
  camera->OrthogonalizeViewUp();
  // Every way keeps what it built.
  r->SetDetailMemoryBudget(size_t(16) << 30);
  const bool full = which != 3;
  vtkRenderWindow* window = r->GetRenderWindow();
  auto way = [&](int w) {
    r->SetDetailBySize(w != 0);
    window->SetDesiredUpdateRate(w == 2 ? kMovingRate : kRestingRate);
  };
  for (int w = full ? 0 : 1; w < 3; ++w) {
    way(w);
    DrawNow(r);
  }
  std::vector<double> times[3];
  for (auto _ : state) {
    camera->Azimuth(5);
    double t = 0;
    for (int w = full ? 0 : 1; w < 3; ++w) {
      way(w);
      const Clock::time_point begin = Clock::now();
      DrawNow(r);
      times[w].push_back(Seconds(begin, Clock::now()));
      t += times[w].back();
    }
    state.SetIterationTime(t);
  }
  int counts[kFishDetails] = {0, 0, 0};
  way(1);
  DrawNow(r);
  for (int k = 0; k < r->GetNumberOfBatches(); ++k)
    ++counts[static_cast<int>(r->GetBatch(k)->GetShownDetail())];
  state.counters["batches_full"] = counts[0];
  state.counters["batches_body"] = counts[1];
  state.counters["batches_dot"] = counts[2];
  const char* ways[3] = {"full detail", "by size at rest", "by size moving"};
  for (int w = full ? 0 : 1; w < 3; ++w) {
    std::sort(times[w].begin(), times[w].end());
    figures["orbit " + name + ": " + ways[w]] = times[w][times[w].size() / 2];
  }
  if (!full && figures.count("orbit " + std::string(names[2]) + ": full detail"))
    figures["orbit " + name + ": full detail"] =
        figures["orbit " + std::string(names[2]) + ": full detail"] * 1001600.0 / 101600.0;
  way(1);
  r->SetDetailMemoryBudget(size_t(1) << 30);
  const Clock::time_point discard = Clock::now();
  ClearScene(r);
  figures["orbit " + name + ": discard"] = Seconds(discard, Clock::now());
  state.SetLabel(name);
}

// The same surfaces through the plain pipeline (a new VTK pipeline per fish,
// as the geometry tests' reference builds them), one after another: every
// tenth fish of the 20,400-fish scene, the figure per fish.
void BM_PlainPipeline(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  r->SetBuildThreads(0);
  {
    Quiet quiet;
    r->Render(scenes[1].set.get());
  }
  std::vector<Fish*> fishes;
  for (int i = 0; i < r->GetNumberOfGlyphs(); ++i) {
    FishCloud* cloud = r->GetGlyph(i)->GetCloud();
    for (int j = 0; cloud && j < cloud->GetNumberOfGlyphs(); ++j)
      fishes.push_back(cloud->GetSingle(j));
  }
  std::vector<Fish*> sample;
  for (size_t k = 0; k < fishes.size(); k += 10)
    sample.push_back(fishes[k]);
  for (Fish* f : sample)
    f->GetData(); // the body the reference starts from, made outside the timing
  double t = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (Fish* f : sample)
      benchmark::DoNotOptimize(FishReference::Surface(*f).Get());
    t = Seconds(start, Clock::now());
    state.SetIterationTime(t);
  }
  figures["plain pipeline per fish"] = t / sample.size();
  figures["plain pipeline, all fish of type1_20x20_20000"] = t / sample.size() * fishes.size();
  ClearScene(r);
}

// Kilobytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
double StatusKB(const char* key)
{
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f)
    return -1;
  char line[256];
  double kb = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0)
      kb = std::atof(line + n);
  std::fclose(f);
  return kb;
}

double meshBytes = 0;

// The peak resident memory of the whole process over building, drawing and
// orbiting the 20,400-fish scene; first of all benchmarks, so that no other
// scene was built before. The peak is reset just before (clear_refs), so the
// process's start (libraries, data sets) counts, other scenes do not.
void BM_SceneMemory(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  Scene& scene = scenes[1];
  r->SetBuildThreads(0);
  for (auto _ : state) {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const double before = StatusKB("VmRSS:");
    const Clock::time_point start = Clock::now();
    {
      Quiet quiet;
      r->Render(scene.set.get());
    }
    figures["resident peak while building"] = StatusKB("VmHWM:") * 1024.0;
    figures["resident after building"] = StatusKB("VmRSS:") * 1024.0;
    DrawNow(r);
    state.SetIterationTime(Seconds(start, Clock::now()));
    figures["resident after the first frame"] = StatusKB("VmRSS:") * 1024.0;
    vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
    for (int k = 0; k < 5; ++k) {
      camera->Azimuth(10);
      DrawNow(r);
    }
    // The main-memory half of what the batches' surfaces take.
    meshBytes = r->GetDetailBytes() / 2.0;
    figures["resident before the scene"] = before * 1024.0;
    figures["resident peak with the scene"] = StatusKB("VmHWM:") * 1024.0;
    ClearScene(r);
  }
  state.counters["VmHWM_MB"] = figures["resident peak with the scene"] / 1e6;
  state.counters["mesh_MB"] = meshBytes / 1e6;
  state.SetLabel(scene.name);
}

vtkSmartPointer<vtkFloatArray> winnerSom;
vtkSmartPointer<vtkFloatArray> winnerData;
std::vector<int> plainWinners;
bool winnersIdentical = true;

// state.range(0): 0 the plain scan, 1 the parallel scan on one thread,
// 2 the parallel scan on every thread.
void BM_Winners(benchmark::State& state)
{
  if (!winnerSom) {
    winnerSom = Uniform("som40", 1600, 20, 4);
    winnerData = Uniform("data100k", 100000, 20, 5);
  }
  const int how = static_cast<int>(state.range(0));
  std::vector<int> winners;
  std::vector<double> times;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    winners = how == 0 ? Renderer::FindWinnersSequential(winnerSom, winnerData, 20, true)
                       : Renderer::FindWinners(winnerSom, winnerData, 20, true, how == 1 ? 1 : 0);
    const double t = Seconds(start, Clock::now());
    state.SetIterationTime(t);
    times.push_back(t);
    benchmark::DoNotOptimize(winners.data());
  }
  if (how == 0)
    plainWinners = winners;
  else if (!plainWinners.empty() && winners != plainWinners)
    winnersIdentical = false;
  std::sort(times.begin(), times.end());
  const char* names[] = {"winners plain scan", "winners node-major scan, 1 thread",
                         "winners node-major scan, all threads"};
  figures[names[how]] = times[times.size() / 2];
}

BENCHMARK(BM_SceneMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Winners)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame)->Arg(0)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPipeline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbitFrame)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(24)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbitFrame)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbitFrame)->Arg(3)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// The process's resident memory now.
double ResidentGiB()
{
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(f);
  }
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0 * 1024.0);
}

// A million tuples with the default fish budget: the whole path of the GUI
// (winners first, then the sampled scene), one round; and the frames of the
// camera orbiting it.
void BM_MillionTuples(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  DSContainer* store = DSContainer::GetMe();
  MakeLargeData();
  const std::unique_ptr<Settings> record = LargeRecord("data1m");
  Settings& set = *record;
  r->SetBuildThreads(0);
  ClearScene(r);
  for (auto _ : state) {
    // The winners of an earlier render of the million are not taken over,
    // and the peak is this scene's (from the process as it stands).
    store->GetDS("data1m")->Modified();
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const Clock::time_point start = Clock::now();
    Renderer::SceneSize size;
    {
      Quiet quiet;
      size = r->Measure(&set);
    }
    const Clock::time_point measured = Clock::now();
    const double afterMeasure = ResidentGiB();
    // When the fish surfaces start to be built: the clouds stand by then.
    Clock::time_point building = measured;
    bool started = false;
    r->SetProgressCallback([&](RenderStage stage, int, int) {
      if (stage != RenderStage::Surfaces)
        return;
      if (!started)
        building = Clock::now();
      started = true;
    });
    {
      Quiet quiet;
      r->Render(&set);
    }
    r->SetProgressCallback(nullptr);
    const Clock::time_point built = Clock::now();
    const double afterRender = ResidentGiB();
    DrawNow(r);
    const Clock::time_point drawn = Clock::now();
    figures["million: resident after Measure (GiB)"] = afterMeasure;
    figures["million: resident after Render (GiB)"] = afterRender;
    figures["million: resident after the first draw (GiB)"] = ResidentGiB();
    figures["million: Render, clouds made and placed"] = Seconds(measured, building);
    state.SetIterationTime(Seconds(start, drawn));
    figures["million: winners (Measure)"] = Seconds(start, measured);
    figures["million: Render"] = Seconds(measured, built);
    figures["million: first draw"] = Seconds(built, drawn);
    figures["million: to first frame"] = Seconds(start, drawn);
    state.counters["fish"] = static_cast<double>(size.sampledFish);
  }
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  camera->Elevation(30);
  camera->OrthogonalizeViewUp();
  std::vector<double> orbit;
  for (int k = 0; k < 12; ++k) {
    camera->Azimuth(5);
    const Clock::time_point start = Clock::now();
    DrawNow(r);
    orbit.push_back(Seconds(start, Clock::now()));
  }
  std::sort(orbit.begin(), orbit.end());
  figures["million: orbit frame (median)"] = orbit[orbit.size() / 2];
  figures["million: shown tuples"] = static_cast<double>(r->GetShownTuples());

  // The parts on their own: the sample, and the plain scan as the baseline.
  vtkFloatArray* som = store->GetDS("som40x40");
  vtkFloatArray* data = store->GetDS("data1m");
  Clock::time_point t0 = Clock::now();
  const std::vector<int> winners = Renderer::FindWinners(som, data, 10, true);
  figures["million: winners, all threads"] = Seconds(t0, Clock::now());
  t0 = Clock::now();
  const auto kept = TupleSample::Choose(winners, 1600, Settings::defaultFishBudget, 1);
  figures["million: sample"] = Seconds(t0, Clock::now());
  benchmark::DoNotOptimize(kept.data());
  t0 = Clock::now();
  const std::vector<int> plain = Renderer::FindWinnersSequential(som, data, 10, true);
  figures["million: winners, plain scan"] = Seconds(t0, Clock::now());
  if (plain != winners)
    winnersIdentical = false;

  figures["million: peak memory (GiB)"] = StatusKB("VmHWM:") / (1024.0 * 1024.0);
  ClearScene(r);
}

BENCHMARK(BM_MillionTuples)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// `shoalmark-batch render --all` of the million tuples over the 40 x 40 map
// (the files written first, in a folder of its own), as a user runs it: its
// wall time and the peak resident memory of that process.
void BM_AllMillion(benchmark::State& state)
{
  MakeLargeData();
  char folder[] = "/tmp/bench_scene_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = folder;
  DSContainer* store = DSContainer::GetMe();
  auto write = [&](const char* name, const char* type, bool som) {
    ReplacingFile file(dir + "/" + name + ".sm");
    return file.IsOpen() &&
           NativeWriter::Write(file, store->GetDS(name), name, type, som, som ? 40 : -1,
                               som ? 40 : -1) &&
           file.Commit();
  };
  const std::unique_ptr<Settings> record = LargeRecord("data1m");
  bool written = write("som40x40", "SOM", true) && write("data1m", "DATA", false);
  {
    Quiet quiet;
    written = written && record->toFile(dir + "/settings.txt");
  }
  if (!written) {
    state.SkipWithError("the files could not be written");
    return;
  }
  for (auto _ : state) {
    std::string out;
    double seconds = 0;
    long peakKb = 0;
    const bool ok = peakmemory::RunChild(
        {SHOALMARK_BATCH_PROGRAM, "render", "--som", dir + "/som40x40.sm", "--data",
         dir + "/data1m.sm", "--settings", dir + "/settings.txt", "--all", "-o", dir + "/all.png"},
        out, seconds, peakKb);
    state.SetIterationTime(seconds);
    if (!ok) {
      state.SkipWithError("shoalmark-batch render --all failed");
      break;
    }
    figures["all million: shoalmark-batch render --all"] = seconds;
    figures["all million: peak resident memory (GiB)"] = peakKb / (1024.0 * 1024.0);
  }
  for (const char* f : {"som40x40.sm", "data1m.sm", "settings.txt", "all.png"})
    std::remove((dir + "/" + f).c_str());
  rmdir(folder);
}

// Re-rendering the scene of every tuple of 200,000 over the 40 x 40 map
// (201,600 fish) in the window, in a fresh process (this program run as
// "--rerender-child"): the peak resident memory of the re-render against the
// resident memory with the scene shown (its first frame drawn).
void BM_Rerender(benchmark::State& state)
{
  for (auto _ : state) {
    std::string out;
    double seconds = 0;
    long peakKb = 0;
    char self[4096] = {0};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0 ||
        !peakmemory::RunChild({self, "--rerender-child"}, out, seconds, peakKb)) {
      state.SkipWithError("the re-render child failed");
      break;
    }
    state.SetIterationTime(seconds);
    double alone = 0, peak = 0, before = 0, fish = 0;
    const size_t at = out.rfind("rerender ");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "rerender %lf %lf %lf %lf", &before, &alone, &peak, &fish) !=
            4) {
      state.SkipWithError("the re-render child said nothing");
      break;
    }
    figures["rerender: resident before the scene (MB)"] = before / 1024.0;
    figures["rerender: resident with the scene (MB)"] = alone / 1024.0;
    figures["rerender: peak while rendering again (MB)"] = peak / 1024.0;
    figures["rerender: fish"] = fish;
  }
}

// The child of BM_Rerender, in the window of `r`.
int RerenderChild(Renderer* r)
{
  MakeLargeData();
  const std::unique_ptr<Settings> record = LargeRecord("data200k");
  const double before = StatusKB("VmRSS:");
  {
    Quiet quiet;
    r->Render(record.get(), Renderer::Fishes::All);
  }
  DrawNow(r);
  QApplication::processEvents();
  const double alone = StatusKB("VmRSS:");
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  {
    Quiet quiet;
    r->Render(record.get(), Renderer::Fishes::All);
  }
  DrawNow(r);
  QApplication::processEvents();
  std::printf("rerender %.0f %.0f %.0f %lld\n", before, alone, StatusKB("VmHWM:"),
              static_cast<long long>(r->GetShownTuples() + 1600));
  return 0;
}

BENCHMARK(BM_Rerender)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllMillion)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// How many threads' worth of work the machine gives right now: the same
// compute loop on one thread and on every hardware thread. The host may be
// shared, and other tenants take from the parallel figures only.
double ParallelCapacity()
{
  auto loop = [] {
    volatile double sink = 0;
    double x = 1.0;
    for (long i = 0; i < 60000000; ++i)
      x = x * 1.0000001 + 1e-9;
    sink = x;
    (void)sink;
  };
  auto timed = [&](unsigned threads) {
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
      pool.emplace_back(loop);
    for (std::thread& th : pool)
      th.join();
    return Seconds(start, Clock::now());
  };
  const unsigned n = std::max(1u, std::thread::hardware_concurrency());
  const double one = timed(1);
  return n * one / timed(n);
}

void Ratio(const char* what, const std::string& baseline, const std::string& fast)
{
  if (!figures.count(baseline) || !figures.count(fast))
    return;
  std::printf("%-44s %9.1f ms -> %9.1f ms   %5.1fx\n", what, 1e3 * figures[baseline],
              1e3 * figures[fast], figures[baseline] / figures[fast]);
}

} // namespace

int main(int argc, char** argv)
{
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  QApplication app(argc, argv);
  const bool child = argc > 1 && std::strcmp(argv[1], "--rerender-child") == 0;
  if (!child)
    benchmark::Initialize(&argc, argv);

  QFrame frame;
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  Renderer* r = nullptr;
  {
    Quiet quiet;
    r = Renderer::Create(&frame);
  }
  layout->addWidget(r->GetWidget());
  frame.resize(800, 600);
  frame.show();
  for (int i = 0; i < 200 && !(frame.windowHandle() && frame.windowHandle()->isExposed()); ++i) {
    app.processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  app.processEvents();
  if (argc > 1 && std::strcmp(argv[1], "--rerender-child") == 0) {
    const int status = RerenderChild(r);
    Quiet quiet;
    Renderer::Delete();
    DSContainer::Delete();
    return status;
  }
  MakeData();

  const double capacityBefore = ParallelCapacity();
  benchmark::RunSpecifiedBenchmarks();
  const double capacityAfter = ParallelCapacity();

  std::printf("\nnproc (hardware threads): %u, build/scan threads used: %d, VTK SMP backend: %s\n",
              std::thread::hardware_concurrency(), r->GetEffectiveBuildThreads(),
              vtkSMPTools::GetBackend());
  std::printf("parallel capacity of the machine (threads' worth of a compute loop): %.1f before, "
              "%.1f after\n",
              capacityBefore, capacityAfter);
  for (const char* s : {"type0_50x50", "type1_20x20_20000"}) {
    const std::string base = std::string("first frame ") + s;
    Ratio((base + ", VTK stages one after another").c_str(), base + " sequential",
          base + " parallel");
    Ratio((base + ", direct stages one after another").c_str(), base + " sequential direct",
          base + " parallel");
  }
  if (figures.count("plain pipeline per fish"))
    std::printf("plain pipeline, one fish after another: %.0f us a fish (every tenth fish)\n",
                1e6 * figures["plain pipeline per fish"]);
  Ratio("type1_20x20_20000 first frame against the plain pipeline's 20,400 builds",
        "plain pipeline, all fish of type1_20x20_20000", "first frame type1_20x20_20000 parallel");
  for (const char* s :
       {"2,501 fish (type 0, 50 x 50)", "20,400 fish (20 x 20 + 20,000)",
        "101,600 fish (40 x 40 + 100,000, all)", "201,600 fish (40 x 40 + 200,000, all)",
        "1,001,600 fish (40 x 40 + 1,000,000, all)"}) {
    const std::string key = std::string("orbit ") + s + ": ";
    if (!figures.count(key + "by size at rest"))
      continue;
    const double full = figures.count(key + "full detail") ? figures[key + "full detail"] : 0;
    std::printf("orbit frame (median), %s: full detail %.1f ms%s; by size at rest %.1f ms "
                "(%.1fx); moving %.1f ms (%.1fx)\n",
                s, 1e3 * full, std::strstr(s, "1,001,600") ? " (the 101,600 scaled)" : "",
                1e3 * figures[key + "by size at rest"], full / figures[key + "by size at rest"],
                1e3 * figures[key + "by size moving"], full / figures[key + "by size moving"]);
    std::printf("  first frame %.0f ms, discard %.0f ms\n", 1e3 * figures[key + "first frame"],
                1e3 * figures[key + "discard"]);
  }
  if (figures.count("all million: shoalmark-batch render --all"))
    std::printf("shoalmark-batch render --all, 1,000,000 x 10 over 40 x 40: %.1f s (goal 60 s), "
                "peak resident memory %.2f GiB (goal 3)\n",
                figures["all million: shoalmark-batch render --all"],
                figures["all million: peak resident memory (GiB)"]);
  if (figures.count("rerender: peak while rendering again (MB)"))
    std::printf("rendering again the %.0f-fish scene: peak %.0f MB against %.0f MB with the scene "
                "shown (%.0f MB before it): %.2fx (goal 1.3x)\n",
                figures["rerender: fish"], figures["rerender: peak while rendering again (MB)"],
                figures["rerender: resident with the scene (MB)"],
                figures["rerender: resident before the scene (MB)"],
                figures["rerender: peak while rendering again (MB)"] /
                    figures["rerender: resident with the scene (MB)"]);
  if (figures.count("resident peak with the scene"))
    std::printf("resident peak (VmHWM) with the 20,400-fish scene: %.0f MB (%.0f MB before it; "
                "the scene's mesh arrays: %.0f MB)\n",
                figures["resident peak with the scene"] / 1e6,
                figures["resident before the scene"] / 1e6, meshBytes / 1e6);
  if (figures.count("resident after building"))
    std::printf("  resident after Render %.0f MB (peak while building %.0f MB), after the first "
                "frame %.0f MB\n",
                figures["resident after building"] / 1e6,
                figures["resident peak while building"] / 1e6,
                figures["resident after the first frame"] / 1e6);
  Ratio("winners, 100,000 x 20 on 40 x 40", "winners plain scan",
        "winners node-major scan, all threads");
  Ratio("  of which node-major layout (1 thread)", "winners plain scan",
        "winners node-major scan, 1 thread");
  Ratio("  of which threads", "winners node-major scan, 1 thread",
        "winners node-major scan, all threads");
  if (figures.count("winners plain scan"))
    std::printf("winners identical to the plain scan: %s\n", winnersIdentical ? "yes" : "NO");
  if (figures.count("million: to first frame")) {
    std::printf("1,000,000 x 10 tuples over 40 x 40, fish budget %lld: %.0f tuples shown\n",
                Settings::defaultFishBudget, figures["million: shown tuples"]);
    for (const char* k :
         {"million: winners (Measure)", "million: Render",
          "million: Render, clouds made and placed", "million: first draw",
          "million: to first frame", "million: orbit frame (median)", "million: sample"})
      std::printf("  %-42s %9.1f ms\n", k + 9, 1e3 * figures[k]);
    Ratio("  winners of the million", "million: winners, plain scan",
          "million: winners, all threads");
    std::printf("  peak memory of the process: %.2f GiB (goal under 3); resident after Measure "
                "%.2f, after Render %.2f, after the first draw %.2f GiB\n",
                figures["million: peak memory (GiB)"],
                figures["million: resident after Measure (GiB)"],
                figures["million: resident after Render (GiB)"],
                figures["million: resident after the first draw (GiB)"]);
  }

  {
    Quiet quiet;
    Renderer::Delete();
    DSContainer::Delete();
  }
  benchmark::Shutdown();
  return winnersIdentical ? 0 : 1;
}

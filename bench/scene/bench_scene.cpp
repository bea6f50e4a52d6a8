// shoalmark-bench: own-main
//
// Scene building and drawing, on generated normalised data:
//   * a 50 x 50 SOM of 10 components, type 0 (2,500 fish), and
//   * a 20 x 20 SOM with 20,000 data tuples, type 1 (20,400 fish):
//     time from Render(Settings*) to the first frame drawn, with the fish
//     surfaces built through VTK's filters on one thread (baseline), by the
//     direct stages on one thread, and by the direct stages on all threads; the
//     median frame time while the camera orbits, against the same triangles
//     drawn as one merged mesh through one actor (baseline), frame by frame
//     from the same points of view; the time to discard the scene;
//   * the resident memory of the whole process at its peak (VmHWM) while it
//     builds, draws and orbits the 20,400-fish scene, measured first in a
//     fresh process, against the size of the scene's mesh arrays;
//   * the winning-node assignment of 100,000 tuples x 20 components on a
//     40 x 40 map: the plain scan (baseline) against the parallel one;
//   * a million tuples x 10 components over a 40 x 40 map, type 1, with the
//     default fish budget: the winner scan (the plain scan as baseline), the
//     sample, Measure + Render to the first frame, the orbit frame and the
//     process's peak memory.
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
#include <vtkAppendPolyData.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "glyph/Fish.h"
#include "scene/FishBatch.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Renderer.h"
#include "state/Settings.h"
#include "scene/TupleSample.h"
#include "tests/support/FishReferenceSurface.h"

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

// The scene's fish as one mesh through one actor, drawn as a batch draws.
vtkSmartPointer<vtkActor> MergedFish(Renderer* r)
{
  vtkNew<vtkAppendPolyData> append;
  for (int k = 0; k < r->GetNumberOfBatches(); ++k)
    append->AddInputData(r->GetBatch(k)->GetMesh());
  append->Update();
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->ShallowCopy(append->GetOutput());
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputData(mesh);
  mapper->StaticOn();
  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  actor->GetProperty()->SetInterpolationToPhong();
  actor->GetProperty()->BackfaceCullingOn();
  actor->ForceOpaqueOn();
  return actor;
}

void ShowBatches(Renderer* r, bool on)
{
  for (int k = 0; k < r->GetNumberOfBatches(); ++k)
    r->GetBatch(k)->GetActor()->SetVisibility(on);
}

// Median frame time while the camera orbits the finished scene, frame by
// frame against the same view of the same triangles as one merged mesh;
// then the time to discard the scene (down to the next frame drawn).
void BM_OrbitFrame(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  Scene& scene = scenes[state.range(0)];
  r->SetBuildThreads(0);
  {
    Quiet quiet;
    r->Render(scene.set.get());
  }
  DrawNow(r);
  vtkSmartPointer<vtkActor> merged = MergedFish(r);
  merged->VisibilityOff();
  r->GetVTKRenderer()->AddActor(merged);
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  camera->Elevation(30);
  camera->OrthogonalizeViewUp();
  // Both drawn once before timing: their buffers are uploaded.
  ShowBatches(r, false);
  merged->VisibilityOn();
  DrawNow(r);
  merged->VisibilityOff();
  ShowBatches(r, true);
  DrawNow(r);
  std::vector<double> times, mergedTimes;
  for (auto _ : state) {
    camera->Azimuth(5);
    const Clock::time_point start = Clock::now();
    DrawNow(r);
    const double t = Seconds(start, Clock::now());
    state.SetIterationTime(t);
    times.push_back(t);
    ShowBatches(r, false);
    merged->VisibilityOn();
    const Clock::time_point mergedStart = Clock::now();
    DrawNow(r);
    mergedTimes.push_back(Seconds(mergedStart, Clock::now()));
    merged->VisibilityOff();
    ShowBatches(r, true);
  }
  r->GetVTKRenderer()->RemoveActor(merged);
  merged = nullptr;
  std::sort(times.begin(), times.end());
  std::sort(mergedTimes.begin(), mergedTimes.end());
  figures[std::string("orbit frame (median) ") + scene.name] = times[times.size() / 2];
  figures[std::string("orbit frame (median) ") + scene.name + " merged mesh"] =
      mergedTimes[mergedTimes.size() / 2];
  const Clock::time_point start = Clock::now();
  ClearScene(r);
  figures[std::string("discard ") + scene.name] = Seconds(start, Clock::now());
  state.SetLabel(scene.name);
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
    meshBytes = 0;
    for (int k = 0; k < r->GetNumberOfBatches(); ++k) {
      vtkPolyData* mesh = r->GetBatch(k)->GetMesh();
      meshBytes += mesh->GetPoints()->GetData()->GetActualMemorySize() * 1024.0;
      meshBytes += mesh->GetPointData()->GetActualMemorySize() * 1024.0;
      meshBytes += mesh->GetPolys()->GetActualMemorySize() * 1024.0;
    }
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
    ->Iterations(36)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
  if (!store->GetDS("som40x40")) {
    Quiet quiet;
    store->AddDS(Uniform("som40x40", 1600, 10, 6), 40, 40, SOM);
    store->AddDS(Uniform("data1m", 1000000, 10, 7), DATA);
  }
  Settings set;
  {
    Quiet quiet;
    set.setVisType(1);
    set.setSomDS("som40x40");
    set.setDataset("data1m");
    for (int p = 0; p < 17; ++p)
      set.setMapping(p % 10, p);
  }
  r->SetBuildThreads(0);
  ClearScene(r);
  for (auto _ : state) {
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

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  figures["million: peak memory (GiB)"] = usage.ru_maxrss / (1024.0 * 1024.0);
  ClearScene(r);
}

BENCHMARK(BM_MillionTuples)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
  for (const char* s : {"type0_50x50", "type1_20x20_20000"}) {
    const std::string key = std::string("orbit frame (median) ") + s;
    if (figures.count(key) && figures.count(key + " merged mesh"))
      std::printf("%-44s %9.1f ms, merged mesh %9.1f ms   %5.2fx the merged mesh\n", key.c_str(),
                  1e3 * figures[key], 1e3 * figures[key + " merged mesh"],
                  figures[key] / figures[key + " merged mesh"]);
    const std::string discard = std::string("discard ") + s;
    if (figures.count(discard))
      std::printf("%-44s %9.1f ms\n", discard.c_str(), 1e3 * figures[discard]);
  }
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

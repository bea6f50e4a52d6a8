// shoalmark-bench: own-main
//
// Picking in the 20,400-fish scene of bench_scene (a 20 x 20 SOM with 20,000
// data tuples, type 1) in an 800 x 600 view: the time to find what lies
// under each of 100 points spread over the view (see Points()), against the
// baseline of one frame drawn while the camera orbits the same scene.
// Also the pick with its answer shown (the mark set and the frame redrawn).
// Before any Qt header: the TBB headers behind it use the name Qt defines as "emit".
#include <vtkSMPTools.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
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

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Renderer.h"
#include "scene/ScenePicker.h"
#include "state/Settings.h"

#include "bench/support/SceneBench.h"

namespace {

using scenebench::Clock;
using scenebench::Quiet;
using scenebench::Seconds;
using scenebench::Uniform;




void DrawNow(Renderer* r)
{
  r->GetRenderWindow()->Render();
  vtkOpenGLRenderWindow::SafeDownCast(r->GetRenderWindow())->WaitForCompletion();
}

double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double firstPick = 0, orbitFrame = 0, pickMedian = 0, pickMax = 0, shownMedian = 0, plainMedian = 0;
int fishHits = 0, terrainHits = 0, candidates = 0, mismatches = 0, compared = 0;

bool Same(const ScenePick& a, const ScenePick& b)
{
  return a.what == b.what && a.node == b.node && a.fish.fish == b.fish.fish &&
         a.fish.tuple == b.fish.tuple && a.column == b.column && a.row == b.row;
}

// The 100 points: 50 on a 10 x 5 grid over the view, and where the centres
// of 50 fish spread over the scene show (most of the grid meets terrain or
// background, the fish being small in a view of the whole scene).
std::vector<std::pair<int, int>> Points(Renderer* r)
{
  const int* size = r->GetRenderWindow()->GetSize();
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 5; ++j)
      points.emplace_back(size[0] * (2 * i + 1) / 20, size[1] * (2 * j + 1) / 10);
  vtkRenderer* ren = r->GetVTKRenderer();
  const int nodes = r->GetNumberOfGlyphs();
  for (int k = 0; k < 50; ++k) {
    FishCloud* cloud = r->GetGlyph((k * 37) % nodes)->GetCloud();
    double centre[3];
    cloud->GetSingle(k % cloud->GetNumberOfGlyphs())->GetActor()->GetPosition(centre);
    ren->SetWorldPoint(centre[0], centre[1], centre[2], 1.0);
    ren->WorldToDisplay();
    double d[3];
    ren->GetDisplayPoint(d);
    points.emplace_back(static_cast<int>(d[0] + 0.5), static_cast<int>(d[1] + 0.5));
  }
  return points;
}

void BM_OrbitFrame(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  std::vector<double> times;
  for (auto _ : state) {
    camera->Azimuth(5);
    const Clock::time_point start = Clock::now();
    DrawNow(r);
    const double t = Seconds(start, Clock::now());
    state.SetIterationTime(t);
    times.push_back(t);
  }
  camera->Azimuth(-5.0 * times.size());
  DrawNow(r);
  orbitFrame = Median(times);
}

// Each iteration picks at all 100 points.
void BM_Pick(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  const auto points = Points(r);
  std::vector<double> times;
  for (auto _ : state) {
    const Clock::time_point round = Clock::now();
    fishHits = terrainHits = 0;
    for (const auto& p : points) {
      const Clock::time_point start = Clock::now();
      const ScenePick pick = r->PickQuery(p.first, p.second);
      times.push_back(Seconds(start, Clock::now()));
      candidates += r->GetScenePicker()->GetLastCandidateCount();
      fishHits += pick.what == ScenePick::Fish;
      terrainHits += pick.what == ScenePick::Terrain;
    }
    state.SetIterationTime(Seconds(round, Clock::now()));
  }
  pickMedian = Median(times);
  pickMax = *std::max_element(times.begin(), times.end());
  candidates /= static_cast<int>(times.size());
  state.counters["fish_hits"] = fishHits;
  state.counters["terrain_hits"] = terrainHits;
}

// The cell picker over every prop of the renderer, and whether it finds
// what the pick finds.
void BM_PickPlain(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  const auto points = Points(r);
  std::vector<double> times;
  for (auto _ : state) {
    const Clock::time_point round = Clock::now();
    for (const auto& p : points) {
      const Clock::time_point start = Clock::now();
      const ScenePick plain = r->GetScenePicker()->PickPlain(p.first, p.second);
      times.push_back(Seconds(start, Clock::now()));
      ++compared;
      mismatches += !Same(plain, r->PickQuery(p.first, p.second));
    }
    state.SetIterationTime(Seconds(round, Clock::now()));
  }
  plainMedian = Median(times);
}

// The pick as the view answers a click: found, marked, redrawn.
void BM_PickShown(benchmark::State& state)
{
  Renderer* r = Renderer::GetMe();
  const auto points = Points(r);
  std::vector<double> times;
  size_t k = 0;
  for (auto _ : state) {
    const auto& p = points[k++ % points.size()];
    const Clock::time_point start = Clock::now();
    r->PickAt(p.first, p.second);
    // The window draws the mark with its next frame: here, at once.
    DrawNow(r);
    const double t = Seconds(start, Clock::now());
    state.SetIterationTime(t);
    times.push_back(t);
  }
  r->ClearPick();
  shownMedian = Median(times);
}

BENCHMARK(BM_OrbitFrame)->Iterations(36)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pick)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickPlain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickShown)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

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

  Settings set;
  {
    Quiet quiet;
    DSContainer* store = DSContainer::GetMe();
    store->AddDS(Uniform("som20", 400, 10, 2), 20, 20, SOM);
    store->AddDS(Uniform("data20k", 20000, 10, 3), DATA);
    set.setVisType(1);
    set.setSomDS("som20");
    set.setDataset("data20k");
    for (int p = 0; p < 17; ++p)
      set.setMapping(p % 10, p);
    r->Render(&set);
  }
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  camera->Elevation(30);
  camera->OrthogonalizeViewUp();
  DrawNow(r);

  {
    // The first pick of a scene also takes the bounds of its props.
    const Clock::time_point start = Clock::now();
    r->PickQuery(400, 300);
    firstPick = Seconds(start, Clock::now());
  }
  benchmark::RunSpecifiedBenchmarks();

  std::printf("\nscene: %d actors; of the 100 points %d hit a fish, %d the terrain\n",
              r->GetVTKRenderer()->VisibleActorCount(), fishHits, terrainHits);
  // A figure against the orbit frame, for the benchmarks that ran.
  auto line = [](const char* what, double t, const char* more = "") {
    if (t <= 0)
      return;
    if (orbitFrame > 0)
      std::printf("%-44s %9.1f ms   %5.3fx the orbit frame%s\n", what, 1e3 * t, t / orbitFrame,
                  more);
    else
      std::printf("%-44s %9.1f ms%s\n", what, 1e3 * t, more);
  };
  line("orbit frame (median, baseline)", orbitFrame);
  line("first pick of the scene", firstPick);
  char max[48];
  std::snprintf(max, sizeof max, " (max %.1f ms)", 1e3 * pickMax);
  line("pick (median of 300)", pickMedian, max);
  line("pick, marked and redrawn (median)", shownMedian);
  line("cell picker over all props (median)", plainMedian);
  std::printf("props handed to the cell picker per pick: %d of %d (mean)\n", candidates,
              r->GetVTKRenderer()->VisibleActorCount());
  std::printf("picks identical to the cell picker over all props: %d of %d\n",
              compared - mismatches, compared);

  {
    Quiet quiet;
    Renderer::Delete();
    DSContainer::Delete();
  }
  benchmark::Shutdown();
  return mismatches == 0 ? 0 : 1;
}

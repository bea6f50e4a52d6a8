// shoalmark-bench: own-main
#include <vtkSMPTools.h>
#include <QApplication>
#include <QFrame>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <thread>
#include <cmath>
#include <map>
#include <vtkCamera.h>
#include <vtkRenderer.h>
#include <vtkRenderWindow.h>
#include <vtkOpenGLRenderWindow.h>
#include "data/DSContainer.h"
#include "scene/FishBatch.h"
#include "glyph/FishCloud.h"
#include "scene/Renderer.h"
#include "state/Settings.h"
#include "bench/support/SceneBench.h"
#include "tests/support/FrameGrab.h"
using namespace scenebench;

// Projected size in pixels of the sphere around the bounds b, given as (min, max) pairs per axis.
// Half the box's diagonal is the radius, and 2 * d * tan(angle/2) is the world height the
// perspective view covers at the centre's distance d. A unit cube 10 away, seen at 30 degrees in a
// 600 pixel high view, gives 1.732 / 5.359 * 600, about 194.
double Diameter(vtkRenderer* ren, const double* b) {
  double c[3], r = 0;
  for (int k = 0; k < 3; ++k) { c[k] = (b[2*k]+b[2*k+1])/2; r += (b[2*k+1]-b[2*k])*(b[2*k+1]-b[2*k]); }
  r = std::sqrt(r)/2;
  vtkCamera* cam = ren->GetActiveCamera();
  double pos[3]; cam->GetPosition(pos);
  double d = std::sqrt(vtkMath::Distance2BetweenPoints(pos, c));
  double angle = vtkMath::RadiansFromDegrees(cam->GetViewAngle());
  int h = ren->GetSize()[1];
  return 2 * r / (2 * d * std::tan(angle/2)) * h;
}

int main(int argc, char** argv) {
  // Must come before the QApplication, so that the contexts Qt creates have the format VTK's
  // widget needs.
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  QApplication app(argc, argv);
  QFrame frame; auto* layout = new QVBoxLayout(&frame); layout->setContentsMargins(0,0,0,0);
  Renderer* r; { Quiet q; r = Renderer::Create(&frame); }
  layout->addWidget(r->GetWidget()); frame.resize(800, 600); frame.show();
  // Events are pumped until the window is exposed, for about 2 s at most (200 waits of 10 ms);
  // after that the run goes on regardless.
  for (int i = 0; i < 200 && !(frame.windowHandle() && frame.windowHandle()->isExposed()); ++i) { app.processEvents(); std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
  app.processEvents();
  DSContainer* store = DSContainer::GetMe();
  FishCloud::SetPlacementSeed(7);
  // Without an argument scene 1 runs; atoi turns text that is no number into 0, the scene with a
  // map alone.
  int which = argc > 1 ? atoi(argv[1]) : 1;
  Settings set;
  { Quiet q;
  if (which == 1) {
  // The tuple count must equal the map's sides multiplied, here 20 * 20 = 400, and map and data
  // share 10 components.
  store->AddDS(Uniform("som20", 400, 10, 2), 20, 20, SOM);
  store->AddDS(Uniform("data20k", 20000, 10, 3), DATA);
  set.setVisType(1); set.setSomDS("som20"); set.setDataset("data20k");
  } else if (which == 0) {
  store->AddDS(Uniform("som50", 2500, 10, 1), 50, 50, SOM);
  set.setVisType(0); set.setSomDS("som50");
  } else {
  store->AddDS(Uniform("som40x40", 1600, 10, 6), 40, 40, SOM);
  store->AddDS(Uniform("data1m", 1000000, 10, 7), DATA);
  set.setVisType(1); set.setSomDS("som40x40"); set.setDataset("data1m");
  }
  // p % 10 stays below the arrays' 10 components, so p = 10 to 16 take 0 to 6 again.
  for (int p = 0; p < 17; ++p) set.setMapping(p % 10, p);
  r->Render(&set, which==2 ? Renderer::Fishes::All : Renderer::Fishes::Budget);
  }
  r->GetRenderWindow()->Render();
  vtkRenderer* ren = r->GetVTKRenderer();
  for (int view = 0; view < 2; ++view) {
    std::map<int,int> hist; int n = 0;
    for (int k = 0; k < r->GetNumberOfBatches(); ++k) {
      FishBatch* b = r->GetBatch(k);
      for (int i = 0; i < b->GetNumberOfFish(); ++i) { hist[(int)std::floor(Diameter(ren, b->GetFishBounds(i)))]++; ++n; }
    }
    printf("view %d, %d fish; diameter px histogram:\n", view, n);
    for (auto& h : hist) printf("  %3d: %d\n", h.first, h.second);
    // Runs after each pass: view 1 is seen 30 degrees higher than view 0, and the loop leaves the
    // camera at 60, which the Elevation(-60) below takes back.
    ren->GetActiveCamera()->Elevation(30); ren->GetActiveCamera()->OrthogonalizeViewUp();
  }
  std::vector<Frame> frames;
  ren->GetActiveCamera()->Elevation(-60); ren->GetActiveCamera()->OrthogonalizeViewUp();
  { Quiet q; r->Render(&set, which==2 ? Renderer::Fishes::All : Renderer::Fishes::Budget); }
  // Both frames are grabbed before the timing loop turns the camera, so they share one viewpoint;
  // frames[0], with bySize 0, is the reference.
  for (int bySize : {0, 1}) { r->SetDetailBySize(bySize); frames.push_back(GrabFrame(r->GetRenderWindow())); }
  for (int bySize : {0, 1}) {
    r->SetDetailBySize(bySize);
    std::vector<double> t;
    // The half-degree turns alternate and stay outside the timed span. WaitForCompletion makes the
    // time include the GPU's work, not just the issuing of commands. After sorting, t[4] is the
    // median of the nine.
    for (int k = 0; k < 9; ++k) { ren->GetActiveCamera()->Azimuth(k%2?0.5:-0.5); auto s0 = Clock::now(); r->GetRenderWindow()->Render(); vtkOpenGLRenderWindow::SafeDownCast(r->GetRenderWindow())->WaitForCompletion(); t.push_back(Seconds(s0, Clock::now())); }
    std::sort(t.begin(), t.end());
    int counts[3] = {0,0,0};
    for (int k = 0; k < r->GetNumberOfBatches(); ++k) counts[(int)r->GetBatch(k)->GetShownDetail()]++;
    printf("bySize %d: frame %.1f ms, batches full %d body %d dot %d, detail MB %.1f\n", bySize, 1e3*t[4], counts[0], counts[1], counts[2], r->GetDetailBytes()/1e6);
  }
  const Frame& ref = frames[0];
  for (size_t k = 1; k < frames.size(); ++k) {
    int tol[5] = {0, 8, 16, 32, 64}; int cnt[5] = {0};
    for (size_t i = 0; i < ref.rgb.size(); i += 3) {
      // d is the pixel's largest channel difference, and the counts are cumulative: d = 20 counts
      // under >0, >8 and >16. Indexing by ref needs frames of equal size.
      int d = 0; for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(ref.rgb[i+c] - frames[k].rgb[i+c]));
      for (int t = 0; t < 5; ++t) cnt[t] += d > tol[t];
    }
    printf("differ >0: %d  >8: %d  >16: %d  >32: %d  >64: %d  (of %d)\n", cnt[0], cnt[1], cnt[2], cnt[3], cnt[4], ref.width*ref.height);
  }
  { Quiet q; Renderer::Delete(); DSContainer::Delete(); }
}

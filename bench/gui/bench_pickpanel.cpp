// shoalmark-bench: own-main
//
// A click on a fish in the main window's view of the 20,400-fish scene of
// bench_pick (a 20 x 20 SOM, 20,000 data tuples, type 1): the time from the
// click to the pick panel's new text, and to the next frame (which draws the
// mark), against the baseline of one full frame of the same scene drawn in
// the same run. Clicks are sent as the window system delivers them.
#include "data/DSContainer.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "gui/Gui.h"
#include "gui/GuiVisSetup.h"
#include "scene/Renderer.h"
#include "scene/ScenePicker.h"

#include "bench/support/SceneBench.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSurfaceFormat>
#include <QTabWidget>
#include <QVTKOpenGLNativeWidget.h>
#include <QWindow>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkNew.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using scenebench::Clock;
using scenebench::Quiet;
using scenebench::Seconds;
using scenebench::Uniform;

// Takes a copy, so sorting leaves the caller's list in its order. For an even count it gives the
// upper of the two middle values: of 8 frames, index 4, the fifth smallest. An empty list gives
// 0.0, which happens when no click changed the panel.
double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// On a press the held buttons include the left one, on a release they no longer do, as Qt reports
// the state after the change. sendEvent runs the handlers before it returns, so nothing waits in
// the queue.
void Send(QWidget* w, QEvent::Type type, const QPoint& at)
{
  QMouseEvent e(type, at, Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Where fish show in the view (Qt's coordinates), spread over the scene.
std::vector<QPoint> FishPoints(Renderer* r, int wanted)
{
  vtkRenderer* ren = r->GetVTKRenderer();
  const int height = r->GetRenderWindow()->GetSize()[1];
  std::vector<QPoint> points;
  const int nodes = r->GetNumberOfGlyphs();
  // Gives up after 20 tries per wanted point, so the list may come back shorter. The step of 37
  // shares no factor with 400 nodes, so the first 400 tries visit 400 different nodes, far apart
  // from one try to the next.
  for (int k = 0; k < 20 * wanted && static_cast<int>(points.size()) < wanted; ++k) {
    FishCloud* cloud = r->GetGlyph((k * 37) % nodes)->GetCloud();
    double centre[3];
    cloud->GetSingle(k % cloud->GetNumberOfGlyphs())->GetActor()->GetPosition(centre);
    ren->SetWorldPoint(centre[0], centre[1], centre[2], 1.0);
    ren->WorldToDisplay();
    double d[3];
    ren->GetDisplayPoint(d);
    const int x = static_cast<int>(d[0]), y = static_cast<int>(d[1]);
    // The projected centre may be hidden behind something else, so the point is kept only if a
    // pick there meets a fish, not necessarily the projected one. Adding 0.5 aims at the pixel's
    // middle. VTK counts y from the bottom and Qt from the top, hence the flip: in a view 600
    // high, y = 0 becomes 599.
    if (r->PickQuery(x + 0.5, y + 0.5).what == ScenePick::Fish)
      points.emplace_back(x, height - 1 - y);
  }
  return points;
}

// Where the terrain shows in the view, on a grid over it.
std::vector<QPoint> TerrainPoints(Renderer* r, int wanted)
{
  const int* size = r->GetRenderWindow()->GetSize();
  std::vector<QPoint> points;
  for (int i = 1; i < 20 && static_cast<int>(points.size()) < wanted; ++i)
    for (int j = 1; j < 20 && static_cast<int>(points.size()) < wanted; ++j) {
      // Multiplying before dividing keeps the integer result exact to a pixel: width 1000 with i =
      // 3 gives 150. Indices 1 to 19 stay off the view's edges, and because i changes slowest the
      // points fill up from the left columns.
      const int x = size[0] * i / 20, y = size[1] * j / 20;
      if (r->PickQuery(x + 0.5, y + 0.5).what == ScenePick::Terrain)
        points.emplace_back(x, size[1] - 1 - y);
    }
  return points;
}

} // namespace

int main(int argc, char** argv)
{
  // Has to precede the application object and the first OpenGL widget, which take their context
  // settings from this default.
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  QApplication app(argc, argv);

  Quiet* quiet = new Quiet;
  auto* gui = new Gui;
  gui->resize(1100, 800);
  gui->show();
  while (!gui->windowHandle() || !gui->windowHandle()->isExposed())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  DSContainer* store = DSContainer::GetMe();
  // The 400 tuples must match the 20 x 20 map, one per node.
  store->AddDS(Uniform("som20", 400, 10, 2), 20, 20, SOM);
  store->AddDS(Uniform("data20k", 20000, 10, 3), DATA);
  GuiVisSetup* setup = gui->GetSetup();
  setup->UpdateWidgets();
  gui->GetTabs()->setCurrentIndex(1);
  auto* types = gui->findChild<QComboBox*>(QStringLiteral("vis type combo box"));
  types->setCurrentIndex(1);
  // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so the
  // signal is emitted by hand.
  emit types->activated(1);
  // Only ten columns exist, so p from 10 to 16 wraps round to columns 0 to 6.
  for (int p = 0; p < 17; ++p)
    setup->SetMapping(p % 10, p);
  setup->RenderCurrent();
  for (int i = 0; i < 20; ++i)
    QApplication::processEvents();
  delete quiet;

  Renderer* r = Renderer::GetMe();
  QWidget* view = r->GetWidget();
  auto* panel = gui->findChild<QPlainTextEdit*>(QStringLiteral("pick panel"));
  auto* gl = vtkOpenGLRenderWindow::SafeDownCast(r->GetRenderWindow());
  std::printf("scene: %d fish, view %d x %d\n", r->GetSceneActorCount(), view->width(),
              view->height());

  // Baseline: one full frame of the scene.
  std::vector<double> frames;
  for (int i = 0; i < 8; ++i) {
    const Clock::time_point start = Clock::now();
    gl->Render();
    // Render may return while the GPU is still drawing; without this wait the baseline would leave
    // out part of the frame.
    gl->WaitForCompletion();
    frames.push_back(Seconds(start, Clock::now()));
  }

  // Shared by the two callbacks and the click loop. Each callback stores only the first event
  // since the flags were last cleared, so later text changes or frames do not move the times.
  Clock::time_point clicked, panelAt, frameAt;
  bool panelSeen = false, frameSeen = false;
  QObject::connect(panel, &QPlainTextEdit::textChanged, [&]() {
    if (!panelSeen) {
      panelAt = Clock::now();
      panelSeen = true;
    }
  });
  // VTK's callback is a plain function pointer, which a lambda with captures cannot become, so the
  // addresses travel as client data. The object must outlive the window's last frame.
  struct Drawn
  {
    Clock::time_point* at;
    bool* seen;
  } drawn{&frameAt, &frameSeen};
  vtkNew<vtkCallbackCommand> frameEnds;
  frameEnds->SetClientData(&drawn);
  frameEnds->SetCallback([](vtkObject*, unsigned long, void* data, void*) {
    auto* d = static_cast<Drawn*>(data);
    if (!*d->seen) {
      *d->at = Clock::now();
      *d->seen = true;
    }
  });
  gl->AddObserver(vtkCommand::EndEvent, frameEnds);

  // Done before any click is timed, so the one-off cost of a scene's first pick falls here and not
  // on the first click.
  const std::vector<QPoint> points = FishPoints(r, 20);
  const std::vector<QPoint> ground = TerrainPoints(r, 20);
  std::vector<QPoint> all = points;
  all.insert(all.end(), ground.begin(), ground.end());
  std::vector<double> toPanel, toFrame, groundToPanel;
  int fishPicked = 0;
  for (size_t k = 0; k < all.size(); ++k) {
    const QPoint& at = all[k];
    // The terrain points were appended behind the fish points, so the index alone tells the two
    // kinds apart.
    const bool onFish = k < points.size();
    panelSeen = frameSeen = false;
    {
      Quiet q;
      clicked = Clock::now();
      Send(view, QEvent::MouseButtonPress, at);
      Send(view, QEvent::MouseButtonRelease, at);
      // The loop ends only when a frame has been drawn, so a click on fish or terrain alike has to
      // lead to one.
      while (!frameSeen)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
      // frameAt is already taken, so this wait is not in the figure; it keeps leftover GPU work
      // out of the next click's time.
      gl->WaitForCompletion();
    }
    if (!onFish) {
      if (panelSeen)
        groundToPanel.push_back(Seconds(clicked, panelAt));
      continue;
    }
    // Adds 1 or 0; the total decides the exit code below.
    fishPicked += r->GetPick().what == ScenePick::Fish;
    if (panelSeen)
      toPanel.push_back(Seconds(clicked, panelAt));
    toFrame.push_back(Seconds(clicked, frameAt));
  }

  const double frame = Median(frames);
  auto report = [frame](const char* what, double t) {
    std::printf("%-44s %9.1f ms   %5.3fx the full frame\n", what, 1e3 * t, t / frame);
  };
  report("full frame of the scene (median, baseline)", frame);
  report("click to the pick panel's text (median)", Median(toPanel));
  // max_element of an empty list gives its end, which must not be dereferenced; Median copes with
  // an empty list itself.
  if (!toPanel.empty())
    report("click to the pick panel's text (max)",
           *std::max_element(toPanel.begin(), toPanel.end()));
  report("click to the frame with the mark (median)", Median(toFrame));
  report("click on the terrain to the panel (median)", Median(groundToPanel));
  if (!groundToPanel.empty())
    report("click on the terrain to the panel (max)",
           *std::max_element(groundToPanel.begin(), groundToPanel.end()));
  std::printf("clicks on fish: %zu, fish picked: %d, panel changed: %zu; on the terrain: %zu\n",
              points.size(), fishPicked, toPanel.size(), ground.size());
  {
    Quiet q;
    // Deleted while the locals of main still exist, because the panel's connection and the frame
    // observer hold their addresses.
    delete gui;
  }
  // Success means that each click aimed at a fish ended with a fish picked; with no fish points at
  // all, 0 equals 0 and it also succeeds.
  return fishPicked == static_cast<int>(points.size()) ? 0 : 1;
}

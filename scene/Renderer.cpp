// Before any Qt header: the TBB headers behind it use the name Qt defines as "emit".
#include "data/ParallelLoop.h"
#include <vtkSMPTools.h>

#include "scene/Renderer.h"

#include <algorithm>
#include <iostream>

#include <QEvent>
#include <QOpenGLWidget>

#include <vtkCallbackCommand.h>
#include <vtkCellPicker.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "data/WinnerScan.h"
#include "scene/BuiltScene.h"
#include "scene/FishBatch.h"
#include "scene/Grid.h"
#include "scene/PickReport.h"
#include "scene/SceneBuilder.h"
#include "scene/SceneCamera.h"
#include "scene/SceneLegend.h"
#include "scene/ScenePicker.h"
#include "scene/ShownScene.h"
#include "state/Settings.h"
#include "vtkext/OffscreenContext.h"
#include "vtkext/RenderWidgetLayer.h"
#include "vtkext/vtkMyInteractorStyleTerrain.h"

Renderer* Renderer::instance = nullptr;

Renderer* Renderer::Create(QWidget* frame)
{
  if (instance)
    return nullptr;
  std::cout << "creating new renderer now" << std::endl;
  instance = new Renderer(frame, 0, 0);
  std::cout << "done" << std::endl;
  return instance;
}

Renderer* Renderer::CreateOffscreen(int width, int height)
{
  if (instance)
    return nullptr;
  instance = new Renderer(nullptr, std::max(width, 1), std::max(height, 1));
  return instance;
}

void Renderer::SetOffscreenSize(int width, int height)
{
  if (offscreen)
    offscreen->Resize(std::max(width, 1), std::max(height, 1));
}

Renderer* Renderer::GetMe()
{
  return instance;
}

void Renderer::Delete()
{
  Renderer* old = instance;
  instance = nullptr;
  delete old;
}

Renderer::Renderer(QWidget* frame, int offscreenWidth, int offscreenHeight) : QWidget(nullptr)
{
  // The scene is thousands of meshes of a few hundred points each: VTK's
  // parallel loops inside filters and mappers (bounds, ranges) cost more in
  // thread wake-ups than they save, and made the first frame of 2,500 fish
  // draw several times slower. The renderer builds the fish in parallel itself.
  vtkSMPTools::SetBackend("Sequential");

  const bool withoutWindow = offscreenWidth > 0;
  if (!withoutWindow)
    RenderWidgetLayer::RegisterFactories();

  ren = vtkRenderer::New();
  renwin = withoutWindow ? vtkGenericOpenGLRenderWindow::New() : vtkRenderWindow::New();
  iren = withoutWindow ? vtkGenericRenderWindowInteractor::New() : vtkRenderWindowInteractor::New();

  vtkMyInteractorStyleTerrain* style = vtkMyInteractorStyleTerrain::New();
  iren->SetInteractorStyle(style);
  vtkCellPicker* picker = vtkCellPicker::New();
  ppick = picker;
  iren->SetPicker(ppick);
  builder = std::make_unique<SceneBuilder>();
  shown = std::make_unique<ShownScene>(ren, renwin, picker);
  camera = std::make_unique<SceneCamera>(ren, renwin);
  camera->SetLegend(&shown->GetLegend());
  ConnectPicking(style);
  style->Delete();
  // Fish hidden through their own actors leave the batches' picture.
  vtkNew<vtkCallbackCommand> sync;
  sync->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
    auto* renderer = static_cast<Renderer*>(self);
    if (ShownScene* scene = renderer->shown.get()) {
      scene->SyncBatches();
      // The interactor sets the interactive rate while the camera moves.
      const bool moving = renderer->renwin->GetDesiredUpdateRate() >= 1.0;
      scene->PrepareFrame(moving, renderer->builder->GetBuildThreads());
    }
  });
  sync->SetClientData(this);
  ren->AddObserver(vtkCommand::StartEvent, sync);
  vtkNew<vtkCallbackCommand> firstDrawn;
  firstDrawn->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
    if (ShownScene* scene = static_cast<Renderer*>(self)->shown.get())
      scene->FrameDrawn();
  });
  firstDrawn->SetClientData(this);
  ren->AddObserver(vtkCommand::EndEvent, firstDrawn);
  iren->LightFollowCameraOff();

  std::cout << "now building vtkwdiget" << std::endl;
  if (!withoutWindow)
    RenderWidgetLayer::SetNextParent(frame);

  renwin->AddRenderer(ren);
  renwin->SetInteractor(iren);
  // The hosted window is started by its widget once that has an OpenGL
  // context (when first shown); starting it here, without one, would crash.

  vtkwidget = withoutWindow ? nullptr : RenderWidgetLayer::WidgetFor(renwin);
  if (withoutWindow) {
    try {
      offscreen = std::make_unique<OffscreenContext>(
          static_cast<vtkGenericOpenGLRenderWindow*>(renwin), offscreenWidth, offscreenHeight);
    } catch (...) {
      shown.reset();
      renwin->SetInteractor(nullptr);
      iren->SetPicker(nullptr);
      ppick->Delete();
      iren->Delete();
      renwin->Delete();
      ren->Delete();
      throw;
    }
  }
  std::cout << "vtkwidget inited" << std::endl;

  ren->SetBackground(0.1, 0.2, 0.4);
  if (frame)
    frame->repaint();
  std::cout << "renderer background set" << std::endl;

  if (vtkwidget) {
    std::cout << "vtkwidget is not null" << std::endl;
    vtkwidget->setMinimumSize(300, 300);
  }

  shown->GetLegend().Attach(renwin, ren);
  if (vtkwidget)
    vtkwidget->installEventFilter(this);
  // Whoever draws the window draws the scene as it is now.
  vtkNew<vtkCallbackCommand> drawn;
  drawn->SetClientData(this);
  drawn->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
    static_cast<Renderer*>(self)->sceneStale = false;
  });
  drawnObserver = renwin->AddObserver(vtkCommand::EndEvent, drawn);
  if (vtkwidget) {
    // Camera steps of the interaction (wheel notches, drags) that arrive
    // while a frame is drawn go into the next frame together, rather than
    // each drawing a frame of its own after the other.
    iren->EnableRenderOff();
    vtkNew<vtkCallbackCommand> step;
    step->SetClientData(this);
    step->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
      static_cast<Renderer*>(self)->ShowScene();
    });
    iren->AddObserver(vtkCommand::RenderEvent, step);
  }
  std::cout << "grid initialized" << std::endl;
  std::cout << "renderer constructor done" << std::endl;
}

Renderer::~Renderer()
{
  std::cout << "delete renderer" << std::endl;
  shown.reset();
  if (vtkwidget)
    vtkwidget->removeEventFilter(this);
  renwin->RemoveObserver(drawnObserver);
  // The widget may outlive us and keeps the window: it must not reach a
  // deleted interactor through it.
  renwin->SetInteractor(nullptr);
  iren->SetPicker(nullptr);
  ppick->Delete();
  iren->Delete();
  ren->Delete();
  if (offscreen) {
    // The window lets go of what it holds in the context while that is still there.
    renwin->Finalize();
    offscreen.reset();
  }
  renwin->Delete();
}

QWidget* Renderer::GetWidget()
{
  return vtkwidget;
}

Grid* Renderer::GetGrid()
{
  return shown->GetGrid();
}

GlyphWrapper* Renderer::GetGlyph(int i) const
{
  return shown->Get().GetGlyph(i);
}

int Renderer::GetNumberOfGlyphs() const
{
  return shown->Get().glyphnum;
}

float Renderer::GetMaxRad()
{
  return shown->Get().maxrad;
}

const DisplayScaling& Renderer::GetDisplayScaling() const
{
  return shown->Get().scaling;
}

vtkIdType Renderer::GetShownTuples() const
{
  return shown->Get().contents.TuplesShown();
}

vtkIdType Renderer::GetTotalTuples() const
{
  // Tuples with no values are named apart ("3 tuples have no values: not drawn").
  return shown->Get().contents.TuplesWonInAll();
}

const std::vector<std::string>& Renderer::GetFitNotes() const
{
  return shown->Get().contents.fitNotes;
}

void Renderer::SetBuildThreads(int n)
{
  builder->SetBuildThreads(n);
}

int Renderer::GetBuildThreads() const
{
  return builder->GetBuildThreads();
}

int Renderer::GetEffectiveBuildThreads() const
{
  return ThreadCount(builder->GetBuildThreads());
}

void Renderer::SetProgressCallback(RenderProgress callback)
{
  builder->SetProgressCallback(std::move(callback));
}

void Renderer::RequestStop()
{
  builder->RequestStop();
}

std::vector<int> Renderer::FindWinners(vtkFloatArray* som, vtkFloatArray* data, int components,
                                       bool doubleSum, int threads,
                                       const std::function<void(int, int)>& report)
{
  return WinnerScan::Find(som, data, components, doubleSum, threads, report);
}

std::vector<int> Renderer::FindWinnersSequential(vtkFloatArray* som, vtkFloatArray* data,
                                                 int components, bool doubleSum)
{
  return WinnerScan::FindSequential(som, data, components, doubleSum);
}

namespace {

// A stop asked for before or during a render holds until that render ends.
struct StopRequestEnds
{
  SceneBuilder& builder;
  ~StopRequestEnds() { builder.EndStopRequest(); }
};

} // namespace

void Renderer::Render(Settings* set, Fishes fishes)
{
  const StopRequestEnds ends{*builder};
  // The scene shown stays whole, and on the screen, until the new one is complete.
  std::unique_ptr<BuiltScene> next = builder->Build(set, fishes, shown->Get());
  const bool built = set->getVisType() >= 0 && set->getVisType() <= 2;
  // The map view goes on while the view is kept.
  mapView = mapView && camera->KeepsView(built, set->getSomDS());
  const bool picked = shown->Replace(std::move(next), set);
  if (mapView) {
    shown->SetMapView(true);
    mapView = shown->GetMapView();
  }
  camera->PlaceAfterRender(built, built ? set->getSomDS() : std::string(),
                           shown->Get().terrainActors);
  ShowScene();
  std::cout << GetSceneActorCount() << " actors added!" << std::endl;
  if (picked)
    emit PickChanged();
}

Renderer::SceneSize Renderer::Measure(Settings* set)
{
  const StopRequestEnds ends{*builder};
  return builder->Measure(set);
}

void Renderer::SetBatchedDrawing(bool on)
{
  if (on == shown->GetBatchedDrawing())
    return;
  shown->SetBatchedDrawing(on);
  ShowScene();
}

bool Renderer::GetBatchedDrawing() const
{
  return shown->GetBatchedDrawing();
}

int Renderer::GetNumberOfBatches() const
{
  return static_cast<int>(shown->Get().batches.size());
}

FishBatch* Renderer::GetBatch(int k) const
{
  const auto& batches = shown->Get().batches;
  return k >= 0 && k < static_cast<int>(batches.size()) ? batches[k].get() : nullptr;
}

int Renderer::GetSceneActorCount()
{
  return shown->ActorCount();
}

void Renderer::SetDetailBySize(bool on)
{
  shown->SetDetailBySize(on);
  ShowScene();
}

bool Renderer::GetDetailBySize() const
{
  return shown->GetDetailBySize();
}

void Renderer::SetDetailMemoryBudget(size_t bytes)
{
  shown->SetDetailMemoryBudget(bytes);
}

size_t Renderer::GetDetailBytes() const
{
  return shown->GetDetailBytes();
}

namespace {

void HandlePickEvent(vtkObject*, unsigned long event, void* renderer, void* position)
{
  auto* self = static_cast<Renderer*>(renderer);
  if (event == vtkMyInteractorStyleTerrain::NearestSurfaceEvent && position) {
    auto* query = static_cast<vtkMyInteractorStyleTerrain::SurfaceQuery*>(position);
    const ScenePick pick = self->PickQuery(query->x + 0.5, query->y + 0.5);
    query->found = pick.what != ScenePick::Nothing;
    std::copy(pick.position, pick.position + 3, query->point);
    return;
  }
  if (event == vtkMyInteractorStyleTerrain::PickRequestEvent && position) {
    const int* at = static_cast<const int*>(position);
    self->PickAt(at[0], at[1]);
  } else if (event == vtkMyInteractorStyleTerrain::ClearPickEvent) {
    self->ClearPick();
  }
}

} // namespace

void Renderer::ConnectPicking(vtkObject* style)
{
  vtkNew<vtkCallbackCommand> command;
  command->SetCallback(HandlePickEvent);
  command->SetClientData(this);
  style->AddObserver(vtkMyInteractorStyleTerrain::PickRequestEvent, command);
  style->AddObserver(vtkMyInteractorStyleTerrain::ClearPickEvent, command);
  style->AddObserver(vtkMyInteractorStyleTerrain::NearestSurfaceEvent, command);
}

void Renderer::PickAt(int x, int y)
{
  // Fish hidden since the last frame are out of the batches before the
  // pick, which may come before the next frame.
  shown->SyncBatches();
  ScenePicker& picker = shown->GetPicker();
  // What the pixel shows, its centre or a fish's outline over part of it;
  // a ray through its corner would miss that fish for the terrain behind.
  picker.SetCurrent(picker.PickPixel(x, y));
  ShowPick();
}

void Renderer::ClearPick()
{
  shown->GetPicker().SetCurrent(ScenePick());
  ShowPick();
}

void Renderer::ShowPick()
{
  // The pick in words first (a frame of a large scene takes half a second);
  // the mark follows with the next frame.
  emit PickChanged();
  if (vtkwidget)
    ShowScene();
  else
    renwin->Render();
}

const ScenePick& Renderer::GetPick() const
{
  return shown->GetPicker().GetCurrent();
}

std::string Renderer::DescribePick() const
{
  return PickReport::Describe(shown->GetPicker().GetCurrent(), shown->Get().contents,
                              shown->GetGrid());
}

ScenePick Renderer::PickQuery(double x, double y)
{
  shown->SyncBatches();
  return shown->GetPicker().Pick(x, y);
}

ScenePicker* Renderer::GetScenePicker()
{
  return &shown->GetPicker();
}

void Renderer::LeaveMapView()
{
  if (!mapView)
    return;
  mapView = false;
  if (shown->SetMapView(false))
    emit PickChanged();
}

void Renderer::ObliqueView()
{
  LeaveMapView();
  camera->ObliqueView(shown->Get().terrainActors);
  ShowScene();
}

void Renderer::TopView()
{
  LeaveMapView();
  camera->TopView(shown->Get().terrainActors);
  ShowScene();
}

void Renderer::MapView()
{
  if (!mapView) {
    const bool picked = shown->SetMapView(true);
    mapView = shown->GetMapView();
    if (picked)
      emit PickChanged();
  }
  if (!mapView)
    return;
  camera->MapView(shown->Get().grid->GetMapActors());
  ShowScene();
}

void Renderer::ResetView()
{
  camera->ResetView();
  ShowScene();
}

void Renderer::SetKeepViewOnRerender(bool on)
{
  camera->SetKeepView(on);
}

bool Renderer::GetKeepViewOnRerender() const
{
  return camera->GetKeepView();
}

void Renderer::SetLegendVisible(bool on)
{
  shown->GetLegend().SetVisible(on);
  // A view nobody moved makes room for the legend, or takes the room back.
  camera->Refit(mapView ? shown->Get().grid->GetMapActors() : shown->Get().terrainActors);
  ShowScene();
}

bool Renderer::GetLegendVisible() const
{
  return shown->GetLegend().GetVisible();
}

SceneLegend* Renderer::GetLegend() const
{
  return &shown->GetLegend();
}

void Renderer::ShowScene()
{
  sceneStale = true;
  if (vtkwidget)
    vtkwidget->update();
}

bool Renderer::eventFilter(QObject* watched, QEvent* event)
{
  if (watched != vtkwidget || event->type() != QEvent::Paint)
    return QWidget::eventFilter(watched, event);
  auto* view = qobject_cast<QOpenGLWidget*>(vtkwidget);
  if (view && !view->isValid())
    return QWidget::eventFilter(watched, event);
  const bool reshaped = camera->RefitIfReshaped(shown->Get().terrainActors);
  // The widget would show the frame it drew last (of the scene before) until
  // the next input: draw the new scene first.
  if (reshaped || sceneStale)
    renwin->Render();
  return QWidget::eventFilter(watched, event);
}

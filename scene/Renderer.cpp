// Before any Qt header: the TBB headers behind it use the name Qt defines as "emit".
#include <vtkSMPTools.h>
#include "data/ParallelLoop.h"
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "scene/Renderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <QEvent>
#include <QOpenGLWidget>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkCellPicker.h>
#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLVertexBufferObject.h>
#include <vtkOpenGLVertexBufferObjectCache.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "data/WinnerScan.h"
#include "scene/DisplayScaling.h"
#include "glyph/Fish.h"
#include "scene/FishBatch.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Grid.h"
#include "vtkext/OffscreenContext.h"
#include "scene/PickReport.h"
#include "vtkext/RenderWidgetLayer.h"
#include "scene/SceneContents.h"
#include "scene/ScenePicker.h"
#include "scene/SceneLegend.h"
#include "state/Settings.h"
#include "scene/TupleSample.h"
#include "vtkext/vtkMyInteractorStyleTerrain.h"

Renderer* Renderer::instance = nullptr;

namespace {

const char* const noDataset = "no dataset";

// The oblique view looks down at 45 degrees along the rows (against z), so
// that the fish show their sides; its view up is the world's, as the terrain
// style expects. The top view looks straight down, the rows running down the
// picture.
const double obliqueDirection[3] = {0.0, -0.70710678118654752, -0.70710678118654752};
const double worldUp[3] = {0.0, 1.0, 0.0};
const double topDirection[3] = {0.0, -1.0, 0.0};
const double topUp[3] = {0.0, 0.0, -1.0};

// Fish per batch: few enough that a pick tests few cells, many enough that
// a scene of 20,000 fish is drawn in well under 200 draws.
const int kFishPerBatch = 128;

std::string Quoted(const std::string& name)
{
  return "\"" + name + "\"";
}

vtkFloatArray* StoredOrRefuse(const std::string& role, const std::string& name)
{
  vtkFloatArray* array = DSContainer::GetMe()->GetDS(name);
  if (!array)
    throw Renderer::IncompatibleDataException("the " + role + " data set " + Quoted(name) +
                                              " is not stored");
  return array;
}

// Every entry is -1 or a component of the array the mapping indexes.
void CheckMapping(const int* mapping, int entries, vtkFloatArray* indexed, const std::string& name)
{
  const int components = indexed->GetNumberOfComponents();
  for (int j = 0; j < entries; ++j) {
    const int c = mapping[j];
    if (c == -1 || (c >= 0 && c < components))
      continue;
    std::ostringstream why;
    why << "glyph parameter " << j << " is mapped to component " << c << ", but " << Quoted(name)
        << " has components 0 to " << components - 1;
    throw Renderer::IncompatibleDataException(why.str());
  }
}

// Components [0, components) of the first `tuples` tuples must be finite: a
// NaN or infinity there would leave holes in the terrain, fish without a
// place or a plane in the lookup table's NaN colour. `unit` names a tuple.
void CheckFinite(vtkFloatArray* array, vtkIdType tuples, int components, const std::string& what,
                 const char* unit)
{
  const float* v = array->GetPointer(0);
  const int width = array->GetNumberOfComponents();
  components = std::min(components, width);
  tuples = std::min(tuples, array->GetNumberOfTuples());
  for (vtkIdType k = 0; k < tuples; ++k)
    for (int c = 0; c < components; ++c) {
      const float x = v[k * width + c];
      if (std::isfinite(x))
        continue;
      std::ostringstream why;
      why << what << " has a value that is not a finite number (" << x << ") at " << unit << " "
          << k << ", component " << c;
      throw Renderer::IncompatibleDataException(why.str());
    }
}

// The components the mapping feeds into fish, each once.
std::vector<int> MappedComponents(const int* mapping, int entries)
{
  std::vector<int> used;
  for (int j = 0; j < entries; ++j)
    if (mapping[j] >= 0 && std::find(used.begin(), used.end(), mapping[j]) == used.end())
      used.push_back(mapping[j]);
  return used;
}

// Values of tuples [0, tuples) of `array` in the mapped components below
// `limit` must lie in [0, 1]; NaN fails the test as well.
void CheckRange(vtkFloatArray* array, vtkIdType tuples, const std::vector<int>& used, int limit)
{
  const float* v = array->GetPointer(0);
  const int width = array->GetNumberOfComponents();
  for (vtkIdType k = 0; k < tuples; ++k)
    for (int c : used) {
      if (c >= limit)
        continue;
      const float x = v[k * width + c];
      if (!(x >= 0.0f && x <= 1.0f))
        throw Renderer::ValuesOutOfRangeException();
    }
}

// With display scaling any finite value is fine: the mapped components of
// the first `tuples` tuples below `limit` must be finite.
void CheckMappedFinite(vtkFloatArray* array, vtkIdType tuples, const std::vector<int>& used,
                       int limit, const std::string& what)
{
  const float* v = array->GetPointer(0);
  const int width = array->GetNumberOfComponents();
  tuples = std::min(tuples, array->GetNumberOfTuples());
  for (vtkIdType k = 0; k < tuples; ++k)
    for (int c : used) {
      if (c >= limit || c >= width || std::isfinite(v[k * width + c]))
        continue;
      std::ostringstream why;
      why << what << " has a value that is not a finite number (" << v[k * width + c]
          << ") at tuple " << k << ", component " << c;
      throw Renderer::IncompatibleDataException(why.str());
    }
}

// What vtkRenderer::AddActor does for a prop it does not hold yet, without
// first searching all the props it holds: adding a scene of 20,000 fish that
// way took a good half second. The fish of a new scene are new to it.
void AddNewProp(vtkRenderer* renderer, vtkProp* prop)
{
  renderer->GetViewProps()->AddItem(prop);
  prop->AddConsumer(renderer);
}

// Grows `into` to hold `b`; bounds that hold nothing (min above max) add nothing.
void UniteBounds(double into[6], const double* b)
{
  if (!b || !vtkMath::AreBoundsInitialized(b))
    return;
  if (!vtkMath::AreBoundsInitialized(into)) {
    std::copy(b, b + 6, into);
    return;
  }
  for (int k = 0; k < 6; k += 2) {
    into[k] = std::min(into[k], b[k]);
    into[k + 1] = std::max(into[k + 1], b[k + 1]);
  }
}

// VTK's buffer cache finds a buffer to forget by walking all of them, so
// dropping the n buffers of a scene one by one costs n^2/2 steps: minutes
// for 20,000 fish. Letting go of every entry at once (exactly what each
// removal does for its own entry: release the array, detach the buffer)
// makes discarding a scene linear. The buffers themselves live on with their
// mappers and are no longer shared, which only the fish being thrown away
// and the terrain being replaced would notice.
class BufferCacheAccess : public vtkOpenGLVertexBufferObjectCache
{
public:
  static void ForgetAll(vtkOpenGLVertexBufferObjectCache* cache)
  {
    VBOMap entries;
    entries.swap(cache->*(&BufferCacheAccess::MappedVBOs));
    for (auto& entry : entries) {
      entry.second->SetCache(nullptr);
      entry.first->UnRegister(cache);
    }
  }
};

// Per node, a new array of `source`'s width holding tuple k of `source` for
// every k in that node's list, in order, with room for `spare` more tuples.
std::vector<vtkSmartPointer<vtkFloatArray>>
GroupByNode(const std::vector<std::vector<vtkIdType>>& tuples, vtkFloatArray* source, int spare)
{
  const int width = source->GetNumberOfComponents();
  std::vector<vtkSmartPointer<vtkFloatArray>> arrays(tuples.size());
  const float* values = source->GetPointer(0);
  for (size_t p = 0; p < tuples.size(); ++p) {
    arrays[p] = vtkSmartPointer<vtkFloatArray>::New();
    arrays[p]->SetNumberOfComponents(width);
    arrays[p]->Allocate(
        std::max<vtkIdType>(1, (static_cast<vtkIdType>(tuples[p].size()) + spare) * width));
    for (vtkIdType k : tuples[p])
      arrays[p]->InsertNextTypedTuple(values + k * width);
  }
  return arrays;
}

// The automatic node distance is four times this radius: that of the cloud
// at the upper quartile of the clouds that carry fish (nearest rank), rather
// than of the largest. Three quarters of the clouds then keep at least half
// the distance free between them, a cloud with up to 27 times the fish of
// the typical one still stays clear of a typical neighbour, and only larger
// clouds spread over their neighbours, instead of one node that wins
// hundreds of tuples pushing every node apart and shrinking every fish to a
// speck in the first view. Clouds all alike (one fish per node) give the
// distance of four radii as before. Without any fish, one fish's radius.
float TypicalCloudRadius(std::vector<float> radii)
{
  radii.erase(std::remove_if(radii.begin(), radii.end(), [](float r) { return !(r > 0.0f); }),
              radii.end());
  if (radii.empty())
    return Fish::GetMaxSize();
  std::sort(radii.begin(), radii.end());
  const size_t rank = (3 * radii.size() + 3) / 4; // ceil(0.75 n), 1-based
  return radii[rank - 1];
}

// The record's fish size within what the panel offers, 0.25 to 4; 1 for
// anything that is no such number.
float FishSizeFactor(float requested)
{
  if (!(requested > 0.0f) || !std::isfinite(requested))
    return 1.0f;
  return std::min(4.0f, std::max(0.25f, requested));
}

} // namespace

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
  scenePicker = std::make_unique<ScenePicker>(ren, picker);
  sceneContents = std::make_unique<SceneContents>();
  scaling = std::make_unique<DisplayScaling>();
  ConnectPicking(style);
  style->Delete();
  // Fish hidden through their own actors leave the batches' picture.
  vtkNew<vtkCallbackCommand> sync;
  sync->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
    static_cast<Renderer*>(self)->SyncBatches();
  });
  sync->SetClientData(this);
  ren->AddObserver(vtkCommand::StartEvent, sync);
  vtkNew<vtkCallbackCommand> firstDrawn;
  firstDrawn->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
    static_cast<Renderer*>(self)->FirstFrameDrawn();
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

  mainglyph = nullptr;
  glyphnum = -1;
  paramnum = -1;
  maxrad = -1.0f;
  grid = new Grid();
  legend = std::make_unique<SceneLegend>();
  legend->Attach(renwin, ren);
  if (vtkwidget)
    vtkwidget->installEventFilter(this);
  // Whoever draws the window draws the scene as it is now.
  vtkNew<vtkCallbackCommand> drawn;
  drawn->SetClientData(this);
  drawn->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
    static_cast<Renderer*>(self)->sceneStale = false;
  });
  drawnObserver = renwin->AddObserver(vtkCommand::EndEvent, drawn);
  std::cout << "grid initialized" << std::endl;
  std::cout << "renderer constructor done" << std::endl;
}

Renderer::~Renderer()
{
  std::cout << "delete renderer" << std::endl;
  ClearScene();
  scenePicker.reset();
  if (vtkwidget)
    vtkwidget->removeEventFilter(this);
  renwin->RemoveObserver(drawnObserver);
  legend.reset();
  delete grid;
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
  return grid;
}

GlyphWrapper* Renderer::GetGlyph(int i) const
{
  if (!mainglyph || i < 0 || i >= glyphnum)
    return nullptr;
  return mainglyph[i];
}

int Renderer::GetEffectiveBuildThreads() const
{
  return ThreadCount(buildThreads);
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

void Renderer::CheckRecord(Settings* set)
{
  const int type = set->getVisType();
  if (type < 0 || type > 2)
    return;

  DSContainer* store = DSContainer::GetMe();
  const std::string somName = set->getSomDS();
  vtkFloatArray* som = StoredOrRefuse("SOM", somName);
  const int w = store->GetSOMwidth(somName);
  const int h = store->GetSOMheight(somName);
  if (w <= 0 || h <= 0 || som->GetNumberOfTuples() != static_cast<vtkIdType>(w) * h) {
    std::ostringstream why;
    why << "the SOM " << Quoted(somName) << " has " << som->GetNumberOfTuples()
        << " tuples for a map of " << w << " x " << h << " nodes";
    throw IncompatibleDataException(why.str());
  }
  const int somComponents = som->GetNumberOfComponents();
  // The terrain takes every component of every node.
  CheckFinite(som, som->GetNumberOfTuples(), somComponents, "the SOM " + Quoted(somName), "node");

  if (set->getGridType() == 2 && set->getClusterDS() != noDataset) {
    vtkFloatArray* cluster = StoredOrRefuse("cluster", set->getClusterDS());
    CheckFinite(cluster, static_cast<vtkIdType>(w) * h, cluster->GetNumberOfComponents(),
                "the cluster data set " + Quoted(set->getClusterDS()), "node");
  }

  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  const int entries = gtype == FISH ? GlyphWrapper::GetNumberOfParameters(gtype) : 0;
  if (set->getMapDim() < entries) {
    std::ostringstream why;
    why << "the mapping has " << set->getMapDim() << " entries for " << entries
        << " glyph parameters";
    throw IncompatibleDataException(why.str());
  }
  const int* mapping = set->getMapping();

  vtkFloatArray* data = nullptr;
  std::string dataName;
  if (type >= 1) {
    dataName = set->getDataset();
    data = StoredOrRefuse("data", dataName);
    if (data->GetNumberOfComponents() < somComponents) {
      std::ostringstream why;
      why << "the data set " << Quoted(dataName) << " has " << data->GetNumberOfComponents()
          << " components, fewer than the " << somComponents << " of the SOM " << Quoted(somName);
      throw IncompatibleDataException(why.str());
    }
    // The fish's places come from the components the data shares with the SOM.
    CheckFinite(data, data->GetNumberOfTuples(), somComponents, "the data set " + Quoted(dataName),
                "tuple");
  }

  const std::vector<int> used = MappedComponents(mapping, entries);
  // Scaled for display, values in any units reach the fish in [0, 1].
  const bool scaled = set->getDisplayScaling();
  auto checkValues = [&](vtkFloatArray* array, vtkIdType tuples, int limit,
                         const std::string& what) {
    if (scaled)
      CheckMappedFinite(array, tuples, used, limit, what);
    else
      CheckRange(array, tuples, used, limit);
  };
  if (type == 0) {
    CheckMapping(mapping, entries, som, somName);
    checkValues(som, som->GetNumberOfTuples(), somComponents, "the SOM " + Quoted(somName));
  } else if (type == 1) {
    CheckMapping(mapping, entries, data, dataName);
    checkValues(data, data->GetNumberOfTuples(), data->GetNumberOfComponents(),
                "the data set " + Quoted(dataName));
    // The prototype fish take the SOM's components; the rest are not data.
    checkValues(som, som->GetNumberOfTuples(), somComponents, "the SOM " + Quoted(somName));
  } else {
    const std::string extraName = set->getMappingDataset();
    vtkFloatArray* extra = StoredOrRefuse("extra", extraName);
    if (extra->GetNumberOfTuples() < data->GetNumberOfTuples()) {
      std::ostringstream why;
      why << "the extra data set " << Quoted(extraName) << " has " << extra->GetNumberOfTuples()
          << " tuples, fewer than the " << data->GetNumberOfTuples() << " of the data set "
          << Quoted(dataName);
      throw IncompatibleDataException(why.str());
    }
    CheckMapping(mapping, entries, extra, extraName);
    checkValues(extra, data->GetNumberOfTuples(), extra->GetNumberOfComponents(),
                "the extra data set " + Quoted(extraName));
  }
}

void Renderer::MeasureScaling(Settings* set)
{
  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  const int entries = gtype == FISH ? GlyphWrapper::GetNumberOfParameters(gtype) : 0;
  const int type = set->getVisType();
  if (!set->getDisplayScaling() || type < 0 || type > 2) {
    scaling = std::make_unique<DisplayScaling>();
    return;
  }
  scaling = std::make_unique<DisplayScaling>(set->getMapping(), entries);
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(set->getSomDS());
  // The arrays whose values the scene's fish show: the nodes' prototypes
  // (type 0, and type 1's prototype fish), the data set, the extra data.
  if (type <= 1)
    scaling->Measure(som, som->GetNumberOfTuples());
  if (type == 1) {
    vtkFloatArray* data = store->GetDS(set->getDataset());
    scaling->Measure(data, data->GetNumberOfTuples());
  }
  if (type == 2)
    scaling->Measure(store->GetDS(set->getMappingDataset()),
                     store->GetDS(set->getDataset())->GetNumberOfTuples());
}

void Renderer::RemoveProps()
{
  if (auto* window = vtkOpenGLRenderWindow::SafeDownCast(renwin))
    if (vtkOpenGLVertexBufferObjectCache* cache = window->GetVBOCache())
      BufferCacheAccess::ForgetAll(cache);
  ren->RemoveAllViewProps();
}

struct Renderer::Scene
{
  GlyphWrapper** mainglyph = nullptr;
  Grid* grid = nullptr;
  int glyphnum = -1;
  int paramnum = -1;
  float maxrad = -1.0f;
  float height = 5.0f;
  vtkActorCollection* terrainActors = nullptr;
  std::unique_ptr<SceneContents> contents;
  std::vector<std::unique_ptr<FishBatch>> batches;
  int fishCount = 0;
};

void Renderer::ClearScene()
{
  RemoveProps();
  // The batches draw the fish of the wrappers: they go first.
  batches.clear();
  fishCount = 0;
  if (mainglyph) {
    for (int i = 0; i < glyphnum; ++i)
      delete mainglyph[i];
  }
  delete[] mainglyph;
  mainglyph = nullptr;
  if (glyphnum > 0)
    glyphnum = 0;
}

void Renderer::TakeScene(Scene& old)
{
  old.mainglyph = mainglyph;
  old.grid = grid;
  old.glyphnum = glyphnum;
  old.paramnum = paramnum;
  old.maxrad = maxrad;
  old.height = GetDefaultHeight();
  old.terrainActors = terrainActors;
  old.contents = std::move(sceneContents);
  old.batches = std::move(batches);
  old.fishCount = fishCount;
  batches.clear();
  fishCount = 0;
  sceneUndrawn = false;
  mainglyph = nullptr;
  grid = new Grid();
  if (glyphnum > 0)
    glyphnum = 0;
  terrainActors = nullptr;
  sceneContents = std::make_unique<SceneContents>();
}

void Renderer::PutScene(Scene& old)
{
  // Nothing of the scene being discarded was ever added to the VTK renderer
  // or drawn. Its batches draw the fish of its wrappers: they go first.
  batches.clear();
  if (mainglyph) {
    for (int i = 0; i < glyphnum; ++i)
      delete mainglyph[i];
  }
  delete[] mainglyph;
  delete grid;
  mainglyph = old.mainglyph;
  grid = old.grid;
  glyphnum = old.glyphnum;
  paramnum = old.paramnum;
  maxrad = old.maxrad;
  FishCloud::SetDefaultHeight(old.height);
  terrainActors = old.terrainActors;
  sceneContents = std::move(old.contents);
  batches = std::move(old.batches);
  fishCount = old.fishCount;
  old.batches.clear();
  old.mainglyph = nullptr;
  old.grid = nullptr;
}

void Renderer::ReportClouds(vtkIdType placed, vtkIdType total, vtkIdType& reported)
{
  // About a hundred reports, the first and the last among them.
  const vtkIdType step = std::max<vtkIdType>(256, total / 100);
  if (cloudProgress && (reported < 0 || placed - reported >= step || (placed == total && reported < total))) {
    reported = placed;
    cloudProgress(static_cast<int>(std::min<vtkIdType>(placed, 2147483647)),
                  static_cast<int>(std::min<vtkIdType>(total, 2147483647)));
  }
  StopIfAsked();
}

void Renderer::StopIfAsked()
{
  if (stopRequested.load()) {
    std::cout << "render stopped" << std::endl;
    throw CancelledException();
  }
}

namespace {

// A stop asked for before or during a render holds until that render ends.
struct StopRequestEnds
{
  std::atomic<bool>& flag;
  ~StopRequestEnds() { flag = false; }
};

} // namespace

void Renderer::Render(Settings* set, Fishes fishes)
{
  const StopRequestEnds ends{stopRequested};
  CheckRecord(set);

  // The scene shown stays whole, and on the screen, until the new one is
  // complete; so does the scaling its legend shows.
  std::unique_ptr<DisplayScaling> oldScaling = std::move(scaling);
  Scene old;
  TakeScene(old);
  double bounds[6];
  bool fishBounded = false;
  try {
    MeasureScaling(set);
    fishBounded = BuildScene(set, fishes, bounds);
  } catch (...) {
    PutScene(old);
    scaling = std::move(oldScaling);
    throw;
  }
  const bool built = set->getVisType() >= 0 && set->getVisType() <= 2;

  const bool picked = scenePicker->GetCurrent().what != ScenePick::Nothing;
  scenePicker->Reset();
  if (old.mainglyph) {
    std::cout << "mainglyph still exists!" << std::endl;
    std::cout << "no. of actors in renderer: " << SceneActorCount(old.batches) << std::endl;
  }
  RemoveProps();
  old.batches.clear();
  if (old.mainglyph) {
    std::cout << "deleting old glyphs..." << std::endl;
    for (int i = 0; i < old.glyphnum; ++i)
      delete old.mainglyph[i];
  }
  delete[] old.mainglyph;
  // The renderer's grid stays the same object for its callers: it takes
  // over the new terrain, and the old one goes with the grid it was built in.
  Grid* fresh = grid;
  grid = old.grid;
  grid->Swap(*fresh);
  delete fresh;
  std::cout << "everything freed" << std::endl;

  if (terrainActors) {
    terrainActors->InitTraversal();
    while (vtkActor* actor = terrainActors->GetNextActor())
      ren->AddActor(actor);
    // The fish are drawn in batches: asking the wrappers for their actor
    // collections would make an actor for every fish.
    AddFishProps();
    FillPickMap(set);
    sceneUndrawn = !batches.empty();
  }
  if (built) {
    terrainActors->InitTraversal();
    legend->Refresh(set, grid, terrainActors->GetNextActor(), scaling.get());
    legend->SetShownTuples(GetShownTuples(), GetTotalTuples());
  } else {
    legend->Clear();
  }
  PlaceCamera(set, built, bounds, fishBounded && vtkMath::AreBoundsInitialized(bounds));
  ShowScene();
  std::cout << GetSceneActorCount() << " actors added!" << std::endl;
  if (picked)
    emit PickChanged();
}

bool Renderer::BuildScene(Settings* set, Fishes fishes, double bounds[6])
{
  FishCloud::SetDefaultHeight(set->getHeightOverSOM());

  std::cout << "Would render following settings: " << std::endl;
  set->PrintSelf();

  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  GlyphWrapper::SetDefaults(set->getGlyphDefaults(), gtype);
  GlyphWrapper::EnableHSI(false, gtype);

  fishesOfRender = fishes;
  switch (set->getVisType()) {
  case 0:
    init_single_glyphs(set);
    break;
  case 1:
    init_multi_glyphs(set);
    break;
  case 2:
    renderExternData(set);
    break;
  default:
    std::cout << "no visualization type given!" << std::endl;
    return false;
  }
  sceneContents->visType = set->getVisType();
  StopIfAsked();
  set_som_positions(set);
  StopIfAsked();
  BuildSurfaces();
  // The camera takes the batches' bounds.
  vtkMath::UninitializeBounds(bounds);
  return false;
}

void Renderer::BuildSurfaces()
{
  // Fish by fish rather than cloud by cloud: clouds differ widely in size.
  std::vector<Fish*> fishes;
  for (int i = 0; i < glyphnum; ++i) {
    FishCloud* cloud = mainglyph[i]->GetCloud();
    if (!cloud)
      continue;
    for (int j = 0; j < cloud->GetNumberOfGlyphs(); ++j)
      fishes.push_back(cloud->GetSingle(j));
  }
  const int total = static_cast<int>(fishes.size());
  fishCount = total;
  if (progress) {
    progress(0, total);
    StopIfAsked();
  }
  std::vector<vtkActor*> terrain;
  if (terrainActors) {
    terrainActors->InitTraversal();
    while (vtkActor* actor = terrainActors->GetNextActor())
      terrain.push_back(actor);
  }

  // Consecutive fish (a cloud, neighbouring nodes) share a batch: the batches
  // stay compact in space, so that a pick ray meets few of them.
  auto batchOf = [&](int begin, int end, std::vector<std::pair<int, int>>& ranges) {
    int start = begin;
    for (int i = begin + 1; i <= end; ++i)
      if (i == end || i - start >= kFishPerBatch ||
          !FishBatch::SameDrawing(fishes[start], fishes[i])) {
        ranges.emplace_back(start, i);
        start = i;
      }
  };
  std::vector<std::pair<int, int>> ranges;
  auto fillBatches = [&](size_t from) {
    ParallelFor<size_t>(from, ranges.size(), 1, [&](size_t k) {
      std::vector<Fish*> members(fishes.begin() + ranges[k].first,
                                 fishes.begin() + ranges[k].second);
      batches[k]->Fill(members);
      // The batch holds the surfaces now; a fish builds its own again when
      // asked for it.
      for (Fish* f : members)
        f->ReleaseSurface();
    });
  };

  const int threads = ThreadCount(buildThreads);
  tbb::task_arena arena(threads);
  arena.execute([&] {
    tbb::task_group alongside;
    // The terrain's pipeline runs alongside the fish rather than on the GUI
    // thread once they are done.
    SeenRelease();
    if (threads > 1)
      alongside.run([&] {
        SeenAcquire();
        for (vtkActor* actor : terrain)
          actor->GetBounds();
        SeenRelease();
      });
    else
      for (vtkActor* actor : terrain)
        actor->GetBounds();
    // The fish are built in steps, each batched (and its surfaces let go of)
    // once done, so that the scene never holds every surface twice; with a
    // progress report, steps of about 2 % (at least 256), each reported. Steps
    // of whole batches.
    const int wanted = progress ? std::max(256, total / 50) : 16 * kFishPerBatch;
    const int step = (wanted + kFishPerBatch - 1) / kFishPerBatch * kFishPerBatch;
    for (int begin = 0; begin < total; begin += step) {
      const int end = std::min(total, begin + step);
      ParallelFor(begin, end, 4, [&](int i) { fishes[i]->Build(); });
      const size_t from = ranges.size();
      batchOf(begin, end, ranges);
      while (batches.size() < ranges.size())
        batches.push_back(std::make_unique<FishBatch>());
      fillBatches(from);
      if (progress && end < total) {
        progress(end, total);
        StopIfAsked();
      }
    }
    alongside.wait();
    SeenAcquire();
  });
#ifdef __GLIBC__
  // The surfaces let go of were spread over every building thread's heap,
  // which keeps them for reuse: hand them back before the first draw adds
  // the scene's buffers.
  malloc_trim(0);
#endif
  if (progress) {
    progress(total, total);
    StopIfAsked();
  }
}

void Renderer::AddFishProps()
{
  if (batchedDrawing) {
    for (auto& batch : batches)
      AddNewProp(ren, batch->GetActor());
    return;
  }
  for (auto& batch : batches)
    for (int i = 0; i < batch->GetNumberOfFish(); ++i)
      AddNewProp(ren, batch->GetFish(i)->GetActor());
}

void Renderer::SetBatchedDrawing(bool on)
{
  if (on == batchedDrawing)
    return;
  for (auto& batch : batches) {
    if (on) {
      for (int i = 0; i < batch->GetNumberOfFish(); ++i)
        ren->RemoveActor(batch->GetFish(i)->GetActor());
    } else {
      ren->RemoveActor(batch->GetActor());
    }
  }
  batchedDrawing = on;
  AddFishProps();
  scenePicker->GetMap().Clear();
  AddFishPicks();
  scenePicker->SetTerrain(FirstTerrainActor(), grid);
  ShowScene();
}

vtkActor* Renderer::FirstTerrainActor()
{
  if (!terrainActors)
    return nullptr;
  terrainActors->InitTraversal();
  return terrainActors->GetNextActor();
}

int Renderer::GetSceneActorCount()
{
  SyncBatches();
  return SceneActorCount(batches);
}

int Renderer::SceneActorCount(const std::vector<std::unique_ptr<FishBatch>>& shown)
{
  int count = ren->VisibleActorCount();
  if (batchedDrawing)
    for (auto& batch : shown)
      if (batch->GetActor()->GetVisibility() && ren->HasViewProp(batch->GetActor()))
        count += batch->GetNumberOfShownFish() - 1;
  return count;
}

int Renderer::GetNumberOfBatches() const
{
  return static_cast<int>(batches.size());
}

void Renderer::FirstFrameDrawn()
{
  if (!sceneUndrawn)
    return;
  sceneUndrawn = false;
#ifdef __GLIBC__
  // The first draw of a scene packs and uploads its buffers: what it packed
  // is let go of by now, and goes back to the system rather than waiting in
  // the heap.
  malloc_trim(0);
#endif
}

void Renderer::SyncBatches()
{
  if (batchedDrawing)
    for (auto& batch : batches)
      batch->SyncVisibility();
}

const std::vector<int>& Renderer::Winners(Settings* set)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(set->getSomDS());
  vtkFloatArray* data = store->GetDS(set->getDataset());
  const int components = som->GetNumberOfComponents();
  // Type 1 sums in double precision, type 2 in single (as they always have).
  const bool doubleSum = set->getVisType() == 1;
  WinnerScanKey& key = winnersOf;
  if (key.som == som && key.data == data && key.somTime == som->GetMTime() &&
      key.dataTime == data->GetMTime() && key.components == components &&
      key.doubleSum == doubleSum &&
      lastWinners.size() == static_cast<size_t>(data->GetNumberOfTuples()))
    return lastWinners;
  key = WinnerScanKey();
  lastWinners.clear();
  std::function<void(int, int)> report;
  if (scanProgress)
    report = [this](int done, int total) {
      scanProgress(done, total);
      StopIfAsked();
    };
  lastWinners = FindWinners(som, data, components, doubleSum, buildThreads, report);
  key.som = som;
  key.data = data;
  key.somTime = som->GetMTime();
  key.dataTime = data->GetMTime();
  key.components = components;
  key.doubleSum = doubleSum;
  return lastWinners;
}

std::vector<std::vector<vtkIdType>> Renderer::ShownTuples(Settings* set, Fishes fishes,
                                                          std::vector<vtkIdType>& won)
{
  const std::vector<int>& winners = Winners(set);
  const int nodes =
      static_cast<int>(DSContainer::GetMe()->GetDS(set->getSomDS())->GetNumberOfTuples());
  won = TupleSample::Counts(winners, nodes);
  const vtkIdType budget = fishes == Fishes::All ? static_cast<vtkIdType>(winners.size())
                                                 : static_cast<vtkIdType>(set->getFishBudget());
  return TupleSample::Choose(winners, nodes, budget, set->getSampleSeed());
}

Renderer::SceneSize Renderer::Measure(Settings* set)
{
  const StopRequestEnds ends{stopRequested};
  CheckRecord(set);
  SceneSize size;
  const int type = set->getVisType();
  if (type < 0 || type > 2)
    return size;
  DSContainer* store = DSContainer::GetMe();
  const vtkIdType nodes = store->GetDS(set->getSomDS())->GetNumberOfTuples();
  if (type == 0) {
    size.allFish = size.sampledFish = nodes;
    return size;
  }
  const std::vector<int>& winners = Winners(set);
  size.tuples = static_cast<vtkIdType>(winners.size());
  const std::vector<vtkIdType> shares = TupleSample::Shares(
      TupleSample::Counts(winners, static_cast<int>(nodes)), set->getFishBudget());
  vtkIdType sampled = 0;
  for (vtkIdType n : shares)
    sampled += n;
  // Type 1 adds every node's prototype.
  const vtkIdType prototypes = type == 1 ? nodes : 0;
  size.allFish = size.tuples + prototypes;
  size.sampledFish = sampled + prototypes;
  return size;
}

vtkIdType Renderer::GetShownTuples() const
{
  return sceneContents->TuplesShown();
}

vtkIdType Renderer::GetTotalTuples() const
{
  return sceneContents->TuplesWonInAll();
}

void Renderer::init_single_glyphs(Settings* set)
{
  vtkFloatArray* som = DSContainer::GetMe()->GetDS(set->getSomDS());
  glyphnum = static_cast<int>(som->GetNumberOfTuples());
  paramnum = som->GetNumberOfComponents();
  std::cout << "paramnum: " << paramnum << std::endl;
  std::cout << "glyphnum: " << glyphnum << std::endl;

  vtkSmartPointer<vtkFloatArray> scratch = vtkSmartPointer<vtkFloatArray>::New();
  scratch->SetNumberOfComponents(paramnum);
  scratch->SetNumberOfTuples(1);
  mainglyph = new GlyphWrapper*[glyphnum]();

  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  int* mapping = set->getMapping();
  for (int i = 0; i < glyphnum; ++i) {
    scratch->SetTypedTuple(0, som->GetPointer(static_cast<vtkIdType>(i) * paramnum));
    scaling->Apply(scratch);
    mainglyph[i] = new GlyphWrapper(gtype, scratch, mapping, false, 0, 0, 0, true);
  }
}

void Renderer::init_multi_glyphs(Settings* set)
{
  std::cout << "init multi!" << std::endl;
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(set->getSomDS());
  vtkFloatArray* data = store->GetDS(set->getDataset());
  glyphnum = static_cast<int>(som->GetNumberOfTuples());
  paramnum = som->GetNumberOfComponents();
  std::cout << "set glyphnum = " << glyphnum << " and paramnum = " << paramnum << std::endl;

  const int width = data->GetNumberOfComponents();
  std::cout << "assign Data to nodes" << std::endl;
  sceneContents->nodeTuples = ShownTuples(set, fishesOfRender, sceneContents->nodeWon);
  // One more tuple per node for its prototype.
  std::vector<vtkSmartPointer<vtkFloatArray>> arrays =
      GroupByNode(sceneContents->nodeTuples, data, 1);
  std::cout << "assignments made" << std::endl;

  // A data set wider than the SOM: the prototype has no value for the extra
  // components, so a parameter mapped to one keeps its glyph default on the
  // prototype fish (the padding of its tuple is never shown).
  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  int* mapping = set->getMapping();
  const float* defaults = set->getGlyphDefaults();
  std::vector<int> unfed;
  for (int j = 0; j < (gtype == FISH ? GlyphWrapper::GetNumberOfParameters(gtype) : 0); ++j)
    if (mapping[j] >= paramnum)
      unfed.push_back(j);

  mainglyph = new GlyphWrapper*[glyphnum]();
  std::vector<float> prototype(width, 0.0f);
  vtkIdType placed = 0, reported = -1;
  const vtkIdType fish = sceneContents->TuplesShown() + glyphnum;
  ReportClouds(placed, fish, reported);
  for (int i = 0; i < glyphnum; ++i) {
    const float* proto = som->GetPointer(static_cast<vtkIdType>(i) * paramnum);
    std::copy(proto, proto + paramnum, prototype.begin());
    arrays[i]->InsertNextTypedTuple(prototype.data());
    scaling->Apply(arrays[i]);
    placed += arrays[i]->GetNumberOfTuples();
    mainglyph[i] = new GlyphWrapper(gtype, arrays[i], mapping, false, 0, 0, 0, true);
    arrays[i] = nullptr;
    ReportClouds(placed, fish, reported);
    FishCloud* cloud = mainglyph[i]->GetCloud();
    Fish* last = cloud ? cloud->GetSingle(cloud->GetNumberOfGlyphs() - 1) : nullptr;
    if (last)
      for (int j : unfed)
        last->SetParam(defaults[j], j);
  }
}

void Renderer::renderExternData(Settings* set)
{
  std::cout << "init renderExternData!" << std::endl;
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(set->getSomDS());
  vtkFloatArray* extra = store->GetDS(set->getMappingDataset());
  glyphnum = static_cast<int>(som->GetNumberOfTuples());
  paramnum = som->GetNumberOfComponents();
  std::cout << "set glyphnum = " << glyphnum << " and paramnum = " << paramnum << std::endl;

  std::cout << "assign Data to nodes" << std::endl;
  // Tuple k of the extra data set goes to the node that data tuple k wins.
  sceneContents->nodeTuples = ShownTuples(set, fishesOfRender, sceneContents->nodeWon);
  std::vector<vtkSmartPointer<vtkFloatArray>> arrays =
      GroupByNode(sceneContents->nodeTuples, extra, 0);
  std::cout << "assignments made" << std::endl;

  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  int* mapping = set->getMapping();
  mainglyph = new GlyphWrapper*[glyphnum]();
  vtkIdType placed = 0, reported = -1;
  const vtkIdType fish = sceneContents->TuplesShown();
  ReportClouds(placed, fish, reported);
  for (int i = 0; i < glyphnum; ++i) {
    scaling->Apply(arrays[i]);
    placed += arrays[i]->GetNumberOfTuples();
    mainglyph[i] = new GlyphWrapper(gtype, arrays[i], mapping, false, 0, 0, 0, true);
    arrays[i] = nullptr;
    ReportClouds(placed, fish, reported);
  }
}

void Renderer::set_som_positions(Settings* set)
{
  DSContainer* store = DSContainer::GetMe();
  const std::string somName = set->getSomDS();
  const int w = store->GetSOMwidth(somName);
  const int h = store->GetSOMheight(somName);
  std::cout << "setting som positions:" << std::endl;
  std::cout << "width = " << w << "   height = " << h << std::endl;

  // Every fish of the scene drawn at this multiple of its size; the node
  // distance is worked out from the clouds at their own size.
  const float fishSize = FishSizeFactor(set->getFishSize());
  float d = -1.0f;
  maxrad = -1.0f;
  if (set->getNodeDistance() < 0) {
    std::vector<float> radii(static_cast<size_t>(std::max(glyphnum, 0)));
    for (int i = 0; i < glyphnum; ++i) {
      radii[i] = mainglyph[i]->GetMaxRadius();
      maxrad = std::max(maxrad, radii[i]);
    }
    d = TypicalCloudRadius(radii);
    // The clouds as they will stand: the height above the terrain keeps them clear of it.
    maxrad *= fishSize;
    std::cout << "node_dist = " << d << std::endl;
    std::cout << "maxRad = " << maxrad << std::endl;
    d *= 4;
    std::cout << "node_dist = " << d << std::endl;
  } else {
    d = set->getNodeDistance();
    maxrad = set->getNodeDistance();
  }

  if (maxrad > GetDefaultHeight())
    SetDefaultHeight(static_cast<int>(maxrad) + 1);

  std::cout << "now displaying grid..." << std::endl;
  grid->SetDim(w, h);
  std::cout << "dim set: " << w << " " << h << std::endl;
  const int mode = set->getGridType();
  grid->SetMode(mode);
  std::cout << "mode set " << std::endl;
  const bool withCluster = set->getClusterDS() != noDataset;
  // Without a cluster data set the grid must not keep the one of an earlier render.
  if (mode == 2)
    grid->setCluster(withCluster ? store->GetDS(set->getClusterDS()) : nullptr);
  grid->SetNodeDist(d);
  std::cout << "node dist set: " << d << std::endl;
  grid->SetHeight(set->getGridLeveling());
  std::cout << "height set: " << set->getGridLeveling() << std::endl;
  grid->SetSOM(store->GetDS(somName));
  grid->SetTopology(store->GetSOMtopology(somName));
  grid->SetComponent(set->getComponent());
  grid->SetColourMap(set->getColourMap());
  std::cout << "grid built" << std::endl;

  // Added to the VTK renderer with the fish, once the whole scene is built.
  terrainActors = grid->Build();

  for (int i = 0; i < glyphnum; ++i)
    if (FishCloud* cloud = mainglyph[i]->GetCloud())
      cloud->SetGlyphScale(fishSize, false);

  // Without a surface the grid's heights are all 0: the glyphs keep the default height.
  float** heights = grid->getHeights();
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      mainglyph[r * w + c]->SetOffset(c * d + grid->RowShift(r),
                                      GetDefaultHeight() + (heights ? heights[r][c] : 0.0f), r * d);
  std::cout << "SOM offsets set - ready" << std::endl;
}

namespace {

void HandlePickEvent(vtkObject*, unsigned long event, void* renderer, void* position)
{
  auto* self = static_cast<Renderer*>(renderer);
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
}

void Renderer::FillPickMap(Settings* set)
{
  SceneContents& scene = *sceneContents;
  scene.visType = set->getVisType();
  scene.som = set->getSomDS();
  scene.data = set->getDataset();
  scene.extra = set->getMappingDataset();
  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  const int entries = gtype == FISH ? GlyphWrapper::GetNumberOfParameters(gtype) : 0;
  scene.mapping.assign(set->getMapping(), set->getMapping() + entries);
  scene.hsi = entries > 0 && GlyphWrapper::GetHSI(gtype);

  AddFishPicks();
  scenePicker->SetTerrain(FirstTerrainActor(), grid);
}

void Renderer::AddFishPicks()
{
  const SceneContents& scene = *sceneContents;
  // Fish by fish, in the order of the batches, which is the scene's order.
  ScenePickMap& map = scenePicker->GetMap();
  size_t batch = 0;
  int inBatch = 0;
  for (int i = 0; i < glyphnum; ++i) {
    FishCloud* cloud = mainglyph[i]->GetCloud();
    if (!cloud)
      continue;
    for (int j = 0; j < cloud->GetNumberOfGlyphs(); ++j) {
      while (batch < batches.size() && inBatch >= batches[batch]->GetNumberOfFish()) {
        ++batch;
        inBatch = 0;
      }
      if (batch >= batches.size())
        break;
      const FishBatch& b = *batches[batch];
      FishRef ref;
      if (scene.FishOf(i, j, ref)) {
        if (batchedDrawing)
          map.AddCells(b.GetActor(), -1, b.GetFirstCell(inBatch), b.GetNumberOfCells(inBatch), ref,
                       b.GetFishBounds(inBatch));
        else
          map.AddProp(b.GetFish(inBatch)->GetActor(), ref);
      }
      ++inBatch;
    }
  }
}

void Renderer::PickAt(int x, int y)
{
  scenePicker->SetCurrent(scenePicker->Pick(x, y));
  renwin->Render();
  emit PickChanged();
}

void Renderer::ClearPick()
{
  scenePicker->SetCurrent(ScenePick());
  renwin->Render();
  emit PickChanged();
}

const ScenePick& Renderer::GetPick() const
{
  return scenePicker->GetCurrent();
}

std::string Renderer::DescribePick() const
{
  return PickReport::Describe(scenePicker->GetCurrent(), *sceneContents, grid);
}

ScenePick Renderer::PickQuery(double x, double y)
{
  return scenePicker->Pick(x, y);
}

void Renderer::PlaceCamera(Settings* set, bool built, const double bounds[6], bool bounded)
{
  const std::string som = built ? set->getSomDS() : std::string();
  const bool keep = keepView && built && !viewedSom.empty() && som == viewedSom;
  viewedSom = som;
  if (keep && CameraWhereViewLeftIt()) {
    // Nobody moved the camera since a view placed it: the same view, fitted
    // to the new scene.
    double all[6];
    if (bounded)
      std::copy(bounds, bounds + 6, all);
    else
      ren->ComputeVisiblePropBounds(all);
    const Fit last = fit;
    LookAt(last.direction, last.up, all);
    fit.pending = last.pending;
    return;
  }
  if (keep) {
    // The scene may have grown: nothing of it is cut away by the clipping planes.
    if (bounded)
      ren->ResetCameraClippingRange(const_cast<double*>(bounds));
    else
      ren->ResetCameraClippingRange();
    return;
  }
  if (bounded)
    ren->ResetCamera(const_cast<double*>(bounds));
  else
    ren->ResetCamera();
  if (!built)
    return;
  // The start view: the oblique one.
  if (bounded) {
    double all[6];
    std::copy(bounds, bounds + 6, all);
    LookAt(obliqueDirection, worldUp, all);
  } else {
    LookAlong(obliqueDirection, worldUp);
  }
  fit.pending = true;
}

void Renderer::ObliqueView()
{
  LookAlong(obliqueDirection, worldUp);
  fit.pending = true;
  ShowScene();
}

void Renderer::TopView()
{
  LookAlong(topDirection, topUp);
  fit.pending = true;
  ShowScene();
}

void Renderer::ResetView()
{
  ren->ResetCamera();
  ShowScene();
}

void Renderer::LookAlong(const double direction[3], const double up[3])
{
  double bounds[6];
  ren->ComputeVisiblePropBounds(bounds);
  LookAt(direction, up, bounds);
}

void Renderer::LookAt(const double direction[3], const double up[3], double bounds[6])
{
  if (!vtkMath::AreBoundsInitialized(bounds))
    return;
  // The terrain's centre where there is a terrain, else the scene's.
  double centre[3];
  double ground[6];
  vtkMath::UninitializeBounds(ground);
  if (terrainActors) {
    terrainActors->InitTraversal();
    while (vtkActor* actor = terrainActors->GetNextActor())
      if (actor->GetVisibility())
        UniteBounds(ground, actor->GetBounds());
  }
  const double* middle = vtkMath::AreBoundsInitialized(ground) ? ground : bounds;
  for (int k = 0; k < 3; ++k)
    centre[k] = (middle[2 * k] + middle[2 * k + 1]) / 2.0;
  // The sphere around that centre holding every corner of the scene fits the
  // narrower of the two view angles.
  double radius = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {bounds[corner & 1], bounds[2 + ((corner >> 1) & 1)],
                         bounds[4 + ((corner >> 2) & 1)]};
    radius = std::max(radius, std::sqrt(vtkMath::Distance2BetweenPoints(p, centre)));
  }
  if (radius <= 0.0)
    radius = 1.0;
  vtkCamera* camera = ren->GetActiveCamera();
  std::copy(direction, direction + 3, fit.direction);
  std::copy(up, up + 3, fit.up);
  fit.size[0] = renwin->GetSize()[0];
  fit.size[1] = renwin->GetSize()[1];
  double angle = vtkMath::RadiansFromDegrees(camera->GetViewAngle());
  const double aspect = ren->GetTiledAspectRatio();
  if (aspect > 0.0 && aspect < 1.0)
    angle = 2.0 * std::atan(std::tan(angle / 2.0) * aspect);
  const double distance = radius / std::sin(angle / 2.0);
  double dir[3] = {direction[0], direction[1], direction[2]};
  vtkMath::Normalize(dir);
  camera->SetFocalPoint(centre);
  camera->SetPosition(centre[0] - dir[0] * distance, centre[1] - dir[1] * distance,
                      centre[2] - dir[2] * distance);
  camera->SetViewUp(up[0], up[1], up[2]);
  camera->SetParallelScale(radius);
  ren->ResetCameraClippingRange(bounds);

  // The sphere leaves much of the view empty: come closer until the scene's
  // corners fill about nine tenths of it (a few steps, as perspective makes
  // the near corners grow faster), never so close that a corner could get
  // behind the camera.
  for (int step = 0; step < 6; ++step) {
    double reach = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
      ren->SetWorldPoint(bounds[corner & 1], bounds[2 + ((corner >> 1) & 1)],
                         bounds[4 + ((corner >> 2) & 1)], 1.0);
      ren->WorldToView();
      const double* v = ren->GetViewPoint();
      reach = std::max({reach, std::abs(v[0]), std::abs(v[1])});
    }
    if (reach <= 0.0 || (reach > 0.86 && reach <= 0.92))
      break;
    const double factor = std::min(std::max(0.9 / reach, 0.5), 2.0);
    if (camera->GetParallelProjection()) {
      camera->SetParallelScale(camera->GetParallelScale() / factor);
    } else {
      if (camera->GetDistance() / factor < radius * 1.05)
        break;
      camera->Dolly(factor);
    }
    ren->ResetCameraClippingRange(bounds);
  }
  camera->GetPosition(fit.position);
  camera->GetFocalPoint(fit.focal);
}

bool Renderer::CameraWhereViewLeftIt()
{
  vtkCamera* camera = ren->GetActiveCamera();
  double position[3], focal[3], up[3];
  camera->GetPosition(position);
  camera->GetFocalPoint(focal);
  camera->GetViewUp(up);
  const double scale = std::max(1.0, camera->GetDistance()) * 1e-9;
  for (int k = 0; k < 3; ++k)
    if (std::abs(position[k] - fit.position[k]) > scale ||
        std::abs(focal[k] - fit.focal[k]) > scale || std::abs(up[k] - fit.up[k]) > 1e-9)
      return false;
  return true;
}

void Renderer::SetLegendVisible(bool on)
{
  legend->SetVisible(on);
  ShowScene();
}

bool Renderer::GetLegendVisible() const
{
  return legend->GetVisible();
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
  // A view fitted while the widget was hidden was fitted to another shape.
  const bool reshaped =
    fit.pending && (renwin->GetSize()[0] != fit.size[0] || renwin->GetSize()[1] != fit.size[1]);
  fit.pending = false;
  if (reshaped) {
    const Fit last = fit;
    LookAlong(last.direction, last.up);
  }
  // The widget would show the frame it drew last (of the scene before) until
  // the next input: draw the new scene first.
  if (reshaped || sceneStale)
    renwin->Render();
  return QWidget::eventFilter(watched, event);
}

FishBatch* Renderer::GetBatch(int k) const
{
  return k >= 0 && k < static_cast<int>(batches.size()) ? batches[k].get() : nullptr;
}

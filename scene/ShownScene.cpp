// Before any Qt header: the TBB headers behind it use the name Qt defines as "emit".
#include "data/ParallelLoop.h"
#include <tbb/concurrent_queue.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "scene/ShownScene.h"

#include <iostream>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCellPicker.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/BuiltScene.h"
#include "scene/FishBatch.h"
#include "scene/FishDots.h"
#include "scene/FishDetailChoice.h"
#include "scene/Grid.h"
#include "scene/SceneLegend.h"
#include "scene/ScenePicker.h"
#include "state/Settings.h"
#include "vtkext/VertexBufferCacheRelease.h"

namespace {

// What vtkRenderer::AddActor does for a prop it does not hold yet, without
// first searching all the props it holds: adding a scene of 20,000 fish that
// way took a good half second. The fish of a new scene are new to it.
void AddNewProp(vtkRenderer* renderer, vtkProp* prop)
{
  renderer->GetViewProps()->AddItem(prop);
  prop->AddConsumer(renderer);
}

} // namespace

ShownScene::ShownScene(vtkRenderer* renderer_, vtkRenderWindow* window_, vtkCellPicker* picker_)
    : renderer(renderer_), window(window_),
      picker(std::make_unique<ScenePicker>(renderer_, picker_)),
      legend(std::make_unique<SceneLegend>()), scene(std::make_unique<BuiltScene>())
{
}

ShownScene::~ShownScene()
{
  RemoveProps();
  scene->DeleteGlyphs();
  picker.reset();
  legend.reset();
}

Grid* ShownScene::GetGrid() const
{
  return scene->grid.get();
}

void ShownScene::RemoveProps()
{
  VertexBufferCacheRelease::ForgetAll(window);
  renderer->RemoveAllViewProps();
}

bool ShownScene::Replace(std::unique_ptr<BuiltScene> next, Settings* set)
{
  const bool built = set->getVisType() >= 0 && set->getVisType() <= 2;
  const bool picked = picker->GetCurrent().what != ScenePick::Nothing;
  picker->Reset();
  BuiltScene& old = *scene;
  const bool hadGlyphs = !old.glyphs.empty();
  if (hadGlyphs) {
    std::cout << "mainglyph still exists!" << std::endl;
    std::cout << "no. of actors in renderer: " << ActorCount(old.batches) << std::endl;
  }
  RemoveProps();
  old.batches.clear();
  if (hadGlyphs) {
    std::cout << "deleting old glyphs..." << std::endl;
    old.glyphs.clear();
  }
  // The grid stays the same object for the renderer's callers: it takes
  // over the new terrain, and the old one goes with the grid it was built in.
  old.grid->Swap(*next->grid);
  std::swap(old.grid, next->grid);
  scene = std::move(next);
  mapView = false;
  lastDrawn.clear();
  std::cout << "everything freed" << std::endl;

  if (scene->terrainActors) {
    for (vtkActor* actor : scene->TerrainActors())
      renderer->AddActor(actor);
    // The flat map's cells (hidden but in the map view) and the boundaries.
    vtkActorCollection* map = scene->grid->GetMapActors();
    map->InitTraversal();
    while (vtkActor* actor = map->GetNextActor())
      renderer->AddActor(actor);
    // The fish are drawn in batches: asking the wrappers for their actor
    // collections would make an actor for every fish.
    AddFishProps();
    FillPickMap(set);
    undrawn = !scene->batches.empty();
  }
  if (built) {
    legend->Refresh(set, scene->grid.get(), scene->FirstTerrainActor(), &scene->scaling);
    legend->SetShownTuples(scene->contents.TuplesShown(), scene->contents.TuplesWonInAll());
    const SceneContents& contents = scene->contents;
    if (contents.fishByLabels)
      legend->SetFishLabels(contents.nodeLabels.texts, contents.fishPerLabel,
                            contents.fishWithoutLabel, contents.prototypeFish);
    legend->AddNotes(scene->contents.fitNotes);
  } else {
    legend->Clear();
  }
  return picked;
}

bool ShownScene::SetMapView(bool on)
{
  if (on == mapView)
    return false;
  Grid* grid = scene->grid.get();
  if (on && !grid->GetMapCells())
    return false;
  mapView = on;
  for (vtkActor* actor : scene->TerrainActors())
    actor->SetVisibility(!on);
  vtkActorCollection* map = grid->GetMapActors();
  map->InitTraversal();
  while (vtkActor* actor = map->GetNextActor())
    if (actor != grid->GetBoundaries())
      actor->SetVisibility(on);
  for (auto& batch : scene->batches) {
    batch->SetLyingFlat(on);
    // The fish's own actors, drawn in their place when unbatched.
    for (int i = 0; i < batch->GetNumberOfFish(); ++i)
      if (batch->GetFish(i)->HasActor())
        batch->GetFish(i)->GetActor()->SetOrientation(on ? -90.0 : 0.0, 0.0, 0.0);
  }
  // A dot stands at the middle of its fish as it lies or stands.
  for (auto& dots : scene->dots)
    dots->Place();
  const bool picked = picker->GetCurrent().what != ScenePick::Nothing;
  picker->SetCurrent(ScenePick());
  picker->GetMap().Clear();
  AddFishPicks();
  picker->SetTerrain(on ? static_cast<vtkProp*>(grid->GetMapCells()) : scene->FirstTerrainActor(),
                     grid);
  return picked;
}

void ShownScene::AddFishProps()
{
  if (batchedDrawing) {
    for (auto& batch : scene->batches)
      AddNewProp(renderer, batch->GetActor());
    for (auto& dots : scene->dots)
      AddNewProp(renderer, dots->GetActor());
    return;
  }
  for (auto& batch : scene->batches)
    for (int i = 0; i < batch->GetNumberOfFish(); ++i) {
      vtkActor* actor = batch->GetFish(i)->GetActor();
      actor->SetOrientation(mapView ? -90.0 : 0.0, 0.0, 0.0);
      AddNewProp(renderer, actor);
    }
}

void ShownScene::SetBatchedDrawing(bool on)
{
  if (on == batchedDrawing)
    return;
  for (auto& batch : scene->batches) {
    if (on) {
      for (int i = 0; i < batch->GetNumberOfFish(); ++i)
        renderer->RemoveActor(batch->GetFish(i)->GetActor());
    } else {
      renderer->RemoveActor(batch->GetActor());
    }
  }
  if (!on)
    for (auto& dots : scene->dots)
      renderer->RemoveActor(dots->GetActor());
  batchedDrawing = on;
  AddFishProps();
  picker->GetMap().Clear();
  AddFishPicks();
  picker->SetTerrain(mapView ? static_cast<vtkProp*>(scene->grid->GetMapCells())
                             : scene->FirstTerrainActor(),
                     scene->grid.get());
}

int ShownScene::ActorCount()
{
  SyncBatches();
  return ActorCount(scene->batches);
}

int ShownScene::ActorCount(const std::vector<std::unique_ptr<FishBatch>>& shown) const
{
  int count = renderer->VisibleActorCount();
  if (batchedDrawing) {
    for (auto& batch : shown) {
      vtkActor* actor = batch->GetActor();
      if (actor->GetVisibility() && renderer->HasViewProp(actor))
        count += batch->GetNumberOfShownFish() - 1;
    }
    for (auto& dots : scene->dots) {
      vtkActor* actor = dots->GetActor();
      if (actor->GetVisibility() && renderer->HasViewProp(actor))
        count += dots->GetNumberOfDrawnFish() - 1;
    }
  }
  return count;
}

void ShownScene::FrameDrawn()
{
  if (!undrawn)
    return;
  undrawn = false;
#ifdef __GLIBC__
  // The first draw of a scene packs and uploads its buffers: what it packed
  // is let go of by now, and goes back to the system rather than waiting in
  // the heap.
  malloc_trim(0);
#endif
}

void ShownScene::SyncBatches()
{
  if (batchedDrawing)
    for (auto& batch : scene->batches)
      batch->SyncVisibility();
}

void ShownScene::FillPickMap(Settings* set)
{
  SceneContents& contents = scene->contents;
  contents.visType = set->getVisType();
  contents.som = set->getSomDS();
  contents.data = set->getDataset();
  contents.extra = set->getMappingDataset();
  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  const int entries = gtype == FISH ? GlyphWrapper::GetNumberOfParameters(gtype) : 0;
  contents.mapping.assign(set->getMapping(), set->getMapping() + entries);
  // Fish coloured by label: the colour parameters show no component.
  if (contents.fishByLabels)
    for (int j = 12; j <= 14 && j < entries; ++j)
      contents.mapping[static_cast<size_t>(j)] = -1;
  contents.hsi = entries > 0 && GlyphWrapper::GetHSI(gtype);

  AddFishPicks();
  picker->SetTerrain(scene->FirstTerrainActor(), scene->grid.get());
}

void ShownScene::AddFishPicks()
{
  const SceneContents& contents = scene->contents;
  const std::vector<std::unique_ptr<FishBatch>>& batches = scene->batches;
  // Fish by fish, in the order of the batches, which is the scene's order.
  ScenePickMap& map = picker->GetMap();
  size_t batch = 0;
  int inBatch = 0;
  std::vector<FishRef> refs, dotRefs;
  auto addBatch = [&] {
    FishBatch& b = *batches[batch];
    if (batchedDrawing) {
      dotRefs.insert(dotRefs.end(), refs.begin(), refs.end());
      map.AddBatch(b.GetActor(), &b, std::move(refs));
      const size_t group = batch / FishDots::kBatches;
      if (group < scene->dots.size() &&
          (batch + 1 == batches.size() || (batch + 1) % FishDots::kBatches == 0)) {
        map.AddBatch(scene->dots[group]->GetActor(), scene->dots[group].get(), std::move(dotRefs));
        dotRefs.clear();
      }
    }
    refs.clear();
  };
  for (int i = 0; i < static_cast<int>(scene->glyphs.size()); ++i) {
    FishCloud* cloud = scene->glyphs[static_cast<size_t>(i)]->GetCloud();
    if (!cloud)
      continue;
    for (int j = 0; j < cloud->GetNumberOfGlyphs(); ++j) {
      while (batch < batches.size() && inBatch >= batches[batch]->GetNumberOfFish()) {
        addBatch();
        ++batch;
        inBatch = 0;
      }
      if (batch >= batches.size())
        break;
      const FishBatch& b = *batches[batch];
      FishRef ref;
      const bool known = contents.FishOf(i, j, ref);
      if (!known)
        ref = FishRef();
      if (!batchedDrawing && known)
        map.AddProp(b.GetFish(inBatch)->GetActor(), ref);
      refs.push_back(ref);
      ++inBatch;
    }
  }
  if (batch < batches.size())
    addBatch();
}

size_t ShownScene::GetDetailBytes() const
{
  size_t bytes = 0;
  for (const auto& batch : scene->batches)
    for (FishDetail d : {FishDetail::Full, FishDetail::Body})
      bytes += batch->GetDetailBytes(d);
  return bytes;
}

bool ShownScene::PrepareFrame(bool moving, int threads)
{
  std::vector<std::unique_ptr<FishBatch>>& batches = scene->batches;
  if (!batchedDrawing || batches.empty())
    return false;
  ++frame;
  lastDrawn.resize(batches.size(), {{0, 0}});
  const FishDetailChoice choice(renderer);
  std::vector<FishDetail> wanted(batches.size(), FishDetail::Dot);
  std::vector<float> dotSizes(scene->dots.size(), 1.0f);
  std::vector<size_t> toFill;
  // While the camera moves, a frame builds this many fish at most.
  const int movingFill = 4096;
  int filling = 0;
  bool coarser = false;
  for (size_t k = 0; k < batches.size(); ++k) {
    FishBatch& b = *batches[k];
    double pixels = FishDetailChoice::kFullPixels;
    if (detailBySize) {
      pixels = choice.Pixels(b.GetBounds(), b.GetLargestFishRadius());
      if (pixels < 0) {
        // Out of view: nothing is built for it, nothing of it is drawn.
        continue;
      }
    }
    FishDetail want = FishDetailChoice::Wanted(pixels, moving && detailBySize);
    if (want == FishDetail::Dot && moving && detailBySize &&
        FishDetailChoice::Wanted(pixels, false) != FishDetail::Dot)
      coarser = true;
    if (!b.HasDetail(want)) {
      if (moving && detailBySize && filling >= movingFill) {
        coarser = true;
        want = want == FishDetail::Full && b.HasDetail(FishDetail::Body) ? FishDetail::Body
                                                                          : FishDetail::Dot;
      } else {
        filling += b.GetNumberOfFish();
        toFill.push_back(k);
      }
    }
    wanted[k] = want;
    if (want == FishDetail::Dot) {
      float& size = dotSizes[k / FishDots::kBatches];
      size = std::max(size, FishDetailChoice::DotSize(pixels));
    }
  }
  const int workers = ThreadCount(threads);
  if (workers <= 1 || toFill.size() < 2) {
    for (size_t k : toFill)
      batches[k]->FillDetail(wanted[k]);
  } else {
    // The other threads build the batches; this one (which holds the
    // window's context) packs and uploads each batch's buffers as soon as
    // it is built, so that the draw does not wait for all of them.
    tbb::concurrent_bounded_queue<size_t> built;
    tbb::task_arena arena(workers - 1, 0);
    tbb::task_group group;
    arena.execute([&] {
      for (size_t k : toFill)
        group.run([&, k] {
          batches[k]->FillDetail(wanted[k]);
          built.push(k);
        });
    });
    for (size_t n = 0; n < toFill.size(); ++n) {
      size_t k = 0;
      built.pop(k);
      batches[k]->SetShownDetail(wanted[k]);
      batches[k]->Upload(renderer);
    }
    arena.execute([&] { group.wait(); });
  }
  size_t bytes = 0;
  for (size_t k = 0; k < batches.size(); ++k) {
    FishBatch& b = *batches[k];
    b.SetShownDetail(wanted[k]);
    if (wanted[k] != FishDetail::Dot)
      lastDrawn[k][static_cast<int>(wanted[k])] = frame;
    bytes += b.GetDetailBytes(FishDetail::Full) + b.GetDetailBytes(FishDetail::Body);
  }
  if (bytes > detailBudget)
    ReleaseOldest(bytes);
  for (size_t g = 0; g < scene->dots.size(); ++g)
    scene->dots[g]->Update(dotSizes[g]);
  return coarser;
}

void ShownScene::ReleaseOldest(size_t bytes)
{
  std::vector<std::unique_ptr<FishBatch>>& batches = scene->batches;
  // Meshes not drawn in this frame, the longest undrawn first.
  std::vector<std::pair<unsigned, std::pair<size_t, int>>> undrawn;
  for (size_t k = 0; k < batches.size(); ++k)
    for (int d = 0; d < 2; ++d)
      if (batches[k]->HasDetail(static_cast<FishDetail>(d)) && lastDrawn[k][d] != frame)
        undrawn.push_back({lastDrawn[k][d], {k, d}});
  std::sort(undrawn.begin(), undrawn.end());
  for (const auto& u : undrawn) {
    if (bytes <= detailBudget)
      break;
    FishBatch& b = *batches[u.second.first];
    const FishDetail d = static_cast<FishDetail>(u.second.second);
    bytes -= b.GetDetailBytes(d);
    b.ReleaseDetail(d, window);
  }
}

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
#include <vtkRenderer.h>

#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/BuiltScene.h"
#include "scene/FishBatch.h"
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
    legend->SetShownTuples(scene->contents.TuplesShown(),
                           scene->contents.TuplesWonInAll() + scene->contents.withoutValues);
    const SceneContents& contents = scene->contents;
    if (contents.fishByLabels)
      legend->SetFishLabels(contents.nodeLabels.texts, contents.fishPerLabel,
                            contents.fishWithoutLabel);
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
  if (batchedDrawing)
    for (auto& batch : shown)
      if (batch->GetActor()->GetVisibility() && renderer->HasViewProp(batch->GetActor()))
        count += batch->GetNumberOfShownFish() - 1;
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
  for (int i = 0; i < static_cast<int>(scene->glyphs.size()); ++i) {
    FishCloud* cloud = scene->glyphs[static_cast<size_t>(i)]->GetCloud();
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
      if (contents.FishOf(i, j, ref)) {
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

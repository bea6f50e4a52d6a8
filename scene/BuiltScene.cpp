/*
 * Builds, empties and looks into one scene's parts: glyph wrappers, the batches and dots that draw
 * their fish, and the terrain actors held by the grid.
 */
#include "scene/BuiltScene.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>

#include "glyph/GlyphWrapper.h"
#include "scene/FishBatch.h"
#include "scene/FishDots.h"
#include "scene/Grid.h"

BuiltScene::BuiltScene() : grid(std::make_unique<Grid>()) {}

BuiltScene::~BuiltScene()
{
  DeleteGlyphs();
}

std::unique_ptr<BuiltScene> BuiltScene::Successor(const BuiltScene& shown)
{
  auto next = std::make_unique<BuiltScene>();
  // A scene with 12 glyphs hands on 0; 0 and -1 pass unchanged.
  next->glyphnum = shown.glyphnum > 0 ? 0 : shown.glyphnum;
  next->paramnum = shown.paramnum;
  next->maxrad = shown.maxrad;
  return next;
}

GlyphWrapper* BuiltScene::GetGlyph(int i) const
{
  if (i < 0 || i >= static_cast<int>(glyphs.size()))
    return nullptr;
  return glyphs[static_cast<size_t>(i)].get();
}

vtkActor* BuiltScene::FirstTerrainActor() const
{
  if (!terrainActors)
    return nullptr;
  // The collection keeps one cursor of its own, so a walk starts by resetting it, and two walks
  // cannot be nested.
  terrainActors->InitTraversal();
  return terrainActors->GetNextActor();
}

std::vector<vtkActor*> BuiltScene::TerrainActors() const
{
  std::vector<vtkActor*> actors;
  if (terrainActors) {
    terrainActors->InitTraversal();
    while (vtkActor* actor = terrainActors->GetNextActor())
      actors.push_back(actor);
  }
  return actors;
}

void BuiltScene::DeleteGlyphs()
{
  dots.clear();
  batches.clear();
  glyphs.clear();
}

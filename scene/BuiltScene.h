#ifndef SHOALMARK_SCENE_BUILTSCENE_H
#define SHOALMARK_SCENE_BUILTSCENE_H

#include <memory>
#include <vector>

#include "scene/DisplayScaling.h"
#include "scene/SceneContents.h"

class FishBatch;
class FishDots;
class GlyphWrapper;
class Grid;
class vtkActor;
class vtkActorCollection;

// Everything one scene is made of, so that a new one can be built beside the
// one shown and replace it whole: a glyph wrapper per SOM node, the terrain
// in a grid of its own, the batches that draw the fish, what the scene shows
// and how it scales the mapped values for its fish.
struct BuiltScene
{
  // An empty scene with a grid of its own.
  BuiltScene();
  // The batches go before the glyphs whose fish they draw.
  ~BuiltScene();
  BuiltScene(const BuiltScene&) = delete;
  BuiltScene& operator=(const BuiltScene&) = delete;

  // An empty scene to be built in place of `shown`: it starts from the
  // counts and sizes of `shown`, with no glyphs (0 glyphs once a scene had
  // any, -1 before).
  static std::unique_ptr<BuiltScene> Successor(const BuiltScene& shown);

  // Wrapper i, in SOM tuple order; null outside the scene.
  GlyphWrapper* GetGlyph(int i) const;
  // The first terrain actor; null without terrain.
  vtkActor* FirstTerrainActor() const;
  // Every terrain actor, in order.
  std::vector<vtkActor*> TerrainActors() const;
  // Lets go of the dots and the batches, then of the glyphs.
  void DeleteGlyphs();

  std::unique_ptr<Grid> grid;
  DisplayScaling scaling;
  SceneContents contents;
  std::vector<std::unique_ptr<GlyphWrapper>> glyphs;
  std::vector<std::unique_ptr<FishBatch>> batches;
  // The batches' fish as dots, FishDots::kBatches consecutive batches each.
  std::vector<std::unique_ptr<FishDots>> dots;
  // Number of glyph wrappers: -1 before the first scene with glyphs.
  int glyphnum = -1;
  // Components of the SOM's prototypes.
  int paramnum = -1;
  // The clouds' largest radius as they stand, or the node distance asked
  // for; -1 before positioning.
  float maxrad = -1.0f;
  // The terrain actors of the last positioning (held by the grid).
  vtkActorCollection* terrainActors = nullptr;
};

#endif

#ifndef SHOALMARK_SCENE_SHOWNSCENE_H
#define SHOALMARK_SCENE_SHOWNSCENE_H

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

struct BuiltScene;
class FishBatch;
class Grid;
class SceneLegend;
class ScenePicker;
class Settings;
class vtkCellPicker;
class vtkRenderWindow;
class vtkRenderer;

// The scene on the screen: its props in the VTK renderer (the terrain, and
// the fish through their batches or, as a reference, each through its own
// actor), the pick map that leads every drawn fish back to its node and
// tuple, and the legend. Replace() takes a complete new scene and throws the
// old one away whole. GUI thread only.
class ShownScene
{
public:
  ShownScene(vtkRenderer* renderer, vtkRenderWindow* window, vtkCellPicker* picker);
  // Takes the props out of the renderer and lets go of the scene.
  ~ShownScene();
  ShownScene(const ShownScene&) = delete;
  ShownScene& operator=(const ShownScene&) = delete;

  // Shows `next`, built from `set`, in place of the scene shown: clears the
  // pick, discards the old scene's props, batches and glyphs, adds the new
  // one's, fills the pick map and refreshes the legend. The grid stays the
  // same object: it takes over the new terrain. True when a pick was cleared.
  bool Replace(std::unique_ptr<BuiltScene> next, Settings* set);

  const BuiltScene& Get() const { return *scene; }
  Grid* GetGrid() const;
  ScenePicker& GetPicker() const { return *picker; }
  SceneLegend& GetLegend() const { return *legend; }

  // The flat map: the terrain's flat cells and their outlines in place of
  // the terrain, every fish turned to show its side from above, picking on
  // the cells. A new scene stands upright until asked again. True when a
  // pick was cleared.
  bool SetMapView(bool on);
  bool GetMapView() const { return mapView; }

  // Fish drawn in batches (the start value) or through their own actors.
  void SetBatchedDrawing(bool on);
  bool GetBatchedDrawing() const { return batchedDrawing; }

  // The visible actors, a batch counting as the fish it shows.
  int ActorCount();
  // Leaves fish hidden through their own actors out of the batches; before every frame.
  void SyncBatches();
  // Before every frame, after SyncBatches: the detail each batch is drawn at
  // from the size of its fish on the screen (FishDetailChoice), or the full
  // surfaces everywhere while detail by size is off; the meshes this needs
  // are built (on `threads` threads as SetBuildThreads counts them), and
  // those not drawn for the longest time let go of while all built take
  // more than the budget. While the camera moves (`moving`), at most a few
  // thousand fish are built for a frame, the others drawn coarser meanwhile.
  // True when some batch is drawn coarser than a frame at rest would draw it.
  bool PrepareFrame(bool moving, int threads);
  // Detail by on-screen size (on, the start value) or full detail everywhere.
  void SetDetailBySize(bool on) { detailBySize = on; }
  bool GetDetailBySize() const { return detailBySize; }
  // Memory the batches' surfaces and bodies may keep (main memory and drawn
  // buffers together); those drawn in the current frame stay regardless.
  void SetDetailMemoryBudget(size_t bytes) { detailBudget = bytes; }
  size_t GetDetailMemoryBudget() const { return detailBudget; }
  // What the built surfaces and bodies of the batches take now.
  size_t GetDetailBytes() const;
  // After every frame; hands memory back once after a new scene's first.
  void FrameDrawn();

private:
  // Lets go of the meshes of the batches drawn longest ago until those
  // built take no more than the budget (`bytes` now).
  void ReleaseOldest(size_t bytes);
  // Takes every prop (glyphs and terrain) out of the VTK renderer.
  void RemoveProps();
  // Adds the batches' actors (or, unbatched, the fish's own) to the renderer.
  void AddFishProps();
  // Records what the new scene shows and fills the pick map: every fish's
  // actor back to its node, cloud index and data tuple; the terrain.
  void FillPickMap(Settings* set);
  // The fish of the scene in the pick map, through what draws them.
  void AddFishPicks();
  // ActorCount for the renderer's props with these batches.
  int ActorCount(const std::vector<std::unique_ptr<FishBatch>>& shown) const;

  vtkRenderer* renderer;
  vtkRenderWindow* window;
  std::unique_ptr<ScenePicker> picker;
  std::unique_ptr<SceneLegend> legend;
  std::unique_ptr<BuiltScene> scene;
  bool batchedDrawing = true;
  bool mapView = false;
  bool detailBySize = true;
  size_t detailBudget = size_t(1) << 30;
  // Frames prepared, and per batch the last one that drew its surfaces and
  // its bodies.
  unsigned frame = 0;
  std::vector<std::array<unsigned, 2>> lastDrawn;
  // Its batches have not been drawn yet.
  bool undrawn = false;
};

#endif

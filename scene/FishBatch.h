#ifndef SHOALMARK_SCENE_FISHBATCH_H
#define SHOALMARK_SCENE_FISHBATCH_H

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstddef>
#include <vector>

#include "scene/ScenePickMap.h"

class Fish;
class vtkActor;
class vtkPolyDataMapper;
class vtkTypeInt32Array;
class vtkWindow;

// How much of each fish a batch draws: the whole surface at the class-wide
// level of detail, the body without the eyes at level 0 (the same triangles
// as the body of the whole surface at level 0), or one dot in the fish's
// colour.
enum class FishDetail
{
  Full = 0,
  Body = 1,
  Dot = 2
};
constexpr int kFishDetails = 3;

// Many fish drawn as one mesh through one actor per detail: their surfaces
// placed at their offsets and scales (points in world coordinates, normals
// as built, colours as each fish's own mapper would map them), one after
// another, so that fish i owns a consecutive range of each mesh's cells.
//
// A frame of thousands of fish costs about what one mesh of their triangles
// costs, instead of a draw (and an actor, a mapper, a pipeline) per fish.
// The picture is the fish's own: the same surfaces, lighting, Phong shading
// and back-face culling; colours mapped through each fish's table (RGB mode)
// come out as the same 8-bit colours. Fish coloured by their property (HSI
// mode) share a batch only with fish of the same colour (SameDrawing), which
// becomes the batch's property colour.
//
// Take() makes the dots and the fish's bounds without building a surface;
// FillDetail() builds the full surfaces or the bodies of the batch's fish
// when they are to be drawn, and ReleaseDetail() lets go of them again (they
// are built anew, the same, when next wanted). One detail's actor is shown
// at a time (SetShownDetail).
//
// The fish are not owned; they must outlive the batch. Take, Fill and
// FillDetail may run for distinct batches on several threads at once; the
// rest is for the GUI thread.
class FishBatch : public PickableFish
{
public:
  FishBatch();
  ~FishBatch() override;
  FishBatch(const FishBatch&) = delete;
  FishBatch& operator=(const FishBatch&) = delete;

  // Whether two prepared fish can be drawn in one batch.
  static bool SameDrawing(Fish* a, Fish* b);

  // Takes `fish` (all prepared or built, all SameDrawing): their bounds and
  // the dots; no surface is built.
  void Take(const std::vector<Fish*>& fish);
  // Take() and the full surfaces at once, shown.
  void Fill(const std::vector<Fish*>& fish);

  bool HasDetail(FishDetail detail) const { return level(detail).filled; }
  // Builds the meshes of `detail` (Full or Body; the dots are made by Take).
  void FillDetail(FishDetail detail);
  // Lets go of the meshes of `detail` and of their buffers in `window`
  // (Full or Body; may be null when nothing was drawn).
  void ReleaseDetail(FishDetail detail, vtkWindow* window);
  // Memory the meshes of `detail` take, in main memory and (about as much
  // again) in their drawn buffers; 0 while not filled.
  size_t GetDetailBytes(FishDetail detail) const { return level(detail).bytes; }

  // Which detail's actor is shown (the others are hidden); the actor is
  // hidden as well while the batch shows no fish.
  void SetShownDetail(FishDetail detail);
  FishDetail GetShownDetail() const { return shownDetail; }
  // The dots' size in pixels.
  void SetDotSize(float pixels);
  float GetDotSize() const;

  // The actor and mesh of `detail`; without argument those of the full
  // surfaces (built when asked for).
  vtkActor* GetActor(FishDetail detail) const { return level(detail).actor; }
  vtkActor* GetActor() const { return GetActor(FishDetail::Full); }
  vtkPolyData* GetMesh(FishDetail detail) const { return level(detail).mesh; }
  vtkPolyData* GetMesh() const;
  int GetNumberOfFish() const { return static_cast<int>(fishes.size()); }
  Fish* GetFish(int i) const { return fishes[i]; }
  // The cells of fish i in the full surfaces' mesh, or in that of `detail`
  // (once filled).
  vtkIdType GetFirstCell(int i) const { return GetFirstCell(FishDetail::Full, i); }
  vtkIdType GetNumberOfCells(int i) const { return GetNumberOfCells(FishDetail::Full, i); }
  vtkIdType GetFirstCell(FishDetail detail, int i) const;
  vtkIdType GetNumberOfCells(FishDetail detail, int i) const;
  // World bounds of fish i: as drawn once the full surfaces were built,
  // before that bounds that hold it (Fish::GetLocalBounds).
  const double* GetFishBounds(int i) const { return bounds[i].data(); }
  // The world bounds of all its fish (as Take found them), and the largest
  // radius of a sphere around one fish's bounds.
  const double* GetBounds() const { return allBounds.data(); }
  double GetLargestFishRadius() const { return largestRadius; }
  // Fish drawn now (see SyncVisibility).
  int GetNumberOfShownFish() const { return shownCount; }

  // A fish whose own actor has been made (Fish::GetActor) and hidden is left
  // out of the batch's picture until its actor is shown again; its cells keep
  // their numbers (they draw nothing meanwhile). The batch's actor is hidden
  // while it shows no fish. True when the picture changed.
  bool SyncVisibility();

  // PickableFish: the fish of a cell of a detail's actor; the fish whose
  // dot covers a display point.
  int FishOfCell(const vtkProp* prop, vtkIdType cell) const override;
  int FishAtDisplayPoint(const vtkProp* prop, vtkRenderer* renderer, double x, double y,
                         double& depth) const override;
  const double* FishBounds(int fish) const override { return GetFishBounds(fish); }
  const double* PropBounds() const override { return GetBounds(); }

private:
  struct Level
  {
    vtkSmartPointer<vtkPolyData> mesh;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    std::vector<vtkIdType> firstPoint;
    std::vector<vtkIdType> firstCell;
    // The connectivity as filled, once a fish has been hidden.
    vtkSmartPointer<vtkTypeInt32Array> filledIds;
    size_t bytes = 0;
    bool filled = false;
  };
  Level& level(FishDetail d) { return levels[static_cast<int>(d)]; }
  const Level& level(FishDetail d) const { return levels[static_cast<int>(d)]; }
  // Gathers the surfaces into the mesh of `detail` (Full or Body).
  void GatherSurfaces(FishDetail detail);
  void MakeDots();
  // The dots of the fish shown.
  void ShowDots();
  // Hides or shows fish i's cells in a filled mesh of triangles.
  void ApplyShown(Level& l, size_t i);
  void UpdateActorVisibility();

  std::vector<Fish*> fishes;
  std::vector<std::array<double, 6>> bounds;
  std::array<double, 6> allBounds{{1, -1, 1, -1, 1, -1}};
  double largestRadius = 0.0;
  std::vector<char> shown;
  int shownCount = 0;
  bool table = false;
  std::array<Level, kFishDetails> levels;
  FishDetail shownDetail = FishDetail::Dot;
};

#endif

#ifndef SHOALMARK_SCENE_FISHBATCH_H
#define SHOALMARK_SCENE_FISHBATCH_H

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "scene/ScenePickMap.h"

class Fish;
class vtkActor;
class vtkDataArray;
class vtkPolyDataMapper;
class vtkRenderer;
class vtkTypeInt32Array;
class vtkWindow;

// How much of each fish a batch draws: the whole surface at the class-wide
// level of detail, the body without the eyes at level 0 (the same triangles
// as the body of the whole surface at level 0), or one dot in the fish's
// colour (drawn by the batch's FishDots).
enum class FishDetail
{
  Full = 0,
  Body = 1,
  Dot = 2
};
constexpr int kFishDetails = 3;

// Many fish drawn as one mesh through one actor: their surfaces placed at
// their offsets and scales (points in world coordinates, normals as built,
// colours as each fish's own mapper would map them), one after another, so
// that fish i owns a consecutive range of the mesh's cells.
//
// A frame of thousands of fish costs about what one mesh of their triangles
// costs, instead of a draw (and an actor, a mapper, a pipeline) per fish.
// The picture is the fish's own: the same surfaces, lighting, Phong shading
// and back-face culling; colours mapped through each fish's table (RGB mode)
// come out as the same 8-bit colours. Fish coloured by their property (HSI
// mode, a colour of their own each) carry their colour at every point, in
// 8 bits: they share batches as table-coloured fish do, where a batch per
// colour would be a batch per fish, and come out within two levels of
// 255 of their own actors' unrounded colours.
//
// Take() finds the fish's bounds without building a surface; FillDetail()
// builds the full surfaces or the bodies of the batch's fish when they are
// to be drawn (each detail a mesh and mapper of its own, made then), and
// ReleaseDetail() lets go of them again (they are built anew, the same, when
// next wanted). The actor draws the detail shown (SetShownDetail); at Dot
// it is hidden and the batch's fish are dots of its FishDots.
//
// Lying flat (the map view) turns every fish of every level, those built
// later as well, and the bounds with them; standing again gives back the
// very points, normals and bounds the batch had.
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

  // Takes `fish` (all prepared or built, all SameDrawing) and their bounds;
  // no surface is built.
  void Take(const std::vector<Fish*>& fish);
  // Take() and the full surfaces at once, shown (the bounds as drawn).
  void Fill(const std::vector<Fish*>& fish);

  bool HasDetail(FishDetail detail) const;
  // Builds the meshes of `detail` (Full or Body; nothing for Dot).
  void FillDetail(FishDetail detail);
  // Lets go of the meshes of `detail` and of their buffers in `window`
  // (Full or Body; the window may be null when nothing was drawn).
  void ReleaseDetail(FishDetail detail, vtkWindow* window);
  // Memory the meshes of `detail` take, in main memory and (about as much
  // again) in their drawn buffers; 0 while not filled.
  size_t GetDetailBytes(FishDetail detail) const;

  // The detail the batch is drawn at: its actor draws Full or Body (which
  // must be filled), and is hidden at Dot; it is hidden as well while the
  // batch shows no fish.
  void SetShownDetail(FishDetail detail);
  FishDetail GetShownDetail() const { return shownDetail; }
  // Hands the buffers of the detail shown to `renderer` now (BatchMapper::
  // Upload) rather than at the next draw; nothing while the actor is hidden.
  void Upload(vtkRenderer* renderer);

  vtkActor* GetActor() const { return actor; }
  // The mesh of the full surfaces (built when asked for), or of `detail`
  // (null while not filled, and for Dot).
  vtkPolyData* GetMesh() const;
  vtkPolyData* GetMesh(FishDetail detail) const;
  int GetNumberOfFish() const { return static_cast<int>(fishes.size()); }
  Fish* GetFish(int i) const { return fishes[i]; }
  // The cells of fish i in the full surfaces' mesh, or in that of `detail`
  // (0 while not filled).
  vtkIdType GetFirstCell(int i) const { return GetFirstCell(FishDetail::Full, i); }
  vtkIdType GetNumberOfCells(int i) const { return GetNumberOfCells(FishDetail::Full, i); }
  vtkIdType GetFirstCell(FishDetail detail, int i) const;
  vtkIdType GetNumberOfCells(FishDetail detail, int i) const;
  // World bounds of fish i: as drawn once the full surfaces were built,
  // before that bounds that hold it (Fish::GetLocalBounds).
  const double* GetFishBounds(int i) const { return bounds[i].data(); }
  // Each fish turned about its own centre so that the side it shows a
  // viewer looking along the rows (-z) faces up (+y), for the flat map seen
  // from above; off, the fish stand as built (their very points again).
  // Every level, filled now or later, and the bounds (of each fish and of
  // all) follow.
  void SetLyingFlat(bool on);
  bool GetLyingFlat() const { return lying; }
  // The world bounds of all its fish (as Take found them, turned while
  // lying flat), and the largest radius of a sphere around one fish's bounds.
  const double* GetBounds() const { return allBounds.data(); }
  double GetLargestFishRadius() const { return largestRadius; }
  // Whether fish i is drawn (see SyncVisibility), and how many are.
  bool IsFishShown(int i) const { return shown[i] != 0; }
  int GetNumberOfShownFish() const { return shownCount; }
  // Counts the changes of the fish shown.
  unsigned GetShownVersion() const { return shownVersion; }
  // Whether the fish are coloured through their tables (RGB mode) rather
  // than each in its one colour (HSI mode).
  bool IsTableColoured() const { return table; }

  // A fish whose own actor has been made (Fish::GetActor) and hidden is left
  // out of the batch's picture until its actor is shown again; its cells keep
  // their numbers (they draw nothing meanwhile). The batch's actor is hidden
  // while it shows no fish. True when the picture changed.
  bool SyncVisibility();

  // PickableFish: the fish of a cell of the mesh drawn.
  int FishOfCell(const vtkProp* prop, vtkIdType cell) const override;
  int FishAtDisplayPoint(const vtkProp*, vtkRenderer*, double, double, double&) const override
  {
    return -1;
  }
  const double* FishBounds(int fish) const override { return GetFishBounds(fish); }
  const double* PropBounds() const override { return GetBounds(); }

private:
  struct Level
  {
    vtkSmartPointer<vtkPolyData> mesh;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    std::vector<vtkIdType> firstPoint;
    std::vector<vtkIdType> firstCell;
    // The connectivity as filled, once a fish has been hidden.
    vtkSmartPointer<vtkTypeInt32Array> filledIds;
    // While lying flat: the points and normals as gathered.
    vtkSmartPointer<vtkDataArray> uprightPoints;
    vtkSmartPointer<vtkDataArray> uprightNormals;
    size_t uprightBytes = 0;
    size_t bytes = 0;
  };
  // The level of Full or Body; null while not filled.
  Level* level(FishDetail d) const { return d == FishDetail::Dot ? nullptr : levels[int(d)].get(); }
  // Gathers the surfaces into a new level of `detail` (Full or Body).
  std::unique_ptr<Level> GatherSurfaces(FishDetail detail);
  // Hides or shows fish i's cells in a level.
  void ApplyShown(Level& l, size_t i);
  // Lays a level's fish flat (keeping its upright arrays), or stands them
  // up again.
  void LayDown(Level& l);
  void StandUp(Level& l);
  // Fish i's upright bounds `b` as it lies flat, as the turned points of
  // bounds `b` would bound it.
  std::array<double, 6> Turned(size_t i, const std::array<double, 6>& b) const;
  void UpdateActor();

  std::vector<Fish*> fishes;
  std::vector<std::array<double, 6>> bounds;
  std::array<double, 6> allBounds{{1, -1, 1, -1, 1, -1}};
  double largestRadius = 0.0;
  std::vector<char> shown;
  int shownCount = 0;
  unsigned shownVersion = 0;
  bool table = false;
  std::array<std::unique_ptr<Level>, 2> levels;
  vtkSmartPointer<vtkActor> actor;
  FishDetail shownDetail = FishDetail::Dot;
  // While lying flat: the bounds of each fish and of all, upright.
  bool lying = false;
  std::vector<std::array<double, 6>> uprightBounds;
  std::array<double, 6> uprightAllBounds{{1, -1, 1, -1, 1, -1}};
};

#endif

#ifndef SHOALMARK_SCENE_FISHBATCH_H
#define SHOALMARK_SCENE_FISHBATCH_H

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class Fish;
class vtkActor;
class vtkDataArray;
class vtkPolyDataMapper;
class vtkTypeInt32Array;

// Many fish drawn as one mesh through one actor: their final surfaces placed
// at their offsets and scales (points in world coordinates, normals as built,
// colours as each fish's own mapper would map them), one after another, so
// that fish i owns a consecutive range of the mesh's cells.
//
// A frame of thousands of fish costs about what one mesh of their triangles
// costs, instead of a draw (and an actor, a mapper, a pipeline) per fish.
// The picture is the fish's own: the same surfaces, lighting, Phong shading
// and back-face culling; colours mapped through each fish's table (RGB mode)
// come out as the same 8-bit colours. Fish coloured by their property (HSI
// mode) share a batch only with fish of the same colour (SameDrawing), which
// becomes the batch's property colour.
//
// The fish are not owned; they must outlive the batch. Fill may run for
// distinct batches on several threads at once; the rest is for the GUI thread.
class FishBatch
{
public:
  FishBatch();
  ~FishBatch();
  FishBatch(const FishBatch&) = delete;
  FishBatch& operator=(const FishBatch&) = delete;

  // Whether two built fish can be drawn in one batch.
  static bool SameDrawing(Fish* a, Fish* b);

  // Gathers the surfaces of `fish` (all built, all SameDrawing) into the mesh.
  void Fill(const std::vector<Fish*>& fish);

  vtkActor* GetActor() const { return actor; }
  vtkPolyData* GetMesh() const { return mesh; }
  int GetNumberOfFish() const { return static_cast<int>(fishes.size()); }
  Fish* GetFish(int i) const { return fishes[i]; }
  vtkIdType GetFirstCell(int i) const { return firstCell[i]; }
  vtkIdType GetNumberOfCells(int i) const { return firstCell[i + 1] - firstCell[i]; }
  // World bounds of fish i, as drawn.
  const double* GetFishBounds(int i) const { return bounds[i].data(); }
  // Each fish turned about its own centre so that the side it shows a
  // viewer looking along the rows (-z) faces up (+y), for the flat map seen
  // from above; off, the fish stand as built (their very points again).
  void SetLyingFlat(bool on);
  bool GetLyingFlat() const { return lying; }

  // Fish drawn now (see SyncVisibility).
  int GetNumberOfShownFish() const { return shownCount; }

  // A fish whose own actor has been made (Fish::GetActor) and hidden is left
  // out of the batch's picture until its actor is shown again; its cells keep
  // their numbers (they draw nothing meanwhile). The batch's actor is hidden
  // while it shows no fish. True when the picture changed.
  bool SyncVisibility();

private:
  std::vector<Fish*> fishes;
  std::vector<vtkIdType> firstPoint;
  std::vector<vtkIdType> firstCell;
  std::vector<std::array<double, 6>> bounds;
  std::vector<char> shown;
  int shownCount = 0;
  vtkSmartPointer<vtkPolyData> mesh;
  vtkSmartPointer<vtkPolyDataMapper> mapper;
  vtkSmartPointer<vtkActor> actor;
  // The connectivity as filled, once a fish has been hidden.
  vtkSmartPointer<vtkTypeInt32Array> filled;
  // While lying flat: the points, normals and bounds as filled.
  bool lying = false;
  vtkSmartPointer<vtkDataArray> uprightPoints;
  vtkSmartPointer<vtkDataArray> uprightNormals;
  std::vector<std::array<double, 6>> uprightBounds;
};

#endif

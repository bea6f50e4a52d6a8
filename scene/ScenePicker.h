#ifndef SHOALMARK_SCENE_SCENEPICKER_H
#define SHOALMARK_SCENE_SCENEPICKER_H

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

#include "scene/ScenePickMap.h"

class Grid;
class vtkActor;
class vtkCellPicker;
class vtkProp;
class vtkRenderer;

// What lies under a point of the view.
struct ScenePick
{
  enum What
  {
    Nothing,
    Fish,
    Terrain
  };
  What what = Nothing;
  // For Fish: the fish hit.
  FishRef fish;
  // The fish's node, or the terrain's node nearest to the point hit.
  int node = -1;
  int column = -1;
  int row = -1;
  // The point hit, in world coordinates.
  double position[3] = {0, 0, 0};
  // For Fish: the world bounds of the fish.
  double bounds[6] = {0, 0, 0, 0, 0, 0};
};

// Finds what is under a point of the view through the scene's pick map and
// marks the current pick in the scene: a bright box around a picked fish, a
// ring around the terrain node picked. The marks are neither pickable nor
// counted in the scene's bounds.
class ScenePicker
{
public:
  ScenePicker(vtkRenderer* renderer, vtkCellPicker* picker);
  ~ScenePicker();
  ScenePicker(const ScenePicker&) = delete;
  ScenePicker& operator=(const ScenePicker&) = delete;

  // Filled by the renderer for each scene: what is drawn, back to the fish.
  ScenePickMap& GetMap() { return map; }
  // The terrain's prop and its builder (for its nodes); null without terrain.
  void SetTerrain(vtkProp* prop, const Grid* grid);
  // Forgets the scene: the map, the terrain and the current pick.
  void Reset();

  // What is at display point (x, y) (VTK's display coordinates: pixels from
  // the lower left corner); changes nothing. The cell picker only looks at
  // the props whose bounds the ray through the point meets, which gives
  // what it would find among all props of the renderer, sooner.
  ScenePick Pick(double x, double y);
  // What pixel (x, y) shows: the nearest of what passes within the pixel's
  // half-diagonal of the ray through its centre, so that a fish covering
  // only part of the pixel (its outline, which the window's multisampling
  // draws partly in the fish's colour) is picked rather than the terrain
  // behind it. One pick.
  ScenePick PickPixel(int x, int y);
  // The same through the cell picker over every prop of the renderer.
  ScenePick PickPlain(double x, double y);
  // Props handed to the cell picker by the last Pick().
  int GetLastCandidateCount() const { return lastCandidates; }

  // Makes `pick` the current pick and marks it (Nothing clears the mark).
  void SetCurrent(const ScenePick& pick);
  const ScenePick& GetCurrent() const { return current; }
  // The mark's actor, while it is shown; null otherwise.
  vtkActor* GetMarkActor() const;

private:
  // Takes the bounds of the fish props and the terrain (once per scene).
  void TakeBounds();
  // The view's diagonal in world units at the depth of the focal point.
  double ViewDiagonal() const;
  // What the cell picker found, through the map.
  ScenePick Resolve();
  // The node nearest to a world point, across the terrain (x and z).
  bool NearestNode(const double xyz[3], int& column, int& row) const;
  void ShowMark();

  vtkRenderer* renderer;
  vtkCellPicker* picker;
  ScenePickMap map;
  vtkProp* terrain = nullptr;
  const Grid* grid = nullptr;
  ScenePick current;
  vtkSmartPointer<vtkActor> mark;
  bool markShown = false;
  std::vector<vtkProp*> props;
  std::vector<std::array<double, 6>> bounds;
  bool boundsTaken = false;
  int lastCandidates = 0;
  // The last Pick()'s ray (near and far end), its candidates and their margin.
  double lastRay[2][3] = {{0, 0, 0}, {0, 0, 0}};
  std::vector<vtkProp*> lastProps;
  double lastReach = 0.0;
};

#endif

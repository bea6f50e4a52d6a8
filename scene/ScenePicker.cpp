#include "data/ParallelLoop.h"
#include "scene/ScenePicker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellPicker.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "scene/Grid.h"

namespace {

const double kPi = 3.14159265358979323846;

// The twelve edges of a box a little larger than `b`.
vtkSmartPointer<vtkPolyData> Box(const double* b)
{
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    const double pad = 0.1 * (b[2 * k + 1] - b[2 * k]) + 0.15;
    lo[k] = b[2 * k] - pad;
    hi[k] = b[2 * k + 1] + pad;
  }
  vtkNew<vtkPoints> points;
  for (int c = 0; c < 8; ++c)
    points->InsertNextPoint(c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]);
  vtkNew<vtkCellArray> lines;
  for (int c = 0; c < 8; ++c)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(c & bit)) {
        const vtkIdType edge[2] = {c, c | bit};
        lines->InsertNextCell(2, edge);
      }
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  poly->SetPoints(points);
  poly->SetLines(lines);
  return poly;
}

// A horizontal ring of `radius` at height `lift` above `foot`, with a post
// from `foot` up to it: the terrain between the nodes may rise above them.
vtkSmartPointer<vtkPolyData> Ring(const double* foot, double radius, double lift)
{
  const int n = 48;
  vtkNew<vtkPoints> points;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * kPi * k / n;
    points->InsertNextPoint(foot[0] + radius * std::cos(a), foot[1] + lift,
                            foot[2] + radius * std::sin(a));
  }
  points->InsertNextPoint(foot);
  points->InsertNextPoint(foot[0], foot[1] + lift, foot[2]);
  vtkNew<vtkCellArray> lines;
  lines->InsertNextCell(n + 1);
  for (int k = 0; k <= n; ++k)
    lines->InsertCellPoint(k % n);
  const vtkIdType post[2] = {n, n + 1};
  lines->InsertNextCell(2, post);
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  poly->SetPoints(points);
  poly->SetLines(lines);
  return poly;
}

// Whether the segment from a to b meets the box (slab test).
bool RayMeetsBox(const double* a, const double* b, const double* box)
{
  double t0 = 0.0, t1 = 1.0;
  for (int k = 0; k < 3; ++k) {
    const double d = b[k] - a[k];
    const double lo = box[2 * k], hi = box[2 * k + 1];
    if (lo > hi)
      return false;
    if (d == 0.0) {
      if (a[k] < lo || a[k] > hi)
        return false;
      continue;
    }
    double u = (lo - a[k]) / d, v = (hi - a[k]) / d;
    if (u > v)
      std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1)
      return false;
  }
  return true;
}

} // namespace

ScenePicker::ScenePicker(vtkRenderer* renderer_, vtkCellPicker* picker_)
    : renderer(renderer_), picker(picker_), mark(vtkSmartPointer<vtkActor>::New())
{
  vtkNew<vtkPolyDataMapper> mapper;
  mark->SetMapper(mapper);
  // Unlit white, wide lines: bright against the dark background, the blue
  // terrain and fish of any colour, which the box surrounds rather than covers.
  vtkProperty* property = mark->GetProperty();
  property->LightingOff();
  property->SetColor(1.0, 1.0, 1.0);
  property->SetLineWidth(3.0f);
  mark->PickableOff();
  mark->UseBoundsOff();
}

ScenePicker::~ScenePicker()
{
  if (markShown)
    renderer->RemoveActor(mark);
}

void ScenePicker::SetTerrain(vtkProp* prop, const Grid* builder)
{
  terrain = prop;
  grid = builder;
  boundsTaken = false;
}

void ScenePicker::Reset()
{
  SetCurrent(ScenePick());
  map.Clear();
  terrain = nullptr;
  grid = nullptr;
  props.clear();
  bounds.clear();
  boundsTaken = false;
}

ScenePick ScenePicker::Pick(double x, double y)
{
  TakeBounds();
  // The pick ray, from the near to the far clipping plane.
  double ends[2][3];
  for (int k = 0; k < 2; ++k) {
    double world[4];
    renderer->SetDisplayPoint(x, y, k);
    renderer->DisplayToWorld();
    renderer->GetWorldPoint(world);
    if (world[3] == 0.0)
      return PickPlain(x, y);
    for (int i = 0; i < 3; ++i)
      ends[k][i] = world[i] / world[3];
  }
  // The cell picker takes what passes within its tolerance of the ray (a
  // share of the view's diagonal at the focal point's depth): the boxes grow
  // by twice that, for whatever lies nearer or farther.
  const double reach = 2.0 * picker->GetTolerance() * ViewDiagonal();
  picker->InitializePickList();
  lastCandidates = 0;
  lastProps.clear();
  lastReach = reach;
  std::copy(&ends[0][0], &ends[0][0] + 6, &lastRay[0][0]);
  for (size_t p = 0; p < props.size(); ++p) {
    std::array<double, 6> box = bounds[p];
    for (int k = 0; k < 3; ++k) {
      box[2 * k] -= reach;
      box[2 * k + 1] += reach;
    }
    if (RayMeetsBox(ends[0], ends[1], box.data())) {
      picker->AddPickList(props[p]);
      lastProps.push_back(props[p]);
      ++lastCandidates;
    }
  }
  ScenePick pick;
  if (lastCandidates > 0) {
    picker->PickFromListOn();
    if (picker->Pick(x, y, 0.0, renderer))
      pick = Resolve();
    picker->PickFromListOff();
  }
  picker->InitializePickList();
  // Fish drawn as dots, which the cell picker does not meet: the nearest dot
  // under the point, unless the cell picker found something nearer.
  double nearest = std::numeric_limits<double>::infinity();
  if (pick.what != ScenePick::Nothing) {
    double eye[3], direction[3];
    renderer->GetActiveCamera()->GetPosition(eye);
    renderer->GetActiveCamera()->GetDirectionOfProjection(direction);
    nearest = 0.0;
    for (int k = 0; k < 3; ++k)
      nearest += (pick.position[k] - eye[k]) * direction[k];
  }
  for (size_t p = 0; p < props.size(); ++p) {
    const PickableFish* batch = map.BatchOf(props[p]);
    if (!batch || !props[p]->GetVisibility() || !RayMeetsBox(ends[0], ends[1], bounds[p].data()))
      continue;
    double depth = 0.0;
    const int fish = batch->FishAtDisplayPoint(props[p], renderer, x, y, depth);
    const double* fishBounds = nullptr;
    ScenePick dot;
    if (fish < 0 || depth >= nearest || !map.BatchFish(props[p], fish, dot.fish, &fishBounds))
      continue;
    nearest = depth;
    dot.what = ScenePick::Fish;
    dot.node = dot.fish.node;
    if (grid && grid->GetColumns() > 0) {
      dot.column = dot.node % grid->GetColumns();
      dot.row = dot.node / grid->GetColumns();
    }
    std::copy(fishBounds, fishBounds + 6, dot.bounds);
    for (int k = 0; k < 3; ++k)
      dot.position[k] = (fishBounds[2 * k] + fishBounds[2 * k + 1]) / 2;
    pick = dot;
  }
  return pick;
}

ScenePick ScenePicker::PickPixel(int x, int y)
{
  // Through the pixel's centre, taking what passes within the pixel's
  // half-diagonal of the ray: a fish that covers only part of the pixel
  // (its outline, drawn partly in its colour by the window's multisampling)
  // is nearer than the terrain behind it, and so is picked.
  const int* size = renderer->GetRenderWindow()->GetSize();
  const double* viewport = renderer->GetViewport();
  const double pixels =
      std::hypot(size[0] * (viewport[2] - viewport[0]), size[1] * (viewport[3] - viewport[1]));
  const double tolerance = picker->GetTolerance();
  if (pixels > 0.0)
    picker->SetTolerance(std::max(tolerance, 0.71 / pixels));
  ScenePick pick = Pick(x + 0.5, y + 0.5);
  // The terrain nearer than a fish beside it (a slope in front of a cloud):
  // the fish wins where one of the samples of four-fold multisampling (the
  // window's, at the standard positions) meets it first.
  static const double samples[4][2] = {
      {0.375, 0.125}, {0.875, 0.375}, {0.125, 0.625}, {0.625, 0.875}};
  // Only where a fish's bounds come near the ray: elsewhere the terrain alone is there.
  auto fishNear = [this]() {
    for (vtkProp* prop : lastProps)
      if (map.AnyFish(prop, [this](const double* b) {
            double box[6];
            for (int k = 0; k < 3; ++k) {
              box[2 * k] = b[2 * k] - lastReach;
              box[2 * k + 1] = b[2 * k + 1] + lastReach;
            }
            return RayMeetsBox(lastRay[0], lastRay[1], box);
          }))
        return true;
    return false;
  };
  if (pick.what == ScenePick::Terrain && fishNear())
    for (const auto& at : samples) {
      const ScenePick part = Pick(x + at[0], y + at[1]);
      if (part.what == ScenePick::Fish) {
        pick = part;
        break;
      }
    }
  picker->SetTolerance(tolerance);
  return pick;
}

double ScenePicker::ViewDiagonal() const
{
  // As vtkPicker measures it: between the viewport's corners at the depth
  // of the camera's focal point.
  double focal[4];
  renderer->GetActiveCamera()->GetFocalPoint(focal);
  focal[3] = 1.0;
  renderer->SetWorldPoint(focal);
  renderer->WorldToDisplay();
  const double depth = renderer->GetDisplayPoint()[2];
  const int* size = renderer->GetRenderWindow()->GetSize();
  const double* viewport = renderer->GetViewport();
  double corners[2][3];
  for (int c = 0; c < 2; ++c) {
    renderer->SetDisplayPoint(size[0] * viewport[2 * c], size[1] * viewport[2 * c + 1], depth);
    renderer->DisplayToWorld();
    const double* w = renderer->GetWorldPoint();
    for (int k = 0; k < 3; ++k)
      corners[c][k] = w[3] != 0.0 ? w[k] / w[3] : 0.0;
  }
  return std::sqrt(vtkMath::Distance2BetweenPoints(corners[0], corners[1]));
}

ScenePick ScenePicker::PickPlain(double x, double y)
{
  picker->PickFromListOff();
  if (!picker->Pick(x, y, 0.0, renderer))
    return ScenePick();
  return Resolve();
}

void ScenePicker::TakeBounds()
{
  if (boundsTaken)
    return;
  boundsTaken = true;
  props = map.GetProps();
  if (terrain)
    props.push_back(terrain);
  bounds.resize(props.size());
  auto take = [this](size_t begin, size_t end) {
    for (size_t p = begin; p < end; ++p) {
      // A batch's props may be filled later: the bounds of all its fish.
      const PickableFish* batch = map.BatchOf(props[p]);
      const double* b = batch ? batch->PropBounds() : props[p]->GetBounds();
      if (!b || !vtkMath::AreBoundsInitialized(b)) {
        // Nothing to meet.
        bounds[p] = {1, -1, 1, -1, 1, -1};
        continue;
      }
      // A margin well beyond the cell picker's tolerance, so that no prop it
      // would find is left out.
      double diagonal = 0;
      for (int k = 0; k < 3; ++k)
        diagonal += (b[2 * k + 1] - b[2 * k]) * (b[2 * k + 1] - b[2 * k]);
      const double margin = 0.01 * std::sqrt(diagonal) + 1e-3;
      for (int k = 0; k < 3; ++k) {
        bounds[p][2 * k] = b[2 * k] - margin;
        bounds[p][2 * k + 1] = b[2 * k + 1] + margin;
      }
    }
  };
  // Asking 20,000 fish actors for their bounds takes some 75 ms on one
  // thread. Distinct actors may be asked on several threads at once (the
  // renderer builds the fish that way).
  const size_t chunk = 2048;
  const size_t threads = std::min<size_t>(static_cast<size_t>(AvailableThreads()),
                                          (props.size() + chunk - 1) / chunk);
  std::vector<std::thread> pool;
  const size_t share = threads ? (props.size() + threads - 1) / threads : 0;
  for (size_t t = 1; t < threads; ++t)
    pool.emplace_back(take, t * share, std::min(props.size(), (t + 1) * share));
  take(0, std::min(props.size(), share));
  for (std::thread& th : pool)
    th.join();
}

ScenePick ScenePicker::Resolve()
{
  ScenePick pick;
  vtkProp* prop = picker->GetViewProp();
  picker->GetPickPosition(pick.position);
  const double* fishBounds = nullptr;
  if (map.Resolve(prop, picker->GetCellId(), static_cast<int>(picker->GetFlatBlockIndex()),
                  pick.fish, &fishBounds)) {
    pick.what = ScenePick::Fish;
    pick.node = pick.fish.node;
    if (grid && grid->GetColumns() > 0) {
      pick.column = pick.node % grid->GetColumns();
      pick.row = pick.node / grid->GetColumns();
    }
    // A batch knows each fish's bounds; a prop of one fish has the fish's.
    const double* b = fishBounds ? fishBounds : prop->GetBounds();
    if (b)
      std::copy(b, b + 6, pick.bounds);
    return pick;
  }
  if (prop && prop == terrain && NearestNode(pick.position, pick.column, pick.row)) {
    pick.what = ScenePick::Terrain;
    pick.node = pick.row * grid->GetColumns() + pick.column;
  }
  return pick;
}

bool ScenePicker::NearestNode(const double xyz[3], int& column, int& row) const
{
  if (!grid)
    return false;
  double best = std::numeric_limits<double>::infinity();
  for (int r = 0; r < grid->GetRows(); ++r)
    for (int c = 0; c < grid->GetColumns(); ++c) {
      double at[3];
      if (!grid->GetNodePosition(c, r, at))
        continue;
      const double d = (at[0] - xyz[0]) * (at[0] - xyz[0]) + (at[2] - xyz[2]) * (at[2] - xyz[2]);
      if (d < best) {
        best = d;
        column = c;
        row = r;
      }
    }
  return best < std::numeric_limits<double>::infinity();
}

void ScenePicker::SetCurrent(const ScenePick& pick)
{
  current = pick;
  ShowMark();
}

vtkActor* ScenePicker::GetMarkActor() const
{
  return markShown ? mark.Get() : nullptr;
}

void ScenePicker::ShowMark()
{
  vtkSmartPointer<vtkPolyData> shape;
  if (current.what == ScenePick::Fish) {
    shape = Box(current.bounds);
  } else if (current.what == ScenePick::Terrain && grid) {
    double at[3];
    if (grid->GetNodePosition(current.column, current.row, at)) {
      // Above the highest of the node and its neighbours, so that no slope hides it.
      double top = at[1];
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          double near[3];
          if (grid->GetNodePosition(current.column + dc, current.row + dr, near))
            top = std::max(top, near[1]);
        }
      const double radius = std::max(0.3 * grid->GetNodeDist(), 0.5);
      shape = Ring(at, radius, top - at[1] + 0.1 * radius);
    }
  }
  // The scene may have been cleared of all props since the mark was added.
  markShown = markShown && renderer->HasViewProp(mark);
  if (!shape) {
    if (markShown)
      renderer->RemoveActor(mark);
    markShown = false;
    return;
  }
  vtkPolyDataMapper::SafeDownCast(mark->GetMapper())->SetInputData(shape);
  if (!markShown)
    renderer->AddActor(mark);
  markShown = true;
}

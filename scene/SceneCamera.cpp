#include "scene/SceneCamera.h"

#include <algorithm>
#include <cmath>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "scene/SceneLegend.h"

namespace {

// The oblique view looks down at 45 degrees along the rows (against z), so
// that the fish show their sides; its view up is the world's, as the terrain
// style expects. The top view looks straight down, the rows running down the
// picture.
const double obliqueDirection[3] = {0.0, -0.70710678118654752, -0.70710678118654752};
const double worldUp[3] = {0.0, 1.0, 0.0};
const double topDirection[3] = {0.0, -1.0, 0.0};
const double topUp[3] = {0.0, 0.0, -1.0};

// Grows `into` to hold `b`; bounds that hold nothing (min above max) add nothing.
void UniteBounds(double into[6], const double* b)
{
  if (!b || !vtkMath::AreBoundsInitialized(b))
    return;
  if (!vtkMath::AreBoundsInitialized(into)) {
    std::copy(b, b + 6, into);
    return;
  }
  for (int k = 0; k < 6; k += 2) {
    into[k] = std::min(into[k], b[k]);
    into[k + 1] = std::max(into[k + 1], b[k + 1]);
  }
}

} // namespace

SceneCamera::SceneCamera(vtkRenderer* renderer_, vtkRenderWindow* window_)
    : renderer(renderer_), window(window_)
{
}

bool SceneCamera::KeepsView(bool built, const std::string& somName) const
{
  const std::string som = built ? somName : std::string();
  return keepView && built && !viewedSom.empty() && som == viewedSom;
}

void SceneCamera::PlaceAfterRender(bool built, const std::string& somName,
                                   vtkActorCollection* terrain)
{
  const std::string som = built ? somName : std::string();
  const bool keep = KeepsView(built, somName);
  viewedSom = som;
  const double before = viewedSize;
  viewedSize = built ? SceneSize() : 0.0;
  if (keep && WhereViewLeftIt()) {
    // Nobody moved the camera since a view placed it: the same view, fitted
    // to the new scene.
    const Fit last = fit;
    LookAlong(last.direction, last.up, terrain);
    fit.pending = last.pending;
    return;
  }
  if (keep && before > 0.0 && (viewedSize > 2.0 * before || viewedSize < before / 2.0)) {
    // Another scale (the automatic node distance of another type, say): the
    // place the camera was left at shows a corner of the new scene or a speck
    // of it. The whole scene from the direction the camera looks in.
    vtkCamera* camera = renderer->GetActiveCamera();
    double direction[3], up[3];
    camera->GetDirectionOfProjection(direction);
    camera->GetViewUp(up);
    LookAlong(direction, up, terrain);
    fit.pending = true;
    return;
  }
  if (keep) {
    // The scene may have grown: nothing of it is cut away by the clipping planes.
    renderer->ResetCameraClippingRange();
    return;
  }
  renderer->GetActiveCamera()->ParallelProjectionOff();
  renderer->ResetCamera();
  if (!built)
    return;
  // The start view: the oblique one.
  LookAlong(obliqueDirection, worldUp, terrain);
  fit.pending = true;
}

void SceneCamera::ObliqueView(vtkActorCollection* terrain)
{
  renderer->GetActiveCamera()->ParallelProjectionOff();
  LookAlong(obliqueDirection, worldUp, terrain);
  fit.pending = true;
}

void SceneCamera::TopView(vtkActorCollection* terrain)
{
  renderer->GetActiveCamera()->ParallelProjectionOff();
  LookAlong(topDirection, topUp, terrain);
  fit.pending = true;
}

void SceneCamera::MapView(vtkActorCollection* terrain)
{
  renderer->GetActiveCamera()->ParallelProjectionOn();
  LookAlong(topDirection, topUp, terrain);
  fit.pending = true;
}

void SceneCamera::Refit(vtkActorCollection* terrain)
{
  if (fit.size[0] <= 0 || !WhereViewLeftIt())
    return;
  const Fit last = fit;
  LookAlong(last.direction, last.up, terrain);
  fit.pending = last.pending;
}

void SceneCamera::ResetView()
{
  renderer->ResetCamera();
}

bool SceneCamera::RefitIfReshaped(vtkActorCollection* terrain)
{
  // A view fitted while the widget was hidden was fitted to another shape;
  // one nobody moved since follows the window's new shape.
  const bool resized = window->GetSize()[0] != fit.size[0] || window->GetSize()[1] != fit.size[1];
  const bool reshaped = resized && (fit.pending || (fit.size[0] > 0 && WhereViewLeftIt()));
  fit.pending = false;
  if (reshaped) {
    const Fit last = fit;
    LookAlong(last.direction, last.up, terrain);
  }
  return reshaped;
}

void SceneCamera::LookAlong(const double direction[3], const double up[3],
                            vtkActorCollection* terrain)
{
  double bounds[6];
  renderer->ComputeVisiblePropBounds(bounds);
  LookAt(direction, up, bounds, terrain);
}

void SceneCamera::LookAt(const double direction[3], const double up[3], double bounds[6],
                         vtkActorCollection* terrain)
{
  if (!vtkMath::AreBoundsInitialized(bounds))
    return;
  // The terrain's centre where there is a terrain, else the scene's.
  double centre[3];
  double ground[6];
  vtkMath::UninitializeBounds(ground);
  if (terrain) {
    terrain->InitTraversal();
    while (vtkActor* actor = terrain->GetNextActor())
      if (actor->GetVisibility())
        UniteBounds(ground, actor->GetBounds());
  }
  const double* middle = vtkMath::AreBoundsInitialized(ground) ? ground : bounds;
  for (int k = 0; k < 3; ++k)
    centre[k] = (middle[2 * k] + middle[2 * k + 1]) / 2.0;
  // The sphere around that centre holding every corner of the scene fits the
  // narrower of the two view angles.
  double radius = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {bounds[corner & 1], bounds[2 + ((corner >> 1) & 1)],
                         bounds[4 + ((corner >> 2) & 1)]};
    radius = std::max(radius, std::sqrt(vtkMath::Distance2BetweenPoints(p, centre)));
  }
  if (radius <= 0.0)
    radius = 1.0;
  vtkCamera* camera = renderer->GetActiveCamera();
  camera->SetWindowCenter(0.0, 0.0);
  std::copy(direction, direction + 3, fit.direction);
  std::copy(up, up + 3, fit.up);
  fit.size[0] = window->GetSize()[0];
  fit.size[1] = window->GetSize()[1];
  double angle = vtkMath::RadiansFromDegrees(camera->GetViewAngle());
  const double aspect = renderer->GetTiledAspectRatio();
  if (aspect > 0.0 && aspect < 1.0)
    angle = 2.0 * std::atan(std::tan(angle / 2.0) * aspect);
  const double distance = radius / std::sin(angle / 2.0);
  double dir[3] = {direction[0], direction[1], direction[2]};
  vtkMath::Normalize(dir);
  camera->SetFocalPoint(centre);
  camera->SetPosition(centre[0] - dir[0] * distance, centre[1] - dir[1] * distance,
                      centre[2] - dir[2] * distance);
  camera->SetViewUp(up[0], up[1], up[2]);
  camera->SetParallelScale(radius);
  renderer->ResetCameraClippingRange(bounds);

  // The sphere leaves much of the view empty: come closer until the scene's
  // corners fill about nine tenths of it (a few steps, as perspective makes
  // the near corners grow faster), never so close that a corner could get
  // behind the camera.
  for (int step = 0; step < 6; ++step) {
    double reach = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
      renderer->SetWorldPoint(bounds[corner & 1], bounds[2 + ((corner >> 1) & 1)],
                              bounds[4 + ((corner >> 2) & 1)], 1.0);
      renderer->WorldToView();
      const double* v = renderer->GetViewPoint();
      reach = std::max({reach, std::abs(v[0]), std::abs(v[1])});
    }
    if (reach <= 0.0 || (reach > 0.86 && reach <= 0.92))
      break;
    const double factor = std::min(std::max(0.9 / reach, 0.5), 2.0);
    if (camera->GetParallelProjection()) {
      camera->SetParallelScale(camera->GetParallelScale() / factor);
    } else {
      if (camera->GetDistance() / factor < radius * 1.05)
        break;
      camera->Dolly(factor);
    }
    renderer->ResetCameraClippingRange(bounds);
  }
  KeepClearOfLegend(bounds);
  camera->GetPosition(fit.position);
  camera->GetFocalPoint(fit.focal);
}

double SceneCamera::SceneSize() const
{
  double bounds[6];
  renderer->ComputeVisiblePropBounds(bounds);
  if (!vtkMath::AreBoundsInitialized(bounds))
    return 0.0;
  double sum = 0.0;
  for (int k = 0; k < 3; ++k)
    sum += (bounds[2 * k + 1] - bounds[2 * k]) * (bounds[2 * k + 1] - bounds[2 * k]);
  return std::sqrt(sum);
}

void SceneCamera::KeepClearOfLegend(double bounds[6])
{
  if (!legend || !legend->GetVisible())
    return;
  const std::vector<SceneLegend::Box> taken = legend->Arrange();
  const double width = window->GetSize()[0], height = window->GetSize()[1];
  if (width < 1 || height < 1)
    return;
  // Room for a mark beside each side of the map, and a little air.
  const double gap = std::max(4.0, 0.01 * std::min(width, height));
  const double padX = legend->GetMarkWidth() + gap, padY = legend->GetMarkHeight() + gap;
  vtkCamera* camera = renderer->GetActiveCamera();
  auto projected = [&](SceneLegend::Box& box) {
    box = SceneLegend::Box();
    for (int corner = 0; corner < 8; ++corner) {
      renderer->SetWorldPoint(bounds[corner & 1], bounds[2 + ((corner >> 1) & 1)],
                              bounds[4 + ((corner >> 2) & 1)], 1.0);
      renderer->WorldToDisplay();
      const double* d = renderer->GetDisplayPoint();
      box.x0 = corner == 0 ? d[0] : std::min(box.x0, d[0]);
      box.x1 = corner == 0 ? d[0] : std::max(box.x1, d[0]);
      box.y0 = corner == 0 ? d[1] : std::min(box.y0, d[1]);
      box.y1 = corner == 0 ? d[1] : std::max(box.y1, d[1]);
    }
  };
  SceneLegend::Box scene;
  projected(scene);
  const double sceneWidth = std::max(scene.x1 - scene.x0, 1.0);
  const double sceneHeight = std::max(scene.y1 - scene.y0, 1.0);

  // The free rectangles between the legend's boxes: the one in which the
  // scene can be drawn largest.
  std::vector<double> lefts{0.0}, rights{width}, bottoms{0.0}, tops{height};
  for (const SceneLegend::Box& b : taken) {
    lefts.push_back(b.x1);
    rights.push_back(b.x0);
    bottoms.push_back(b.y1);
    tops.push_back(b.y0);
  }
  SceneLegend::Box free;
  double best = -1.0;
  for (double x0 : lefts)
    for (double x1 : rights)
      for (double y0 : bottoms)
        for (double y1 : tops) {
          SceneLegend::Box r{x0, y0, x1, y1};
          if (x1 - x0 <= 2 * padX || y1 - y0 <= 2 * padY)
            continue;
          bool clear = true;
          for (const SceneLegend::Box& b : taken)
            clear = clear && !r.Meets(b);
          const double scale =
              std::min((x1 - x0 - 2 * padX) / sceneWidth, (y1 - y0 - 2 * padY) / sceneHeight);
          if (clear && scale > best) {
            best = scale;
            free = r;
          }
        }
  if (best <= 0.0)
    return;
  const double room[4] = {free.x0 + padX, free.y0 + padY, free.x1 - padX, free.y1 - padY};

  // Scale, then shift the picture (through the window centre, which moves
  // the image without turning the camera) until the scene lies in the room;
  // a few steps, as perspective does not scale evenly.
  double centre[2] = {0.0, 0.0};
  for (int step = 0; step < 8; ++step) {
    projected(scene);
    const double factor = std::min((room[2] - room[0]) / std::max(scene.x1 - scene.x0, 1.0),
                                   (room[3] - room[1]) / std::max(scene.y1 - scene.y0, 1.0));
    const double dx = (room[0] + room[2]) / 2 - (scene.x0 + scene.x1) / 2;
    const double dy = (room[1] + room[3]) / 2 - (scene.y0 + scene.y1) / 2;
    const bool inside = scene.x0 >= room[0] - 0.5 && scene.x1 <= room[2] + 0.5 &&
                        scene.y0 >= room[1] - 0.5 && scene.y1 <= room[3] + 0.5;
      if (inside && factor < 1.05)
      break;
    if (factor < 0.999 || factor > 1.05) {
      const double f = factor * 0.995;
      if (camera->GetParallelProjection())
        camera->SetParallelScale(camera->GetParallelScale() / f);
      else if (f < 1.0)
        camera->Dolly(f); // never closer than the fit above, which keeps the corners before it
    }
    camera->GetWindowCenter(centre);
    camera->SetWindowCenter(centre[0] - 2.0 * dx / width, centre[1] - 2.0 * dy / height);
    renderer->ResetCameraClippingRange(bounds);
  }
}

bool SceneCamera::WhereViewLeftIt() const
{
  vtkCamera* camera = renderer->GetActiveCamera();
  double position[3], focal[3], up[3];
  camera->GetPosition(position);
  camera->GetFocalPoint(focal);
  camera->GetViewUp(up);
  const double scale = std::max(1.0, camera->GetDistance()) * 1e-9;
  for (int k = 0; k < 3; ++k)
    if (std::abs(position[k] - fit.position[k]) > scale ||
        std::abs(focal[k] - fit.focal[k]) > scale || std::abs(up[k] - fit.up[k]) > 1e-9)
      return false;
  return true;
}

#include "scene/FishDetailChoice.h"

#include <algorithm>
#include <cmath>

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkRenderer.h>

FishDetailChoice::FishDetailChoice(vtkRenderer* renderer)
{
  vtkCamera* camera = renderer->GetActiveCamera();
  camera->GetPosition(eye);
  camera->GetDirectionOfProjection(direction);
  parallel = camera->GetParallelProjection() != 0;
  const int* size = renderer->GetSize();
  const double height = std::max(1, size[1]);
  if (parallel) {
    pixelsPerUnit = height / (2.0 * std::max(1e-12, camera->GetParallelScale()));
  } else {
    const double angle = vtkMath::RadiansFromDegrees(camera->GetViewAngle());
    pixelsPerUnit = height / (2.0 * std::tan(angle / 2.0));
  }
  nearest = std::max(1e-9, camera->GetClippingRange()[0]);
  camera->GetFrustumPlanes(renderer->GetTiledAspectRatio(), planes);
}

double FishDetailChoice::Pixels(const double b[6], double radius) const
{
  if (b[0] > b[1])
    return -1.0;
  // Outside one of the frustum's planes (a, b, c, d with ax + by + cz + d >= 0
  // inside): every corner on its outer side.
  for (int p = 0; p < 6; ++p) {
    const double* plane = planes + 4 * p;
    bool inside = false;
    for (int corner = 0; corner < 8 && !inside; ++corner) {
      const double x = b[corner & 1], y = b[2 + ((corner >> 1) & 1)],
                   z = b[4 + ((corner >> 2) & 1)];
      inside = plane[0] * x + plane[1] * y + plane[2] * z + plane[3] >= 0.0;
    }
    if (!inside)
      return -1.0;
  }
  if (parallel)
    return 2.0 * radius * pixelsPerUnit;
  // The depth of the nearest corner, less the radius: no fish of the bounds
  // is nearer than that.
  double depth = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {b[corner & 1], b[2 + ((corner >> 1) & 1)], b[4 + ((corner >> 2) & 1)]};
    const double z = (p[0] - eye[0]) * direction[0] + (p[1] - eye[1]) * direction[1] +
                     (p[2] - eye[2]) * direction[2];
    depth = corner == 0 ? z : std::min(depth, z);
  }
  depth = std::max(depth - radius, nearest);
  return 2.0 * radius * pixelsPerUnit / depth;
}

FishDetail FishDetailChoice::Wanted(double pixels, bool moving)
{
  if (pixels >= kFullPixels)
    return FishDetail::Full;
  if (pixels >= kBodyPixels && !moving)
    return FishDetail::Body;
  return FishDetail::Dot;
}

float FishDetailChoice::DotSize(double pixels)
{
  // A fish is about 0.9 of its sphere's diameter long and 0.4 high.
  const double side = std::sqrt(0.36 * 0.5) * std::max(0.0, pixels);
  return static_cast<float>(std::min(4.0, std::max(1.0, std::round(side))));
}

/*
 * Draws the fish of several batches as single points through one actor, and answers picks on them.
 * Take numbers the fish across the batches and colours them, then runs Place, which puts a point
 * at each fish's centre, and Update, which chooses the points that get a vertex cell. A fish's
 * number is also its point's index, while a cell's number is a position in the list of drawn fish,
 * so picks by cell go through that list. Later, Place has to follow a change of the batches'
 * bounds, and Update a change of their detail or shown fish.
 */
#include "scene/FishDots.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTypeInt32Array.h>
#include <vtkUnsignedCharArray.h>

#include "glyph/Fish.h"
#include "scene/FishBatch.h"
#include "vtkext/BatchMapper.h"

namespace {

// A dot stands for a fish of a few pixels: its body colour as the lit side
// of the fish shows it on average (lit from the camera, the side's normals
// turn away from the light towards its rim).
const double kDotShade = 0.75;

} // namespace

FishDots::FishDots()
    : mesh(vtkSmartPointer<vtkPolyData>::New()), mapper(vtkSmartPointer<BatchMapper>::New()),
      actor(vtkSmartPointer<vtkActor>::New())
{
  mapper->SetInputData(mesh);
  // The mesh changes only through this class, which marks it modified.
  mapper->StaticOn();
  mapper->ScalarVisibilityOn();
  // In the default mode unsigned char scalars are used directly as colours, so the RGBA values
  // made in Take reach the screen without a lookup table.
  mapper->SetColorModeToDefault();
  mapper->SetScalarModeToUsePointData();
  actor->SetMapper(mapper);
  // The colours carry an alpha component; this settles that the actor belongs to the opaque pass.
  actor->ForceOpaqueOn();
  actor->GetProperty()->LightingOff();
  actor->GetProperty()->SetPointSize(1.0f);
  actor->VisibilityOff();
}

FishDots::~FishDots() = default;

void FishDots::Take(const std::vector<FishBatch*>& taken)
{
  batches = taken;
  fishBatch.clear();
  fishIndex.clear();
  drawn.clear();
  // An empty record differs from that of one or more batches, so the Update at the end of Take
  // rebuilds the cells even if the new batches have the same states as the old.
  madeFor.clear();
  for (size_t k = 0; k < batches.size(); ++k)
    for (int i = 0; i < batches[k]->GetNumberOfFish(); ++i) {
      fishBatch.push_back(static_cast<int>(k));
      fishIndex.push_back(i);
    }
  const vtkIdType n = static_cast<vtkIdType>(fishBatch.size());
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetName("fish colour");
  colours->SetNumberOfComponents(4);
  colours->SetNumberOfTuples(n);
  for (vtkIdType f = 0; f < n; ++f) {
    const FishBatch* batch = batches[fishBatch[f]];
    // The body colour, of the table or of the property alike (both are
    // what Fish::GetBodyColour gives).
    const float* body = batch->GetFish(fishIndex[f])->GetBodyColour();
    unsigned char* rgba = colours->GetPointer(4 * f);
    // Adding 0.5 before the cast rounds to the nearest level: a component of 0.5 gives 95.625 +
    // 0.5 = 96.125, stored as 96. The clamp keeps the cast within a byte.
    for (int k = 0; k < 3; ++k)
      rgba[k] = static_cast<unsigned char>(
          std::min(255.0, std::max(0.0, kDotShade * body[k] * 255.0 + 0.5)));
    rgba[3] = 255;
  }
  mesh->Initialize();
  mesh->GetPointData()->SetScalars(colours);
  vtkNew<vtkCellArray> none;
  mesh->SetVerts(none);
  Place();
  // Taken batches are at Dot.
  Update(1.0f);
}

void FishDots::Place()
{
  // Reversed limits, so that the first batch's bounds replace them; with no batches they stay
  // reversed.
  const double big = std::numeric_limits<double>::max();
  allBounds = {big, -big, big, -big, big, -big};
  for (const FishBatch* batch : batches) {
    const double* b = batch->GetBounds();
    for (int e = 0; e < 3; ++e) {
      allBounds[2 * e] = std::min(allBounds[2 * e], b[2 * e]);
      allBounds[2 * e + 1] = std::max(allBounds[2 * e + 1], b[2 * e + 1]);
    }
  }
  const vtkIdType n = static_cast<vtkIdType>(fishBatch.size());
  vtkNew<vtkFloatArray> xyz;
  xyz->SetNumberOfComponents(3);
  xyz->SetNumberOfTuples(n);
  // Hidden fish get a point too. This keeps point f for fish f, so Update can change who is drawn
  // by replacing the cells alone.
  for (vtkIdType f = 0; f < n; ++f) {
    const double* b = batches[fishBatch[f]]->GetFishBounds(fishIndex[f]);
    for (int k = 0; k < 3; ++k)
      xyz->SetValue(3 * f + k, static_cast<float>((b[2 * k] + b[2 * k + 1]) / 2));
  }
  vtkNew<vtkPoints> points;
  points->SetData(xyz);
  mesh->SetPoints(points);
  mesh->Modified();
  // The cast relies on the constructor having made the mapper a BatchMapper.
  static_cast<BatchMapper*>(mapper.Get())->SetFixedBounds(allBounds.data());
}

void FishDots::Update(float pixels)
{
  std::vector<std::pair<bool, unsigned>> now(batches.size());
  for (size_t k = 0; k < batches.size(); ++k)
    now[k] = {batches[k]->GetShownDetail() == FishDetail::Dot, batches[k]->GetShownVersion()};
  // Rebuilding is skipped while each batch's state is unchanged; a new dot size alone leaves the
  // cells as they are.
  if (now != madeFor) {
    madeFor.swap(now);
    drawn.clear();
    for (size_t f = 0; f < fishBatch.size(); ++f) {
      const FishBatch* batch = batches[fishBatch[f]];
      if (batch->GetShownDetail() == FishDetail::Dot && batch->IsFishShown(fishIndex[f]))
        drawn.push_back(static_cast<int>(f));
    }
    vtkNew<vtkTypeInt32Array> offsets;
    vtkNew<vtkTypeInt32Array> ids;
    // One offset more than there are cells, the last closing the final cell. With fish 0, 2 and 5
    // drawn, the offsets are 0, 1, 2, 3 and the ids 0, 2, 5, so cell 1 is fish 2.
    offsets->SetNumberOfTuples(static_cast<vtkIdType>(drawn.size()) + 1);
    ids->SetNumberOfTuples(static_cast<vtkIdType>(drawn.size()));
    for (size_t c = 0; c < drawn.size(); ++c) {
      offsets->SetValue(static_cast<vtkIdType>(c), static_cast<vtkTypeInt32>(c));
      ids->SetValue(static_cast<vtkIdType>(c), drawn[c]);
    }
    offsets->SetValue(static_cast<vtkIdType>(drawn.size()),
                      static_cast<vtkTypeInt32>(drawn.size()));
    vtkNew<vtkCellArray> verts;
    verts->SetData(offsets, ids);
    mesh->SetVerts(verts);
    mesh->Modified();
  }
  vtkProperty* property = actor->GetProperty();
  if (property->GetPointSize() != pixels)
    property->SetPointSize(pixels);
  const bool visible = !drawn.empty();
  if (actor->GetVisibility() != visible)
    actor->SetVisibility(visible);
}

int FishDots::FishOfCell(const vtkProp* prop, vtkIdType cell) const
{
  if (prop != actor.Get() || cell < 0 || cell >= static_cast<vtkIdType>(drawn.size()))
    return -1;
  const int f = drawn[cell];
  // A fish hidden since the dots were last made (a pick before the frame).
  return batches[fishBatch[f]]->IsFishShown(fishIndex[f]) ? f : -1;
}

int FishDots::FishAtDisplayPoint(const vtkProp* prop, vtkRenderer* renderer, double x, double y,
                                 double& depth) const
{
  if (prop != actor.Get() || !renderer)
    return -1;
  vtkCamera* camera = renderer->GetActiveCamera();
  double eye[3], direction[3];
  camera->GetPosition(eye);
  camera->GetDirectionOfProjection(direction);
  // A dot covers the pixels whose centres lie within half its size of it.
  const double half = actor->GetProperty()->GetPointSize() / 2.0;
  vtkPoints* centres = mesh->GetPoints();
  int best = -1;
  for (int f : drawn) {
    // A fish hidden since the dots were last made (a pick before the frame).
    if (!batches[fishBatch[f]]->IsFishShown(fishIndex[f]))
      continue;
    double p[3];
    centres->GetPoint(f, p);
    renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    if (std::abs(d[0] - x) > half || std::abs(d[1] - y) > half)
      continue;
    const double z = (p[0] - eye[0]) * direction[0] + (p[1] - eye[1]) * direction[1] +
                     (p[2] - eye[2]) * direction[2];
    // Depth is measured along the view direction, and points at or behind the eye are passed over.
    // The caller's depth is not read before a first hit and stays untouched without one; at equal
    // depth the lower fish number wins.
    if (z > 0 && (best < 0 || z < depth)) {
      best = f;
      depth = z;
    }
  }
  return best;
}

const double* FishDots::FishBounds(int fish) const
{
  // The number is not checked here: it must be one that a pick returned, not -1.
  return batches[fishBatch[fish]]->GetFishBounds(fishIndex[fish]);
}

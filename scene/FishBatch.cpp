#include "scene/FishBatch.h"

#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "vtkext/BatchMapper.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTypeInt32Array.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <limits>

namespace {

// The 8-bit colour the fish's own mapper makes of a point scalar
// (Fish::ApplyColours): its three-entry table (body colour, black pupil, white
// eyeball) over the range [0, 3], as vtkLookupTable stores and indexes it.
// Fish scalars lie in [0, 2].
struct TableColours
{
  explicit TableColours(const float* body)
  {
    for (int k = 0; k < 3; ++k) {
      entry[0][k] = static_cast<unsigned char>(static_cast<double>(body[k]) * 255.0 + 0.5);
      entry[1][k] = 0;
      entry[2][k] = 255;
    }
    for (auto& e : entry)
      e[3] = 255;
  }
  const unsigned char* operator()(float scalar) const
  {
    const double range[2] = {0.0, 3.0};
    const double scale = 3 / (range[1] - range[0]);
    const auto index = static_cast<int>((scalar - range[0]) * scale);
    return entry[std::min(std::max(index, 0), 2)];
  }
  unsigned char entry[3][4];
};

bool HasScalars(Fish* fish)
{
  const FishMesh* m = fish->GetMesh();
  return m && !m->scalars.empty();
}

} // namespace

FishBatch::FishBatch()
    : mesh(vtkSmartPointer<vtkPolyData>::New()), mapper(vtkSmartPointer<BatchMapper>::New()),
      actor(vtkSmartPointer<vtkActor>::New())
{
  mapper->SetInputData(mesh);
  // The mesh changes only through this class, which marks it modified.
  mapper->StaticOn();
  actor->SetMapper(mapper);
  actor->GetProperty()->SetInterpolationToPhong();
  actor->GetProperty()->BackfaceCullingOn();
  actor->ForceOpaqueOn();
}

FishBatch::~FishBatch() = default;

bool FishBatch::SameDrawing(Fish* a, Fish* b)
{
  const bool tableA = HasScalars(a);
  const bool tableB = HasScalars(b);
  if (tableA != tableB)
    return false;
  if (tableA)
    return true;
  const float* ca = a->GetBodyColour();
  const float* cb = b->GetBodyColour();
  return ca[0] == cb[0] && ca[1] == cb[1] && ca[2] == cb[2];
}

void FishBatch::Fill(const std::vector<Fish*>& fish)
{
  fishes = fish;
  const size_t n = fishes.size();
  firstPoint.assign(n + 1, 0);
  firstCell.assign(n + 1, 0);
  bounds.assign(n, {});
  shown.assign(n, 1);
  shownCount = static_cast<int>(n);
  filled = nullptr;
  lying = false;
  uprightPoints = nullptr;
  uprightNormals = nullptr;
  uprightBounds.clear();
  vtkIdType connectivity = 0;
  for (size_t i = 0; i < n; ++i) {
    const FishMesh* s = fishes[i]->GetMesh();
    firstPoint[i + 1] = firstPoint[i] + s->PointCount();
    firstCell[i + 1] = firstCell[i] + s->polys.Count();
    connectivity += static_cast<vtkIdType>(s->polys.ids.size());
  }
  const vtkIdType points = firstPoint[n];
  const bool table = n > 0 && HasScalars(fishes[0]);

  vtkNew<vtkFloatArray> xyz;
  xyz->SetNumberOfComponents(3);
  xyz->SetNumberOfTuples(points);
  vtkNew<vtkFloatArray> normals;
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(points);
  vtkSmartPointer<vtkUnsignedCharArray> colours;
  if (table) {
    colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("fish colour");
    colours->SetNumberOfComponents(4);
    colours->SetNumberOfTuples(points);
  }
  vtkNew<vtkTypeInt32Array> offsets;
  offsets->SetNumberOfTuples(firstCell[n] + 1);
  vtkNew<vtkTypeInt32Array> ids;
  ids->SetNumberOfTuples(connectivity);

  float* outXyz = xyz->GetPointer(0);
  float* outNormals = normals->GetPointer(0);
  vtkTypeInt32* outOffsets = offsets->GetPointer(0);
  vtkTypeInt32* outIds = ids->GetPointer(0);
  vtkIdType at = 0;
  outOffsets[0] = 0;
  for (size_t i = 0; i < n; ++i) {
    Fish* f = fishes[i];
    const FishMesh* s = f->GetMesh();
    const double offset[3] = {f->GetOffsetX(), f->GetOffsetY(), f->GetOffsetZ()};
    const double scale = f->GetScale();
    std::array<double, 6>& b = bounds[i];
    b = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
         std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
         std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    const vtkIdType base = firstPoint[i];
    const int count = s->PointCount();
    const bool fishNormals = !s->normals.empty();
    for (int q = 0; q < count; ++q) {
      for (int k = 0; k < 3; ++k) {
        const double p = s->points[3 * q + k];
        const float w = static_cast<float>(offset[k] + scale * p);
        outXyz[3 * (base + q) + k] = w;
        b[2 * k] = std::min(b[2 * k], static_cast<double>(w));
        b[2 * k + 1] = std::max(b[2 * k + 1], static_cast<double>(w));
      }
      for (int k = 0; k < 3; ++k)
        outNormals[3 * (base + q) + k] =
            fishNormals ? s->normals[3 * q + k] : (k == 2 ? 1.0f : 0.0f);
    }
    if (table) {
      const TableColours colour(f->GetBodyColour());
      unsigned char* out = colours->GetPointer(4 * base);
      for (int q = 0; q < count; ++q) {
        const unsigned char* rgba = colour(s->scalars[q]);
        std::copy(rgba, rgba + 4, out + 4 * q);
      }
    }
    const vtkIdType c0 = firstCell[i];
    for (int c = 0; c < s->polys.Count(); ++c) {
      const int* pts = s->polys.Cell(c);
      for (int k = 0; k < s->polys.Size(c); ++k)
        outIds[at++] = static_cast<vtkTypeInt32>(base + pts[k]);
      outOffsets[c0 + c + 1] = static_cast<vtkTypeInt32>(at);
    }
  }

  vtkNew<vtkPoints> meshPoints;
  meshPoints->SetData(xyz);
  vtkNew<vtkCellArray> meshPolys;
  meshPolys->SetData(offsets, ids);
  mesh->Initialize();
  mesh->SetPoints(meshPoints);
  mesh->SetPolys(meshPolys);
  mesh->GetPointData()->SetNormals(normals);
  if (table) {
    mesh->GetPointData()->SetScalars(colours);
    mapper->ScalarVisibilityOn();
    mapper->SetColorModeToDefault();
    mapper->SetScalarModeToUsePointData();
  } else {
    mapper->ScalarVisibilityOff();
    if (n > 0) {
      const float* c = fishes[0]->GetBodyColour();
      actor->GetProperty()->SetColor(c[0], c[1], c[2]);
    }
  }
  mesh->Modified();
}

bool FishBatch::SyncVisibility()
{
  bool changed = false;
  for (size_t i = 0; i < fishes.size(); ++i) {
    Fish* f = fishes[i];
    const char now = !f->HasActor() || f->GetActor()->GetVisibility();
    if (now == shown[i])
      continue;
    if (!changed) {
      changed = true;
      if (!filled) {
        filled = vtkSmartPointer<vtkTypeInt32Array>::New();
        filled->DeepCopy(mesh->GetPolys()->GetConnectivityArray32());
      }
    }
    shown[i] = now;
    shownCount += now ? 1 : -1;
    // Offsets stay: a hidden fish's triangles collapse onto one point.
    vtkTypeInt32Array* offsets = mesh->GetPolys()->GetOffsetsArray32();
    vtkTypeInt32* ids = mesh->GetPolys()->GetConnectivityArray32()->GetPointer(0);
    const vtkTypeInt32* original = filled->GetPointer(0);
    const vtkTypeInt32 begin = offsets->GetValue(firstCell[i]);
    const vtkTypeInt32 end = offsets->GetValue(firstCell[i + 1]);
    for (vtkTypeInt32 k = begin; k < end; ++k)
      ids[k] = now ? original[k] : static_cast<vtkTypeInt32>(firstPoint[i]);
  }
  if (changed) {
    mesh->GetPolys()->Modified();
    mesh->Modified();
    actor->SetVisibility(shownCount > 0);
  }
  return changed;
}

void FishBatch::SetLyingFlat(bool on)
{
  if (on == lying || !mesh->GetPoints())
    return;
  lying = on;
  vtkDataArray* normals = mesh->GetPointData()->GetNormals();
  if (!on) {
    mesh->GetPoints()->SetData(uprightPoints);
    if (uprightNormals)
      mesh->GetPointData()->SetNormals(uprightNormals);
    bounds = uprightBounds;
    uprightPoints = nullptr;
    uprightNormals = nullptr;
    uprightBounds.clear();
    mesh->Modified();
    return;
  }
  uprightPoints = mesh->GetPoints()->GetData();
  uprightNormals = normals;
  uprightBounds = bounds;
  auto* xyz = vtkFloatArray::SafeDownCast(uprightPoints);
  auto* upNormals = vtkFloatArray::SafeDownCast(uprightNormals);
  if (!xyz)
    return;
  vtkNew<vtkFloatArray> turned;
  turned->SetNumberOfComponents(3);
  turned->SetNumberOfTuples(xyz->GetNumberOfTuples());
  vtkNew<vtkFloatArray> turnedNormals;
  turnedNormals->SetName("Normals");
  turnedNormals->SetNumberOfComponents(3);
  turnedNormals->SetNumberOfTuples(xyz->GetNumberOfTuples());
  const float* in = xyz->GetPointer(0);
  float* out = turned->GetPointer(0);
  // About x by -90 degrees: (x, y, z) -> (x, z, -y) around the fish's centre.
  for (size_t i = 0; i < fishes.size(); ++i) {
    const double c[3] = {fishes[i]->GetOffsetX(), fishes[i]->GetOffsetY(),
                         fishes[i]->GetOffsetZ()};
    std::array<double, 6>& b = bounds[i];
    b = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
         std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
         std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    for (vtkIdType q = firstPoint[i]; q < firstPoint[i + 1]; ++q) {
      const double d[3] = {in[3 * q] - c[0], in[3 * q + 1] - c[1], in[3 * q + 2] - c[2]};
      const float w[3] = {static_cast<float>(c[0] + d[0]), static_cast<float>(c[1] + d[2]),
                          static_cast<float>(c[2] - d[1])};
      for (int k = 0; k < 3; ++k) {
        out[3 * q + k] = w[k];
        b[2 * k] = std::min(b[2 * k], static_cast<double>(w[k]));
        b[2 * k + 1] = std::max(b[2 * k + 1], static_cast<double>(w[k]));
      }
    }
  }
  if (upNormals) {
    const float* n = upNormals->GetPointer(0);
    float* m = turnedNormals->GetPointer(0);
    for (vtkIdType q = 0; q < xyz->GetNumberOfTuples(); ++q) {
      m[3 * q] = n[3 * q];
      m[3 * q + 1] = n[3 * q + 2];
      m[3 * q + 2] = -n[3 * q + 1];
    }
    mesh->GetPointData()->SetNormals(turnedNormals);
  }
  mesh->GetPoints()->SetData(turned);
  mesh->Modified();
}

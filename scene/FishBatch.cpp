/*
 * Gathers the surfaces of many fish into one mesh per level of detail, drawn through a single
 * actor. Take records the fish and estimates their bounds, FillDetail builds a level through
 * GatherSurfaces, and SetShownDetail gives that level's mapper to the actor; Dot draws nothing
 * here. The levels share one shown flag per fish, which SyncVisibility reads from the fish's
 * actors, and one lying state, which SetLyingFlat changes by exchanging point and normal arrays.
 * Take comes first, and the fish must outlive their use here, since later calls ask them again for
 * offsets and visibility.
 */
#include "scene/FishBatch.h"

#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "vtkext/BatchMapper.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTypeInt32Array.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindow.h>

#include <algorithm>
#include <cmath>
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
      // Adding 0.5 before the cast rounds to the nearest step: 0.5 becomes 128. The body colour
      // has to lie in [0, 1] to fit a byte.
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
    // The scale works out as 1, so the cast cuts 1.7 down to entry 1; the clamp below keeps a
    // scalar of 3 on the last entry.
    const auto index = static_cast<int>((scalar - range[0]) * scale);
    return entry[std::min(std::max(index, 0), 2)];
  }
  unsigned char entry[3][4];
};

std::array<double, 6> EmptyBounds()
{
  // An inside-out box: the first box or point united with it replaces both ends, and uniting it
  // with another box changes nothing.
  const double big = std::numeric_limits<double>::max();
  return {big, -big, big, -big, big, -big};
}

void Unite(std::array<double, 6>& into, const double* b)
{
  for (int k = 0; k < 3; ++k) {
    into[2 * k] = std::min(into[2 * k], b[2 * k]);
    into[2 * k + 1] = std::max(into[2 * k + 1], b[2 * k + 1]);
  }
}

size_t ArrayBytes(vtkDataArray* a)
{
  // VTK reports the size in units of 1024 bytes.
  return a ? static_cast<size_t>(a->GetActualMemorySize()) * 1024 : 0;
}

} // namespace

FishBatch::FishBatch() : actor(vtkSmartPointer<vtkActor>::New())
{
  actor->GetProperty()->SetInterpolationToPhong();
  actor->GetProperty()->BackfaceCullingOn();
  // The colours have four components but their alpha is 255 throughout, so the batch can be held
  // in the opaque pass.
  actor->ForceOpaqueOn();
  actor->VisibilityOff();
}

FishBatch::~FishBatch() = default;

bool FishBatch::SameDrawing(Fish* a, Fish* b)
{
  // Fish of one colour each (HSI mode) carry it at every point of the
  // batch, as the tables' colours do.
  return a->HasBodyScalars() == b->HasBodyScalars();
}

void FishBatch::Take(const std::vector<Fish*>& fish)
{
  fishes = fish;
  const size_t n = fishes.size();
  bounds.assign(n, {});
  shown.assign(n, 1);
  shownCount = static_cast<int>(n);
  lying = false;
  uprightBounds.clear();
  // The first fish decides for the whole batch, so fish taken together have to agree under
  // SameDrawing.
  table = n > 0 && fishes[0]->HasBodyScalars();
  allBounds = EmptyBounds();
  largestRadius = 0.0;
  for (size_t i = 0; i < n; ++i) {
    Fish* f = fishes[i];
    double local[6];
    f->GetLocalBounds(local);
    const double offset[3] = {f->GetOffsetX(), f->GetOffsetY(), f->GetOffsetZ()};
    const double scale = f->GetScale();
    double diagonal = 0.0;
    for (int k = 0; k < 3; ++k) {
      // Local bounds are scaled first and then moved: an offset of 10 and a scale of 2 turn [-1,
      // 3] into [8, 16]. This is an estimate until the full surface has been gathered.
      bounds[i][2 * k] = offset[k] + scale * local[2 * k];
      bounds[i][2 * k + 1] = offset[k] + scale * local[2 * k + 1];
      const double side = bounds[i][2 * k + 1] - bounds[i][2 * k];
      diagonal += side * side;
    }
    // Half the box's diagonal: sides of 2, 3 and 6 have a diagonal of 7 and give 3.5.
    largestRadius = std::max(largestRadius, std::sqrt(diagonal) / 2.0);
    Unite(allBounds, bounds[i].data());
  }
  // The old levels index the previous fish, so they go, and the actor lets go of their mapper.
  // Until SetShownDetail is called the batch draws nothing.
  levels = {};
  actor->SetMapper(nullptr);
  shownDetail = FishDetail::Dot;
  UpdateActor();
}

void FishBatch::Fill(const std::vector<Fish*>& fish)
{
  Take(fish);
  FillDetail(FishDetail::Full);
  SetShownDetail(FishDetail::Full);
  // The surfaces give the bounds as drawn.
  allBounds = EmptyBounds();
  for (const auto& b : bounds)
    Unite(allBounds, b.data());
  // The mapper was given the estimate from Take while the level was being built; the measured box
  // replaces it.
  static_cast<BatchMapper*>(levels[0]->mapper.Get())->SetFixedBounds(allBounds.data());
}

bool FishBatch::HasDetail(FishDetail detail) const
{
  // Dot needs no mesh of this class, so it counts as present and FillDetail has nothing to do for
  // it.
  return detail == FishDetail::Dot || level(detail) != nullptr;
}

size_t FishBatch::GetDetailBytes(FishDetail detail) const
{
  const Level* l = level(detail);
  return l ? l->bytes : 0;
}

void FishBatch::FillDetail(FishDetail detail)
{
  if (HasDetail(detail))
    return;
  levels[static_cast<int>(detail)] = GatherSurfaces(detail);
}

// Makes two passes over the fish. The first adds up points, cells and ids so that the arrays are
// sized once; the second copies each surface into its own slice, moved to its place in the scene.
// Points are written upright even while the batch is lying, and turned at the end.
std::unique_ptr<FishBatch::Level> FishBatch::GatherSurfaces(FishDetail detail)
{
  auto made = std::make_unique<Level>();
  Level& l = *made;
  l.mesh = vtkSmartPointer<vtkPolyData>::New();
  auto* mapper = BatchMapper::New();
  // New hands over one reference; taking it without adding another lets the level's pointer free
  // the mapper.
  l.mapper.TakeReference(mapper);
  mapper->SetInputData(l.mesh);
  // The mesh changes only through this class, which marks it modified.
  mapper->StaticOn();
  mapper->SetFixedBounds(allBounds.data());
  const bool full = detail == FishDetail::Full;
  const size_t n = fishes.size();
  // The body of each fish, built here; the full surfaces are the fish's own,
  // built when asked for and let go of once gathered.
  std::vector<FishMesh> bodies(full ? 0 : n);
  auto surface = [&](size_t i) -> const FishMesh* {
    if (full)
      return fishes[i]->GetMesh();
    return &bodies[i];
  };
  if (!full)
    for (size_t i = 0; i < n; ++i)
      fishes[i]->BuildBody(bodies[i]);
  // Running totals with one entry more than there are fish: 4, 6 and 5 points give 0, 4, 10, 15.
  // Fish i owns the range from entry i up to entry i + 1, and the last entry is the total.
  l.firstPoint.assign(n + 1, 0);
  l.firstCell.assign(n + 1, 0);
  vtkIdType connectivity = 0;
  for (size_t i = 0; i < n; ++i) {
    const FishMesh* s = surface(i);
    l.firstPoint[i + 1] = l.firstPoint[i] + s->PointCount();
    l.firstCell[i + 1] = l.firstCell[i] + s->polys.Count();
    connectivity += static_cast<vtkIdType>(s->polys.ids.size());
  }
  const vtkIdType points = l.firstPoint[n];

  vtkNew<vtkFloatArray> xyz;
  xyz->SetNumberOfComponents(3);
  xyz->SetNumberOfTuples(points);
  vtkNew<vtkFloatArray> normals;
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(points);
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetName("fish colour");
  colours->SetNumberOfComponents(4);
  colours->SetNumberOfTuples(points);
  // Offsets and ids are stored in 32 bits, which ApplyShown relies on when it fetches the 32-bit
  // arrays. The batch's points and ids must therefore number less than 2^31.
  vtkNew<vtkTypeInt32Array> offsets;
  offsets->SetNumberOfTuples(l.firstCell[n] + 1);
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
    const FishMesh* s = surface(i);
    const double offset[3] = {f->GetOffsetX(), f->GetOffsetY(), f->GetOffsetZ()};
    const double scale = f->GetScale();
    std::array<double, 6> b = EmptyBounds();
    const vtkIdType base = l.firstPoint[i];
    const int count = s->PointCount();
    const bool fishNormals = !s->normals.empty();
    for (int q = 0; q < count; ++q) {
      for (int k = 0; k < 3; ++k) {
        const double p = s->points[3 * q + k];
        const float w = static_cast<float>(offset[k] + scale * p);
        outXyz[3 * (base + q) + k] = w;
        // Measured from the rounded float, not from the double before it, so the box fits the
        // stored points exactly.
        b[2 * k] = std::min(b[2 * k], static_cast<double>(w));
        b[2 * k + 1] = std::max(b[2 * k + 1], static_cast<double>(w));
      }
      // A surface without normals gets (0, 0, 1) at its points, so the array stays as long as the
      // point array.
      for (int k = 0; k < 3; ++k)
        outNormals[3 * (base + q) + k] =
            fishNormals ? s->normals[3 * q + k] : (k == 2 ? 1.0f : 0.0f);
    }
    // The full surface's points are the fish as drawn.
    if (full && count > 0) {
      // b was measured upright. While lying, it is kept for standing up again, and its turned form
      // becomes the current box.
      if (lying) {
        uprightBounds[i] = b;
        bounds[i] = Turned(i, b);
      } else {
        bounds[i] = b;
      }
    }
    const TableColours colour(f->GetBodyColour());
    unsigned char* out = colours->GetPointer(4 * base);
    for (int q = 0; q < count; ++q) {
      // A fish coloured by its property is its body colour all over.
      const unsigned char* rgba = table ? colour(s->scalars[q]) : colour(0.0f);
      std::copy(rgba, rgba + 4, out + 4 * q);
    }
    const vtkIdType c0 = l.firstCell[i];
    // Ids count from the fish's first point, so local point 2 of a fish with base 10 becomes 12.
    // The offsets run on across fish: two triangles at the start give 0, 3, 6.
    for (int c = 0; c < s->polys.Count(); ++c) {
      const int* pts = s->polys.Cell(c);
      for (int k = 0; k < s->polys.Size(c); ++k)
        outIds[at++] = static_cast<vtkTypeInt32>(base + pts[k]);
      outOffsets[c0 + c + 1] = static_cast<vtkTypeInt32>(at);
    }
    // The batch holds the surface now; the fish builds its own again when
    // asked for it.
    if (full)
      f->ReleaseSurface();
  }

  vtkNew<vtkPoints> meshPoints;
  meshPoints->SetData(xyz);
  vtkNew<vtkCellArray> meshPolys;
  meshPolys->SetData(offsets, ids);
  l.mesh->Initialize();
  l.mesh->SetPoints(meshPoints);
  l.mesh->SetPolys(meshPolys);
  l.mesh->GetPointData()->SetNormals(normals);
  l.mesh->GetPointData()->SetScalars(colours);
  l.mapper->ScalarVisibilityOn();
  // In this mode VTK takes unsigned char scalars as finished colours, without a lookup table.
  l.mapper->SetColorModeToDefault();
  l.mapper->SetScalarModeToUsePointData();
  // Fish hidden before stay hidden.
  for (size_t i = 0; i < n; ++i)
    if (!shown[i])
      ApplyShown(l, i);
  l.mesh->Modified();
  // Main memory, and about as much again in the drawn buffers.
  l.bytes = 2 * (ArrayBytes(xyz) + ArrayBytes(normals) + ArrayBytes(colours) + ArrayBytes(offsets) +
                 ArrayBytes(ids));
  // Built upright, then laid down like the levels built before.
  if (lying)
    LayDown(l);
  return made;
}

void FishBatch::ReleaseDetail(FishDetail detail, vtkWindow* window)
{
  Level* l = level(detail);
  if (!l)
    return;
  // The actor has to let go of the level's mapper before the level is destroyed, so a shown level
  // first falls back to Dot.
  if (shownDetail == detail) {
    shownDetail = FishDetail::Dot;
    UpdateActor();
  }
  // The drawn buffers belong to the window, so they are released while the mapper still exists. A
  // null window skips this.
  if (window)
    l->mapper->ReleaseGraphicsResources(window);
  levels[static_cast<int>(detail)].reset();
}

vtkPolyData* FishBatch::GetMesh() const
{
  // Building the surfaces when first asked for them changes nothing seen.
  const_cast<FishBatch*>(this)->FillDetail(FishDetail::Full);
  return GetMesh(FishDetail::Full);
}

// Null for a level that is not filled; unlike the overload without a detail, this one builds
// nothing.
vtkPolyData* FishBatch::GetMesh(FishDetail detail) const
{
  const Level* l = level(detail);
  return l ? l->mesh.Get() : nullptr;
}

// Counts within the mesh of the given detail, as a fish has different cells in each. Fish i must
// be one of those taken: the level is checked, the index is not.
vtkIdType FishBatch::GetFirstCell(FishDetail detail, int i) const
{
  const Level* l = level(detail);
  return l ? l->firstCell[i] : 0;
}

vtkIdType FishBatch::GetNumberOfCells(FishDetail detail, int i) const
{
  const Level* l = level(detail);
  return l ? l->firstCell[i + 1] - l->firstCell[i] : 0;
}

void FishBatch::SetShownDetail(FishDetail detail)
{
  // Asking for a level that has not been filled hides the actor instead of building it; call
  // FillDetail before.
  if (!HasDetail(detail))
    detail = FishDetail::Dot;
  if (detail == shownDetail)
    return;
  shownDetail = detail;
  UpdateActor();
}

void FishBatch::Upload(vtkRenderer* renderer)
{
  const Level* l = level(shownDetail);
  if (l && actor->GetVisibility())
    static_cast<BatchMapper*>(l->mapper.Get())->Upload(renderer, actor);
}

void FishBatch::UpdateActor()
{
  const Level* l = level(shownDetail);
  vtkMapper* mapper = l ? l->mapper.Get() : nullptr;
  if (actor->GetMapper() != mapper)
    actor->SetMapper(mapper);
  // Off when the shown detail has no level, as with Dot, or when all the fish are hidden.
  const bool on = l && shownCount > 0;
  if (actor->GetVisibility() != on)
    actor->SetVisibility(on);
}

void FishBatch::ApplyShown(Level& l, size_t i)
{
  // The ids are copied before the first change to this level, so a fish shown again gets its own
  // back. A level whose fish were never hidden spares the memory.
  if (!l.filledIds) {
    l.filledIds = vtkSmartPointer<vtkTypeInt32Array>::New();
    l.filledIds->DeepCopy(l.mesh->GetPolys()->GetConnectivityArray32());
  }
  // Offsets stay: a hidden fish's triangles collapse onto one point.
  vtkTypeInt32Array* offsets = l.mesh->GetPolys()->GetOffsetsArray32();
  vtkTypeInt32* ids = l.mesh->GetPolys()->GetConnectivityArray32()->GetPointer(0);
  const vtkTypeInt32* original = l.filledIds->GetPointer(0);
  // The fish's cells lead through the offsets to its ids: if it owns triangles 2 and 3 of a mesh
  // of triangles, these are ids 6 to 11. Hidden, with first point 12, all six become 12, and the
  // triangles have no area to draw.
  const vtkTypeInt32 begin = offsets->GetValue(l.firstCell[i]);
  const vtkTypeInt32 end = offsets->GetValue(l.firstCell[i + 1]);
  for (vtkTypeInt32 k = begin; k < end; ++k)
    ids[k] = shown[i] ? original[k] : static_cast<vtkTypeInt32>(l.firstPoint[i]);
  // The ids were written through a raw pointer, which VTK does not notice, so the change is marked
  // by hand.
  l.mesh->GetPolys()->Modified();
  l.mesh->Modified();
}

bool FishBatch::SyncVisibility()
{
  bool changed = false;
  for (size_t i = 0; i < fishes.size(); ++i) {
    Fish* f = fishes[i];
    // A fish without an actor of its own counts as shown. The result is 0 or 1, which the
    // comparison with the stored flag needs.
    const char now = !f->HasActor() || f->GetActor()->GetVisibility();
    if (now == shown[i])
      continue;
    changed = true;
    shown[i] = now;
    shownCount += now ? 1 : -1;
    // Hidden levels are changed too, so SetShownDetail can switch to one without bringing it up to
    // date.
    for (auto& l : levels)
      if (l)
        ApplyShown(*l, i);
  }
  if (changed) {
    // Goes up by one per call that found a change, however many fish it concerned.
    ++shownVersion;
    UpdateActor();
  }
  return changed;
}

int FishBatch::FishOfCell(const vtkProp* prop, vtkIdType cell) const
{
  const Level* l = level(shownDetail);
  if (prop != actor.Get() || !l)
    return -1;
  // Finds the first fish that starts after the cell; the one before it owns the cell. With starts
  // 0, 10, 25, cell 10 belongs to fish 1 and cell 25 lies past the end. A fish without cells
  // shares its start with the next one and is stepped over.
  const auto after = std::upper_bound(l->firstCell.begin(), l->firstCell.end(), cell);
  if (after == l->firstCell.begin() || after == l->firstCell.end())
    return -1;
  const int i = static_cast<int>(after - l->firstCell.begin()) - 1;
  return shown[i] ? i : -1;
}

std::array<double, 6> FishBatch::Turned(size_t i, const std::array<double, 6>& b) const
{
  // As LayDown turns each point, which rounds monotonically: the turned
  // points of the upright extremes are the turned fish's extremes.
  const double c[3] = {fishes[i]->GetOffsetX(), fishes[i]->GetOffsetY(), fishes[i]->GetOffsetZ()};
  auto y = [&](double z) { return static_cast<double>(static_cast<float>(c[1] + (z - c[2]))); };
  auto z = [&](double y) { return static_cast<double>(static_cast<float>(c[2] - (y - c[1]))); };
  // With the centre at 0, y in [1, 2] and z in [3, 5] become y in [3, 5] and z in [-2, -1]. The
  // old y ends change places because the turn negates them.
  return {b[0], b[1], y(b[4]), y(b[5]), z(b[3]), z(b[2])};
}

void FishBatch::LayDown(Level& l)
{
  auto* xyz = vtkFloatArray::SafeDownCast(l.mesh->GetPoints()->GetData());
  auto* normals = vtkFloatArray::SafeDownCast(l.mesh->GetPointData()->GetNormals());
  if (!xyz)
    return;
  // The upright arrays are kept and new ones filled, so StandUp restores the exact values instead
  // of turning back rounded ones.
  l.uprightPoints = xyz;
  l.uprightNormals = normals;
  const vtkIdType points = xyz->GetNumberOfTuples();
  vtkNew<vtkFloatArray> turned;
  turned->SetNumberOfComponents(3);
  turned->SetNumberOfTuples(points);
  const float* in = xyz->GetPointer(0);
  float* out = turned->GetPointer(0);
  // About x by -90 degrees: (x, y, z) -> (x, z, -y) around the fish's centre.
  for (size_t i = 0; i < fishes.size(); ++i) {
    const double c[3] = {fishes[i]->GetOffsetX(), fishes[i]->GetOffsetY(), fishes[i]->GetOffsetZ()};
    // Around a centre with y 10 and z 20, a point at y 12 and z 25 goes to y 15 and z 18.
    for (vtkIdType q = l.firstPoint[i]; q < l.firstPoint[i + 1]; ++q) {
      out[3 * q] = in[3 * q];
      out[3 * q + 1] = static_cast<float>(c[1] + (in[3 * q + 2] - c[2]));
      out[3 * q + 2] = static_cast<float>(c[2] - (in[3 * q + 1] - c[1]));
    }
  }
  l.mesh->GetPoints()->SetData(turned);
  if (normals) {
    vtkNew<vtkFloatArray> turnedNormals;
    turnedNormals->SetName(normals->GetName());
    turnedNormals->SetNumberOfComponents(3);
    turnedNormals->SetNumberOfTuples(points);
    const float* n = normals->GetPointer(0);
    float* m = turnedNormals->GetPointer(0);
    // Normals are directions, so they turn without the centre: (0, 1, 0) becomes (0, 0, -1).
    for (vtkIdType q = 0; q < points; ++q) {
      m[3 * q] = n[3 * q];
      m[3 * q + 1] = n[3 * q + 2];
      m[3 * q + 2] = -n[3 * q + 1];
    }
    l.mesh->GetPointData()->SetNormals(turnedNormals);
  }
  // The upright arrays are kept in main memory only.
  l.uprightBytes = ArrayBytes(l.uprightPoints) + ArrayBytes(l.uprightNormals);
  // The turned arrays take the place of the gathered ones in the count, so only the kept upright
  // ones are added. StandUp subtracts the same figure.
  l.bytes += l.uprightBytes;
  l.mesh->Modified();
}

void FishBatch::StandUp(Level& l)
{
  // The kept points also serve as the mark of a level laid down; without them there is nothing to
  // restore.
  if (!l.uprightPoints)
    return;
  l.mesh->GetPoints()->SetData(l.uprightPoints);
  if (l.uprightNormals)
    l.mesh->GetPointData()->SetNormals(l.uprightNormals);
  l.uprightPoints = nullptr;
  l.uprightNormals = nullptr;
  l.bytes -= l.uprightBytes;
  l.uprightBytes = 0;
  l.mesh->Modified();
}

void FishBatch::SetLyingFlat(bool on)
{
  if (on == lying)
    return;
  lying = on;
  if (on) {
    // Saved before turning, since the way back swaps these boxes in again instead of computing
    // them.
    uprightBounds = bounds;
    uprightAllBounds = allBounds;
    allBounds = EmptyBounds();
    for (size_t i = 0; i < bounds.size(); ++i) {
      bounds[i] = Turned(i, uprightBounds[i]);
      Unite(allBounds, bounds[i].data());
    }
  } else {
    bounds.swap(uprightBounds);
    uprightBounds.clear();
    allBounds = uprightAllBounds;
  }
  for (auto& l : levels) {
    // A level not built yet needs nothing here: GatherSurfaces looks at the lying state when it
    // makes one.
    if (!l)
      continue;
    if (on)
      LayDown(*l);
    else
      StandUp(*l);
    // The mapper works with the box it was handed, so it needs the new one once the points have
    // turned.
    static_cast<BatchMapper*>(l->mapper.Get())->SetFixedBounds(allBounds.data());
  }
}

/*
 * Copies poly data into plain float and int arrays and back, appends to and empties the cell
 * lists, and computes polygon normals. Reading goes through VTK's per-cell and per-component
 * accessors, so the storage types of the source do not matter; coordinates are narrowed to float
 * and ids to int. Writing fills newly allocated VTK arrays, so the result shares no memory with
 * the mesh. All the cell code relies on the offsets starting with 0 and holding one entry more
 * than there are cells.
 */
#include "glyph/surface/FishMesh.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {
void ReadCells(vtkCellArray* from, FishMesh::Cells& to)
{
  // Emptied before the null test, so that absent cells give an empty list, not the previous
  // content.
  to.Clear();
  if (!from) {
    return;
  }
  const vtkIdType n = from->GetNumberOfCells();
  for (vtkIdType c = 0; c < n; ++c) {
    vtkIdType size;
    const vtkIdType* ids;
    // The ids may lie in temporary storage of the cell array that the next call overwrites, so
    // they are copied out at once.
    from->GetCellAtId(c, size, ids);
    for (vtkIdType k = 0; k < size; ++k) {
      to.ids.push_back(static_cast<int>(ids[k]));
    }
    // Pushed after the cell's ids, so it is the end of this cell and the start of the next: a
    // triangle then a quad give 0, 3, 7.
    to.offsets.push_back(static_cast<int>(to.ids.size()));
  }
}

vtkSmartPointer<vtkCellArray> WriteCells(const FishMesh::Cells& cells)
{
  auto out = vtkSmartPointer<vtkCellArray>::New();
  out->AllocateExact(cells.Count(), cells.ids.size());
  std::vector<vtkIdType> cell;
  for (int c = 0; c < cells.Count(); ++c) {
    // The ids go through a buffer because VTK takes vtkIdType, which can be wider than int.
    cell.assign(cells.Cell(c), cells.Cell(c) + cells.Size(c));
    out->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
  }
  return out;
}

void ReadFloats(vtkDataArray* from, int components, std::vector<float>& to)
{
  to.clear();
  // An array of another width counts as absent: scalars with three components, say, leave the mesh
  // without scalars.
  if (!from || from->GetNumberOfComponents() != components) {
    return;
  }
  to.resize(static_cast<size_t>(from->GetNumberOfTuples()) * components);
  for (vtkIdType i = 0; i < from->GetNumberOfTuples(); ++i) {
    for (int k = 0; k < components; ++k) {
      to[static_cast<size_t>(i) * components + k] = static_cast<float>(from->GetComponent(i, k));
    }
  }
}

vtkSmartPointer<vtkFloatArray> WriteFloats(const std::vector<float>& from, int components,
                                           const char* name)
{
  auto out = vtkSmartPointer<vtkFloatArray>::New();
  out->SetName(name);
  out->SetNumberOfComponents(components);
  // The size must be a multiple of `components`: room is made for whole tuples, but the copy below
  // writes every element.
  out->SetNumberOfTuples(static_cast<vtkIdType>(from.size() / components));
  std::copy(from.begin(), from.end(), out->GetPointer(0));
  return out;
}
} // namespace

void FishMesh::Cells::Add(std::initializer_list<int> cell)
{
  ids.insert(ids.end(), cell.begin(), cell.end());
  offsets.push_back(static_cast<int>(ids.size()));
}

void FishMesh::Cells::Add(const int* cell, int n)
{
  ids.insert(ids.end(), cell, cell + n);
  offsets.push_back(static_cast<int>(ids.size()));
}

void FishMesh::Cells::Clear()
{
  // The leading 0 has to stay: without it Count() would be -1 and the first cell would have no
  // start.
  offsets.assign(1, 0);
  ids.clear();
}

FishMesh FishMesh::FromPolyData(vtkPolyData* data)
{
  FishMesh mesh;
  const vtkIdType n = data->GetNumberOfPoints();
  mesh.points.resize(static_cast<size_t>(n) * 3);
  for (vtkIdType i = 0; i < n; ++i) {
    double p[3];
    data->GetPoint(i, p);
    for (int k = 0; k < 3; ++k) {
      mesh.points[3 * i + k] = static_cast<float>(p[k]);
    }
  }
  ReadFloats(data->GetPointData()->GetNormals(), 3, mesh.normals);
  ReadFloats(data->GetPointData()->GetScalars(), 1, mesh.scalars);
  ReadCells(data->GetPolys(), mesh.polys);
  ReadCells(data->GetStrips(), mesh.strips);
  return mesh;
}

vtkSmartPointer<vtkPolyData> FishMesh::ToPolyData() const
{
  auto data = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> pts;
  pts->SetDataTypeToFloat();
  pts->SetData(WriteFloats(points, 3, "Points"));
  data->SetPoints(pts);
  if (polys.Count() > 0) {
    data->SetPolys(WriteCells(polys));
  }
  if (strips.Count() > 0) {
    data->SetStrips(WriteCells(strips));
  }
  if (!scalars.empty()) {
    data->GetPointData()->SetScalars(WriteFloats(scalars, 1, "fish colour"));
  }
  if (!normals.empty()) {
    data->GetPointData()->SetNormals(WriteFloats(normals, 3, "Normals"));
  }
  return data;
}

void FishMesh::PolygonNormal(const int* pts, int npts, double n[3]) const
{
  n[0] = n[1] = n[2] = 0.0;
  if (npts < 3) {
    return;
  }
  auto get = [this](int id, double v[3]) {
    v[0] = points[3 * id];
    v[1] = points[3 * id + 1];
    v[2] = points[3 * id + 2];
  };
  if (npts == 3) {
    // vtkTriangle::ComputeNormal
    double v1[3], v2[3], v3[3];
    get(pts[0], v1);
    get(pts[1], v2);
    get(pts[2], v3);
    // Both edges leave the second corner, a to the third and b to the first. For (0,0,0), (1,0,0),
    // (0,1,0) they are (-1,1,0) and (-1,0,0), whose product is (0,0,1): counter-clockwise corners
    // give a normal towards the viewer.
    const double ax = v3[0] - v2[0], ay = v3[1] - v2[1], az = v3[2] - v2[2];
    const double bx = v1[0] - v2[0], by = v1[1] - v2[1], bz = v1[2] - v2[2];
    n[0] = (ay * bz - az * by);
    n[1] = (az * bx - ax * bz);
    n[2] = (ax * by - ay * bx);
    double length;
    // A triangle without area keeps the zero normal instead of dividing by 0.
    if ((length = std::sqrt((n[0] * n[0] + n[1] * n[1] + n[2] * n[2]))) != 0.0) {
      n[0] /= length;
      n[1] /= length;
      n[2] /= length;
    }
    return;
  }
  // A possibly concave polygon: the sum of the cross products at its corners.
  double v[3][3], *v0 = v[0], *v1 = v[1], *v2 = v[2], *tmp;
  get(pts[0], v1);
  get(pts[1], v2);
  for (int i = 0; i < npts; i++) {
    // The three pointers rotate, so each turn loads just one new point into the buffer that falls
    // free. The corner handled is i + 1: for a quad, i = 3 takes points 3, 0 and 1.
    tmp = v0;
    v0 = v1;
    v1 = v2;
    v2 = tmp;
    get(pts[(i + 2) % npts], v2);
    const double ax = v2[0] - v1[0], ay = v2[1] - v1[1], az = v2[2] - v1[2];
    const double bx = v0[0] - v1[0], by = v0[1] - v1[1], bz = v0[2] - v1[2];
    // Products are added at full length, so a reflex corner, whose product points the other way,
    // subtracts from the sum.
    n[0] += (ay * bz - az * by);
    n[1] += (az * bx - ax * bz);
    n[2] += (ax * by - ay * bx);
  }
  vtkMath::Normalize(n);
}

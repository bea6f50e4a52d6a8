/*
 * Converts fish surfaces between vtkPolyData and flat vectors: three floats per point and normal,
 * one per scalar, and cells as one id list cut up by offsets. FromPolyData copies points, normals,
 * scalars, polygons and strips out of VTK, and ToPolyData builds a new data set from them. An
 * empty vector stands for a missing array in both directions.
 */
#include "graphics/FishMesh.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace {
void ReadCells(vtkCellArray* from, FishMesh::Cells& to)
{
  // Cleared before the null test, so a missing cell array leaves zero cells and not those of an
  // earlier read.
  to.Clear();
  if (!from) {
    return;
  }
  const vtkIdType n = from->GetNumberOfCells();
  for (vtkIdType c = 0; c < n; ++c) {
    vtkIdType size;
    const vtkIdType* ids;
    from->GetCellAtId(c, size, ids);
    for (vtkIdType k = 0; k < size; ++k) {
      to.ids.push_back(static_cast<int>(ids[k]));
    }
    // Pushed after the ids, so it marks the cell's end and the next one's start: a triangle and
    // then a quad give offsets 0, 3, 7.
    to.offsets.push_back(static_cast<int>(to.ids.size()));
  }
}

vtkSmartPointer<vtkCellArray> WriteCells(const FishMesh::Cells& cells)
{
  auto out = vtkSmartPointer<vtkCellArray>::New();
  out->AllocateExact(cells.Count(), cells.ids.size());
  std::vector<vtkIdType> cell;
  for (int c = 0; c < cells.Count(); ++c) {
    cell.assign(cells.Cell(c), cells.Cell(c) + cells.Size(c));
    out->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
  }
  return out;
}

void ReadFloats(vtkDataArray* from, int components, std::vector<float>& to)
{
  to.clear();
  // An array with another component count is treated as absent; ToPolyData then writes none.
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
  out->SetNumberOfTuples(static_cast<vtkIdType>(from.size() / components));
  // Copies every value, so the vector's length must be a multiple of `components`: the tuple count
  // above is rounded down.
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
  // The leading 0 is the first cell's start and must stay even when there are no cells.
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
      // GetPoint hands out doubles whatever the stored type; the mesh keeps single precision.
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

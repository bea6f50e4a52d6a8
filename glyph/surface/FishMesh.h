#ifndef SHOALMARK_GLYPH_SURFACE_FISHMESH_H
#define SHOALMARK_GLYPH_SURFACE_FISHMESH_H

#include <vtkSmartPointer.h>

#include <cstddef>
#include <vector>

class vtkCellArray;
class vtkPolyData;

// A fish-sized polygonal mesh in plain arrays: what the surface stages read
// and write without VTK's pipeline. The layout follows vtkPolyData's, so that
// a mesh and the poly data it stands for can be compared point for point and
// cell for cell: cell ids run over the polygons first, then the strips.
struct FishMesh
{
  // Cells in vtkCellArray's layout: cell c is ids[offsets[c]] to
  // ids[offsets[c + 1] - 1].
  struct Cells
  {
    std::vector<int> offsets{0};
    std::vector<int> ids;

    int Count() const { return static_cast<int>(offsets.size()) - 1; }
    int Size(int c) const { return offsets[c + 1] - offsets[c]; }
    const int* Cell(int c) const { return ids.data() + offsets[c]; }
    void Add(std::initializer_list<int> cell);
    void Add(const int* cell, int n);
    void Clear();
  };

  std::vector<float> points;  // x, y, z per point
  std::vector<float> normals; // x, y, z per point, or empty
  std::vector<float> scalars; // one per point ("fish colour"), or empty
  Cells polys;
  Cells strips;

  int PointCount() const { return static_cast<int>(points.size() / 3); }

  // The unit normal of the polygon over points `ids[0..n-1]`, computed as
  // vtkPolygon::ComputeNormal computes it (in double, the triangle's cross
  // product or the sum over a polygon's corners); 0 for fewer than 3 points.
  void PolygonNormal(const int* ids, int n, double normal[3]) const;

  // The points, polygons, strips, scalars and normals of poly data (verts and
  // lines are not read; a fish has none).
  static FishMesh FromPolyData(vtkPolyData* data);
  // Poly data of the mesh: float points, the scalars named "fish colour", the
  // normals named "Normals".
  vtkSmartPointer<vtkPolyData> ToPolyData() const;
};

#endif

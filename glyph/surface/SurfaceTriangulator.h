#ifndef SHOALMARK_GLYPH_SURFACE_SURFACETRIANGULATOR_H
#define SHOALMARK_GLYPH_SURFACE_SURFACETRIANGULATOR_H

#include "glyph/surface/FishMesh.h"

#include <vector>

// The fish surface cut into triangles, as vtkTriangleFilter (default settings)
// cuts it, bit for bit and in its order: the polygons first (triangles as
// they are, other polygons by vtkPolygon's ear cutting), then the strips
// (vtkTriangleStrip's decomposition); points, scalars and normals pass
// unchanged. A fish has no verts, lines or cell data.
//
// One instance per thread: it keeps its scratch space between calls.
class SurfaceTriangulator
{
public:
  // `out` gets the points, the scalars and normals (if any) and the
  // triangles as polys. `out` must not be `in`.
  void Run(const FishMesh& in, FishMesh& out);
  // The triangles alone, as Run() makes them, into `triangles`.
  void Triangulate(const FishMesh& in, FishMesh::Cells& triangles);

private:
  struct Vertex
  {
    int id;
    double x[3];
    double measure;
    Vertex* next;
    Vertex* previous;
  };
  struct QueueItem
  {
    double priority;
    int id;
  };

  // vtkPolygon::EarCutTriangulation (perimeter² to area measure): triangles
  // of local vertex indices into `tris_`.
  void EarCut(const FishMesh& in, const int* cell, int n);
  double ComputeMeasure(Vertex* vtx) const;
  bool CanRemoveVertex(Vertex* vtx) const;
  void RemoveVertex(Vertex* vtx);

  // vtkPriorityQueue, item for item.
  void QueueInsert(double priority, int id);
  int QueuePop(int location);
  void QueueDeleteId(int id);

  std::vector<Vertex> vertices_;
  Vertex* head_ = nullptr;
  int numberOfVerts_ = 0;
  double tol_ = 0.0;
  double normal_[3] = {0.0, 0.0, 0.0};
  std::vector<int> tris_;

  std::vector<QueueItem> queue_;
  std::vector<int> itemLocation_;
  int queueMaxId_ = -1;
};

#endif

#ifndef SHOALMARK_GLYPH_SURFACE_BUTTERFLYSUBDIVIDER_H
#define SHOALMARK_GLYPH_SURFACE_BUTTERFLYSUBDIVIDER_H

#include "glyph/surface/FishMesh.h"

#include <vector>

// The fish's triangles subdivided as vtkButterflySubdivisionFilter does, bit
// for bit: each level splits every triangle into four, with a new point on
// every edge from the butterfly, Loop-like or boundary stencil VTK picks, in
// VTK's order of points and triangles. Zero levels pass the mesh unchanged.
//
// Assumes what the triangle stage gives a fish: triangles only (as polys),
// none with a repeated point, float points, scalars or none, no cell data.
// An edge shared by more than two triangles makes VTK give up: the output is
// then empty, as VTK's. One difference: VTK leaves the scalars of points no
// triangle uses unset (whatever memory held) after a level; here they keep
// their value.
//
// One instance per thread: it keeps its scratch space between calls.
class ButterflySubdivider
{
public:
  // `out` must not be `in`.
  void Run(const FishMesh& in, int levels, FishMesh& out);

private:
  // One level; false where VTK fails (a non-manifold edge).
  bool Subdivide(const FishMesh& in, FishMesh& out);
  // The triangles around each point, in triangle order (vtkPolyData's
  // links), and the triangle across each edge of each triangle (-1 for none);
  // false for an edge of more than two triangles.
  bool BuildTopology(const FishMesh& mesh);
  // The edge of triangle `cell` between a and b: 0 for (2, 0), 1 for (0, 1),
  // 2 for (1, 2), VTK's order of edges.
  int EdgeOf(int cell, int a, int b) const;
  // The triangle across the edge a-b of `cell`, -1 on a boundary: what
  // vtkPolyData::GetCellEdgeNeighbors(cell, a, b) finds on a manifold mesh.
  int Across(int cell, int a, int b) const { return across_[3 * cell + EdgeOf(cell, a, b)]; }

  // The stencils, as vtkButterflySubdivisionFilter's, for the edge p1-p2
  // (of the triangles cell0 < cell1 where it has two); each returns the
  // number of ids written.
  int LoopStencil(int p1, int p2, int cell0, int cell1, int* ids, double* weights);
  int BoundaryStencil(int p1, int p2, int* ids, double* weights) const;
  int ButterflyStencil(int p1, int p2, int cell0, int cell1, int* ids, double* weights) const;
  // The Loop weights of a ring of K points (computed once, the same bits).
  const double* LoopWeights(int K);

  const int* Cell(int c) const { return polys_ + 3 * c; }
  int Valence(int p) const { return linkOffsets_[p + 1] - linkOffsets_[p]; }

  const int* polys_ = nullptr; // the level's input triangles
  std::vector<int> linkOffsets_;
  std::vector<int> linkCells_;
  std::vector<int> across_;   // per triangle and edge
  std::vector<int> edgeData_; // per triangle, the new points on edges 20, 01, 12
  std::vector<std::vector<double>> loopWeights_;
  FishMesh scratch_;
};

#endif

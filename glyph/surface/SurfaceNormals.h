#ifndef SHOALMARK_GLYPH_SURFACE_SURFACENORMALS_H
#define SHOALMARK_GLYPH_SURFACE_SURFACENORMALS_H

#include "glyph/surface/FishMesh.h"

#include <vector>

// The last stage of a fish's surface without VTK's pipeline: what
// vtkPolyDataNormals gives with splitting on at a feature angle of 60 degrees
// and its other settings at their defaults (consistent ordering, no automatic
// orientation, non-manifold traversal, point normals only, no flipping), bit
// for bit. The polygons are ordered consistently with their neighbours, the
// points on edges sharper than the feature angle are duplicated (the copies
// appended after the input's points, with their scalars), and every point gets
// the normalised sum of its polygons' normals as float "Normals".
//
// Assumes what a fish's subdivided surface gives it: float points, polygons
// only (no verts, lines or strips), point scalars or none, no cell data.
//
// One instance per thread: it keeps its scratch arrays between calls.
class SurfaceNormals
{
public:
  SurfaceNormals();

  // `out` gets the points, polygons, scalars and normals; `in` is read only
  // and must not be `out`.
  void Run(const FishMesh& in, FishMesh& out);

private:
  void BuildLinks(const FishMesh& in);
  void BuildEdges(const FishMesh& in);
  // The cells other than cellId using both p1 and p2 (an edge of cellId), as
  // vtkPolyData::GetCellEdgeNeighbors lists them, into cellIds.
  void EdgeNeighbors(int cellId, int p1, int p2);
  void TraverseAndOrder(FishMesh::Cells& cells);
  void MarkAndSplit(const FishMesh::Cells& oldCells, FishMesh::Cells& newCells, int ptId);

  double cosAngle;

  // Cells using each point, in cell order: linkCells[linkStart[p]] to
  // linkCells[linkStart[p + 1] - 1].
  std::vector<int> linkStart;
  std::vector<int> linkCells;
  std::vector<int> linkFill;

  // With triangles only, no point twice in one: the other triangle on edge
  // 3 c + k (from corner k of triangle c), or < 0 for none or several.
  bool triangleEdges = false;
  std::vector<int> edgeStart; // edges by lower end: edgeByLow[edgeStart[p]...]
  std::vector<int> edgeFill;
  std::vector<int> edgeByLow;
  std::vector<int> edgeHighByLow; // their higher ends
  std::vector<int> edgeOther;
  const FishMesh* input = nullptr;

  std::vector<int> visited;
  std::vector<int> wave;
  std::vector<int> wave2;
  std::vector<int> cellIds;       // edge neighbours of the last query
  std::vector<float> polyNormals; // x, y, z per polygon
  std::vector<int> map;           // output point -> input point
};

#endif

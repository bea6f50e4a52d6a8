#ifndef SHOALMARK_GLYPH_SURFACE_SURFACESMOOTHER_H
#define SHOALMARK_GLYPH_SURFACE_SURFACESMOOTHER_H

#include "glyph/surface/FishMesh.h"
#include "glyph/surface/SurfaceTriangulator.h"

#include <vector>

// Laplacian smoothing of a fish's appended mesh (body strips and eye
// polygons), the same points bit for bit as vtkSmoothPolyDataFilter with 100
// iterations, boundary and feature edge smoothing on and every other setting
// at its default (relaxation 0.01, feature angle 45, edge angle 15,
// convergence 0, float points in and out), without VTK's pipeline.
//
// What a fish's mesh lets this assume: float points of finite coordinates
// (so that the convergence bound, 0 times the bounds' diagonal, is 0),
// polygons and strips only (no verts or lines), no cell data, no source
// surface to constrain the points to. Polygons of any size and strips of
// any length are handled as VTK handles them (the fish has triangles and
// quads, and strips of one triangle).
//
// One instance per thread: Run() reuses the scratch arrays it keeps.
class SurfaceSmoother
{
public:
  SurfaceSmoother();

  // `out` gets the smoothed points and the cells, scalars and normals of
  // `in`; `in` and `out` must be different meshes.
  void Run(const FishMesh& in, FishMesh& out);

private:
  // The other cells on a cell's edge: how many, the first (the only one
  // when there is one), whether any comes before the cell.
  struct EdgeNeighbours
  {
    int count;
    int first;
    bool earlier;
  };
  struct EdgeSlot
  {
    unsigned stamp;
    int lo;
    int hi;
    int count;
    int first;
    int second;
  };

  void MakeCells(const FishMesh& in);
  void FindEdgeNeighbours(int numPts);
  void ClassifyVertices(const FishMesh& in);
  void ScheduleMovingPoints(int numPts);
  void MovePoints();

  double cosFeatureAngle;
  double cosEdgeAngle;

  // The cells analysed (the triangles of vtkTriangleFilter when there are
  // strips), their neighbours across each edge, each cell's normal.
  SurfaceTriangulator triangulator;
  FishMesh::Cells cells;
  std::vector<EdgeNeighbours> edgeNeighbours; // per cell corner, for its edge to the next
  std::vector<EdgeSlot> edgeSlots;
  unsigned edgeStamp = 0;
  std::vector<int> edgeSlotOf;
  std::vector<int> linkOffsets;
  std::vector<int> linkCells;
  std::vector<int> linkFill;
  std::vector<double> cellNormals;

  // Per point: its kind and the neighbours it is smoothed towards.
  std::vector<char> kinds;
  std::vector<std::vector<int>> edges;

  // The moving points in the order they move, with their neighbours in flat
  // lists, and the points as x, y, z, 0 while they move; the groups of
  // points that move together.
  std::vector<int> movingIndex;
  std::vector<int> groupOf;
  std::vector<int> groupStart;
  std::vector<int> groupFill;
  std::vector<int> groupPoints;
  std::vector<int> groupRoots;
  std::vector<int> moving;
  std::vector<int> movingOffsets;
  std::vector<int> neighbours;
  std::vector<float> counts;
  std::vector<float> work;
};

#endif

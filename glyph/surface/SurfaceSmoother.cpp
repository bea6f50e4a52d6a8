#include "glyph/surface/SurfaceSmoother.h"

#include <vtkMath.h>

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every operation below follows vtkSmoothPolyDataFilter (and the
// vtkTriangleFilter, vtkPolygon ear cut and vtkPriorityQueue it runs) in
// type, order and tie-breaking, so that the points come out bit for bit the
// same: the classification works in double on the input points, the passes
// in float, updating the points in place, each point after the points it
// reads that VTK's point order moves before it.

namespace {
enum Kind : char
{
  Simple = 0,
  Fixed = 1,
  FeatureEdge = 2,
  BoundaryEdge = 3
};

constexpr int kIterations = 100;
constexpr float kRelaxation = static_cast<float>(0.01);

void Point(const FishMesh& mesh, int i, double x[3])
{
  x[0] = mesh.points[3 * i];
  x[1] = mesh.points[3 * i + 1];
  x[2] = mesh.points[3 * i + 2];
}
} // namespace

SurfaceSmoother::SurfaceSmoother()
    : cosFeatureAngle(std::cos(vtkMath::RadiansFromDegrees(45.0))),
      cosEdgeAngle(std::cos(vtkMath::RadiansFromDegrees(15.0)))
{
}

void SurfaceSmoother::Run(const FishMesh& in, FishMesh& out)
{
  out.polys = in.polys;
  out.strips = in.strips;
  out.scalars = in.scalars;
  out.normals = in.normals;
  const int numPts = in.PointCount();
  if (numPts < 1 || in.polys.Count() + in.strips.Count() < 1) {
    // Nothing to smooth: VTK's output stays empty.
    out.points.clear();
    out.normals.clear();
    out.scalars.clear();
    out.polys.Clear();
    out.strips.Clear();
    return;
  }
  ClassifyVertices(in);

  work.resize(static_cast<size_t>(numPts) * 4);
  for (int i = 0; i < numPts; ++i) {
    work[4 * i] = in.points[3 * i];
    work[4 * i + 1] = in.points[3 * i + 1];
    work[4 * i + 2] = in.points[3 * i + 2];
    work[4 * i + 3] = 0.0f;
  }
  MovePoints();
  out.points.resize(static_cast<size_t>(numPts) * 3);
  for (int i = 0; i < numPts; ++i) {
    out.points[3 * i] = work[4 * i];
    out.points[3 * i + 1] = work[4 * i + 1];
    out.points[3 * i + 2] = work[4 * i + 2];
  }
}

// The cells the analysis runs on: with strips, vtkTriangleFilter's triangles
// of the polygons (triangles as they are, others by ear cut) and then of the
// strips; without, the polygons as they are.
void SurfaceSmoother::MakeCells(const FishMesh& in)
{
  if (in.strips.Count() == 0) {
    cells = in.polys;
  } else {
    triangulator.Triangulate(in, cells);
  }
}

// vtkPolyData::GetCellEdgeNeighbors(cell, p1, p2) for every edge p1-p2 of
// every cell: the other cells among p1's links (as often as they use p1)
// that use p2 too; how many, the first, whether one comes before the cell.
void SurfaceSmoother::FindEdgeNeighbours(int numPts)
{
  const int numCells = static_cast<int>(cells.offsets.size()) - 1;
  edgeNeighbours.resize(cells.ids.size());

  // Triangles of three different points share an edge exactly when they
  // both use its two points, each once: count the cells of every edge in a
  // hash table, in cell order, so that an edge's first cell is its least.
  bool triangles = true;
  for (int c = 0; c < numCells && triangles; ++c) {
    const int* t = cells.ids.data() + cells.offsets[c];
    triangles = cells.offsets[c + 1] - cells.offsets[c] == 3 && t[0] != t[1] && t[1] != t[2] &&
                t[0] != t[2];
  }
  if (triangles) {
    // The table only grows; a slot is in use when it has this call's stamp.
    size_t size = edgeSlots.empty() ? 16 : edgeSlots.size();
    while (size < 2 * cells.ids.size()) {
      size *= 2;
    }
    edgeSlots.resize(size, EdgeSlot{0, -1, -1, 0, -1, -1});
    if (++edgeStamp == 0) {
      for (EdgeSlot& slot : edgeSlots) {
        slot.stamp = 0;
      }
      edgeStamp = 1;
    }
    edgeSlotOf.resize(cells.ids.size());
    const unsigned mask = static_cast<unsigned>(size - 1);
    for (int c = 0; c < numCells; ++c) {
      for (int i = 0; i < 3; ++i) {
        const int a = cells.ids[3 * c + i], b = cells.ids[3 * c + (i < 2 ? i + 1 : 0)];
        const int lo = a < b ? a : b, hi = a < b ? b : a;
        unsigned h =
            (static_cast<unsigned>(lo) * 0x9E3779B1u ^ static_cast<unsigned>(hi) * 0x85EBCA77u) >>
            7;
        for (h &= mask;
             edgeSlots[h].stamp == edgeStamp && (edgeSlots[h].lo != lo || edgeSlots[h].hi != hi);
             h = (h + 1) & mask) {
        }
        EdgeSlot& slot = edgeSlots[h];
        if (slot.stamp != edgeStamp) {
          slot = {edgeStamp, lo, hi, 0, c, -1};
        } else if (slot.count == 1) {
          slot.second = c;
        }
        ++slot.count;
        edgeSlotOf[3 * c + i] = static_cast<int>(h);
      }
    }
    for (int c = 0; c < numCells; ++c) {
      for (int i = 0; i < 3; ++i) {
        const EdgeSlot& slot = edgeSlots[edgeSlotOf[3 * c + i]];
        EdgeNeighbours& n = edgeNeighbours[3 * c + i];
        n.count = slot.count - 1;
        n.first = slot.first == c ? slot.second : slot.first;
        n.earlier = slot.first < c;
      }
    }
    return;
  }

  // Anything else goes through vtkCellLinks: the cells of each point in
  // ascending order, a cell once for every time it uses the point.
  linkOffsets.assign(static_cast<size_t>(numPts) + 1, 0);
  for (int p : cells.ids) {
    ++linkOffsets[p + 1];
  }
  for (int i = 0; i < numPts; ++i) {
    linkOffsets[i + 1] += linkOffsets[i];
  }
  linkCells.resize(cells.ids.size());
  linkFill.assign(linkOffsets.begin(), linkOffsets.end() - 1);
  for (int c = 0; c < numCells; ++c) {
    for (int j = cells.offsets[c]; j < cells.offsets[c + 1]; ++j) {
      linkCells[linkFill[cells.ids[j]]++] = c;
    }
  }
  for (int cellId = 0; cellId < numCells; ++cellId) {
    const int* pts = cells.ids.data() + cells.offsets[cellId];
    const int npts = cells.offsets[cellId + 1] - cells.offsets[cellId];
    for (int i = 0; i < npts; ++i) {
      const int p1 = pts[i];
      const int p2 = pts[i + 1 < npts ? i + 1 : 0];
      EdgeNeighbours n = {0, -1, false};
      for (int k = linkOffsets[p1]; k < linkOffsets[p1 + 1]; ++k) {
        const int c = linkCells[k];
        if (c == cellId) {
          continue;
        }
        const int* q = cells.ids.data() + cells.offsets[c];
        const int size = cells.offsets[c + 1] - cells.offsets[c];
        bool uses = false;
        for (int j = 0; j < size && !uses; ++j) {
          uses = q[j] == p2;
        }
        if (uses) {
          if (n.count == 0) {
            n.first = c;
          }
          n.earlier = n.earlier || c < cellId;
          ++n.count;
        }
      }
      edgeNeighbours[cells.offsets[cellId] + i] = n;
    }
  }
}

// The topological analysis of vtkSmoothPolyDataFilter::RequestData:
// simple vertices move towards all their neighbours, feature and boundary
// edge vertices along their two edges, the rest stay.
void SurfaceSmoother::ClassifyVertices(const FishMesh& in)
{
  const int numPts = in.PointCount();
  MakeCells(in);
  const int numCells = static_cast<int>(cells.offsets.size()) - 1;

  FindEdgeNeighbours(numPts);

  cellNormals.resize(static_cast<size_t>(numCells) * 3);
  for (int c = 0; c < numCells; ++c) {
    in.PolygonNormal(cells.ids.data() + cells.offsets[c], cells.offsets[c + 1] - cells.offsets[c],
                     &cellNormals[3 * c]);
  }

  kinds.assign(numPts, Simple);
  if (edges.size() < static_cast<size_t>(numPts)) {
    edges.resize(numPts);
  }
  for (int i = 0; i < numPts; ++i) {
    edges[i].clear();
  }

  for (int cellId = 0; cellId < numCells; ++cellId) {
    const int* pts = cells.ids.data() + cells.offsets[cellId];
    const int npts = cells.offsets[cellId + 1] - cells.offsets[cellId];
    for (int i = 0; i < npts; ++i) {
      const int p1 = pts[i];
      const int p2 = pts[i + 1 < npts ? i + 1 : 0];

      const EdgeNeighbours& n = edgeNeighbours[cells.offsets[cellId] + i];
      const int numNei = n.count, nei = n.first;
      const bool earlier = n.earlier;

      char edge = Simple;
      if (numNei == 0) {
        edge = BoundaryEdge;
      } else if (numNei >= 2) {
        if (!earlier) {
          edge = FeatureEdge;
        }
      } else if (numNei == 1 && nei > cellId) {
        if (vtkMath::Dot(&cellNormals[3 * cellId], &cellNormals[3 * nei]) <= cosFeatureAngle) {
          edge = FeatureEdge;
        }
      } else {
        continue; // a visited edge
      }

      const int ends[2][2] = {{p1, p2}, {p2, p1}};
      for (const auto& e : ends) {
        const int p = e[0];
        char& kind = kinds[p];
        if (edge && kind == Simple) {
          edges[p].clear();
          edges[p].push_back(e[1]);
          kind = edge;
        } else if ((edge && kind == BoundaryEdge) || (edge && kind == FeatureEdge) ||
                   (!edge && kind == Simple)) {
          edges[p].push_back(e[1]);
          if (kind && edge == BoundaryEdge) {
            kind = BoundaryEdge;
          }
        }
      }
    }
  }

  // Edge vertices keep moving only along two edges that do not turn by more
  // than the edge angle.
  for (int i = 0; i < numPts; ++i) {
    if (kinds[i] != FeatureEdge && kinds[i] != BoundaryEdge) {
      continue;
    }
    if (edges[i].size() != 2) {
      kinds[i] = Fixed;
      continue;
    }
    double x1[3], x2[3], x3[3], l1[3], l2[3];
    Point(in, edges[i][0], x1);
    Point(in, i, x2);
    Point(in, edges[i][1], x3);
    for (int k = 0; k < 3; k++) {
      l1[k] = x2[k] - x1[k];
      l2[k] = x3[k] - x2[k];
    }
    if (vtkMath::Normalize(l1) >= 0.0 && vtkMath::Normalize(l2) >= 0.0 &&
        vtkMath::Dot(l1, l2) < cosEdgeAngle) {
      kinds[i] = Fixed;
    }
  }

  ScheduleMovingPoints(numPts);
}

// The points that move, with their neighbours in flat lists, in an order
// that gives the same points as VTK's point order: points that move
// together (through each other's neighbour lists) keep their order, groups
// that do not meet (the two eyes) take turns, so that the processor can
// overlap their chains of dependent updates.
void SurfaceSmoother::ScheduleMovingPoints(int numPts)
{
  movingIndex.assign(numPts, -1);
  groupOf.clear();
  for (int i = 0; i < numPts; ++i) {
    if (kinds[i] != Fixed && !edges[i].empty()) {
      movingIndex[i] = static_cast<int>(groupOf.size());
      groupOf.push_back(static_cast<int>(groupOf.size()));
    }
  }
  const int numMoving = static_cast<int>(groupOf.size());
  auto root = [this](int m) {
    while (groupOf[m] != m) {
      m = groupOf[m] = groupOf[groupOf[m]];
    }
    return m;
  };
  for (int i = 0; i < numPts; ++i) {
    if (movingIndex[i] < 0) {
      continue;
    }
    for (int j : edges[i]) {
      if (movingIndex[j] >= 0) {
        const int a = root(movingIndex[i]), b = root(movingIndex[j]);
        groupOf[a > b ? a : b] = a > b ? b : a;
      }
    }
  }
  // Each group's points in point order, the groups by their first point.
  groupStart.assign(static_cast<size_t>(numMoving) + 1, 0);
  for (int m = 0; m < numMoving; ++m) {
    groupOf[m] = root(m);
    ++groupStart[groupOf[m] + 1];
  }
  for (int m = 0; m < numMoving; ++m) {
    groupStart[m + 1] += groupStart[m];
  }
  groupFill.assign(groupStart.begin(), groupStart.end() - 1);
  groupPoints.resize(numMoving);
  for (int i = 0; i < numPts; ++i) {
    if (movingIndex[i] >= 0) {
      groupPoints[groupFill[groupOf[movingIndex[i]]]++] = i;
    }
  }

  groupRoots.clear();
  for (int m = 0; m < numMoving; ++m) {
    if (groupOf[m] == m) {
      groupRoots.push_back(m);
    }
  }
  moving.clear();
  movingOffsets.assign(1, 0);
  neighbours.clear();
  counts.clear();
  for (size_t live = groupRoots.size(); live > 0;) {
    for (size_t r = 0; r < live;) {
      const int g = groupRoots[r];
      const int i = groupPoints[groupStart[g]++];
      moving.push_back(i);
      neighbours.insert(neighbours.end(), edges[i].begin(), edges[i].end());
      movingOffsets.push_back(static_cast<int>(neighbours.size()));
      counts.push_back(static_cast<float>(static_cast<long long>(edges[i].size())));
      if (groupStart[g] == groupFill[g]) {
        groupRoots[r] = groupRoots[--live]; // done
      } else {
        ++r;
      }
    }
  }
}

// vtkSPDF_MovePoints in float: each moving point, in place and in the order
// ScheduleMovingPoints set, goes the relaxation factor of the way to the
// mean of its neighbours. The passes stop early only when no point has neighbours off
// the origin (the largest norm of the neighbour sums is the convergence
// measure, against a convergence of 0).
void SurfaceSmoother::MovePoints()
{
  const int numMoving = static_cast<int>(moving.size());
  const int* nbr = neighbours.data();
  const int* offsets = movingOffsets.data();
  float* const x = work.data();
  bool moved = true;
  for (int iteration = 0; moved && iteration < kIterations; ++iteration) {
    moved = false;
    for (int m = 0; m < numMoving; ++m) {
      float* p = x + 4 * moving[m];
#if defined(__SSE2__)
      __m128 delta = _mm_setzero_ps();
      for (int k = offsets[m]; k < offsets[m + 1]; ++k) {
        delta = _mm_add_ps(delta, _mm_loadu_ps(x + 4 * nbr[k]));
      }
      const __m128 old = _mm_loadu_ps(p);
      const __m128 mean = _mm_div_ps(delta, _mm_set1_ps(counts[m]));
      _mm_storeu_ps(p,
                    _mm_add_ps(old, _mm_mul_ps(_mm_set1_ps(kRelaxation), _mm_sub_ps(mean, old))));
      if (!moved) {
        float d[4];
        _mm_storeu_ps(d, delta);
        moved = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 0.0f;
      }
#else
      float d[3] = {0.0f, 0.0f, 0.0f};
      for (int k = offsets[m]; k < offsets[m + 1]; ++k) {
        const float* q = x + 4 * nbr[k];
        d[0] += q[0];
        d[1] += q[1];
        d[2] += q[2];
      }
      const float n = counts[m];
      p[0] += kRelaxation * (d[0] / n - p[0]);
      p[1] += kRelaxation * (d[1] / n - p[1]);
      p[2] += kRelaxation * (d[2] / n - p[2]);
      if (!moved) {
        moved = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 0.0f;
      }
#endif
    }
  }
}

#include "graphics/SurfaceSmoother.h"

#include <vtkMath.h>

#include <cmath>
#include <limits>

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
constexpr double kPolygonTolerance = 1.0e-06;

void Point(const FishMesh& mesh, int i, double x[3])
{
  x[0] = mesh.points[3 * i];
  x[1] = mesh.points[3 * i + 1];
  x[2] = mesh.points[3 * i + 2];
}

// vtkTriangle::ComputeNormal.
void TriangleNormal(const double v1[3], const double v2[3], const double v3[3], double n[3])
{
  const double ax = v3[0] - v2[0], ay = v3[1] - v2[1], az = v3[2] - v2[2];
  const double bx = v1[0] - v2[0], by = v1[1] - v2[1], bz = v1[2] - v2[2];
  n[0] = (ay * bz - az * by);
  n[1] = (az * bx - ax * bz);
  n[2] = (ax * by - ay * bx);
  double length;
  if ((length = std::sqrt((n[0] * n[0] + n[1] * n[1] + n[2] * n[2]))) != 0.0) {
    n[0] /= length;
    n[1] /= length;
    n[2] /= length;
  }
}

// vtkPolygon::ComputeNormal over point ids.
void PolygonNormal(const FishMesh& mesh, int numPts, const int* pts, double n[3])
{
  n[0] = n[1] = n[2] = 0.0;
  if (numPts < 3) {
    return;
  }
  double v[3][3], *v0 = v[0], *v1 = v[1], *v2 = v[2], *tmp;
  if (numPts == 3) {
    Point(mesh, pts[0], v0);
    Point(mesh, pts[1], v1);
    Point(mesh, pts[2], v2);
    TriangleNormal(v0, v1, v2, n);
    return;
  }
  Point(mesh, pts[0], v1);
  Point(mesh, pts[1], v2);
  for (int i = 0; i < numPts; i++) {
    tmp = v0;
    v0 = v1;
    v1 = v2;
    v2 = tmp;
    Point(mesh, pts[(i + 2) % numPts], v2);
    const double ax = v2[0] - v1[0], ay = v2[1] - v1[1], az = v2[2] - v1[2];
    const double bx = v0[0] - v1[0], by = v0[1] - v1[1], bz = v0[2] - v1[2];
    n[0] += (ay * bz - az * by);
    n[1] += (az * bx - ax * bz);
    n[2] += (ax * by - ay * bx);
  }
  vtkMath::Normalize(n);
}

double PlaneEvaluate(const double normal[3], const double origin[3], const double x[3])
{
  return normal[0] * (x[0] - origin[0]) + normal[1] * (x[1] - origin[1]) +
         normal[2] * (x[2] - origin[2]);
}

// vtkMath::SolveLinearSystemGEPP2x2; false when singular.
bool Solve2x2(double a00, double a01, double a10, double a11, double b0, double b1, double& x0,
              double& x1)
{
  bool colsSwapped = false;
  if ((a00 == 0) || (a01 == 0) || (a10 == 0) || (a11 == 0)) {
    if ((a01 == 0) || (a11 == 0)) {
      std::swap(a00, a01);
      std::swap(a10, a11);
      colsSwapped = true;
    }
    if (a00 == 0) {
      std::swap(a00, a10);
      std::swap(a01, a11);
      std::swap(b0, b1);
    }
  } else {
    if (std::fabs(a00) < std::fabs(a10)) {
      std::swap(a00, a10);
      std::swap(a01, a11);
      std::swap(b0, b1);
    }
    const double f = -a10 / a00;
    a11 += a01 * f;
    b1 += b0 * f;
  }
  const double eps = 256 * std::numeric_limits<double>::epsilon();
  if (std::fabs(a11) < eps) {
    return false;
  }
  if (a11 != 0) {
    x1 = b1 / a11;
  } else {
    return false;
  }
  if (a00 != 0) {
    x0 = (b0 - a01 * x1) / a00;
  } else {
    return false;
  }
  if (!std::isfinite(x0) || !std::isfinite(x1)) {
    return false;
  }
  if (colsSwapped) {
    std::swap(x0, x1);
  }
  return true;
}

// vtkLine::Intersection with an absolute fuzzy tolerance: whether the
// segments a1-a2 and b1-b2 meet (colinear ones count as meeting).
bool SegmentsIntersect(const double a1[3], const double a2[3], const double b1[3],
                       const double b2[3], double tolerance)
{
  double a21[3], b21[3], b1a1[3];
  vtkMath::Subtract(a2, a1, a21);
  vtkMath::Subtract(b2, b1, b21);
  vtkMath::Subtract(b1, a1, b1a1);
  const double r00 = vtkMath::Dot(a21, a21);
  const double r01 = -vtkMath::Dot(a21, b21);
  const double r10 = r01;
  const double r11 = vtkMath::Dot(b21, b21);
  double c0 = vtkMath::Dot(a21, b1a1);
  double c1 = -vtkMath::Dot(b21, b1a1);
  if (!Solve2x2(r00, r01, r10, r11, c0, c1, c0, c1)) {
    return true; // on line
  }
  const double u = c0, v = c1;
  double ptu[] = {a21[0], a21[1], a21[2]};
  vtkMath::MultiplyScalar(ptu, u);
  vtkMath::Add(ptu, a1, ptu);
  double ptv[] = {b21[0], b21[1], b21[2]};
  vtkMath::MultiplyScalar(ptv, v);
  vtkMath::Add(ptv, b1, ptv);
  double diff[3];
  vtkMath::Subtract(ptu, ptv, diff);
  const double diff2 = diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2];
  double tol2 = 0.0;
  if (std::isfinite(tolerance)) {
    tol2 = tolerance * tolerance;
    if (diff2 > tol2) {
      return false;
    }
  }
  if ((0.0 <= u) && (u <= 1.0) && (0.0 <= v) && (v <= 1.0)) {
    return true;
  } else if (tol2 > 0.0) {
    const double uTol = std::sqrt(tol2 / (a21[0] * a21[0] + a21[1] * a21[1] + a21[2] * a21[2]));
    const double vTol = std::sqrt(tol2 / (b21[0] * b21[0] + b21[1] * b21[1] + b21[2] * b21[2]));
    if ((-uTol <= u) && (u <= (1.0 + uTol)) && (-vTol <= v) && (v <= (1.0 + vTol))) {
      return true;
    }
  }
  return false;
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
  cellOffsets.assign(1, 0);
  cellIds.clear();
  if (in.strips.Count() == 0) {
    cellOffsets = in.polys.offsets;
    cellIds = in.polys.ids;
    return;
  }
  for (int c = 0; c < in.polys.Count(); ++c) {
    const int n = in.polys.Size(c);
    const int* ids = in.polys.Cell(c);
    if (n == 0) {
      continue;
    }
    if (n == 3) {
      AddCell({ids[0], ids[1], ids[2]});
    } else {
      TriangulatePolygon(in.points.data(), ids, n);
    }
  }
  for (int c = 0; c < in.strips.Count(); ++c) {
    const int n = in.strips.Size(c);
    if (n < 3) {
      continue; // no triangle
    }
    const int* pts = in.strips.Cell(c);
    int p1 = pts[0], p2 = pts[1];
    for (int i = 0; i < n - 2; ++i) {
      const int p3 = pts[i + 2];
      if (i % 2) {
        AddCell({p2, p1, p3});
      } else {
        AddCell({p1, p2, p3});
      }
      p1 = p2;
      p2 = p3;
    }
  }
}

void SurfaceSmoother::AddCell(std::initializer_list<int> ids)
{
  cellIds.insert(cellIds.end(), ids);
  cellOffsets.push_back(static_cast<int>(cellIds.size()));
}

void SurfaceSmoother::TriangulatePolygon(const float* points, const int* ids, int n)
{
  ring.resize(n > 0 ? n : 1);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      ring[i].x[k] = points[3 * ids[i] + k];
    }
  }
  EarCut(n);
  // Whatever was cut off counts, even when the cut did not finish.
  for (size_t t = 0; t + 2 < earTriangles.size(); t += 3) {
    AddCell({ids[earTriangles[t]], ids[earTriangles[t + 1]], ids[earTriangles[t + 2]]});
  }
}

// vtkPolygon::EarCutTriangulation with the perimeter^2/area measure, on the
// polygon whose points ring[0..n-1].x holds; the triangles (local ids) go to
// earTriangles.
bool SurfaceSmoother::EarCut(int n)
{
  earTriangles.clear();
  if (n < 3) {
    return false;
  }
  // vtkPolygon::ComputeTolerance over the cell's bounds.
  double bounds[6] = {ring[0].x[0], ring[0].x[0], ring[0].x[1],
                      ring[0].x[1], ring[0].x[2], ring[0].x[2]};
  for (int i = 1; i < n; ++i) {
    const double* x = ring[i].x;
    bounds[0] = (x[0] < bounds[0] ? x[0] : bounds[0]);
    bounds[1] = (x[0] > bounds[1] ? x[0] : bounds[1]);
    bounds[2] = (x[1] < bounds[2] ? x[1] : bounds[2]);
    bounds[3] = (x[1] > bounds[3] ? x[1] : bounds[3]);
    bounds[4] = (x[2] < bounds[4] ? x[2] : bounds[4]);
    bounds[5] = (x[2] > bounds[5] ? x[2] : bounds[5]);
  }
  const double d = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                             (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                             (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
  const double tol = kPolygonTolerance * d;
  const double tol2 = tol * tol;
  ringTol = (tol2 > 0.0 ? std::sqrt(tol2) : 0.0);

  // vtkPolyVertexList: a doubly linked ring without coincident vertices.
  ringCount = n;
  for (int i = 0; i < n; ++i) {
    ring[i].id = i;
    ring[i].next = (i == (n - 1) ? 0 : i + 1);
    ring[i].previous = (i == 0 ? n - 1 : i - 1);
  }
  ringHead = 0;
  for (int vtx = ringHead, i = 0; i < n; ++i) {
    const int next = ring[vtx].next;
    if (vtkMath::Distance2BetweenPoints(ring[vtx].x, ring[next].x) < tol2) {
      ring[ring[next].next].previous = vtx;
      ring[vtx].next = ring[next].next;
      if (next == ringHead) {
        ringHead = vtx;
      }
      --ringCount;
    } else {
      vtx = next;
    }
  }

  // The one-triangle case takes the first three vertices as they were.
  if (ringCount == 3) {
    earTriangles.insert(earTriangles.end(), {ring[0].id, ring[1].id, ring[2].id});
    return true;
  }

  // The ring's normal.
  {
    const double* anchor = ring[ringHead].x;
    ringNormal[0] = ringNormal[1] = ringNormal[2] = 0.0;
    for (int vtx = ring[ringHead].next; ring[vtx].next != ringHead; vtx = ring[vtx].next) {
      double v1[3], v2[3], nrm[3];
      const double* x = ring[vtx].x;
      const double* y = ring[ring[vtx].next].x;
      v1[0] = x[0] - anchor[0];
      v1[1] = x[1] - anchor[1];
      v1[2] = x[2] - anchor[2];
      v2[0] = y[0] - anchor[0];
      v2[1] = y[1] - anchor[1];
      v2[2] = y[2] - anchor[2];
      vtkMath::Cross(v1, v2, nrm);
      ringNormal[0] += nrm[0];
      ringNormal[1] += nrm[1];
      ringNormal[2] += nrm[2];
    }
    if (vtkMath::Normalize(ringNormal) == 0.0) {
      return false;
    }
  }

  queue.resize(static_cast<size_t>(ringCount) + 1);
  queueLocation.assign(n, -1);
  queueMaxId = -1;
  for (int i = 0, vtx = ringHead; i < ringCount; ++i, vtx = ring[vtx].next) {
    if (ComputeMeasure(vtx) > 0.0) {
      QueueInsert(ring[vtx].measure, ring[vtx].id);
    }
  }
  while (ringCount > 2 && queueMaxId + 1 > 0) {
    const int id = QueuePop(0);
    if (CanRemoveVertex(id)) {
      RemoveVertex(id);
    }
  }
  return ringCount <= 2;
}

double SurfaceSmoother::ComputeMeasure(int v)
{
  RingVertex& vtx = ring[v];
  const double* prev = ring[vtx.previous].x;
  const double* next = ring[vtx.next].x;
  double v1[3], v2[3], v3[3], v4[3], area;
  for (int i = 0; i < 3; i++) {
    v1[i] = vtx.x[i] - prev[i];
    v2[i] = next[i] - vtx.x[i];
    v3[i] = prev[i] - next[i];
  }
  vtkMath::Cross(v1, v2, v4);
  if ((area = vtkMath::Dot(v4, ringNormal)) < 0.0) {
    return (vtx.measure = -1.0);
  } else if (area == 0.0) {
    return (vtx.measure = -VTK_DOUBLE_MAX);
  }
  const double perimeter = vtkMath::Norm(v1) + vtkMath::Norm(v2) + vtkMath::Norm(v3);
  return (vtx.measure = perimeter * perimeter / area);
}

bool SurfaceSmoother::CanRemoveVertex(int v)
{
  if (ringCount <= 3) {
    return true;
  }
  const double tolerance = ringTol;
  const int previous = ring[v].previous;
  const int next = ring[v].next;
  const double* sPt = ring[previous].x;
  double d[3], sN[3];
  for (int i = 0; i < 3; i++) {
    d[i] = ring[next].x[i] - ring[previous].x[i];
  }
  vtkMath::Cross(d, ringNormal, sN);
  if ((vtkMath::Normalize(sN)) == 0.0) {
    return false;
  }
  double val = PlaneEvaluate(sN, sPt, ring[ring[next].next].x);
  int currentSign = (val > tolerance ? 1 : (val < -tolerance ? -1 : 0));
  int oneNegative = (currentSign < 0 ? 1 : 0);
  for (int vtx = ring[ring[next].next].next; vtx != previous; vtx = ring[vtx].next) {
    val = PlaneEvaluate(sN, sPt, ring[vtx].x);
    const int sign = (val > tolerance ? 1 : (val < -tolerance ? -1 : 0));
    if (sign != currentSign) {
      if (!oneNegative) {
        oneNegative = (sign < 0 ? 1 : 0);
      }
      if (SegmentsIntersect(sPt, ring[next].x, ring[vtx].x, ring[ring[vtx].previous].x,
                            tolerance)) {
        return false;
      } else {
        currentSign = sign;
      }
    }
  }
  return oneNegative != 0;
}

void SurfaceSmoother::RemoveVertex(int v)
{
  const int previous = ring[v].previous;
  const int next = ring[v].next;
  earTriangles.insert(earTriangles.end(), {ring[v].id, ring[next].id, ring[previous].id});
  if (--ringCount < 3) {
    return;
  }
  if (v == ringHead) {
    ringHead = next;
  }
  ring[previous].next = next;
  ring[next].previous = previous;
  QueueDelete(ring[previous].id);
  QueueDelete(ring[next].id);
  if (ComputeMeasure(previous) > 0.0) {
    QueueInsert(ring[previous].measure, ring[previous].id);
  }
  if (ComputeMeasure(next) > 0.0) {
    QueueInsert(ring[next].measure, ring[next].id);
  }
}

// vtkPriorityQueue: a binary heap, smallest priority first.
void SurfaceSmoother::QueueInsert(double priority, int id)
{
  if (queueLocation[id] != -1) {
    return;
  }
  ++queueMaxId;
  queue[queueMaxId].priority = priority;
  queue[queueMaxId].id = id;
  queueLocation[id] = queueMaxId;
  for (int i = queueMaxId, idx; i > 0 && queue[i].priority < queue[(idx = (i - 1) / 2)].priority;
       i = idx) {
    const QueueItem temp = queue[i];
    queueLocation[temp.id] = idx;
    queue[i] = queue[idx];
    queueLocation[queue[idx].id] = i;
    queue[idx] = temp;
  }
}

int SurfaceSmoother::QueuePop(int location)
{
  if (queueMaxId < 0) {
    return -1;
  }
  const int id = queue[location].id;
  queue[location] = queue[queueMaxId];
  queueLocation[queue[location].id] = location;
  queueLocation[id] = -1;
  if (--queueMaxId <= 0) {
    return id;
  }
  const int lastNodeToCheck = (queueMaxId - 1) / 2;
  for (int j = 0, i = location; i <= lastNodeToCheck; i = j) {
    const int idx = 2 * i + 1;
    if (idx == queueMaxId || queue[idx].priority < queue[idx + 1].priority) {
      j = idx;
    } else {
      j = idx + 1;
    }
    if (queue[i].priority > queue[j].priority) {
      const QueueItem temp = queue[i];
      queueLocation[temp.id] = j;
      queue[i] = queue[j];
      queueLocation[queue[j].id] = i;
      queue[j] = temp;
    } else {
      break;
    }
  }
  for (int i = location, idx; i > 0; i = idx) {
    idx = (i - 1) / 2;
    if (queue[i].priority < queue[idx].priority) {
      const QueueItem temp = queue[i];
      queueLocation[temp.id] = idx;
      queue[i] = queue[idx];
      queueLocation[queue[idx].id] = i;
      queue[idx] = temp;
    } else {
      break;
    }
  }
  return id;
}

void SurfaceSmoother::QueueDelete(int id)
{
  const int location = queueLocation[id];
  if (location != -1) {
    QueuePop(location);
  }
}

// vtkPolyData::GetCellEdgeNeighbors(cell, p1, p2) for every edge p1-p2 of
// every cell: the other cells among p1's links (as often as they use p1)
// that use p2 too; how many, the first, whether one comes before the cell.
void SurfaceSmoother::FindEdgeNeighbours(int numPts)
{
  const int numCells = static_cast<int>(cellOffsets.size()) - 1;
  edgeNeighbours.resize(cellIds.size());

  // Triangles of three different points share an edge exactly when they
  // both use its two points, each once: count the cells of every edge in a
  // hash table, in cell order, so that an edge's first cell is its least.
  bool triangles = true;
  for (int c = 0; c < numCells && triangles; ++c) {
    const int* t = cellIds.data() + cellOffsets[c];
    triangles =
        cellOffsets[c + 1] - cellOffsets[c] == 3 && t[0] != t[1] && t[1] != t[2] && t[0] != t[2];
  }
  if (triangles) {
    // The table only grows; a slot is in use when it has this call's stamp.
    size_t size = edgeSlots.empty() ? 16 : edgeSlots.size();
    while (size < 2 * cellIds.size()) {
      size *= 2;
    }
    edgeSlots.resize(size, EdgeSlot{0, -1, -1, 0, -1, -1});
    if (++edgeStamp == 0) {
      for (EdgeSlot& slot : edgeSlots) {
        slot.stamp = 0;
      }
      edgeStamp = 1;
    }
    edgeSlotOf.resize(cellIds.size());
    const unsigned mask = static_cast<unsigned>(size - 1);
    for (int c = 0; c < numCells; ++c) {
      for (int i = 0; i < 3; ++i) {
        const int a = cellIds[3 * c + i], b = cellIds[3 * c + (i < 2 ? i + 1 : 0)];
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
  for (int p : cellIds) {
    ++linkOffsets[p + 1];
  }
  for (int i = 0; i < numPts; ++i) {
    linkOffsets[i + 1] += linkOffsets[i];
  }
  linkCells.resize(cellIds.size());
  linkFill.assign(linkOffsets.begin(), linkOffsets.end() - 1);
  for (int c = 0; c < numCells; ++c) {
    for (int j = cellOffsets[c]; j < cellOffsets[c + 1]; ++j) {
      linkCells[linkFill[cellIds[j]]++] = c;
    }
  }
  for (int cellId = 0; cellId < numCells; ++cellId) {
    const int* pts = cellIds.data() + cellOffsets[cellId];
    const int npts = cellOffsets[cellId + 1] - cellOffsets[cellId];
    for (int i = 0; i < npts; ++i) {
      const int p1 = pts[i];
      const int p2 = pts[i + 1 < npts ? i + 1 : 0];
      EdgeNeighbours n = {0, -1, false};
      for (int k = linkOffsets[p1]; k < linkOffsets[p1 + 1]; ++k) {
        const int c = linkCells[k];
        if (c == cellId) {
          continue;
        }
        const int* q = cellIds.data() + cellOffsets[c];
        const int size = cellOffsets[c + 1] - cellOffsets[c];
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
      edgeNeighbours[cellOffsets[cellId] + i] = n;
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
  const int numCells = static_cast<int>(cellOffsets.size()) - 1;

  FindEdgeNeighbours(numPts);

  cellNormals.resize(static_cast<size_t>(numCells) * 3);
  for (int c = 0; c < numCells; ++c) {
    PolygonNormal(in, cellOffsets[c + 1] - cellOffsets[c], cellIds.data() + cellOffsets[c],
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
    const int* pts = cellIds.data() + cellOffsets[cellId];
    const int npts = cellOffsets[cellId + 1] - cellOffsets[cellId];
    for (int i = 0; i < npts; ++i) {
      const int p1 = pts[i];
      const int p2 = pts[i + 1 < npts ? i + 1 : 0];

      const EdgeNeighbours& n = edgeNeighbours[cellOffsets[cellId] + i];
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

/*
 * Turns a mesh's polygons and triangle strips into a plain triangle list over the same points. Run
 * copies the point data and hands the cells to Triangulate, which passes triangles through,
 * unrolls strips and gives larger polygons to EarCut. EarCut links the corners into a ring and
 * queues the convex ones by triangle shape; it pops the best, tests it with CanRemoveVertex and
 * cuts it with RemoveVertex, which requeues the two neighbours. Ring, queue, normal, tolerance and
 * cut triangles are members reused from polygon to polygon, so an instance can serve only one call
 * at a time.
 */
#include "glyph/surface/SurfaceTriangulator.h"

#include <vtkMath.h>

#include <cmath>
#include <limits>
#include <utility>

// The arithmetic below follows VTK 9.1's vtkPolygon, vtkLine and vtkMath
// operation for operation (in double, in the same order), so that the ears
// are cut in the same order.

namespace {
// vtkMath::SolveLinearSystemGEPP2x2.
bool SolveLinearSystem2x2(double a00, double a01, double a10, double a11, double b0, double b1,
                          double& x0, double& x1)
{
  bool colsSwapped = false;
  // With a zero coefficient, swaps alone give upper triangular form (a10 == 0): a zero in the
  // second column moves to the first, then a zero in a00 moves to the lower row.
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
    // Pivoting on the larger entry keeps |f| at most 1, which limits rounding error. a10 is not
    // cleared, as the back substitution does not read it.
    if (std::fabs(a00) < std::fabs(a10)) {
      std::swap(a00, a10);
      std::swap(a01, a11);
      std::swap(b0, b1);
    }
    const double f = -a10 / a00;
    a11 += a01 * f;
    b1 += b0 * f;
  }
  // An absolute threshold, about 5.7e-14, not scaled to the coefficients. Parallel segments arrive
  // here with a11 near zero.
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
  // Swapping the columns also exchanged the unknowns, so the results trade places again.
  if (colsSwapped) {
    std::swap(x0, x1);
  }
  return true;
}

// Whether vtkLine::Intersection (absolute fuzzy tolerance) reports anything
// but NoIntersect: colinear segments count as meeting.
bool SegmentsMeet(const double a1[3], const double a2[3], const double b1[3], const double b2[3],
                  double tolerance)
{
  // Solves the 2x2 normal equations for u and v, the parameters at which the lines a1 + u a21 and
  // b1 + v b21 come closest, then checks the gap and the parameter ranges.
  double a21[3], b21[3], b1a1[3];
  vtkMath::Subtract(a2, a1, a21);
  vtkMath::Subtract(b2, b1, b21);
  vtkMath::Subtract(b1, a1, b1a1);
  const double row10 = vtkMath::Dot(a21, a21);
  const double row11 = -vtkMath::Dot(a21, b21);
  const double row20 = row11;
  const double row21 = vtkMath::Dot(b21, b21);
  double c[2] = {vtkMath::Dot(a21, b1a1), -vtkMath::Dot(b21, b1a1)};
  // The right side is passed by value, so c can also receive the results. A zero-length segment
  // leaves a zero row and column and so also counts as meeting.
  if (!SolveLinearSystem2x2(row10, row11, row20, row21, c[0], c[1], c[0], c[1])) {
    return true; // colinear
  }
  const double u = c[0], v = c[1];
  double ptu[3] = {a21[0], a21[1], a21[2]};
  vtkMath::MultiplyScalar(ptu, u);
  vtkMath::Add(ptu, a1, ptu);
  double ptv[3] = {b21[0], b21[1], b21[2]};
  vtkMath::MultiplyScalar(ptv, v);
  vtkMath::Add(ptv, b1, ptv);
  double diff[3];
  vtkMath::Subtract(ptu, ptv, diff);
  const double diff2 = vtkMath::SquaredNorm(diff);
  double tol2 = 0.0;
  if (std::isfinite(tolerance)) {
    tol2 = tolerance * tolerance;
    if (diff2 > tol2) {
      return false;
    }
  }
  if ((0.0 <= u) && (u <= 1.0) && (0.0 <= v) && (v <= 1.0)) {
    return true;
  }
  if (tol2 > 0.0) {
    // Turns the distance tolerance into a parameter tolerance for each segment: with tolerance
    // 0.01 and length 2, u may run from -0.005 to 1.005.
    const double uTol = std::sqrt(tol2 / vtkMath::SquaredNorm(a21));
    const double vTol = std::sqrt(tol2 / vtkMath::SquaredNorm(b21));
    if ((-uTol <= u) && (u <= (1.0 + uTol)) && (-vTol <= v) && (v <= (1.0 + vTol))) {
      return true;
    }
  }
  return false;
}
} // namespace

// `out` must not be `in`: its strips are cleared before the input's are read. Point numbers do not
// change, so scalars and normals are copied as they are.
void SurfaceTriangulator::Run(const FishMesh& in, FishMesh& out)
{
  out.points = in.points;
  out.scalars = in.scalars;
  out.normals = in.normals;
  out.strips.Clear();
  Triangulate(in, out.polys);
}

// `polys` is cleared first, so it must not be in.polys. The polygons' triangles come before those
// of the strips, each in cell order.
void SurfaceTriangulator::Triangulate(const FishMesh& in, FishMesh::Cells& polys)
{
  polys.Clear();
  // Only a starting capacity: a quad already gives two triangles, while a strip gives two fewer
  // than its points.
  const int triangles = in.polys.Count() + static_cast<int>(in.strips.ids.size());
  polys.offsets.reserve(static_cast<size_t>(triangles) + 1);
  polys.ids.reserve(static_cast<size_t>(triangles) * 3);

  for (int c = 0; c < in.polys.Count(); ++c) {
    const int n = in.polys.Size(c);
    const int* cell = in.polys.Cell(c);
    if (n == 0) {
      continue;
    }
    if (n == 3) {
      polys.Add(cell, 3);
      continue;
    }
    EarCut(in, cell, n);
    for (size_t t = 0; t + 3 <= tris_.size(); t += 3) {
      // EarCut returns positions within the cell, not point numbers: for cell {7, 9, 4, 2},
      // positions 1, 2, 0 become points 9, 4, 7.
      polys.Add({cell[tris_[t]], cell[tris_[t + 1]], cell[tris_[t + 2]]});
    }
  }

  // vtkTriangleStrip::DecomposeStrip: every other triangle flipped so that
  // all keep the strip's orientation.
  for (int c = 0; c < in.strips.Count(); ++c) {
    const int n = in.strips.Size(c);
    const int* pts = in.strips.Cell(c);
    if (n < 3) {
      continue;
    }
    int p1 = pts[0], p2 = pts[1];
    for (int i = 0; i < n - 2; ++i) {
      const int p3 = pts[i + 2];
      // Strip 0, 1, 2, 3 gives (0, 1, 2) and then (2, 1, 3).
      if (i % 2) {
        polys.Add({p2, p1, p3});
      } else {
        polys.Add({p1, p2, p3});
      }
      p1 = p2;
      p2 = p3;
    }
  }
}

void SurfaceTriangulator::EarCut(const FishMesh& in, const int* cell, int n)
{
  tris_.clear();
  if (n < 3) {
    return;
  }
  // Sized before any link is set, because next and previous point into this vector and a
  // reallocation would leave them dangling.
  vertices_.resize(static_cast<size_t>(n));
  double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < n; ++i) {
    Vertex& v = vertices_[i];
    v.id = i;
    for (int k = 0; k < 3; ++k) {
      v.x[k] = in.points[3 * static_cast<size_t>(cell[i]) + k];
    }
    v.next = &vertices_[i == n - 1 ? 0 : i + 1];
    v.previous = &vertices_[i == 0 ? n - 1 : i - 1];
    for (int k = 0; k < 3; ++k) {
      if (i == 0) {
        bounds[2 * k] = bounds[2 * k + 1] = v.x[k];
      } else {
        bounds[2 * k] = v.x[k] < bounds[2 * k] ? v.x[k] : bounds[2 * k];
        bounds[2 * k + 1] = v.x[k] > bounds[2 * k + 1] ? v.x[k] : bounds[2 * k + 1];
      }
    }
  }
  // vtkPolygon::ComputeTolerance, then vtkPolyVertexList's squared tolerance.
  const double d = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                             (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                             (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
  const double tolerance = 1.0e-06 * d;
  const double tol2 = tolerance * tolerance;
  // The root of the square need not equal `tolerance` to the last bit, and is 0 when the square
  // underflows.
  tol_ = tol2 > 0.0 ? std::sqrt(tol2) : 0.0;

  // Drop coincident vertices.
  numberOfVerts_ = n;
  head_ = vertices_.data();
  Vertex* vtx = head_;
  // After a drop vtx stays put and meets the following vertex, so a run of coincident points
  // shrinks to its first. If all points coincide tol2 is 0, nothing is dropped, and the zero
  // normal below ends the cut.
  for (int i = 0; i < n; ++i) {
    Vertex* next = vtx->next;
    if (vtkMath::Distance2BetweenPoints(vtx->x, next->x) < tol2) {
      next->next->previous = vtx;
      vtx->next = next->next;
      if (next == head_) {
        head_ = vtx;
      }
      --numberOfVerts_;
    } else {
      vtx = next;
    }
  }

  if (numberOfVerts_ == 3) {
    // As vtkPolyVertexList::SimpleTriangulation: the first three vertices.
    tris_.insert(tris_.end(), {vertices_[0].id, vertices_[1].id, vertices_[2].id});
    return;
  }

  // The polygon's normal.
  const double* anchor = head_->x;
  // Sums the cross products of a fan around the head; at concave corners the terms of opposite
  // sign cancel.
  normal_[0] = normal_[1] = normal_[2] = 0.0;
  for (vtx = head_->next; vtx->next != head_; vtx = vtx->next) {
    double v1[3], v2[3], nrm[3];
    v1[0] = vtx->x[0] - anchor[0];
    v1[1] = vtx->x[1] - anchor[1];
    v1[2] = vtx->x[2] - anchor[2];
    v2[0] = vtx->next->x[0] - anchor[0];
    v2[1] = vtx->next->x[1] - anchor[1];
    v2[2] = vtx->next->x[2] - anchor[2];
    vtkMath::Cross(v1, v2, nrm);
    normal_[0] += nrm[0];
    normal_[1] += nrm[1];
    normal_[2] += nrm[2];
  }
  if (vtkMath::Normalize(normal_) == 0.0) {
    return;
  }

  queue_.resize(static_cast<size_t>(n) + 1);
  // Indexed by original corner, since ids are not renumbered when coincident vertices are dropped.
  itemLocation_.assign(static_cast<size_t>(n), -1);
  queueMaxId_ = -1;
  vtx = head_;
  for (int i = 0; i < numberOfVerts_; ++i, vtx = vtx->next) {
    if (ComputeMeasure(vtx) > 0.0) {
      QueueInsert(vtx->measure, vtx->id);
    }
  }
  // A rejected vertex returns only if a neighbour is cut, so the queue can run dry with the
  // triangles cut so far kept. On a unit square all four corners tie, corner 0 goes first as (0,
  // 1, 3), and the other three form the last triangle.
  while (numberOfVerts_ > 2 && queueMaxId_ + 1 > 0) {
    const int id = QueuePop(0); // gone from the queue even if it cannot be cut
    if (CanRemoveVertex(&vertices_[id])) {
      RemoveVertex(&vertices_[id]);
    }
  }
}

// Perimeter squared over twice the triangle's area, so compact ears score lowest and are cut
// first: about 10.4 for an equilateral triangle, 11.7 for half a square. Reflex and straight
// corners get negative values, which the callers keep out of the queue. Needs normal_ and current
// links.
double SurfaceTriangulator::ComputeMeasure(Vertex* vtx) const
{
  double v1[3], v2[3], v3[3], v4[3];
  for (int i = 0; i < 3; ++i) {
    v1[i] = vtx->x[i] - vtx->previous->x[i];
    v2[i] = vtx->next->x[i] - vtx->x[i];
    v3[i] = vtx->previous->x[i] - vtx->next->x[i];
  }
  vtkMath::Cross(v1, v2, v4);
  const double area = vtkMath::Dot(v4, normal_);
  if (area < 0.0) {
    return (vtx->measure = -1.0);
  }
  if (area == 0.0) {
    return (vtx->measure = -std::numeric_limits<double>::max());
  }
  const double perimeter = vtkMath::Norm(v1) + vtkMath::Norm(v2) + vtkMath::Norm(v3);
  return (vtx->measure = perimeter * perimeter / area);
}

bool SurfaceTriangulator::CanRemoveVertex(Vertex* currentVtx) const
{
  if (numberOfVerts_ <= 3) {
    return true;
  }
  const double tolerance = tol_;
  Vertex* previous = currentVtx->previous;
  Vertex* next = currentVtx->next;
  const double* sPt = previous->x;
  double v[3], sN[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = next->x[i] - previous->x[i];
  }
  // sN lies in the polygon's plane, across the cut from previous to next, and points to the ear's
  // side; the remaining polygon must have a vertex on the negative side.
  vtkMath::Cross(v, normal_, sN);
  if (vtkMath::Normalize(sN) == 0.0) {
    return false;
  }
  auto evaluate = [&](const double* x) {
    return sN[0] * (x[0] - sPt[0]) + sN[1] * (x[1] - sPt[1]) + sN[2] * (x[2] - sPt[2]);
  };
  double val = evaluate(next->next->x);
  int currentSign = (val > tolerance ? 1 : (val < -tolerance ? -1 : 0));
  bool oneNegative = currentSign < 0;
  for (Vertex* vtx = next->next->next; vtx != previous; vtx = vtx->next) {
    val = evaluate(vtx->x);
    const int sign = (val > tolerance ? 1 : (val < -tolerance ? -1 : 0));
    if (sign != currentSign) {
      if (!oneNegative) {
        oneNegative = sign < 0;
      }
      // A change of sign means this edge reaches or crosses the cutting plane; only then can it
      // meet the cut itself. The edges touching next and previous are not tested, as they share an
      // end with the cut.
      if (SegmentsMeet(sPt, next->x, vtx->x, vtx->previous->x, tolerance)) {
        return false;
      }
      currentSign = sign;
    }
  }
  return oneNegative;
}

void SurfaceTriangulator::RemoveVertex(Vertex* vtx)
{
  // A rotation of previous, vtx, next, so the triangle keeps the polygon's orientation.
  tris_.insert(tris_.end(), {vtx->id, vtx->next->id, vtx->previous->id});
  if (--numberOfVerts_ < 3) {
    return;
  }
  if (vtx == head_) {
    head_ = vtx->next;
  }
  vtx->previous->next = vtx->next;
  vtx->next->previous = vtx->previous;
  // Both must leave the queue before they are measured again: QueueInsert ignores an id still
  // queued, which would keep its old priority. The links are already updated, as ComputeMeasure
  // reads them.
  QueueDeleteId(vtx->previous->id);
  QueueDeleteId(vtx->next->id);
  if (ComputeMeasure(vtx->previous) > 0.0) {
    QueueInsert(vtx->previous->measure, vtx->previous->id);
  }
  if (ComputeMeasure(vtx->next) > 0.0) {
    QueueInsert(vtx->next->measure, vtx->next->id);
  }
}

// Adds to a binary min-heap, with itemLocation_ tracking each id's slot. Equal priorities do not
// swap, so ties depend on insertion order.
void SurfaceTriangulator::QueueInsert(double priority, int id)
{
  if (itemLocation_[id] != -1) {
    return;
  }
  ++queueMaxId_;
  queue_[queueMaxId_] = {priority, id};
  itemLocation_[id] = queueMaxId_;
  int idx;
  for (int i = queueMaxId_; i > 0 && queue_[i].priority < queue_[(idx = (i - 1) / 2)].priority;
       i = idx) {
    const QueueItem temp = queue_[i];
    itemLocation_[temp.id] = idx;
    queue_[i] = queue_[idx];
    itemLocation_[queue_[idx].id] = i;
    queue_[idx] = temp;
  }
}

int SurfaceTriangulator::QueuePop(int location)
{
  if (queueMaxId_ < 0) {
    return -1;
  }
  const int id = queue_[location].id;
  queue_[location] = queue_[queueMaxId_];
  // In this order because the removed item may itself be the last one; its location must end as
  // -1.
  itemLocation_[queue_[location].id] = location;
  itemLocation_[id] = -1;
  if (--queueMaxId_ <= 0) {
    return id;
  }
  // Down the tree, then up, as vtkPriorityQueue::Pop.
  const int lastNodeToCheck = (queueMaxId_ - 1) / 2;
  for (int j = 0, i = location; i <= lastNodeToCheck; i = j) {
    const int idx = 2 * i + 1;
    // When idx is the last item, queue_[idx + 1] is a leftover slot, and the second test picks idx
    // whatever it holds. Equal children go to the right one, which affects the cutting order.
    if (queue_[idx].priority < queue_[idx + 1].priority || idx == queueMaxId_) {
      j = idx;
    } else {
      j = idx + 1;
    }
    if (queue_[i].priority > queue_[j].priority) {
      const QueueItem temp = queue_[i];
      itemLocation_[temp.id] = j;
      queue_[i] = queue_[j];
      itemLocation_[queue_[j].id] = i;
      queue_[j] = temp;
    } else {
      break;
    }
  }
  // Needed when removing from the middle: the item moved in comes from the end of the heap and may
  // be smaller than its new parent.
  for (int i = location; i > 0;) {
    const int idx = (i - 1) / 2;
    if (queue_[i].priority < queue_[idx].priority) {
      const QueueItem temp = queue_[i];
      itemLocation_[temp.id] = idx;
      queue_[i] = queue_[idx];
      itemLocation_[queue_[idx].id] = i;
      queue_[idx] = temp;
      i = idx;
    } else {
      break;
    }
  }
  return id;
}

void SurfaceTriangulator::QueueDeleteId(int id)
{
  // A location of -1 is normal here: the neighbour was never queued, or was popped and rejected.
  const int loc = itemLocation_[id];
  if (loc != -1) {
    QueuePop(loc);
  }
}

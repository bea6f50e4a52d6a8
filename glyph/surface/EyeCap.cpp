#include "glyph/surface/EyeCap.h"

#include <vtkMath.h>

#include <algorithm>
#include <cmath>
#include <iterator>

// What the stage assumes of its VTK counterpart: vtkSphereSource in one
// piece, whole (theta 0..360, phi 0..180), single-precision points; the clip
// by a plane without transform, value 0, no clip scalars, no cell data; the
// merge locator with 3 x 3 x 3 buckets over the sphere's bounds (the sphere is
// never flat, so the bounds are not inflated). The sphere has triangles around
// the poles and quads between them, nothing else.

namespace {
const double kRadius = 0.17;
const int kTheta = 9;
const int kPhi = 6;
const int kDivisions = 3;

// vtkQuad's edges and its clip cases (vtkQuad.cxx): for the part where the
// scalar is <= the value, and its complement for the part where it is above.
// A case lists cells, each its size and then its points: an edge to cut, or
// 100 + a vertex.
const int kQuadEdges[4][2] = {{0, 1}, {1, 2}, {3, 2}, {0, 3}};
const int kQuadCases[16][14] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 100, 0, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 101, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 100, 101, 1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 102, 2, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 100, 0, 3, 3, 102, 2, 1, 4, 0, 1, 2, 3, -1},
    {4, 101, 102, 2, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 100, 101, 3, 3, 101, 2, 3, 3, 101, 102, 2, -1, -1},
    {3, 103, 3, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 100, 0, 2, 103, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 101, 1, 0, 3, 103, 3, 2, 4, 0, 1, 2, 3, -1},
    {3, 100, 101, 1, 3, 100, 1, 2, 3, 100, 2, 103, -1, -1},
    {4, 102, 103, 3, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 100, 0, 103, 3, 0, 1, 103, 3, 1, 102, 103, -1, -1},
    {3, 0, 101, 102, 3, 0, 102, 3, 3, 102, 103, 3, -1, -1},
    {4, 100, 101, 102, 103, -1, -1, -1, -1, -1, -1, -1, -1, -1},
};
const int kQuadCasesComplement[16][14] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 100, 0, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 101, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 100, 101, 1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 102, 2, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 100, 0, 3, 3, 102, 2, 1, -1, -1, -1, -1, -1, -1},
    {4, 101, 102, 2, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 100, 101, 3, 3, 101, 2, 3, 3, 101, 102, 2, -1, -1},
    {3, 103, 3, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 100, 0, 2, 103, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 101, 1, 0, 3, 103, 3, 2, -1, -1, -1, -1, -1, -1},
    {3, 100, 101, 1, 3, 100, 1, 2, 3, 100, 2, 103, -1, -1},
    {4, 102, 103, 3, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 100, 0, 103, 3, 0, 1, 103, 3, 1, 102, 103, -1, -1},
    {3, 0, 101, 102, 3, 0, 102, 3, 3, 102, 103, 3, -1, -1},
    {4, 100, 101, 102, 103, -1, -1, -1, -1, -1, -1, -1, -1, -1},
};

// vtkTriangle's edges and clip cases (vtkTriangle.cxx): triangles of three
// points each, edges or 100 + a vertex.
const int kTriangleEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
const int kTriangleCases[8][7] = {
    {-1, -1, -1, -1, -1, -1, -1}, {0, 2, 100, -1, -1, -1, -1},     {1, 0, 101, -1, -1, -1, -1},
    {1, 2, 100, 1, 100, 101, -1}, {2, 1, 102, -1, -1, -1, -1},     {0, 1, 102, 102, 100, 0, -1},
    {0, 101, 2, 2, 101, 102, -1}, {100, 101, 102, -1, -1, -1, -1},
};
} // namespace

EyeCap::EyeCap()
{
  // The sphere about the origin, as vtkSphereSource computes it. The inputs
  // are read at run time so that the compiler cannot fold sin and cos into
  // constants, which could round otherwise than the library does for VTK.
  volatile double radiusIn = kRadius, endThetaIn = 360.0, endPhiIn = 180.0;
  const double radius = radiusIn;
  const double pi = vtkMath::Pi();
  const double deltaThetaDegrees = (endThetaIn - 0.0) / kTheta;
  const double localEndTheta = 0.0 + static_cast<double>(kTheta) * deltaThetaDegrees;
  double endTheta = localEndTheta;
  endTheta *= pi / 180.0;
  double endPhi = endPhiIn;
  endPhi *= pi / 180.0;
  const double startTheta = 0.0, startPhi = 0.0;
  const double deltaPhi = (endPhi - startPhi) / (kPhi - 1);
  const double deltaTheta = (endTheta - startTheta) / kTheta;

  offset_[0][0] = offset_[0][1] = 0.0;
  offset_[0][2] = radius;
  offset_[1][0] = offset_[1][1] = 0.0;
  offset_[1][2] = -radius;
  const int rings = kPhi - 2;
  for (int i = 0; i < kTheta; ++i) {
    const double theta = 0.0 * pi / 180.0 + i * deltaTheta;
    for (int j = 1; j < kPhi - 1; ++j) {
      const double phi = startPhi + j * deltaPhi;
      const double r = radius * std::sin(phi);
      double* n = offset_[2 + rings * i + j - 1];
      n[0] = r * std::cos(theta);
      n[1] = r * std::sin(theta);
      n[2] = radius * std::cos(phi);
    }
  }

  // Triangles around the north pole, around the south pole, then the quads.
  const int base = rings * kTheta;
  int c = 0;
  for (int i = 0; i < kTheta; ++i, ++c) {
    cells_[c][0] = rings * i + 2;
    cells_[c][1] = (rings * (i + 1) % base) + 2;
    cells_[c][2] = 0;
  }
  for (int i = 0; i < kTheta; ++i, ++c) {
    const int offset = rings - 1 + 2;
    cells_[c][0] = rings * i + offset;
    cells_[c][1] = 1;
    cells_[c][2] = ((rings * (i + 1)) % base) + offset;
  }
  for (int i = 0; i < kTheta; ++i) {
    for (int j = 0; j < rings - 1; ++j, ++c) {
      cells_[c][0] = rings * i + j + 2;
      cells_[c][1] = cells_[c][0] + 1;
      cells_[c][2] = ((rings * (i + 1) + j) % base) + 2 + 1;
      cells_[c][3] = cells_[c][2] - 1;
    }
  }
  next_.reserve(4 * kSpherePoints);
  std::fill(std::begin(edgeStamp_), std::end(edgeStamp_), 0u);
}

int EyeCap::Insert(const double x[3], FishMesh& out)
{
  // vtkPointLocator::GetBucketIndex, then vtkMergePoints' search of the
  // bucket by single-precision coordinates.
  int ijk[3];
  for (int k = 0; k < 3; ++k) {
    const long long b = static_cast<long long>((x[k] - origin_[k]) * factor_[k]);
    ijk[k] = b < 0 ? 0 : (b >= kDivisions ? kDivisions - 1 : static_cast<int>(b));
  }
  const int bucket = ijk[0] + ijk[1] * kDivisions + ijk[2] * kDivisions * kDivisions;
  const float f[3] = {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2])};
  for (int id = head_[bucket]; id >= 0; id = next_[id]) {
    const float* p = out.points.data() + 3 * id;
    if (f[0] == p[0] && f[1] == p[1] && f[2] == p[2]) {
      return id;
    }
  }
  const int id = static_cast<int>(next_.size());
  next_.push_back(head_[bucket]);
  head_[bucket] = id;
  out.points.insert(out.points.end(), f, f + 3);
  return id;
}

// vtkQuad::Clip and vtkTriangle::Clip: the part of the cell above the value
// (at or below it when insideOut), its cells added to `keep` unless null.
void EyeCap::ClipCell(const int* cell, int size, bool insideOut, FishMesh& out,
                      FishMesh::Cells* keep)
{
  double s[4];
  int index = 0;
  for (int k = 0; k < size; ++k) {
    s[k] = value_[cell[k]];
    if (insideOut ? s[k] <= 0.0 : s[k] > 0.0) {
      index |= 1 << k;
    }
  }
  const int* edge;
  const int(*edges)[2];
  if (size == 4) {
    edge = insideOut ? kQuadCases[index] : kQuadCasesComplement[index];
    edges = kQuadEdges;
  } else {
    edge = kTriangleCases[index];
    edges = kTriangleEdges;
  }
  while (edge[0] > -1) {
    // A quad's case gives each cell's size first; a triangle's cells are all
    // triangles.
    const int n = size == 4 ? edge[0] : 3;
    const int* codes = size == 4 ? edge + 1 : edge;
    int pts[4];
    for (int i = 0; i < n; ++i) {
      double x[3];
      if (codes[i] >= 100) {
        const int v = cell[codes[i] - 100];
        if (vertexPoint_[v] < 0) {
          const float* p = sphere_[v];
          x[0] = p[0];
          x[1] = p[1];
          x[2] = p[2];
          vertexPoint_[v] = Insert(x, out);
        }
        pts[i] = vertexPoint_[v];
      } else {
        // Interpolate from the end with the lower scalar.
        const int* vert = edges[codes[i]];
        const int a = cell[vert[0]], b = cell[vert[1]];
        const int key = a < b ? a * kSpherePoints + b : b * kSpherePoints + a;
        if (edgeStamp_[key] == stamp_) {
          pts[i] = edgePoint_[key];
          continue;
        }
        const double scalar0 = s[vert[0]];
        const double scalar1 = s[vert[1]];
        double deltaScalar = scalar1 - scalar0;
        int e1, e2;
        double e1Scalar;
        if (deltaScalar > 0) {
          e1 = vert[0];
          e2 = vert[1];
          e1Scalar = scalar0;
        } else {
          e1 = vert[1];
          e2 = vert[0];
          e1Scalar = scalar1;
          deltaScalar = -deltaScalar;
        }
        const double t = deltaScalar == 0.0 ? 0.0 : (0.0 - e1Scalar) / deltaScalar;
        const float* p1 = sphere_[cell[e1]];
        const float* p2 = sphere_[cell[e2]];
        for (int j = 0; j < 3; ++j) {
          const double x1 = p1[j], x2 = p2[j];
          x[j] = x1 + t * (x2 - x1);
        }
        pts[i] = edgePoint_[key] = Insert(x, out);
        edgeStamp_[key] = stamp_;
      }
    }
    edge += size == 4 ? edge[0] + 1 : 3;

    // Degenerate cells are dropped.
    if (n == 3) {
      if (pts[0] == pts[1] || pts[0] == pts[2] || pts[1] == pts[2]) {
        continue;
      }
    } else if ((pts[0] == pts[3] && pts[1] == pts[2]) || (pts[0] == pts[1] && pts[3] == pts[2])) {
      continue;
    }
    if (keep) {
      keep->Add(pts, n);
    }
  }
}

void EyeCap::Make(float h, const double centre[3], float side, FishMesh& out)
{
  // The plane through o, a and b, its normal as vtkPlaneSource derives it.
  const double o[3] = {-1.5f * h, 0.0625, 0.0};
  const double a[3] = {-1.05f * h, 1.0, 0.0};
  const double b[3] = {-1.05f * h, 0.0, 0.25 * side};
  double v1[3], v2[3], normal[3];
  for (int i = 0; i < 3; ++i) {
    v1[i] = a[i] - o[i];
    v2[i] = b[i] - o[i];
  }
  vtkMath::Cross(v1, v2, normal);
  vtkMath::Normalize(normal);

  // The sphere's points in single precision (the poles on the centre's
  // axis), their bounds and the plane's function, kept in single precision
  // as the clip keeps it.
  double lo[3], hi[3];
  for (int i = 0; i < kSpherePoints; ++i) {
    double x[3];
    if (i < 2) {
      x[0] = centre[0];
      x[1] = centre[1];
      x[2] = centre[2] + offset_[i][2];
    } else {
      for (int k = 0; k < 3; ++k) {
        x[k] = offset_[i][k] + centre[k];
      }
    }
    for (int k = 0; k < 3; ++k) {
      sphere_[i][k] = static_cast<float>(x[k]);
      const double p = sphere_[i][k];
      lo[k] = i == 0 || p < lo[k] ? p : lo[k];
      hi[k] = i == 0 || p > hi[k] ? p : hi[k];
    }
    const double p[3] = {sphere_[i][0], sphere_[i][1], sphere_[i][2]};
    value_[i] = static_cast<float>(normal[0] * (p[0] - o[0]) + normal[1] * (p[1] - o[1]) +
                                   normal[2] * (p[2] - o[2]));
  }
  for (int k = 0; k < 3; ++k) {
    const double width = (hi[k] - lo[k]) / kDivisions;
    origin_[k] = lo[k];
    factor_[k] = 1.0 / width;
  }
  for (int& bucket : head_) {
    bucket = -1;
  }
  next_.clear();
  for (int& point : vertexPoint_) {
    point = -1;
  }
  if (++stamp_ == 0) {
    std::fill(std::begin(edgeStamp_), std::end(edgeStamp_), 0u);
    stamp_ = 1;
  }

  out.points.clear();
  out.normals.clear();
  out.scalars.clear();
  out.polys.Clear();
  out.strips.Clear();

  // Each cell is clipped for both halves in turn, as the clip makes its
  // output and clipped output: the points of both are merged into one set.
  const bool front = side < 0;
  for (int c = 0; c < kSphereCells; ++c) {
    const int size = c < 2 * kTheta ? 3 : 4;
    ClipCell(cells_[c], size, false, out, front ? &out.polys : nullptr);
    ClipCell(cells_[c], size, true, out, front ? nullptr : &out.polys);
  }

  const int n = out.PointCount();
  out.scalars.resize(n);
  for (int i = 0; i < n; ++i) {
    const double z = out.points[3 * i + 2];
    const bool pupil = front ? z < -0.24 : z > 0.24;
    out.scalars[i] = pupil ? 1.0f : 2.0f;
  }
}

#include "glyph/surface/ButterflySubdivider.h"

#include <vtkMath.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
const double kButterflyWeights[8] = {.5, .5, .125, .125, -.0625, -.0625, -.0625, -.0625};

// VTK's stencils hold at most 256 ids (one vertex's ring and itself).
const int kMaxStencil = 256;

void ClearMesh(FishMesh& mesh)
{
  mesh.points.clear();
  mesh.normals.clear();
  mesh.scalars.clear();
  mesh.polys.Clear();
  mesh.strips.Clear();
}

// The first point of the triangle that is neither a nor b; the last point if
// none is (as VTK's loops leave it).
int OtherPoint(const int* cell, int a, int b)
{
  int p = -1;
  for (int i = 0; i < 3; ++i) {
    if ((p = cell[i]) != a && p != b) {
      break;
    }
  }
  return p;
}

// The same, but -1 if there is none.
int ThirdPoint(const int* cell, int a, int b)
{
  for (int i = 0; i < 3; ++i) {
    if (cell[i] != a && cell[i] != b) {
      return cell[i];
    }
  }
  return -1;
}
} // namespace

void ButterflySubdivider::Run(const FishMesh& in, int levels, FishMesh& out)
{
  // vtkSubdivisionFilter's checks come first, whatever the level.
  const int cells = in.polys.Count();
  bool triangles = in.strips.Count() == 0;
  for (int c = 0; triangles && c < cells; ++c) {
    triangles = in.polys.Size(c) == 3;
  }
  if (in.PointCount() < 1 || cells < 1 || !triangles) {
    ClearMesh(out);
    return;
  }
  if (levels <= 0) {
    out.points = in.points;
    out.scalars = in.scalars;
    out.normals.clear();
    out.polys = in.polys;
    out.strips.Clear();
    return;
  }
  // Alternate between the scratch mesh and `out`, so that the last level
  // writes into `out`.
  const FishMesh* source = &in;
  for (int level = 0; level < levels; ++level) {
    FishMesh* target = (levels - 1 - level) % 2 == 0 ? &out : &scratch_;
    if (!Subdivide(*source, *target)) {
      ClearMesh(out);
      return;
    }
    source = target;
  }
}

bool ButterflySubdivider::BuildTopology(const FishMesh& mesh)
{
  const int n = mesh.PointCount();
  const int cells = mesh.polys.Count();
  linkOffsets_.assign(static_cast<size_t>(n) + 1, 0);
  for (int k = 0; k < 3 * cells; ++k) {
    ++linkOffsets_[polys_[k] + 1];
  }
  for (int p = 0; p < n; ++p) {
    linkOffsets_[p + 1] += linkOffsets_[p];
  }
  linkCells_.resize(static_cast<size_t>(3) * cells);
  // Fill each point's list in triangle order, with the next list's start as
  // the cursor, and shift the starts back afterwards.
  for (int c = 0; c < cells; ++c) {
    for (int k = 0; k < 3; ++k) {
      linkCells_[linkOffsets_[polys_[3 * c + k]]++] = c;
    }
  }
  for (int p = n; p > 0; --p) {
    linkOffsets_[p] = linkOffsets_[p - 1];
  }
  linkOffsets_[0] = 0;

  // Each edge is looked for once, from its first triangle; -2 marks an edge
  // not looked at yet.
  across_.assign(static_cast<size_t>(3) * cells, -2);
  for (int c = 0; c < cells; ++c) {
    const int* pts = Cell(c);
    for (int e = 0; e < 3; ++e) {
      if (across_[3 * c + e] != -2) {
        continue;
      }
      const int a = pts[(e + 2) % 3], b = pts[e];
      int count = 0, other = -1;
      for (int l = linkOffsets_[a]; l < linkOffsets_[a + 1]; ++l) {
        const int d = linkCells_[l];
        const int* q = Cell(d);
        if (d != c && (q[0] == b || q[1] == b || q[2] == b)) {
          other = d;
          ++count;
        }
      }
      if (count > 1) {
        return false;
      }
      across_[3 * c + e] = other;
      if (other != -1) {
        across_[3 * other + EdgeOf(other, a, b)] = c;
      }
    }
  }
  return true;
}

int ButterflySubdivider::EdgeOf(int cell, int a, int b) const
{
  const int* pts = Cell(cell);
  if ((pts[2] == a && pts[0] == b) || (pts[2] == b && pts[0] == a)) {
    return 0;
  }
  if ((pts[0] == a && pts[1] == b) || (pts[0] == b && pts[1] == a)) {
    return 1;
  }
  return 2;
}

bool ButterflySubdivider::Subdivide(const FishMesh& in, FishMesh& out)
{
  const int n = in.PointCount();
  const int cells = in.polys.Count();
  polys_ = in.polys.ids.data();
  if (!BuildTopology(in)) {
    return false;
  }
  edgeData_.resize(static_cast<size_t>(3) * cells);

  // The old points and their scalars come first; VTK copies the scalars of
  // the points on edges only, so unused points' scalars are left as they were.
  const bool scalars = !in.scalars.empty();
  out.points.reserve(in.points.size() * 4);
  out.points.assign(in.points.begin(), in.points.end());
  if (scalars) {
    out.scalars.reserve(in.scalars.size() * 4);
    out.scalars.assign(in.scalars.begin(), in.scalars.end());
  } else {
    out.scalars.clear();
  }
  out.normals.clear();
  out.strips.Clear();

  int stencil[2 * kMaxStencil + 1], stencil1[kMaxStencil + 1], stencil2[kMaxStencil + 1];
  double weights[2 * kMaxStencil + 1], weights1[kMaxStencil + 1], weights2[kMaxStencil + 1];
  int newId = n;
  for (int cellId = 0; cellId < cells; ++cellId) {
    const int* pts = Cell(cellId);
    int p1 = pts[2], p2 = pts[0];
    for (int edgeId = 0; edgeId < 3; ++edgeId) {
      const int other = across_[3 * cellId + edgeId];
      int id;
      if (other == -1 || other > cellId) {
        // A new edge (VTK's edge table has not seen it).
        int size;
        if (other == -1) {
          size = BoundaryStencil(p1, p2, stencil, weights);
        } else {
          const int valence1 = Valence(p1);
          const int valence2 = Valence(p2);
          if (valence1 == 6 && valence2 == 6) {
            size = ButterflyStencil(p1, p2, cellId, other, stencil, weights);
          } else if (valence1 == 6) {
            size = LoopStencil(p2, p1, cellId, other, stencil, weights);
          } else if (valence2 == 6) {
            size = LoopStencil(p1, p2, cellId, other, stencil, weights);
          } else {
            // Two extraordinary points: both stencils at half weight.
            const int size1 = LoopStencil(p2, p1, cellId, other, stencil1, weights1);
            const int size2 = LoopStencil(p1, p2, cellId, other, stencil2, weights2);
            size = 0;
            for (int i = 0; i < size1; ++i) {
              stencil[size] = stencil1[i];
              weights[size++] = weights1[i] * .5;
            }
            for (int i = 0; i < size2; ++i) {
              stencil[size] = stencil2[i];
              weights[size++] = weights2[i] * .5;
            }
          }
        }
        // (An id of -1, a stencil point VTK does not find, takes a mesh a fish
        // never gives: VTK would read outside its points; here it counts
        // for nothing.)
        double x[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < size; ++i) {
          if (stencil[i] < 0) {
            continue;
          }
          const float* xx = &in.points[3 * static_cast<size_t>(stencil[i])];
          for (int j = 0; j < 3; ++j) {
            x[j] += static_cast<double>(xx[j]) * weights[i];
          }
        }
        out.points.push_back(static_cast<float>(x[0]));
        out.points.push_back(static_cast<float>(x[1]));
        out.points.push_back(static_cast<float>(x[2]));
        if (scalars) {
          double val = 0.;
          for (int i = 0; i < size; ++i) {
            if (stencil[i] < 0) {
              continue;
            }
            val += weights[i] * static_cast<double>(in.scalars[stencil[i]]);
          }
          if (!std::isnan(val)) {
            val = std::min(std::max(val, static_cast<double>(-std::numeric_limits<float>::max())),
                           static_cast<double>(std::numeric_limits<float>::max()));
          }
          out.scalars.push_back(static_cast<float>(val));
        }
        id = newId++;
      } else {
        // Made by the earlier triangle across (vtkInterpolatingSubdivisionFilter::FindEdge).
        id = edgeData_[3 * other + EdgeOf(other, p1, p2)];
      }
      edgeData_[3 * cellId + edgeId] = id;
      p1 = p2;
      if (edgeId < 2) {
        p2 = pts[edgeId + 1];
      }
    }
  }

  // Four triangles for each: one at each corner, then the middle one.
  FishMesh::Cells& polys = out.polys;
  polys.offsets.resize(static_cast<size_t>(4) * cells + 1);
  polys.ids.resize(static_cast<size_t>(12) * cells);
  for (size_t k = 0; k < polys.offsets.size(); ++k) {
    polys.offsets[k] = static_cast<int>(3 * k);
  }
  int* ids = polys.ids.data();
  for (int cellId = 0; cellId < cells; ++cellId) {
    const int* pts = Cell(cellId);
    const int* e = &edgeData_[3 * cellId];
    const int four[12] = {pts[0], e[1],   e[0], e[1], pts[1], e[2],
                          e[2],   pts[2], e[0], e[1], e[2],   e[0]};
    std::copy(four, four + 12, ids + 12 * cellId);
  }
  return true;
}

const double* ButterflySubdivider::LoopWeights(int K)
{
  if (loopWeights_.size() <= static_cast<size_t>(K)) {
    loopWeights_.resize(static_cast<size_t>(K) + 1);
  }
  std::vector<double>& weights = loopWeights_[K];
  if (weights.empty()) {
    weights.resize(static_cast<size_t>(K));
    for (int j = 0; j < K; ++j) {
      const int shift = j;
      weights[j] = (.25 + cos(2.0 * vtkMath::Pi() * shift / static_cast<double>(K)) +
                    .5 * cos(4.0 * vtkMath::Pi() * shift / static_cast<double>(K))) /
                   static_cast<double>(K);
    }
  }
  return weights.data();
}

// The ring of triangles around p1, walked from the edge p1-p2; a boundary
// on the way falls back to the butterfly stencil.
int ButterflySubdivider::LoopStencil(int p1, int p2, int cell0, int cell1, int* ids,
                                     double* weights)
{
  const int startCell = cell0;
  int count = 0;
  ids[count++] = p2;
  bool boundary = false;

  int nextCell = cell1;
  int tp2 = p2;
  while (nextCell != startCell) {
    if (count >= kMaxStencil - 1) {
      boundary = true; // beyond any point VTK handles; never on a fish
      break;
    }
    tp2 = OtherPoint(Cell(nextCell), p1, tp2);
    ids[count++] = tp2;
    const int next = Across(nextCell, p1, tp2);
    if (next == -1) {
      boundary = true;
      break;
    }
    nextCell = next;
  }
  if (boundary) {
    return ButterflyStencil(p1, p2, cell0, cell1, ids, weights);
  }

  // Point j of the ring is j steps round (VTK's shift[j] == j).
  const int K = count;
  if (K >= 5) {
    const double* w = LoopWeights(K);
    std::copy(w, w + K, weights);
  } else if (K == 4) {
    weights[0] = 3.0 / 8.0;
    weights[1] = 0.0;
    weights[2] = -1.0 / 8.0;
    weights[3] = 0.0;
  } else if (K == 3) {
    weights[0] = 5.0 / 12.0;
    weights[1] = -1.0 / 12.0;
    weights[2] = -1.0 / 12.0;
  } else {
    ids[count++] = OtherPoint(Cell(startCell), p1, p2);
    weights[0] = 5.0 / 12.0;
    weights[1] = -1.0 / 12.0;
    weights[2] = -1.0 / 12.0;
  }
  // The extraordinary point itself.
  weights[count] = .75;
  ids[count++] = p1;
  return count;
}

// p1-p2 on the boundary: the boundary neighbours of p1 and p2 as well.
int ButterflySubdivider::BoundaryStencil(int p1, int p2, int* ids, double* weights) const
{
  int p0 = -1;
  for (int l = linkOffsets_[p1]; l < linkOffsets_[p1 + 1] && p0 == -1; ++l) {
    const int cell = linkCells_[l];
    const int* pts = Cell(cell);
    for (int j = 0; j < 3; ++j) {
      if (pts[j] == p1 || pts[j] == p2) {
        continue;
      }
      if (Across(cell, p1, pts[j]) == -1) {
        p0 = pts[j];
        break;
      }
    }
  }
  int p3 = -1;
  for (int l = linkOffsets_[p2]; l < linkOffsets_[p2 + 1] && p3 == -1; ++l) {
    const int cell = linkCells_[l];
    const int* pts = Cell(cell);
    for (int j = 0; j < 3; ++j) {
      if (pts[j] == p1 || pts[j] == p2 || pts[j] == p0) {
        continue;
      }
      if (Across(cell, p2, pts[j]) == -1) {
        p3 = pts[j];
        break;
      }
    }
  }
  // A fish's boundaries are loops, so p0 is always found.
  ids[0] = p0;
  ids[1] = p1;
  ids[2] = p2;
  ids[3] = p3;
  weights[0] = -.0625;
  weights[1] = .5625;
  weights[2] = .5625;
  weights[3] = -.0625;
  return p3 == -1 ? 3 : 4;
}

// The eight-point butterfly around the edge p1-p2 of two triangles; where a
// wing is missing (a boundary) the opposite point of the triangle stands in.
int ButterflySubdivider::ButterflyStencil(int p1, int p2, int cell0, int cell1, int* ids,
                                          double* weights) const
{
  const int p3 = ThirdPoint(Cell(cell0), p1, p2);
  const int p4 = ThirdPoint(Cell(cell1), p1, p2);
  auto wing = [&](int cell, int a, int b) {
    const int across = Across(cell, a, b);
    return across != -1 ? ThirdPoint(Cell(across), a, b) : -1;
  };
  const int p5 = wing(cell0, p1, p3);
  const int p6 = wing(cell0, p2, p3);
  const int p7 = wing(cell1, p1, p4);
  const int p8 = wing(cell1, p2, p4);
  ids[0] = p1;
  ids[1] = p2;
  ids[2] = p3;
  ids[3] = p4;
  ids[4] = p5 != -1 ? p5 : p4;
  ids[5] = p6 != -1 ? p6 : p4;
  ids[6] = p7 != -1 ? p7 : p3;
  ids[7] = p8 != -1 ? p8 : p3;
  for (int i = 0; i < 8; ++i) {
    weights[i] = kButterflyWeights[i];
  }
  return 8;
}

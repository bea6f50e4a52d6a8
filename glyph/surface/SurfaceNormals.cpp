#include "glyph/surface/SurfaceNormals.h"

#include <vtkMath.h>

#include <algorithm>
#include <cmath>

// A port of the paths vtkPolyDataNormals (VTK 9.1) takes for a fish: the same
// traversal orders, the same float and double steps, so that the result is the
// filter's bit for bit.

namespace {
constexpr int kNotVisited = 0;
constexpr int kVisited = 1;
// Edge neighbours when there is not exactly one.
constexpr int kBoundary = -1;
constexpr int kSeveral = -2;
constexpr int kUnknown = -3;

} // namespace

SurfaceNormals::SurfaceNormals() : cosAngle(std::cos(vtkMath::RadiansFromDegrees(60.0))) {}

void SurfaceNormals::BuildLinks(const FishMesh& in)
{
  // vtkCellLinks::BuildLinks: each point's cells in increasing cell id, a cell
  // listed once for every time it uses the point.
  const int numPts = in.PointCount();
  const FishMesh::Cells& polys = in.polys;
  linkStart.assign(numPts + 1, 0);
  for (int id : polys.ids) {
    ++linkStart[id + 1];
  }
  for (int p = 0; p < numPts; ++p) {
    linkStart[p + 1] += linkStart[p];
  }
  linkFill.assign(linkStart.begin(), linkStart.end() - 1);
  linkCells.resize(polys.ids.size());
  const int numPolys = polys.Count();
  for (int c = 0; c < numPolys; ++c) {
    const int* pts = polys.Cell(c);
    for (int k = 0, n = polys.Size(c); k < n; ++k) {
      linkCells[linkFill[pts[k]]++] = c;
    }
  }
}

void SurfaceNormals::BuildEdges(const FishMesh& in)
{
  // With triangles only, none using a point twice, the cells using both ends
  // of a triangle's edge are the triangles with that edge. Most edges have
  // exactly one other: found once here by grouping the edges by their ends.
  const int numPolys = in.polys.Count();
  const int* ids = in.polys.ids.data();
  triangleEdges = in.polys.ids.size() == 3 * static_cast<size_t>(numPolys);
  for (int c = 0; triangleEdges && c < numPolys; ++c) {
    const int* t = ids + 3 * c;
    triangleEdges = t[0] != t[1] && t[1] != t[2] && t[2] != t[0];
  }
  if (!triangleEdges) {
    return;
  }
  const int numPts = in.PointCount();
  const int numEdges = 3 * numPolys;
  // Edge e runs from corner e % 3 of triangle e / 3; the edges by lower end,
  // each with its higher end.
  edgeStart.assign(numPts + 1, 0);
  edgeFill.resize(numEdges); // the lower ends, for now
  for (int e = 0; e < numEdges; ++e) {
    const int a = ids[e], b = ids[e % 3 == 2 ? e - 2 : e + 1];
    edgeFill[e] = std::min(a, b);
    ++edgeStart[edgeFill[e] + 1];
  }
  for (int p = 0; p < numPts; ++p) {
    edgeStart[p + 1] += edgeStart[p];
  }
  edgeByLow.resize(numEdges);
  edgeHighByLow.resize(numEdges);
  for (int e = 0; e < numEdges; ++e) {
    const int a = ids[e], b = ids[e % 3 == 2 ? e - 2 : e + 1];
    const int slot = edgeStart[edgeFill[e]]++;
    edgeByLow[slot] = e;
    edgeHighByLow[slot] = std::max(a, b);
  }
  for (int p = numPts; p > 0; --p) { // undo the filling's shift
    edgeStart[p] = edgeStart[p - 1];
  }
  edgeStart[0] = 0;
  edgeOther.assign(numEdges, kUnknown);
  for (int p = 0; p < numPts; ++p) {
    for (int i = edgeStart[p], end = edgeStart[p + 1]; i < end; ++i) {
      const int e = edgeByLow[i];
      if (edgeOther[e] != kUnknown) {
        continue;
      }
      const int h = edgeHighByLow[i];
      int count = 1, other = -1;
      for (int i2 = i + 1; i2 < end; ++i2) {
        if (edgeHighByLow[i2] == h) {
          ++count;
          other = edgeByLow[i2];
        }
      }
      if (count == 1) {
        edgeOther[e] = kBoundary;
      } else if (count == 2) {
        edgeOther[e] = other / 3;
        edgeOther[other] = e / 3;
      } else {
        for (int i2 = i; i2 < end; ++i2) {
          if (edgeHighByLow[i2] == h) {
            edgeOther[edgeByLow[i2]] = kSeveral;
          }
        }
      }
    }
  }
}

void SurfaceNormals::EdgeNeighbors(int cellId, int p1, int p2)
{
  cellIds.clear();
  if (triangleEdges) {
    // p1, p2 is an edge of the (input) triangle.
    const int* t = input->polys.ids.data() + 3 * cellId;
    const int k = (t[0] == p1 || t[0] == p2) ? ((t[1] == p1 || t[1] == p2) ? 0 : 2) : 1;
    const int other = edgeOther[3 * cellId + k];
    if (other >= 0) {
      cellIds.push_back(other);
      return;
    }
    if (other == kBoundary) {
      return;
    }
  }
  // vtkPolyData::GetCellEdgeNeighbors: each of p1's cells other than cellId
  // that p2 uses too, in the order of p1's cells (twice if it uses p1 twice).
  // Both lists ascend, so one pass over each finds them.
  const int* c2 = linkCells.data() + linkStart[p2];
  const int* c2End = linkCells.data() + linkStart[p2 + 1];
  for (int k = linkStart[p1], kEnd = linkStart[p1 + 1]; k < kEnd; ++k) {
    const int c = linkCells[k];
    while (c2 != c2End && *c2 < c) {
      ++c2;
    }
    if (c2 == c2End) {
      break;
    }
    if (*c2 == c && c != cellId) {
      cellIds.push_back(c);
    }
  }
}

void SurfaceNormals::TraverseAndOrder(FishMesh::Cells& cells)
{
  // A wave from the seed to its edge neighbours, breadth first; a neighbour
  // that runs along a shared edge in the same direction is reversed.
  while (!wave.empty()) {
    for (size_t i = 0; i < wave.size(); i++) {
      const int cellId = wave[i];
      // Only unvisited cells are reversed, so this one stays as it is.
      const int* pts = cells.Cell(cellId);
      const int npts = cells.Size(cellId);
      for (int j = 0, j1 = 1; j < npts; ++j, j1 = (j1 + 1 < npts) ? j1 + 1 : 0) {
        EdgeNeighbors(cellId, pts[j], pts[j1]);
        for (size_t k = 0; k < cellIds.size(); k++) {
          const int neighbor = cellIds[k];
          if (visited[neighbor] == kNotVisited) {
            int* neiPts = cells.ids.data() + cells.offsets[neighbor];
            const int numNeiPts = cells.Size(neighbor);
            int l;
            for (l = 0; l < numNeiPts; l++) {
              if (neiPts[l] == pts[j1]) {
                break;
              }
            }
            if (neiPts[(l + 1) % numNeiPts] != pts[j]) {
              std::reverse(neiPts, neiPts + numNeiPts);
            }
            visited[neighbor] = kVisited;
            wave2.push_back(neighbor);
          }
        }
      }
    }
    wave.swap(wave2);
    wave2.clear();
  }
}

void SurfaceNormals::MarkAndSplit(const FishMesh::Cells& oldCells, FishMesh::Cells& newCells,
                                  int ptId)
{
  const int ncells = linkStart[ptId + 1] - linkStart[ptId];
  if (ncells <= 1) {
    return;
  }
  const int* cells = linkCells.data() + linkStart[ptId];
  for (int i = 0; i < ncells; i++) {
    visited[cells[i]] = -1;
  }

  // Number the groups of the point's cells joined by edges no sharper than the
  // feature angle, in the order of the point's cells; the topology is the
  // input's (before reordering).
  auto spotOf = [ptId](const int* pts, int numPts) {
    int spot;
    for (spot = 0; spot < numPts; spot++) {
      if (pts[spot] == ptId) {
        break;
      }
    }
    return spot;
  };
  int numRegions = 0;
  for (int j = 0; j < ncells; j++) {
    if (visited[cells[j]] >= 0) {
      continue;
    }
    visited[cells[j]] = numRegions;
    const int* pts = oldCells.Cell(cells[j]);
    int numPts = oldCells.Size(cells[j]);
    int spot = spotOf(pts, numPts);
    int neiPt[2];
    if (spot == 0) {
      neiPt[0] = pts[spot + 1];
      neiPt[1] = pts[numPts - 1];
    } else if (spot == (numPts - 1)) {
      neiPt[0] = pts[spot - 1];
      neiPt[1] = pts[0];
    } else {
      neiPt[0] = pts[spot + 1];
      neiPt[1] = pts[spot - 1];
    }

    for (int i = 0; i < 2; i++) {
      int cellId = cells[j];
      int nei = neiPt[i];
      while (cellId >= 0) {
        EdgeNeighbors(cellId, ptId, nei);
        int neiCellId;
        if (cellIds.size() == 1 && visited[(neiCellId = cellIds[0])] < 0) {
          const double thisNormal[3] = {polyNormals[3 * cellId], polyNormals[3 * cellId + 1],
                                        polyNormals[3 * cellId + 2]};
          const double neiNormal[3] = {polyNormals[3 * neiCellId], polyNormals[3 * neiCellId + 1],
                                       polyNormals[3 * neiCellId + 2]};
          if (vtkMath::Dot(thisNormal, neiNormal) > cosAngle) {
            visited[neiCellId] = numRegions;
            cellId = neiCellId;
            pts = oldCells.Cell(cellId);
            numPts = oldCells.Size(cellId);
            spot = spotOf(pts, numPts);
            if (spot == 0) {
              nei = (pts[spot + 1] != nei ? pts[spot + 1] : pts[numPts - 1]);
            } else if (spot == (numPts - 1)) {
              nei = (pts[spot - 1] != nei ? pts[spot - 1] : pts[0]);
            } else {
              nei = (pts[spot + 1] != nei ? pts[spot + 1] : pts[spot - 1]);
            }
          } else {
            cellId = -1; // a feature edge
          }
        } else {
          cellId = -1; // visited already, a boundary or a non-manifold edge
        }
      }
    }
    numRegions++;
  }

  if (numRegions <= 1) {
    return;
  }

  // The cells of region r > 0 get the (r - 1)th new copy of the point.
  const int lastId = static_cast<int>(map.size());
  for (int j = 0; j < ncells; j++) {
    if (visited[cells[j]] > 0) {
      const int replacementPoint = lastId + visited[cells[j]] - 1;
      if (replacementPoint >= static_cast<int>(map.size())) {
        map.resize(replacementPoint + 1);
      }
      map[replacementPoint] = ptId;
      int* pts = newCells.ids.data() + newCells.offsets[cells[j]];
      const int numPts = newCells.Size(cells[j]);
      for (int k = 0; k < numPts; k++) {
        if (pts[k] == ptId) {
          pts[k] = replacementPoint;
          break;
        }
      }
    }
  }
}

void SurfaceNormals::Run(const FishMesh& in, FishMesh& out)
{
  out.points.clear();
  out.normals.clear();
  out.scalars.clear();
  out.polys.Clear();
  out.strips.Clear();
  const int numPts = in.PointCount();
  if (numPts < 1) {
    return;
  }
  const int numPolys = in.polys.Count();
  if (numPolys < 1) {
    // Nothing to do: the data passes through.
    out.points = in.points;
    out.normals = in.normals;
    out.scalars = in.scalars;
    return;
  }

  input = &in;
  BuildLinks(in);
  BuildEdges(in);
  out.polys.offsets.assign(in.polys.offsets.begin(), in.polys.offsets.end());
  out.polys.ids.assign(in.polys.ids.begin(), in.polys.ids.end());

  // Consistent ordering, a wave from each cell not reached yet.
  visited.assign(numPolys, kNotVisited);
  for (int cellId = 0; cellId < numPolys; cellId++) {
    if (visited[cellId] == kNotVisited) {
      wave.clear();
      wave2.clear();
      wave.push_back(cellId);
      visited[cellId] = kVisited;
      TraverseAndOrder(out.polys);
    }
  }

  // The polygons' normals, of the reordered polygons, kept as float.
  polyNormals.resize(3 * static_cast<size_t>(numPolys));
  for (int cellId = 0; cellId < numPolys; cellId++) {
    double n[3];
    in.PolygonNormal(out.polys.Cell(cellId), out.polys.Size(cellId), n);
    polyNormals[3 * cellId] = static_cast<float>(n[0]);
    polyNormals[3 * cellId + 1] = static_cast<float>(n[1]);
    polyNormals[3 * cellId + 2] = static_cast<float>(n[2]);
  }

  // Splitting at feature edges: the copies of a point follow the input's points.
  map.resize(numPts);
  for (int i = 0; i < numPts; i++) {
    map[i] = i;
  }
  for (int ptId = 0; ptId < numPts; ptId++) {
    MarkAndSplit(in.polys, out.polys, ptId);
  }
  const int numNewPts = static_cast<int>(map.size());

  out.points.resize(3 * static_cast<size_t>(numNewPts));
  for (int i = 0; i < numNewPts; i++) {
    const float* p = in.points.data() + 3 * static_cast<size_t>(map[i]);
    std::copy(p, p + 3, out.points.data() + 3 * static_cast<size_t>(i));
  }
  if (!in.scalars.empty()) {
    out.scalars.resize(numNewPts);
    for (int i = 0; i < numNewPts; i++) {
      out.scalars[i] = in.scalars[map[i]];
    }
  }

  // Point normals: the float sum of the polygons' float normals, divided by
  // its length taken in double.
  out.normals.assign(3 * static_cast<size_t>(numNewPts), 0.0f);
  float* fNormals = out.normals.data();
  for (int cellId = 0; cellId < numPolys; ++cellId) {
    const int* pts = out.polys.Cell(cellId);
    for (int i = 0, npts = out.polys.Size(cellId); i < npts; ++i) {
      fNormals[3 * pts[i]] += polyNormals[3 * cellId];
      fNormals[3 * pts[i] + 1] += polyNormals[3 * cellId + 1];
      fNormals[3 * pts[i] + 2] += polyNormals[3 * cellId + 2];
    }
  }
  for (int i = 0; i < numNewPts; ++i) {
    float* n = fNormals + 3 * i;
    const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    const double length = std::sqrt(static_cast<double>(squared));
    if (length != 0.0) {
      n[0] = static_cast<float>(n[0] / length);
      n[1] = static_cast<float>(n[1] / length);
      n[2] = static_cast<float>(n[2] / length);
    }
  }
}

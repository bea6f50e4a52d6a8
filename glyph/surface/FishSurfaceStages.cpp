/*
 * Joins the body and two eye caps into one mesh and passes it through smoothing, triangulation,
 * optional subdivision and normals. Each stage reads the mesh the previous one wrote, held in
 * members that are reused from call to call, so an instance handles one fish at a time and the
 * order of the calls is fixed.
 */
#include "glyph/surface/FishSurfaceStages.h"

#include "glyph/surface/FishBodyTriangles.h"

#include <algorithm>

namespace {
// The shared body strips, one triangle each.
const FishMesh::Cells& BodyStrips()
{
  // Built once, on the first call; C++ makes other threads wait for that, and afterwards the cells
  // are only read.
  static const FishMesh::Cells strips = [] {
    FishMesh::Cells cells;
    for (const auto& t : kFishBodyTriangles)
      cells.Add(t, 3);
    return cells;
  }();
  return strips;
}
} // namespace

void FishSurfaceStages::Append(const float body[25][3], bool bodyScalars, const FishMesh& eye0,
                               const FishMesh& eye1, FishMesh& out) const
{
  const int bodyPoints = 25;
  // The body goes first, so the shared strips can index its vertices 0 to 24 unchanged.
  out.points.assign(&body[0][0], &body[0][0] + 3 * bodyPoints);
  out.points.insert(out.points.end(), eye0.points.begin(), eye0.points.end());
  out.points.insert(out.points.end(), eye1.points.begin(), eye1.points.end());
  out.normals.clear();
  // A point array passes only when every input has it.
  out.scalars.clear();
  if (bodyScalars && !eye0.scalars.empty() && !eye1.scalars.empty()) {
    out.scalars.assign(bodyPoints, 0.0f);
    out.scalars.insert(out.scalars.end(), eye0.scalars.begin(), eye0.scalars.end());
    out.scalars.insert(out.scalars.end(), eye1.scalars.begin(), eye1.scalars.end());
  }
  out.polys.Clear();
  int base = bodyPoints;
  for (const FishMesh* e : {&eye0, &eye1}) {
    // Eye ids count from 0 and are shifted past the points already there: by 25 for the first eye
    // and, if that has 40 points, by 65 for the second.
    for (int id : e->polys.ids)
      out.polys.ids.push_back(base + id);
    const int start = out.polys.offsets.back();
    // Starts at 1 because the eye's leading 0 equals the end already stored in `start`.
    for (size_t c = 1; c < e->polys.offsets.size(); ++c)
      out.polys.offsets.push_back(start + e->polys.offsets[c]);
    base += e->PointCount();
  }
  out.strips = BodyStrips();
}

void FishSurfaceStages::Build(const float body[25][3], bool bodyScalars, float h,
                              const double eyeCentre[2][3], int detail, FishMesh& out)
{
  eyeCap.Make(h, eyeCentre[0], -1.0f, eye[0]);
  eyeCap.Make(h, eyeCentre[1], +1.0f, eye[1]);
  Append(body, bodyScalars, eye[0], eye[1], appended);
  smoother.Run(appended, smoothed);
  triangulator.Run(smoothed, triangles);
  if (detail > 0) {
    subdivider.Run(triangles, detail, subdivided);
    normals.Run(subdivided, out);
  } else {
    normals.Run(triangles, out);
  }
}

void FishSurfaceStages::BuildBody(const float body[25][3], bool bodyScalars, FishMesh& out)
{
  // Overwrites the same intermediate meshes that Build() uses; 75 is 25 vertices of three
  // coordinates.
  appended.points.assign(&body[0][0], &body[0][0] + 75);
  appended.normals.clear();
  appended.scalars.clear();
  if (bodyScalars)
    appended.scalars.assign(25, 0.0f);
  appended.polys.Clear();
  appended.strips = BodyStrips();
  smoother.Run(appended, smoothed);
  triangulator.Run(smoothed, triangles);
  normals.Run(triangles, out);
}

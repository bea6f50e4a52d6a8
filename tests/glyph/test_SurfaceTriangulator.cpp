// The triangle and subdivision stages of the fish surface against VTK's
// vtkTriangleFilter and vtkButterflySubdivisionFilter, bit for bit.

#include "glyph/surface/ButterflySubdivider.h"
#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "glyph/surface/SurfaceTriangulator.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FishStages.h"

#include <gtest/gtest.h>

#include <vtkButterflySubdivisionFilter.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {
// The fish's destructor lines are kept off the test output.
class FishSurfaceStagesTest : public ::testing::Test
{
protected:
  void TearDown() override { Fish::SetLevelOfDetail(0); }
  ConsoleCapture console;
};

// The points used by no triangle: VTK's subdivision leaves their scalars
// unset (whatever memory held), ours keeps them. Theirs made comparable.
vtkSmartPointer<vtkPolyData> WithUnusedScalarsKept(vtkPolyData* vtkOut, const FishMesh& in)
{
  auto copy = vtkSmartPointer<vtkPolyData>::New();
  copy->DeepCopy(vtkOut);
  vtkDataArray* scalars = copy->GetPointData()->GetScalars();
  if (!scalars || in.scalars.empty()) {
    return copy;
  }
  std::vector<bool> used(in.PointCount(), false);
  for (int id : in.polys.ids) {
    used[id] = true;
  }
  for (int i = 0; i < in.PointCount(); ++i) {
    if (!used[i]) {
      scalars->SetComponent(i, 0, in.scalars[i]);
    }
  }
  return copy;
}

struct FishCase
{
  std::string name;
  std::function<void(Fish&)> make;
};

std::vector<FishCase> Fishes(int randomCount)
{
  std::vector<FishCase> cases;
  for (int seed = 0; seed < randomCount; ++seed) {
    const bool randomSize = seed % 2 == 1;
    cases.push_back({"seed " + std::to_string(seed), [seed, randomSize](Fish& fish) {
                       FishStages::MakeRandom(fish, static_cast<unsigned>(seed), randomSize);
                     }});
  }
  for (float value : {0.0f, 1.0f}) {
    for (float size : {0.0f, 1.0f, 8.0f}) {
      cases.push_back({"all " + std::to_string(value) + " size " + std::to_string(size),
                       [value, size](Fish& fish) { FishStages::MakeExtreme(fish, value, size); }});
    }
  }
  return cases;
}

FishMesh Triangulated(const FishMesh& in)
{
  SurfaceTriangulator triangulator;
  FishMesh out;
  triangulator.Run(in, out);
  return out;
}

vtkSmartPointer<vtkPolyData> VtkTriangles(vtkPolyData* in)
{
  vtkNew<vtkTriangleFilter> filter;
  filter->SetInputData(in);
  return FishStages::Output(filter);
}

vtkSmartPointer<vtkPolyData> VtkSubdivided(vtkPolyData* in, int levels)
{
  vtkNew<vtkButterflySubdivisionFilter> filter;
  filter->SetInputData(in);
  filter->SetNumberOfSubdivisions(levels);
  // A mesh VTK refuses gives an error message, not wanted on the test's output.
  const int warnings = vtkObject::GetGlobalWarningDisplay();
  vtkObject::GlobalWarningDisplayOff();
  auto out = FishStages::Output(filter);
  vtkObject::SetGlobalWarningDisplay(warnings);
  return out;
}
} // namespace

// Each stage, given VTK's output of the stage before it, gives VTK's output,
// on random fish (half of them of random size) and the extreme fish, at every
// level of detail.
TEST_F(FishSurfaceStagesTest, TrianglesAndSubdivisionAsVtksOnRandomAndExtremeFish)
{
  SurfaceTriangulator triangulator;
  ButterflySubdivider subdivider;
  FishMesh triangles, subdivided;
  int compared = 0;
  for (int level = 0; level <= 2; ++level) {
    Fish::SetLevelOfDetail(level);
    // Fewer at the finer levels, where VTK's reference costs the most.
    for (const FishCase& c : Fishes(level == 0 ? 200 : level == 1 ? 100 : 60)) {
      Fish fish;
      c.make(fish);
      const FishStages::Stages s = FishStages::Run(fish);
      if (level == 0) { // the level of detail tells on the subdivision only
        triangulator.Run(FishMesh::FromPolyData(s.smoothed), triangles);
        ASSERT_EQ(FishStages::Difference(triangles, s.triangles), "") << c.name;
      }
      const FishMesh in = FishMesh::FromPolyData(s.triangles);
      subdivider.Run(in, level, subdivided);
      ASSERT_EQ(FishStages::Difference(subdivided, WithUnusedScalarsKept(s.subdivided, in)), "")
          << c.name << " at level " << level;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 200 + 100 + 60 + 3 * 6);
}

// One instance and one output mesh over fish of every level give what fresh
// ones give.
TEST_F(FishSurfaceStagesTest, ReusedStagesGiveWhatFreshOnesGive)
{
  SurfaceTriangulator triangulator;
  ButterflySubdivider subdivider;
  FishMesh triangles, subdivided;
  for (int i = 0; i < 30; ++i) {
    const int level = (i * 7) % 3;
    Fish::SetLevelOfDetail(level);
    Fish fish;
    FishStages::MakeRandom(fish, 1000u + i, i % 2 == 0);
    const FishStages::Stages s = FishStages::Run(fish);
    const FishMesh smoothed = FishMesh::FromPolyData(s.smoothed);
    triangulator.Run(smoothed, triangles);
    subdivider.Run(triangles, level, subdivided);

    const FishMesh freshTriangles = Triangulated(smoothed);
    ButterflySubdivider fresh;
    FishMesh freshSubdivided;
    fresh.Run(freshTriangles, level, freshSubdivided);
    EXPECT_EQ(FishStages::Difference(triangles, freshTriangles.ToPolyData()), "") << i;
    EXPECT_EQ(FishStages::Difference(subdivided, freshSubdivided.ToPolyData()), "") << i;
    EXPECT_EQ(FishStages::Difference(triangles, s.triangles), "") << i;
  }
}

// Polygons of more points than a fish has (convex, star-shaped, with repeated
// and coincident points, flat ones) are cut as vtkPolygon cuts them.
TEST_F(FishSurfaceStagesTest, PolygonsOfManyPointsAreCutAsVtkCutsThem)
{
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  FishMesh mesh;
  auto point = [&](float x, float y, float z) {
    mesh.points.insert(mesh.points.end(), {x, y, z});
    mesh.scalars.push_back(u(gen));
    return mesh.PointCount() - 1;
  };
  for (int polygon = 0; polygon < 450; ++polygon) {
    const int n = 4 + polygon % 9;
    const int kind = (polygon / 9) % 5;
    const float tilt = u(gen);
    std::vector<int> cell;
    for (int k = 0; k < n; ++k) {
      const double angle = 2.0 * 3.141592653589793 * (k + 0.3 * u(gen)) / n;
      float r = 1.0f;
      if (kind == 1) {
        r = 0.05f + 0.95f * u(gen); // star-shaped: concave points, ears in the way
      }
      const float x = r * static_cast<float>(std::cos(angle));
      const float y = r * static_cast<float>(std::sin(angle));
      if (kind == 2 && k == 1) {
        cell.push_back(cell.back()); // a repeated point
        continue;
      }
      if (kind == 3 && k == 2) {
        const int prev = cell.back();
        cell.push_back(point(mesh.points[3 * prev], mesh.points[3 * prev + 1],
                             mesh.points[3 * prev + 2])); // coincident
        continue;
      }
      if (kind == 4) {
        cell.push_back(point(x, 0.0f, tilt)); // flat: all on a line
        continue;
      }
      // Star-shaped polygons lie in a plane (else an ear's edges hardly ever
      // meet others in 3-D); the rest are a little warped, as the eyes' quads.
      const float warp = kind == 1 ? 0.0f : 0.01f * u(gen);
      cell.push_back(point(x, y, (polygon % 2 ? tilt * x : 0.0f) + warp));
    }
    mesh.polys.Add(cell.data(), static_cast<int>(cell.size()));
  }
  const int strip[7] = {0, 1, 2, 3, 4, 5, 6};
  mesh.strips.Add(strip, 7);

  const auto input = mesh.ToPolyData();
  EXPECT_EQ(
      FishStages::Difference(Triangulated(FishMesh::FromPolyData(input)), VtkTriangles(input)), "");
}

// Small closed and open meshes: points of valence 3, 4 and 5 next to regular
// ones, boundaries, and a non-manifold edge, where VTK gives nothing.
TEST_F(FishSurfaceStagesTest, SubdivisionOfOddMeshesIsVtks)
{
  struct Case
  {
    const char* name;
    std::vector<float> points;
    std::vector<int> triangles;
  };
  const std::vector<Case> cases = {
      {"tetrahedron", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}},
      {"octahedron",
       {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1},
       {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5}},
      {"open fan", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 1, 0}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {"one triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}},
      {"non-manifold", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1}, {0, 1, 2, 1, 0, 3, 0, 1, 4}},
  };
  for (const Case& c : cases) {
    FishMesh mesh;
    mesh.points = c.points;
    for (int i = 0; i < mesh.PointCount(); ++i) {
      mesh.scalars.push_back(0.25f * i);
    }
    for (size_t t = 0; t < c.triangles.size(); t += 3) {
      mesh.polys.Add(&c.triangles[t], 3);
    }
    const auto input = mesh.ToPolyData();
    for (int levels = 0; levels <= 3; ++levels) {
      ButterflySubdivider subdivider;
      FishMesh out;
      subdivider.Run(FishMesh::FromPolyData(input), levels, out);
      EXPECT_EQ(FishStages::Difference(out, VtkSubdivided(input, levels)), "")
          << c.name << " at " << levels << " levels";
    }
  }
}

#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "glyph/surface/SurfaceSmoother.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FishStages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct Case
{
  std::string name;
  FishMesh appended;
  vtkSmartPointer<vtkPolyData> smoothed;
};

// Random fish (every other one of random size) and the extremes of every
// parameter at the smallest and largest sizes, with what VTK's stages made
// of them. Smoothing comes before subdivision, so the level of detail does
// not reach it.
std::vector<Case> MakeCases(int randomFish)
{
  ConsoleCapture console; // the fish destructors' lines
  Fish::SetLevelOfDetail(0);
  std::vector<Case> cases;
  auto add = [&cases](Fish& fish, std::string name) {
    FishStages::Stages s = FishStages::Run(fish);
    cases.push_back({std::move(name), FishMesh::FromPolyData(s.appended), s.smoothed});
  };
  for (int seed = 0; seed < randomFish; ++seed) {
    Fish fish;
    FishStages::MakeRandom(fish, static_cast<unsigned>(seed), seed % 2 == 1);
    add(fish, "seed " + std::to_string(seed));
  }
  for (float value : {0.0f, 1.0f}) {
    for (float size : {1.0f, 8.0f}) {
      Fish fish;
      FishStages::MakeExtreme(fish, value, size);
      add(fish, "all " + std::to_string(value) + ", size " + std::to_string(size));
    }
  }
  return cases;
}

TEST(SurfaceSmootherTest, SmoothsLikeVtkOnRandomAndExtremeFish)
{
  const std::vector<Case> cases = MakeCases(300);
  for (const Case& c : cases) {
    // The fish inputs this relies on: body strips and eye polygons.
    ASSERT_GT(c.appended.strips.Count(), 0) << c.name;
    ASSERT_GT(c.appended.polys.Count(), 0) << c.name;
    SurfaceSmoother smoother;
    FishMesh out;
    smoother.Run(c.appended, out);
    EXPECT_EQ(FishStages::Difference(out, c.smoothed), "") << c.name;
  }
}

TEST(SurfaceSmootherTest, ReusedInstanceGivesWhatFreshOnesGive)
{
  const std::vector<Case> cases = MakeCases(40);
  SurfaceSmoother reused;
  FishMesh out;
  // Forwards and backwards, so each fish follows a different one.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[pass == 0 ? k : cases.size() - 1 - k];
      reused.Run(c.appended, out);
      SurfaceSmoother fresh;
      FishMesh expected;
      fresh.Run(c.appended, expected);
      EXPECT_EQ(FishStages::Difference(out, expected.ToPolyData()), "") << c.name;
      EXPECT_EQ(FishStages::Difference(out, c.smoothed), "") << c.name;
    }
  }
}

// Small meshes beyond what a fish gives: polygons alone are analysed as
// they are, polygons next to strips go through the triangle filter's ear cut
// (a quad, a pentagon, a hexagon with two coincident corners, a concave
// pentagon); three triangles on one edge; a degenerate triangle; strips of
// several triangles alternate their order.
TEST(SurfaceSmootherTest, SmoothsPolygonsAndStripsLikeVtk)
{
  // 0-10: a quad, a pentagon, a hexagon (7 and 8 coincide), the strips'
  // extra point; 11-15: a concave pentagon (14 is the reflex corner); 16-20:
  // three triangles on the edge 16-17.
  const float points[][3] = {{0.0f, 0.0f, 0.0f},  {1.0f, 0.0f, 0.1f},  {1.2f, 1.0f, 0.0f},
                             {0.0f, 1.1f, 0.2f},  {2.0f, 0.3f, 0.0f},  {2.5f, 1.5f, 0.4f},
                             {1.5f, 2.0f, 0.1f},  {0.5f, 2.5f, 0.3f},  {0.5f, 2.5f, 0.3f},
                             {-0.5f, 1.8f, 0.0f}, {1.0f, -1.0f, 0.5f}, {3.0f, 0.0f, 0.0f},
                             {6.0f, 0.0f, 0.1f},  {6.0f, 3.0f, 0.0f},  {4.5f, 1.0f, 0.05f},
                             {3.0f, 3.0f, 0.0f},  {7.0f, 0.0f, 0.0f},  {7.0f, 1.0f, 0.0f},
                             {8.0f, 0.5f, 0.0f},  {6.5f, 0.5f, 1.0f},  {7.5f, 0.5f, -1.0f}};
  FishMesh base;
  for (const auto& p : points) {
    base.points.insert(base.points.end(), p, p + 3);
  }
  base.scalars.assign(base.PointCount(), 1.0f);
  base.polys.Add({0, 1, 2, 3});
  base.polys.Add({1, 4, 5, 6, 2});
  base.polys.Add({3, 2, 6, 7, 8, 9});
  base.polys.Add({11, 12, 13, 14, 15});
  base.polys.Add({16, 17, 18});
  base.polys.Add({17, 16, 19});
  base.polys.Add({16, 17, 20});
  FishMesh withStrips = base;
  withStrips.polys.Add({18, 18, 19}); // a triangle of two points
  withStrips.strips.Add({0, 10, 1, 4});
  withStrips.strips.Add({9, 3, 0});
  for (const FishMesh* mesh : {&base, &withStrips}) {
    vtkNew<vtkSmoothPolyDataFilter> smooth;
    smooth->SetInputData(mesh->ToPolyData());
    smooth->SetNumberOfIterations(100);
    smooth->BoundarySmoothingOn();
    smooth->FeatureEdgeSmoothingOn();
    smooth->Update();
    SurfaceSmoother smoother;
    FishMesh out;
    smoother.Run(*mesh, out);
    EXPECT_EQ(FishStages::Difference(out, smooth->GetOutput()), "")
        << mesh->strips.Count() << " strips";
  }
}
} // namespace

#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "glyph/surface/SurfaceNormals.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FishStages.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// The fish of one test: seeds 1..count, every second one of random size,
// then the extremes (every parameter 0, every parameter 1) at sizes 1 and 8.
struct FishCase
{
  unsigned seed;
  bool randomSize;
  int extreme; // -1: random parameters; 0 or 1: every parameter so
  float size;
};

std::vector<FishCase> Cases(unsigned count)
{
  std::vector<FishCase> cases;
  for (unsigned seed = 1; seed <= count; ++seed) {
    cases.push_back({seed, seed % 2 == 0, -1, 0.0f});
  }
  for (int extreme = 0; extreme <= 1; ++extreme) {
    for (float size : {1.0f, 8.0f}) {
      cases.push_back({0, false, extreme, size});
    }
  }
  return cases;
}

void Make(Fish& fish, const FishCase& c)
{
  if (c.extreme < 0) {
    FishStages::MakeRandom(fish, c.seed, c.randomSize);
    return;
  }
  FishStages::MakeExtreme(fish, static_cast<float>(c.extreme), c.size);
}

std::string Name(const FishCase& c)
{
  return c.extreme < 0 ? "seed " + std::to_string(c.seed)
                       : "all " + std::to_string(c.extreme) + ", size " + std::to_string(c.size);
}

class SurfaceNormalsTest : public ::testing::TestWithParam<int>
{
protected:
  void SetUp() override { Fish::SetLevelOfDetail(GetParam()); }
  void TearDown() override { Fish::SetLevelOfDetail(0); }
  ConsoleCapture console; // the fish's destructor lines
};

// Bit for bit: the subdivision leaves the scalars of points no cell uses
// uninitialised, so they may be NaNs, which == would call different.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool Same(const FishMesh& a, const FishMesh& b)
{
  return SameBits(a.points, b.points) && SameBits(a.normals, b.normals) &&
         SameBits(a.scalars, b.scalars) && a.polys.offsets == b.polys.offsets &&
         a.polys.ids == b.polys.ids && a.strips.offsets == b.strips.offsets &&
         a.strips.ids == b.strips.ids;
}
} // namespace

TEST_P(SurfaceNormalsTest, GivesTheNormalsFilterSurfaceOfRandomAndExtremeFish)
{
  // Fewer of the larger surfaces, to keep the suite quick.
  const unsigned count = GetParam() == 0 ? 300 : GetParam() == 1 ? 200 : 100;
  SurfaceNormals normals;
  for (const FishCase& c : Cases(count)) {
    Fish fish;
    Make(fish, c);
    FishStages::Stages stages = FishStages::Run(fish);
    FishMesh out;
    normals.Run(FishMesh::FromPolyData(stages.subdivided), out);
    ASSERT_EQ(FishStages::Difference(out, stages.normals), "") << Name(c);
  }
}

INSTANTIATE_TEST_SUITE_P(LevelsOfDetail, SurfaceNormalsTest, ::testing::Values(0, 1, 2));

TEST(SurfaceNormalsReuse, OneInstanceAndOneOutputOverManyFishGiveWhatFreshOnesGive)
{
  ConsoleCapture console;
  SurfaceNormals reused;
  FishMesh out;
  // Levels in an order that makes the scratch arrays grow and shrink.
  const int levels[] = {2, 0, 1, 0, 2, 1};
  unsigned seed = 1000;
  for (int level : levels) {
    Fish::SetLevelOfDetail(level);
    for (int k = 0; k < 5; ++k, ++seed) {
      Fish fish;
      FishStages::MakeRandom(fish, seed, k % 2 == 0);
      FishStages::Stages stages = FishStages::Run(fish);
      const FishMesh in = FishMesh::FromPolyData(stages.subdivided);
      reused.Run(in, out);
      SurfaceNormals fresh;
      FishMesh freshOut;
      fresh.Run(in, freshOut);
      EXPECT_TRUE(Same(out, freshOut)) << "seed " << seed << ", level " << level;
      EXPECT_EQ(FishStages::Difference(out, stages.normals), "")
          << "seed " << seed << ", level " << level;
    }
  }
  Fish::SetLevelOfDetail(0);
}

// Small meshes taking the paths a fish's surface rarely takes: polygons
// ordered against their neighbours, edges of three polygons, a polygon of more
// than three corners, a degenerate triangle, points no cell uses, several
// pieces.
TEST(SurfaceNormalsSmallMeshes, GiveTheNormalsFilterResult)
{
  struct Mesh
  {
    const char* name;
    std::vector<float> points;
    std::vector<std::vector<int>> polys;
  };
  // A unit cube's corners, and its faces as triangles, some turned around.
  const std::vector<float> cube = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                                   0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  const Mesh meshes[] = {
      {"cube of triangles, some reversed",
       cube,
       {{0, 2, 1},
        {0, 2, 3},
        {4, 5, 6},
        {4, 6, 7},
        {0, 1, 5},
        {5, 4, 0},
        {1, 2, 6},
        {1, 6, 5},
        {2, 3, 7},
        {7, 6, 2},
        {3, 0, 4},
        {3, 4, 7}}},
      {"fan around a point, alternately reversed, bent along one edge",
       {0,     0,    0,    1,  0, 0,    0.7f, 0.7f, 0.1f, 0, 1, 0,
        -0.7f, 0.7f, 0.2f, -1, 0, 0.9f, 0,    -1,   0,    5, 5, 5},
       {{0, 1, 2}, {0, 3, 2}, {0, 3, 4}, {0, 5, 4}, {0, 5, 6}, {0, 6, 1}}},
      {"triangles only, three on one edge",
       {0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, -1, 0, 0.5f, 0, 1, 2, 0, 0, 2, 1, 0, 3, 3, 3},
       {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {1, 5, 2}, {5, 6, 2}}},
      {"three triangles on one edge, a quad and a degenerate triangle",
       {0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, -1, 0, 0.5f, 0, 1, 2, 0, 0, 2, 1, 0, 3, 3, 3},
       {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 5, 6, 2}, {1, 1, 5}}},
      {"two pieces and a lone triangle",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.1f, 5, 5, 5, 6, 5, 5, 5, 6, 5},
       {{0, 1, 2}, {4, 5, 6}, {2, 1, 3}}},
  };
  for (const Mesh& m : meshes) {
    FishMesh in;
    in.points = m.points;
    for (size_t p = 0; p < m.points.size() / 3; ++p) {
      in.scalars.push_back(0.25f * static_cast<float>(p));
    }
    for (const std::vector<int>& poly : m.polys) {
      in.polys.Add(poly.data(), static_cast<int>(poly.size()));
    }
    vtkNew<vtkPolyDataNormals> filter;
    filter->SetInputData(in.ToPolyData());
    filter->SplittingOn();
    filter->SetFeatureAngle(60.0);
    filter->Update();
    SurfaceNormals normals;
    FishMesh out;
    normals.Run(in, out);
    EXPECT_EQ(FishStages::Difference(out, filter->GetOutput()), "") << m.name;
  }
}

// The direct surface stages build what VTK's filters build, bit for bit.
#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "glyph/surface/FishSurfaceStages.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FishStages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
class FishSurfaceStagesTest : public ::testing::Test
{
protected:
  void TearDown() override
  {
    Fish::SetLevelOfDetail(0);
    Fish::EnableHSI(false);
    Fish::SetSurfaceStages(Fish::SurfaceStages::Direct);
  }
  ConsoleCapture quiet;
};

void Body(Fish& fish, float v[25][3])
{
  vtkPolyData* body = fish.GetData();
  for (int i = 0; i < 25; ++i) {
    double p[3];
    body->GetPoint(i, p);
    for (int k = 0; k < 3; ++k)
      v[i][k] = static_cast<float>(p[k]);
  }
}
} // namespace

// Random fish (half of them of random length), the extremes, both colour
// modes (HSI fish carry no scalars) and every level of detail, each fish
// through the same reused stages: the fish's surface is VTK's to the bit
// (scalars on the points the triangles use).
TEST_F(FishSurfaceStagesTest, FishSurfacesAreVtksBitForBit)
{
  const int fishPerDetail[3] = {200, 60, 15};
  for (int detail = 0; detail <= 2; ++detail) {
    Fish::SetLevelOfDetail(detail);
    for (bool hsi : {false, true}) {
      Fish::EnableHSI(hsi);
      for (int seed = 0; seed < fishPerDetail[detail] + 2; ++seed) {
        Fish fish;
        if (seed < fishPerDetail[detail]) {
          FishStages::MakeRandom(fish, 1000 * detail + seed, seed % 2 == 1);
        } else {
          FishStages::MakeExtreme(fish, seed == fishPerDetail[detail] ? 0.0f : 1.0f);
        }
        const FishStages::Stages vtk = FishStages::Run(fish);
        ASSERT_EQ(FishStages::Difference(*fish.GetMesh(), vtk.normals, detail > 0), "")
            << "detail " << detail << (hsi ? " HSI" : " RGB") << " seed " << seed;
      }
    }
  }
}

// The body and the eyes appended as VTK's append does it.
TEST_F(FishSurfaceStagesTest, AppendsLikeVtk)
{
  auto stages = std::make_unique<FishSurfaceStages>();
  for (bool hsi : {false, true}) {
    Fish::EnableHSI(hsi);
    for (int seed = 0; seed < 20; ++seed) {
      Fish fish;
      FishStages::MakeRandom(fish, seed, true);
      const FishStages::Stages vtk = FishStages::Run(fish);
      FishMesh eye[2];
      for (int e = 0; e < 2; ++e) {
        eye[e] = FishMesh::FromPolyData(vtk.eye[e]);
        eye[e].normals.clear();
      }
      float body[25][3];
      Body(fish, body);
      FishMesh appended;
      stages->Append(body, !hsi, eye[0], eye[1], appended);
      EXPECT_EQ(FishStages::Difference(appended, vtk.appended), "") << "seed " << seed;
    }
  }
}

// Either way of building gives a fish the same surface.
TEST_F(FishSurfaceStagesTest, BothWaysOfBuildingAgree)
{
  Fish::SetLevelOfDetail(1);
  for (int seed = 0; seed < 10; ++seed) {
    Fish direct, vtk;
    Fish::SetSurfaceStages(Fish::SurfaceStages::Direct);
    FishStages::MakeRandom(direct, seed, true);
    Fish::SetSurfaceStages(Fish::SurfaceStages::Vtk);
    FishStages::MakeRandom(vtk, seed, true);
    EXPECT_EQ(FishStages::Difference(*direct.GetMesh(), vtk.GetSurface(), true), "") << seed;
  }
}

#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "scene/Renderer.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {
float kSettingsDefaults[17] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                               0.5f, 0.5f, 0.5f, 0.9f, 0.7f, 0.2f, 0.0f, 0.0f};

int kUnmapped[17] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// A data array of n tuples with `components` components; tuple i, component
// c holds (i * components + c) / 1000.
vtkSmartPointer<vtkFloatArray> Data(int n, int components = 4)
{
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  data->SetNumberOfComponents(components);
  data->SetNumberOfTuples(n);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < components; ++c) {
      data->SetComponent(i, c, (i * components + c) / 1000.0f);
    }
  }
  return data;
}

class FishCloudTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Fish::SetDefaults(kSettingsDefaults);
    Fish::SetMaxSize(4);
  }
  ConsoleCapture console;
};

// The placement invariants: every fish inside the sphere around the centre
// (lifted by `lift` in y), no fish inside another's cube of half-width of its length.
void ExpectPlaced(FishCloud& cloud, float cx, float cy, float cz, float lift,
                  bool actorsMoved = true)
{
  const int n = cloud.GetNumberOfGlyphs();
  const float radius = cloud.GetMaxRadius();
  for (int i = 0; i < n; ++i) {
    Fish* f = cloud.GetSingle(i);
    const float dx = f->GetOffsetX() - cx;
    const float dy = f->GetOffsetY() - cy - lift;
    const float dz = f->GetOffsetZ() - cz;
    EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), radius * 1.0001f) << "fish " << i;
    if (actorsMoved) {
      double* pos = f->GetActor()->GetPosition();
      EXPECT_EQ(pos[0], f->GetOffsetX()) << "the placement moves the actor";
      EXPECT_EQ(pos[1], f->GetOffsetY()) << "the placement moves the actor";
    }
    for (int k = 0; k < i; ++k) {
      Fish* g = cloud.GetSingle(k);
      const float s = g->GetSize();
      const bool inside = std::fabs(f->GetOffsetX() - g->GetOffsetX()) <= s &&
                          std::fabs(f->GetOffsetY() - g->GetOffsetY()) <= s &&
                          std::fabs(f->GetOffsetZ() - g->GetOffsetZ()) <= s;
      EXPECT_FALSE(inside) << "fish " << i << " and " << k;
    }
  }
}
} // namespace

TEST_F(FishCloudTest, PlacementKeepsFishApartInsideTheSphere)
{
  const float base = 4.0f;
  for (int n : {2, 3, 8, 27, 64}) {
    // Each cloud seeds with the time plus its first fish's id, so successive
    // clouds and placements draw different sequences.
    for (int round = 0; round < 6; ++round) {
      auto data = Data(n);
      FishCloud cloud(data, kUnmapped, false, 0, 0, 0);
      EXPECT_FLOAT_EQ(cloud.GetMaxRadius() / std::pow(1.1f, cloud.GetRadiusGrowths()),
                      base * std::cbrt(static_cast<float>(n)))
          << n << " fish";
      // The fish not yet placed stood at (0, 0, 0), so none ends up there.
      for (int i = 0; i < n; ++i) {
        Fish* f = cloud.GetSingle(i);
        EXPECT_FALSE(std::fabs(f->GetOffsetX()) <= 4 && std::fabs(f->GetOffsetY()) <= 4 &&
                     std::fabs(f->GetOffsetZ()) <= 4)
            << n << " fish, fish " << i;
      }
      ExpectPlaced(cloud, 0, 0, 0, 0, false);
      // Placed again near where they stand, and on a SOM lifted by the default height.
      cloud.SetOffset(1.0f + round, -2.0f, 0.5f, true);
      ExpectPlaced(cloud, 1.0f + round, -2.0f, 0.5f, 0);
      cloud.SetSOM(true, true);
      ExpectPlaced(cloud, 1.0f + round, -2.0f, 0.5f, Renderer::GetDefaultHeight());
    }
  }
}

TEST_F(FishCloudTest, EightFishLieWithinEight)
{
  auto data = Data(8);
  FishCloud cloud(data, kUnmapped, false, 10, 20, 30);
  cloud.SetOffset(10, 20, 30, true);
  if (cloud.GetRadiusGrowths() == 0) {
    EXPECT_FLOAT_EQ(cloud.GetMaxRadius(), 8.0f);
  }
  ExpectPlaced(cloud, 10, 20, 30, 0);
}

TEST_F(FishCloudTest, OneFishSitsAtTheCentre)
{
  auto data = Data(1);
  FishCloud cloud(data, kUnmapped, true, 3, 4, 5);
  EXPECT_EQ(cloud.GetNumberOfGlyphs(), 1);
  EXPECT_FLOAT_EQ(cloud.GetMaxRadius(), 4.0f);
  Fish* f = cloud.GetSingle(0);
  // Without the default height, even on a SOM.
  EXPECT_EQ(f->GetOffsetX(), 3.0f);
  EXPECT_EQ(f->GetOffsetY(), 4.0f);
  EXPECT_EQ(f->GetOffsetZ(), 5.0f);
  cloud.SetOffset(-1, -2, -3, true);
  EXPECT_EQ(f->GetOffsetY(), -2.0f);
  EXPECT_EQ(cloud.GetSingle(1), nullptr);
  EXPECT_EQ(cloud.GetSingle(-1), nullptr);
}

TEST_F(FishCloudTest, EmptyCloudHasNothing)
{
  auto data = Data(0);
  FishCloud cloud(data, kUnmapped, false, 1, 2, 3);
  EXPECT_EQ(cloud.GetNumberOfGlyphs(), 0);
  EXPECT_EQ(cloud.GetActors()->GetNumberOfItems(), 0);
  EXPECT_EQ(cloud.GetMaxRadius(), 0.0f);
  EXPECT_EQ(cloud.GetSingle(0), nullptr);
  cloud.SetOffset(4, 5, 6, true);
  cloud.Build();
  cloud.UpdateSurfaces();
  EXPECT_EQ(cloud.GetOffsetX(), 4.0f);
  EXPECT_EQ(cloud.GetMaxRadius(), 0.0f);
}

TEST_F(FishCloudTest, MappingTakesComponentsOfEachFishsTuple)
{
  auto data = Data(3, 5);
  int mapping[17];
  std::copy(kUnmapped, kUnmapped + 17, mapping);
  mapping[12] = 3; // red from component 3
  mapping[0] = 3;  // several parameters may take the same component
  mapping[16] = 0;
  FishCloud cloud(data, mapping, false, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    float* p = cloud.GetSingle(i)->GetParams();
    EXPECT_FLOAT_EQ(cloud.GetSingle(i)->GetColorRed(), (i * 5 + 3) / 1000.0f);
    EXPECT_FLOAT_EQ(p[0], (i * 5 + 3) / 1000.0f);
    EXPECT_FLOAT_EQ(p[16], (i * 5 + 0) / 1000.0f);
    for (int j = 1; j < 12; ++j) {
      EXPECT_EQ(p[j], kSettingsDefaults[j]) << "unmapped parameter " << j;
    }
  }

  // Later mappings read the replaced array; unmapped entries keep what the fish hold.
  auto other = Data(3, 5);
  other->SetComponent(1, 2, 0.75f);
  cloud.SetDataArray(other);
  std::copy(kUnmapped, kUnmapped + 17, mapping);
  mapping[5] = 2;
  cloud.SetMapping(mapping);
  EXPECT_FLOAT_EQ(cloud.GetSingle(1)->GetParams()[5], 0.75f);
  EXPECT_FLOAT_EQ(cloud.GetSingle(1)->GetColorRed(), 8 / 1000.0f);

  // All -1 changes nothing.
  FishCloud plain(data, kUnmapped, false, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(
        std::equal(kSettingsDefaults, kSettingsDefaults + 17, plain.GetSingle(i)->GetParams()));
  }
}

TEST_F(FishCloudTest, ActorsStandAtTheCentreUntilTheNextPlacement)
{
  auto data = Data(5);
  FishCloud cloud(data, kUnmapped, false, 7, 8, 9);
  vtkActorCollection* actors = cloud.GetActors();
  ASSERT_EQ(actors->GetNumberOfItems(), 5);
  for (int i = 0; i < 5; ++i) {
    auto* actor = vtkActor::SafeDownCast(actors->GetItemAsObject(i));
    EXPECT_EQ(actor, cloud.GetSingle(i)->GetActor()) << "in fish order";
    EXPECT_EQ(actor->GetPosition()[0], 7.0);
    EXPECT_EQ(actor->GetPosition()[1], 8.0);
    EXPECT_EQ(actor->GetPosition()[2], 9.0);
  }
  cloud.SetOffset(7, 8, 9, true);
  ExpectPlaced(cloud, 7, 8, 9, 0);
  EXPECT_EQ(cloud.GetOffsetX(), 7.0f);
  EXPECT_EQ(cloud.GetOffsetY(), 8.0f);
  EXPECT_EQ(cloud.GetOffsetZ(), 9.0f);
  // Without `done` the offset is stored and the fish stay.
  const float before = cloud.GetSingle(0)->GetOffsetX();
  float xyz[3] = {100, 100, 100};
  cloud.SetOffset(xyz, false);
  EXPECT_EQ(cloud.GetOffsetX(), 100.0f);
  EXPECT_EQ(cloud.GetSingle(0)->GetOffsetX(), before);
}

TEST_F(FishCloudTest, SizesBuildsAndRebuilds)
{
  auto data = Data(3);
  FishCloud cloud(data, kUnmapped, false, 0, 0, 0);
  cloud.SetSize(6.0f, -1);
  EXPECT_EQ(cloud.GetSize(0), 6.0f);
  EXPECT_EQ(cloud.GetSize(2), 6.0f);
  cloud.SetSize(2.0f, 1);
  EXPECT_EQ(cloud.GetSize(1), 2.0f);
  EXPECT_EQ(cloud.GetSize(0), 6.0f);
  cloud.SetMaxRadius(12.5f);
  EXPECT_EQ(cloud.GetMaxRadius(), 12.5f);

  EXPECT_EQ(cloud.GetSingle(0)->GetActor()->GetMapper(), nullptr) << "nothing built yet";
  cloud.Build();
  cloud.UpdateSurfaces();
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(cloud.GetSingle(i)->GetSurface(), nullptr);
    EXPECT_GT(cloud.GetSingle(i)->GetSurface()->GetNumberOfPoints(), 0);
  }
  // Rebuild(false) keeps the control points; Rebuild(true) takes new parameters.
  Fish* f = cloud.GetSingle(0);
  const float x1 = f->GetControlPointX(1);
  f->SetParam(1.0f, 0);
  cloud.Rebuild(false);
  EXPECT_EQ(f->GetControlPointX(1), x1);
  cloud.Rebuild(true);
  EXPECT_NE(f->GetControlPointX(1), x1);
}

TEST_F(FishCloudTest, DenseReplacementEnds)
{
  // 64 fish placed again and again on top of their previous places: the old
  // offsets block much of the sphere, growth keeps placement finite.
  auto data = Data(64);
  FishCloud cloud(data, kUnmapped, false, 0, 0, 0);
  for (int round = 0; round < 5; ++round) {
    cloud.SetOffset(0, 0, 0, true);
    ExpectPlaced(cloud, 0, 0, 0, 0);
  }
}

TEST_F(FishCloudTest, SphereGrowsWhenFishCannotFitIntoIt)
{
  // Fish far longer than the sphere is wide: every draw inside it collides,
  // so the sphere grows by a tenth after each 1000 collisions until they fit.
  auto data = Data(4);
  FishCloud cloud(data, kUnmapped, false, 0, 0, 0);
  cloud.SetSize(30.0f, -1);
  cloud.SetOffset(0, 0, 0, true);
  EXPECT_GT(cloud.GetRadiusGrowths(), 0);
  float grown = 4.0f * std::pow(4.0f, 1.0f / 3.0f);
  for (int k = 0; k < cloud.GetRadiusGrowths(); ++k) {
    grown *= 1.1f;
  }
  EXPECT_EQ(cloud.GetMaxRadius(), grown);
  ExpectPlaced(cloud, 0, 0, 0, 0);
  // The next placement starts from the sphere that matches the count again.
  cloud.SetSize(4.0f, -1);
  cloud.SetOffset(500, 0, 0, true);
  EXPECT_EQ(cloud.GetRadiusGrowths(), 0);
  EXPECT_FLOAT_EQ(cloud.GetMaxRadius(), 4.0f * std::cbrt(4.0f));
}

TEST_F(FishCloudTest, DestructorLines)
{
  auto data = Data(1);
  auto cloud = std::make_unique<FishCloud>(data, kUnmapped, false, 0, 0, 0);
  console.Clear();
  cloud.reset();
  EXPECT_EQ(console.Out(), "deleted fishact (~FishCloud)\n"
                           "deleting params (~Fish)\nFish destructor done\n"
                           "deleted fishes (~FishCloud)\n");
}

TEST_F(FishCloudTest, NearbyTestPlacesLikeTestingEveryFish)
{
  // The same draws (a fixed seed) tested against the nearby fish only and
  // against every fish give the same places: fish of several sizes, a cloud
  // placed again over its old places, one moved far away, one scaled.
  struct Case {
    int fish;
    float cx, cy, cz;
    float scale;
  };
  const Case cases[] = {{300, 0, 0, 0, 1.0f},
                        {300, 1e6f, -3e5f, 17.5f, 1.0f},
                        {200, -40, 8, 3, 0.25f},
                        {2, 0, 0, 0, 1.0f}};
  FishCloud::SetPlacementSeed(12345);
  for (const Case& c : cases) {
    std::vector<std::vector<float>> places[2];
    for (int grid = 0; grid < 2; ++grid) {
      FishCloud::UseCollisionGrid(grid == 1);
      FishCloud::SetPlacementSeed(12345); // the cloud's number seeds its draws too
      auto data = Data(c.fish);
      FishCloud cloud(data, kUnmapped, true, 0, 0, 0);
      for (int i = 0; i < c.fish; i += 3)
        cloud.SetSize(1.0f + (i % 7), i);
      cloud.SetGlyphScale(c.scale, false);
      for (int round = 0; round < 2; ++round) {
        cloud.SetOffset(c.cx, c.cy, c.cz, true);
        for (int i = 0; i < c.fish; ++i) {
          Fish* f = cloud.GetSingle(i);
          places[grid].push_back({f->GetOffsetX(), f->GetOffsetY(), f->GetOffsetZ()});
        }
      }
      places[grid].push_back({cloud.GetMaxRadius(), float(cloud.GetRadiusGrowths())});
    }
    EXPECT_EQ(places[0], places[1]) << c.fish << " fish at " << c.cx;
  }
  FishCloud::UseCollisionGrid(true);
  FishCloud::SetPlacementSeed(1);
}

#include "glyph/surface/EyeCap.h"
#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FishStages.h"

#include <gtest/gtest.h>

#include <vtkClipPolyData.h>
#include <vtkMath.h>
#include <vtkMergePoints.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// A fish of random shape (half of them of random size too), or one with all
// parameters at 0 or at 1 of the smallest, default or largest size. The eyes
// do not depend on the level of detail.
struct FishCase
{
  unsigned seed;
  bool randomSize;
  int extreme; // -1: random; else every parameter at this value
  float size;  // for the extremes; 0 keeps the default
};

std::vector<FishCase> Cases()
{
  std::vector<FishCase> cases;
  for (unsigned seed = 0; seed < 300; ++seed) {
    cases.push_back({seed, seed % 2 == 1, -1, 0.0f});
  }
  for (int extreme = 0; extreme <= 1; ++extreme) {
    for (float size : {0.0f, 1.0f, 8.0f}) {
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
  return c.extreme < 0 ? "seed " + std::to_string(c.seed) + (c.randomSize ? " sized" : "")
                       : "all " + std::to_string(c.extreme) + " size " + std::to_string(c.size);
}

// The eye as the fish's own pipeline clips it: the plane's normal worked
// out directly and a merge locator of 3 x 3 x 3 buckets instead of the
// default 50 x 50 x 50.
vtkSmartPointer<vtkPolyData> SmallGridEye(Fish& fish, int eye)
{
  const float h = fish.GetSize() / 2.0f;
  const float side = eye == 0 ? -1.0f : 1.0f;
  const double o[3] = {-1.5f * h, 0.0625, 0.0};
  const double a[3] = {-1.05f * h, 1.0, 0.0};
  const double b[3] = {-1.05f * h, 0.0, 0.25 * side};
  double v1[3], v2[3], n[3];
  for (int i = 0; i < 3; ++i) {
    v1[i] = a[i] - o[i];
    v2[i] = b[i] - o[i];
  }
  vtkMath::Cross(v1, v2, n);
  vtkMath::Normalize(n);
  vtkNew<vtkPlane> plane;
  plane->SetOrigin(o[0], o[1], o[2]);
  plane->SetNormal(n);
  double centre[3];
  fish.GetEyeCenter(eye, centre);
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(0.17);
  sphere->SetCenter(centre);
  sphere->SetThetaResolution(9);
  sphere->SetPhiResolution(6);
  sphere->LatLongTessellationOn();
  vtkNew<vtkMergePoints> locator;
  locator->AutomaticOff();
  locator->SetDivisions(3, 3, 3);
  vtkNew<vtkClipPolyData> clip;
  clip->SetLocator(locator);
  clip->SetInputConnection(sphere->GetOutputPort());
  clip->SetClipFunction(plane);
  clip->SetValue(0.0);
  clip->InsideOutOff();
  clip->GenerateClippedOutputOn();
  clip->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->DeepCopy(eye == 0 ? clip->GetOutput() : clip->GetClippedOutput());
  return out;
}

// Our eye against VTK's, less the normals the clip interpolates and the
// fish's surface drops; the scalars are compared where the reference has
// them.
std::string Difference(const FishMesh& ours, vtkPolyData* theirs, bool scalars)
{
  theirs->GetPointData()->RemoveArray("Normals");
  if (!scalars) {
    FishMesh without = ours;
    without.scalars.clear();
    return FishStages::Difference(without, theirs);
  }
  return FishStages::Difference(ours, theirs);
}

class EyeCapTest : public ::testing::Test
{
protected:
  void SetUp() override { Fish::SetLevelOfDetail(0); }
  void TearDown() override { Fish::SetLevelOfDetail(0); }
  ConsoleCapture console;
};
} // namespace

TEST_F(EyeCapTest, GivesTheClippedSphereOfEveryFishBitForBit)
{
  EyeCap cap;
  FishMesh ours;
  int cut = 0, eyes = 0;
  for (const FishCase& c : Cases()) {
    Fish fish;
    Make(fish, c);
    for (int eye = 0; eye < 2; ++eye) {
      double centre[3];
      fish.GetEyeCenter(eye, centre);
      cap.Make(fish.GetSize() / 2.0f, centre, eye == 0 ? -1.0f : 1.0f, ours);
      auto reference = FishReference::Eye(fish, eye);
      ASSERT_EQ(Difference(ours, reference, true), "") << Name(c) << " eye " << eye;
      ASSERT_EQ(Difference(ours, SmallGridEye(fish, eye), false), "")
          << Name(c) << " eye " << eye << " (3 x 3 x 3 buckets)";
      std::vector<bool> used(ours.PointCount());
      for (int id : ours.polys.ids) {
        used[id] = true;
      }
      cut += ours.PointCount() > 38 && std::count(used.begin(), used.end(), false) > 0;
      ++eyes;
    }
  }
  // The plane cuts every eye's sphere: the cuts and the merging of points
  // are exercised, and each eye keeps the points only the other half uses.
  EXPECT_EQ(cut, eyes);
}

TEST_F(EyeCapTest, OneInstanceAndMeshOverManyFishGiveWhatFreshOnesGive)
{
  EyeCap reused;
  FishMesh out;
  for (unsigned seed = 0; seed < 40; ++seed) {
    Fish fish;
    FishStages::MakeRandom(fish, 1000 + seed, true);
    for (int eye = 0; eye < 2; ++eye) {
      double centre[3];
      fish.GetEyeCenter(eye, centre);
      const float h = fish.GetSize() / 2.0f, side = eye == 0 ? -1.0f : 1.0f;
      reused.Make(h, centre, side, out);
      EyeCap fresh;
      FishMesh want;
      fresh.Make(h, centre, side, want);
      ASSERT_EQ(out.points, want.points) << "seed " << seed << " eye " << eye;
      ASSERT_EQ(out.polys.offsets, want.polys.offsets) << "seed " << seed << " eye " << eye;
      ASSERT_EQ(out.polys.ids, want.polys.ids) << "seed " << seed << " eye " << eye;
      ASSERT_EQ(out.scalars, want.scalars) << "seed " << seed << " eye " << eye;
      EXPECT_TRUE(out.normals.empty());
      EXPECT_EQ(out.strips.Count(), 0);
    }
  }
}

// A batch of fish draws what the fish draw through their own actors.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include "glyph/Fish.h"
#include "scene/FishBatch.h"
#include "glyph/surface/FishMesh.h"
#include "support/ConsoleCapture.h"
#include "support/FrameGrab.h"

namespace {

float kDefaults[17] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                       0.5f, 0.5f, 0.5f, 0.9f, 0.7f, 0.2f, 0.0f, 0.0f};

class FishBatchTest : public ::testing::Test
{
protected:
  void TearDown() override
  {
    Fish::EnableHSI(false);
    Fish::SetLevelOfDetail(0);
    Fish::SetDefaults(kDefaults);
  }

  // A 4 x 3 shoal of varied fish; in HSI mode fish 2k and 2k + 1 share a colour.
  void MakeShoal(bool hsi, int detail, float scale = 1.0f)
  {
    Fish::EnableHSI(hsi);
    Fish::SetLevelOfDetail(detail);
    Fish::SetDefaults(kDefaults);
    for (int i = 0; i < 12; ++i) {
      auto fish = std::make_unique<Fish>();
      for (int j = 0; j < 17; ++j)
        fish->SetParam(0.5f + 0.45f * std::sin(1.3f * i + 0.7f * j), j);
      for (int j = 12; j < 15; ++j)
        fish->SetParam(0.5f + 0.45f * std::sin(2.1f * (i / 2) + j), j);
      fish->SetOffset(10.0f * (i % 4), 0.0f, 8.0f * (i / 4), false);
      fish->SetScale(scale);
      fish->Build();
      shoal.push_back(std::move(fish));
    }
  }

  // Batches of consecutive fish that can share one.
  void MakeBatches()
  {
    std::vector<Fish*> run;
    auto close = [&] {
      if (run.empty())
        return;
      batches.push_back(std::make_unique<FishBatch>());
      batches.back()->Fill(run);
      run.clear();
    };
    for (auto& fish : shoal) {
      if (!run.empty() && !FishBatch::SameDrawing(run.front(), fish.get()))
        close();
      run.push_back(fish.get());
    }
    close();
  }

  Frame Draw(bool batched)
  {
    vtkNew<vtkRenderer> renderer;
    renderer->SetBackground(0.1, 0.2, 0.4);
    if (batched)
      for (auto& batch : batches)
        renderer->AddActor(batch->GetActor());
    else
      for (auto& fish : shoal)
        renderer->AddActor(fish->GetActor());
    vtkNew<vtkRenderWindow> window;
    window->SetSize(320, 240);
    window->AddRenderer(renderer);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetPosition(15, 30, 40);
    camera->SetFocalPoint(15, 0, 8);
    renderer->ResetCamera();
    window->Render();
    return GrabFrame(window);
  }

  ConsoleCapture quiet;
  std::vector<std::unique_ptr<Fish>> shoal;
  std::vector<std::unique_ptr<FishBatch>> batches;
};

// Pixels of which a channel differs by more than `slack` levels.
int Differing(const Frame& a, const Frame& b, int slack = 0)
{
  int n = 0;
  for (size_t k = 0; k < a.rgb.size(); k += 3) {
    bool differs = false;
    for (size_t c = k; c < k + 3; ++c)
      differs = differs || std::abs(int(a.rgb[c]) - int(b.rgb[c])) > slack;
    n += differs;
  }
  return n;
}

int FishPixels(const Frame& f)
{
  return f.Count([](const Frame::Pixel& p) {
    return std::abs(p.r - 26) > 2 || std::abs(p.g - 51) > 2 || std::abs(p.b - 102) > 2;
  });
}

// RGB colours through the fish's tables and HSI colours of their
// properties, at two levels of detail and two scales: the frames agree but
// for a few pixels on edges, where the rasteriser breaks ties differently,
// and in HSI colours for the batch's rounding of each fish's colour to 8
// bits (two levels at most) where its own actor takes it unrounded.
TEST_F(FishBatchTest, DrawsTheFramesOfTheFishOwnActors)
{
  for (float scale : {1.0f, 1.5f})
    for (bool hsi : {false, true})
      for (int detail : {0, 1}) {
        if (scale != 1.0f && detail != 0)
          continue;
        SCOPED_TRACE(std::string(hsi ? "HSI" : "RGB") + " detail " + std::to_string(detail) +
                     " scale " + std::to_string(scale));
        shoal.clear();
        batches.clear();
        MakeShoal(hsi, detail, scale);
        MakeBatches();
        // One batch in either mode: six colours among the twelve HSI fish.
        EXPECT_EQ(batches.size(), 1u);
        const Frame batched = Draw(true);
        const Frame single = Draw(false);
        const int fish = FishPixels(single);
        EXPECT_GT(fish, 2000);
        EXPECT_LE(Differing(batched, single, hsi ? 2 : 0), fish / 200);
        EXPECT_GT(FishPixels(batched), fish * 99 / 100);
      }
}

TEST_F(FishBatchTest, KeepsEachFishCellsAndBounds)
{
  MakeShoal(false, 0);
  MakeBatches();
  ASSERT_EQ(batches.size(), 1u);
  const FishBatch& b = *batches[0];
  ASSERT_EQ(b.GetNumberOfFish(), 12);
  vtkIdType cells = 0;
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(b.GetFish(i), shoal[i].get());
    EXPECT_EQ(b.GetFirstCell(i), cells);
    EXPECT_EQ(b.GetNumberOfCells(i), shoal[i]->GetSurface()->GetNumberOfPolys());
    cells += b.GetNumberOfCells(i);
    const double* own = shoal[i]->GetActor()->GetBounds();
    for (int e = 0; e < 6; ++e)
      EXPECT_NEAR(b.GetFishBounds(i)[e], own[e], 1e-4) << "fish " << i;
  }
  EXPECT_EQ(b.GetMesh()->GetNumberOfCells(), cells);

  // Hiding a fish's own actor leaves it out of the batch's picture.
  const Frame all = Draw(true);
  shoal[5]->GetActor()->VisibilityOff();
  EXPECT_TRUE(batches[0]->SyncVisibility());
  EXPECT_EQ(b.GetNumberOfShownFish(), 11);
  EXPECT_EQ(b.GetMesh()->GetNumberOfCells(), cells) << "cell numbers stay";
  const Frame without = Draw(true);
  EXPECT_LT(FishPixels(without), FishPixels(all));
  shoal[5]->GetActor()->VisibilityOn();
  EXPECT_TRUE(batches[0]->SyncVisibility());
  EXPECT_FALSE(batches[0]->SyncVisibility());
  EXPECT_TRUE(Draw(true).rgb == all.rgb);
}

} // namespace

// The batch's 8-bit colours are the ones the fish's own three-entry table
// makes of its scalars, also where subdivision leaves them between entries.
TEST_F(FishBatchTest, ColoursAreWhatEachFishTableMakesOfItsScalars)
{
  for (int detail : {0, 1, 2}) {
    SCOPED_TRACE("detail " + std::to_string(detail));
    shoal.clear();
    batches.clear();
    MakeShoal(false, detail);
    MakeBatches();
    ASSERT_EQ(batches.size(), 1u);
    vtkUnsignedCharArray* colours =
        vtkUnsignedCharArray::SafeDownCast(batches[0]->GetMesh()->GetPointData()->GetScalars());
    ASSERT_NE(colours, nullptr);
    vtkIdType at = 0;
    for (auto& fish : shoal) {
      const float* c = fish->GetBodyColour();
      vtkNew<vtkLookupTable> lut;
      lut->SetNumberOfTableValues(3);
      lut->SetTableValue(0, c[0], c[1], c[2], 1.0);
      lut->SetTableValue(1, 0.0, 0.0, 0.0, 1.0);
      lut->SetTableValue(2, 1.0, 1.0, 1.0, 1.0);
      lut->SetRange(0.0, 3.0);
      vtkDataArray* scalars = fish->GetSurface()->GetPointData()->GetScalars();
      auto expected = vtkSmartPointer<vtkUnsignedCharArray>::Take(
          lut->MapScalars(scalars, VTK_COLOR_MODE_MAP_SCALARS, -1));
      bool between = false;
      for (vtkIdType q = 0; q < scalars->GetNumberOfTuples(); ++q) {
        const double v = scalars->GetTuple1(q);
        between = between || v != std::floor(v);
        for (int k = 0; k < 4; ++k)
          ASSERT_EQ(colours->GetValue(4 * (at + q) + k), expected->GetValue(4 * q + k))
              << "point " << q << " scalar " << v;
      }
      at += scalars->GetNumberOfTuples();
      if (detail > 0) {
        EXPECT_TRUE(between) << "subdivided eyes blend their scalars";
      }
    }
  }
}

// Fish coloured by their property (HSI mode) in one batch: every point of
// a fish in its own colour, rounded to 8 bits, opaque.
TEST_F(FishBatchTest, FishOfTheirOwnColourShareABatchInTheirColours)
{
  MakeShoal(true, 1);
  MakeBatches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_FALSE(batches[0]->IsTableColoured());
  vtkUnsignedCharArray* colours =
      vtkUnsignedCharArray::SafeDownCast(batches[0]->GetMesh()->GetPointData()->GetScalars());
  ASSERT_NE(colours, nullptr);
  vtkIdType at = 0;
  for (auto& fish : shoal) {
    const float* c = fish->GetBodyColour();
    const vtkIdType points = fish->GetSurface()->GetNumberOfPoints();
    for (vtkIdType q = at; q < at + points; ++q) {
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(colours->GetValue(4 * q + k), static_cast<int>(c[k] * 255.0 + 0.5)) << q;
      ASSERT_EQ(colours->GetValue(4 * q + 3), 255);
    }
    at += points;
  }
  EXPECT_EQ(at, colours->GetNumberOfTuples());
}

namespace {

// The range of points of fish i in a level's mesh (its cells use them).
std::pair<vtkIdType, vtkIdType> PointsOf(const FishBatch& b, FishDetail detail, int i)
{
  vtkPolyData* mesh = b.GetMesh(detail);
  vtkIdType lo = mesh->GetNumberOfPoints(), hi = -1;
  const vtkIdType first = b.GetFirstCell(detail, i);
  for (vtkIdType c = first; c < first + b.GetNumberOfCells(detail, i); ++c) {
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    mesh->GetPolys()->GetCellAtId(c, count, ids);
    for (vtkIdType k = 0; k < count; ++k) {
      lo = std::min(lo, ids[k]);
      hi = std::max(hi, ids[k]);
    }
  }
  return {lo, hi + 1};
}

bool SameArray(vtkDataArray* a, vtkDataArray* b)
{
  auto* fa = vtkFloatArray::SafeDownCast(a);
  auto* fb = vtkFloatArray::SafeDownCast(b);
  return fa && fb && fa->GetNumberOfValues() == fb->GetNumberOfValues() &&
         std::equal(fa->GetPointer(0), fa->GetPointer(0) + fa->GetNumberOfValues(),
                    fb->GetPointer(0));
}

} // namespace

// Lying flat turns each fish about its centre at every level, built before
// (the bodies) or while lying (the whole surfaces), and its bounds with it
// (those of the turned points once the surfaces are built, bounds that hold
// the fish before); standing up gives back the very points, normals and
// bounds of a batch that never lay.
TEST_F(FishBatchTest, LyingFlatTurnsEveryLevelAndStandsUpExactly)
{
  MakeShoal(false, 1);
  std::vector<Fish*> fish;
  for (auto& f : shoal)
    fish.push_back(f.get());
  FishBatch upright;
  upright.Take(fish);
  upright.FillDetail(FishDetail::Full);
  upright.FillDetail(FishDetail::Body);

  FishBatch b;
  b.Take(fish);
  b.FillDetail(FishDetail::Body);
  const size_t bodyBytes = b.GetDetailBytes(FishDetail::Body);
  b.SetLyingFlat(true);
  EXPECT_TRUE(b.GetLyingFlat());
  EXPECT_GT(b.GetDetailBytes(FishDetail::Body), bodyBytes) << "the upright copy counts";
  // Before the surfaces are built, the bounds hold the turned bodies.
  for (int i = 0; i < b.GetNumberOfFish(); ++i) {
    const auto range = PointsOf(b, FishDetail::Body, i);
    const double* box = b.GetFishBounds(i);
    for (vtkIdType q = range.first; q < range.second; ++q) {
      double p[3];
      b.GetMesh(FishDetail::Body)->GetPoint(q, p);
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(p[k], box[2 * k]) << "fish " << i;
        EXPECT_LE(p[k], box[2 * k + 1]) << "fish " << i;
      }
    }
  }
  b.FillDetail(FishDetail::Full);

  for (FishDetail detail : {FishDetail::Full, FishDetail::Body}) {
    SCOPED_TRACE(static_cast<int>(detail));
    vtkPolyData* lying = b.GetMesh(detail);
    vtkPolyData* standing = upright.GetMesh(detail);
    ASSERT_EQ(lying->GetNumberOfPoints(), standing->GetNumberOfPoints());
    vtkDataArray* normals = lying->GetPointData()->GetNormals();
    vtkDataArray* uprightNormals = standing->GetPointData()->GetNormals();
    for (int i = 0; i < b.GetNumberOfFish(); ++i) {
      Fish* f = fish[static_cast<size_t>(i)];
      const double c[3] = {f->GetOffsetX(), f->GetOffsetY(), f->GetOffsetZ()};
      double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
      const auto range = PointsOf(b, detail, i);
      for (vtkIdType q = range.first; q < range.second; ++q) {
        double p[3], u[3], n[3], m[3];
        lying->GetPoint(q, p);
        standing->GetPoint(q, u);
        normals->GetTuple(q, n);
        uprightNormals->GetTuple(q, m);
        const double want[3] = {u[0], static_cast<float>(c[1] + (u[2] - c[2])),
                                static_cast<float>(c[2] - (u[1] - c[1]))};
        for (int k = 0; k < 3; ++k) {
          ASSERT_EQ(p[k], want[k]) << "fish " << i << " point " << q;
          lo[k] = std::min(lo[k], p[k]);
          hi[k] = std::max(hi[k], p[k]);
        }
        ASSERT_EQ(n[0], m[0]);
        ASSERT_EQ(n[1], m[2]);
        ASSERT_EQ(n[2], -m[1]);
      }
      if (detail == FishDetail::Full)
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(b.GetFishBounds(i)[2 * k], lo[k]) << "fish " << i;
          EXPECT_EQ(b.GetFishBounds(i)[2 * k + 1], hi[k]) << "fish " << i;
        }
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(b.GetBounds()[2 * k], b.GetFishBounds(i)[2 * k]);
        EXPECT_GE(b.GetBounds()[2 * k + 1], b.GetFishBounds(i)[2 * k + 1]);
      }
    }
  }
  // Seen from above (-y), a lying fish shows what it showed from the side.
  EXPECT_NEAR(b.GetFishBounds(0)[5] - b.GetFishBounds(0)[4],
              upright.GetFishBounds(0)[3] - upright.GetFishBounds(0)[2], 1e-5);

  b.SetLyingFlat(false);
  EXPECT_FALSE(b.GetLyingFlat());
  EXPECT_EQ(b.GetDetailBytes(FishDetail::Body), bodyBytes);
  for (FishDetail detail : {FishDetail::Full, FishDetail::Body}) {
    SCOPED_TRACE(static_cast<int>(detail));
    EXPECT_TRUE(SameArray(b.GetMesh(detail)->GetPoints()->GetData(),
                          upright.GetMesh(detail)->GetPoints()->GetData()));
    EXPECT_TRUE(SameArray(b.GetMesh(detail)->GetPointData()->GetNormals(),
                          upright.GetMesh(detail)->GetPointData()->GetNormals()));
  }
  for (int i = 0; i < b.GetNumberOfFish(); ++i)
    for (int e = 0; e < 6; ++e)
      EXPECT_EQ(b.GetFishBounds(i)[e], upright.GetFishBounds(i)[e]) << "fish " << i;
  for (int e = 0; e < 6; ++e)
    EXPECT_EQ(b.GetBounds()[e], upright.GetBounds()[e]);
}

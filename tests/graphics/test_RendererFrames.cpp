// What a person sees: real frames of a small scene, read back from the window.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <QFrame>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "graphics/FishMapper.h"
#include "graphics/GlyphWrapper.h"
#include "graphics/Renderer.h"
#include "graphics/Settings.h"
#include "support/ConsoleCapture.h"
#include "support/FrameGrab.h"

namespace {

class RendererFrames : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    ConsoleCapture quiet;
    Renderer::Delete();
    frame = new QFrame();
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    Renderer* r = Renderer::Create(frame);
    layout->addWidget(r->GetWidget());
    frame->resize(300, 300);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  }
  static void TearDownTestSuite()
  {
    ConsoleCapture quiet;
    Renderer::Delete();
    delete frame;
    frame = nullptr;
    DSContainer::Delete();
  }

  void SetUp() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
    // A 4 x 4 map with a ridge, so that the U-matrix has hills and valleys.
    vtkSmartPointer<vtkFloatArray> som = vtkSmartPointer<vtkFloatArray>::New();
    som->SetName("som");
    som->SetNumberOfComponents(3);
    som->SetNumberOfTuples(16);
    for (int k = 0; k < 16; ++k)
      for (int c = 0; c < 3; ++c)
        som->SetTypedComponent(k, c, (k % 4 < 2 ? 0.1f : 0.9f) * (c + 1) / 3.0f);
    DSContainer::GetMe()->AddDS(som, 4, 4, SOM);
  }

  Frame Draw(Settings* set)
  {
    Renderer* r = Renderer::GetMe();
    {
      ConsoleCapture quiet;
      r->Render(set);
    }
    // Look down on the terrain at an angle, as after a little orbiting.
    vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
    camera->Elevation(40);
    camera->OrthogonalizeViewUp();
    r->GetVTKRenderer()->ResetCamera();
    return GrabFrame(r->GetRenderWindow());
  }

  static QFrame* frame;
};

QFrame* RendererFrames::frame = nullptr;

bool IsBackground(const Frame::Pixel& p)
{
  // (0.1, 0.2, 0.4) in 8 bits
  return std::abs(p.r - 26) <= 2 && std::abs(p.g - 51) <= 2 && std::abs(p.b - 102) <= 2;
}

// Cyan to blue; the background's blue is of the same family, so it is left out.
bool IsTerrain(const Frame::Pixel& p)
{
  const Hsv c = ToHsv(p);
  return c.h >= 0.47 && c.h <= 0.68 && c.s > 0.5 && c.v > 0.2 && !IsBackground(p);
}

// The default fish colour (0.9, 0.7, 0.2), an orange of hue 0.12, shaded.
bool IsFish(const Frame::Pixel& p)
{
  const Hsv c = ToHsv(p);
  return c.h >= 0.07 && c.h <= 0.17 && c.s > 0.4 && c.v > 0.2;
}

TEST_F(RendererFrames, SceneShowsBackgroundTerrainAndFish)
{
  auto set = std::make_unique<Settings>();
  set->setVisType(0);
  set->setSomDS("som");
  const Frame f = Draw(set.get());
  ASSERT_GE(f.width, 300);
  ASSERT_GE(f.height, 300);

  for (auto corner :
       {f.At(0, 0), f.At(f.width - 1, 0), f.At(0, f.height - 1), f.At(f.width - 1, f.height - 1)})
    EXPECT_TRUE(IsBackground(corner)) << corner.r << " " << corner.g << " " << corner.b;

  const int pixels = f.width * f.height;
  EXPECT_GT(f.Count(IsTerrain), pixels / 50);
  EXPECT_GT(f.Count(IsFish), 30);
}

TEST_F(RendererFrames, EmptySceneIsBackgroundOnly)
{
  auto set = std::make_unique<Settings>(); // type 3: nothing chosen
  const Frame f = Draw(set.get());
  ASSERT_GT(f.width, 0);
  EXPECT_EQ(f.Count(IsBackground), f.width * f.height);
}

// The fish take their colour from the data through the mapping: red from
// component 2 (0.1 or 0.9), green and blue 0 by default.
TEST_F(RendererFrames, MappedColourReachesTheFrame)
{
  auto set = std::make_unique<Settings>();
  set->setVisType(0);
  set->setSomDS("som");
  float* defaults = new float[17];
  for (int p = 0; p < 17; ++p)
    defaults[p] = set->getGlyphDefault(p);
  defaults[12] = defaults[13] = defaults[14] = 0.0f;
  set->setGlyphDefaults(defaults);
  set->setMapping(2, 12);
  const Frame f = Draw(set.get());
  EXPECT_EQ(f.Count(IsFish), 0);
  EXPECT_GT(f.Count([](const Frame::Pixel& p) {
    const Hsv c = ToHsv(p);
    return (c.h < 0.03 || c.h > 0.97) && c.s > 0.8 && c.v > 0.3;
  }),
            30);
}

// Fish built on many threads, each drawn unseen once it is built, and fish
// built one after another and drawn only in the frame: the same frame. Every
// shader text or program one fish takes over from another is what VTK would
// have written and compiled for it.
TEST_F(RendererFrames, FishPreparedWhileBuildingDrawTheSameFrame)
{
  auto set = std::make_unique<Settings>();
  set->setVisType(0);
  set->setSomDS("som");
  for (int p = 0; p < 17; ++p)
    set->setMapping(p % 3, p);

  Renderer* r = Renderer::GetMe();
  // Each frame from the same point of view (a render keeps the direction).
  auto drawFresh = [&](int threads) {
    vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
    camera->SetPosition(0, 0, 1);
    camera->SetFocalPoint(0, 0, 0);
    camera->SetViewUp(0, 1, 0);
    r->SetBuildThreads(threads);
    return Draw(set.get());
  };
  FishMapper::ResetCounts();
  FishMapper::SetChecking(true);
  const Frame oneByOne = drawFresh(1);
  const Frame prepared = drawFresh(0);
  FishMapper::SetChecking(false);

  EXPECT_GE(FishMapper::GetSharedCount(), 2 * 15);
  EXPECT_EQ(FishMapper::GetMismatchCount(), 0);
  ASSERT_EQ(prepared.width, oneByOne.width);
  ASSERT_EQ(prepared.height, oneByOne.height);
  EXPECT_TRUE(prepared.rgb == oneByOne.rgb);
  EXPECT_GT(prepared.Count([](const Frame::Pixel& p) { return !IsBackground(p) && !IsTerrain(p); }),
            100);
  // The terrain is executed and prepared alongside the fish.
  EXPECT_GT(prepared.Count(IsTerrain), 100);
}

// Terrain colours -----------------------------------------------------------

// The terrain alone (the fish hidden), from the front, 40 degrees above it.
Frame DrawTerrain(Settings* set)
{
  Renderer* r = Renderer::GetMe();
  {
    ConsoleCapture quiet;
    r->Render(set);
  }
  for (int i = 0; i < r->GetNumberOfGlyphs(); ++i) {
    vtkActorCollection* fish = r->GetGlyph(i)->GetActors();
    fish->InitTraversal();
    while (vtkActor* actor = fish->GetNextActor())
      actor->VisibilityOff();
  }
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  camera->SetPosition(0, 0, 1);
  camera->SetFocalPoint(0, 0, 0);
  camera->SetViewUp(0, 1, 0);
  camera->Elevation(40);
  camera->OrthogonalizeViewUp();
  r->GetVTKRenderer()->ResetCamera();
  return GrabFrame(r->GetRenderWindow());
}

bool HueIn(const Frame::Pixel& p, double low, double high)
{
  const Hsv c = ToHsv(p);
  return c.s > 0.35 && c.v > 0.15 && c.h >= low && c.h <= high && !IsBackground(p);
}

// Widest run of pixels between a run of `a` and a run of `b` (either order)
// along any row, counting only runs of pixels that are neither background
// nor `a` nor `b`; -1 when `a` never meets `b`.
int WidestBlend(const Frame& f, const std::function<bool(const Frame::Pixel&)>& a,
                const std::function<bool(const Frame::Pixel&)>& b)
{
  int widest = -1;
  for (int y = 0; y < f.height; ++y) {
    int last = 0, gap = 0;
    bool clean = true;
    for (int x = 0; x < f.width; ++x) {
      const Frame::Pixel p = f.At(x, y);
      const int now = a(p) ? 1 : b(p) ? 2 : 0;
      if (!now) {
        ++gap;
        clean = clean && !IsBackground(p);
        continue;
      }
      if (last && now != last && clean)
        widest = std::max(widest, gap);
      last = now;
      gap = 0;
      clean = true;
    }
  }
  return widest;
}

// The ridge map's U-matrix in viridis: its dark purple valleys and its
// yellow-green ridge appear, the hue ramp's saturated cyan and blue do not;
// the hue ramp draws the same scene the other way round.
TEST_F(RendererFrames, ViridisTerrainShowsViridisColours)
{
  auto set = std::make_unique<Settings>();
  set->setVisType(0);
  set->setSomDS("som");
  set->setColourMap(0);
  const Frame ramp = DrawTerrain(set.get());
  set->setColourMap(1);
  const Frame viridis = DrawTerrain(set.get());

  auto purple = [](const Frame::Pixel& p) { return HueIn(p, 0.72, 0.86); };
  auto yellowGreen = [](const Frame::Pixel& p) {
    return HueIn(p, 0.14, 0.34) && ToHsv(p).s > 0.55;
  };
  auto rampBlue = [](const Frame::Pixel& p) { return HueIn(p, 0.47, 0.68) && ToHsv(p).s > 0.93; };
  const int pixels = viridis.width * viridis.height;
  EXPECT_GT(viridis.Count(purple), pixels / 100);
  EXPECT_GT(viridis.Count(yellowGreen), pixels / 100);
  EXPECT_LT(viridis.Count(rampBlue), pixels / 1000);
  EXPECT_GT(ramp.Count(rampBlue), pixels / 50);
  EXPECT_EQ(ramp.Count(purple), 0);
  EXPECT_EQ(ramp.Count(yellowGreen), 0);
}

// A cluster plane of two clusters, the left and the right half of the map.
// Categorical colours draw two flat regions, ColorBrewer's blue
// (31, 120, 180) and green (51, 160, 44), that meet within a pixel or two
// (the edge's antialiasing); viridis over the same plane blends from purple
// to yellow across many pixels.
TEST_F(RendererFrames, CategoricalClusterPlaneHasFlatRegions)
{
  {
    ConsoleCapture quiet;
    vtkSmartPointer<vtkFloatArray> clusters = vtkSmartPointer<vtkFloatArray>::New();
    clusters->SetName("clusters");
    for (int k = 0; k < 16; ++k)
      clusters->InsertNextValue(k % 4 < 2 ? 1.0f : 2.0f);
    DSContainer::GetMe()->AddDS(clusters, -1, -1, CLUSTER);
  }
  auto set = std::make_unique<Settings>();
  set->setVisType(0);
  set->setSomDS("som");
  set->setGridType(2);
  {
    ConsoleCapture quiet;
    set->setClusterDS("clusters");
  }
  set->setColourMap(2);
  const Frame categorical = DrawTerrain(set.get());
  set->setColourMap(1);
  const Frame blended = DrawTerrain(set.get());

  auto blue = [](const Frame::Pixel& p) { return HueIn(p, 0.54, 0.60); };
  auto green = [](const Frame::Pixel& p) { return HueIn(p, 0.30, 0.35); };
  const int pixels = categorical.width * categorical.height;
  EXPECT_GT(categorical.Count(blue), pixels / 20);
  EXPECT_GT(categorical.Count(green), pixels / 20);
  const int sharp = WidestBlend(categorical, blue, green);
  EXPECT_GE(sharp, 0) << "the regions meet";
  EXPECT_LE(sharp, 2);
  // Every terrain pixel is one of the two colours, but for the edges.
  EXPECT_LT(categorical.Count(
                [&](const Frame::Pixel& p) { return !IsBackground(p) && !blue(p) && !green(p); }),
            pixels / 100);

  auto purple = [](const Frame::Pixel& p) { return HueIn(p, 0.72, 0.86); };
  auto yellow = [](const Frame::Pixel& p) { return HueIn(p, 0.14, 0.20); };
  EXPECT_GT(WidestBlend(blended, purple, yellow), 10);
}

} // namespace

// shoalmark-test: shows-windows (takes turns with the other window tests on the shared display)
// What a person sees: real frames of a small scene, read back from the window.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <QFrame>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkMath.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "vtkext/FishMapper.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Grid.h"
#include "scene/Renderer.h"
#include "scene/SceneLegend.h"
#include "state/Settings.h"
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
    // Every render starts from the first view, whatever the test before left.
    r->SetKeepViewOnRerender(false);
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
    // The first view looks down on the terrain at an angle.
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

// Fish built on many threads and fish built one after another: the same
// frame. Drawn each through its own actor, every shader text or program one
// fish takes over from another is what VTK would have written and compiled
// for it.
TEST_F(RendererFrames, FishBuiltOnManyThreadsDrawTheSameFrame)
{
  auto set = std::make_unique<Settings>();
  set->setVisType(0);
  set->setSomDS("som");
  for (int p = 0; p < 17; ++p)
    set->setMapping(p % 3, p);

  Renderer* r = Renderer::GetMe();
  // Each frame from the same point of view, the first view.
  auto drawFresh = [&](int threads) {
    r->SetBuildThreads(threads);
    return Draw(set.get());
  };
  r->SetBatchedDrawing(false);
  FishMapper::ResetCounts();
  FishMapper::SetChecking(true);
  const Frame oneByOne = drawFresh(1);
  const Frame parallel = drawFresh(0);
  FishMapper::SetChecking(false);
  r->SetBatchedDrawing(true);

  EXPECT_GE(FishMapper::GetSharedCount(), 2 * 15);
  EXPECT_EQ(FishMapper::GetMismatchCount(), 0);
  ASSERT_EQ(parallel.width, oneByOne.width);
  ASSERT_EQ(parallel.height, oneByOne.height);
  EXPECT_TRUE(parallel.rgb == oneByOne.rgb);
  EXPECT_GT(parallel.Count([](const Frame::Pixel& p) { return !IsBackground(p) && !IsTerrain(p); }),
            100);
  EXPECT_GT(parallel.Count(IsTerrain), 100);
}

// Pixels where two frames differ, and of those how many are not on an edge
// of `reference` (a pixel whose eight neighbours all have its colour there).
struct FrameDifference
{
  int pixels = 0;
  int inside = 0;
};

FrameDifference Compare(const Frame& reference, const Frame& other)
{
  FrameDifference d;
  auto same = [](const Frame::Pixel& a, const Frame::Pixel& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
  };
  for (int y = 0; y < reference.height; ++y)
    for (int x = 0; x < reference.width; ++x) {
      const Frame::Pixel p = reference.At(x, y);
      if (same(p, other.At(x, y)))
        continue;
      ++d.pixels;
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int u = std::min(std::max(x + dx, 0), reference.width - 1);
          const int v = std::min(std::max(y + dy, 0), reference.height - 1);
          edge = edge || !same(reference.At(u, v), p);
        }
      d.inside += edge ? 0 : 1;
    }
  return d;
}

// The batched scene and the same scene drawn fish by fish through their own
// actors show the same frame, for all three types: the same pixels but where
// the rasteriser breaks a tie at an edge differently (the batch's points
// stand in world coordinates, a fish actor's are moved there on the GPU).
TEST_F(RendererFrames, BatchedSceneDrawsThePerActorFrame)
{
  {
    ConsoleCapture quiet;
    auto data = vtkSmartPointer<vtkFloatArray>::New();
    data->SetName("data");
    data->SetNumberOfComponents(3);
    auto extra = vtkSmartPointer<vtkFloatArray>::New();
    extra->SetName("extra");
    extra->SetNumberOfComponents(3);
    for (int k = 0; k < 60; ++k)
      for (int c = 0; c < 3; ++c) {
        data->InsertNextValue(0.5f + 0.45f * std::sin(0.7f * k + c));
        extra->InsertNextValue(0.5f + 0.45f * std::cos(0.3f * k * (c + 1)));
      }
    DSContainer::GetMe()->AddDS(data, -1, -1, DATA);
    DSContainer::GetMe()->AddDS(extra, -1, -1, DATA);
  }
  Renderer* r = Renderer::GetMe();
  for (int type = 0; type <= 2; ++type) {
    auto set = std::make_unique<Settings>();
    set->setVisType(type);
    set->setSomDS("som");
    if (type >= 1)
      set->setDataset("data");
    if (type == 2)
      set->setMappingDataset("extra");
    for (int p = 0; p < 17; ++p)
      set->setMapping((p * 5) % 3, p);
    const Frame batched = Draw(set.get());
    EXPECT_LE(r->GetVTKRenderer()->VisibleActorCount(), 3) << "type " << type;
    r->SetBatchedDrawing(false);
    r->GetRenderWindow()->Render();
    const Frame single = GrabFrame(r->GetRenderWindow());
    r->SetBatchedDrawing(true);
    r->GetRenderWindow()->Render();
    const Frame again = GrabFrame(r->GetRenderWindow());

    const int fishPixels =
        single.Count([](const Frame::Pixel& p) { return !IsBackground(p) && !IsTerrain(p); });
    EXPECT_GT(fishPixels, 200) << "type " << type;
    const FrameDifference d = Compare(single, batched);
    EXPECT_EQ(d.inside, 0) << "type " << type;
    EXPECT_LE(d.pixels, fishPixels / 200) << "type " << type;
    EXPECT_TRUE(again.rgb == batched.rgb) << "type " << type;
  }
}

// Terrain colours -----------------------------------------------------------

// The terrain alone (the fish and the legend hidden), from the front, 40
// degrees above it.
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
  r->SetLegendVisible(false);
  const Frame frame = GrabFrame(r->GetRenderWindow());
  r->SetLegendVisible(true);
  return frame;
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
  // The line drawn between them is another test's matter.
  set->setGroupBoundaries(false);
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

namespace {

// Where a world point appears in the view, in pixels from the bottom left.
std::array<double, 2> OnScreen(vtkRenderer* ren, const double p[3])
{
  ren->SetWorldPoint(p[0], p[1], p[2], 1.0);
  ren->WorldToDisplay();
  const double* d = ren->GetDisplayPoint();
  return {d[0], d[1]};
}

std::array<double, 2> NodeOnScreen(Renderer* r, int column, int row)
{
  double xyz[3];
  EXPECT_TRUE(r->GetGrid()->GetNodePosition(column, row, xyz));
  return OnScreen(r->GetVTKRenderer(), xyz);
}

// Degrees the camera looks down onto the terrain's plane.
double Elevation(vtkCamera* camera)
{
  double dop[3];
  camera->GetDirectionOfProjection(dop);
  return vtkMath::DegreesFromRadians(std::asin(-dop[1] / vtkMath::Norm(dop)));
}

// Every corner of every fish's bounds lies inside the view.
int FishOutsideTheView(Renderer* r)
{
  vtkRenderer* ren = r->GetVTKRenderer();
  const int* size = ren->GetSize();
  int outside = 0;
  for (int i = 0; i < r->GetNumberOfGlyphs(); ++i) {
    vtkActorCollection* actors = r->GetGlyph(i)->GetActors();
    actors->InitTraversal();
    while (vtkActor* actor = actors->GetNextActor()) {
      const double* b = actor->GetBounds();
      bool in = true;
      for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {b[corner & 1], b[2 + ((corner >> 1) & 1)], b[4 + ((corner >> 2) & 1)]};
        const auto d = OnScreen(ren, p);
        in = in && d[0] >= 0 && d[1] >= 0 && d[0] < size[0] && d[1] < size[1];
      }
      outside += !in;
    }
  }
  return outside;
}

struct CameraPlace
{
  double position[3], focal[3], up[3];
};
CameraPlace Place(Renderer* r)
{
  CameraPlace c;
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  camera->GetPosition(c.position);
  camera->GetFocalPoint(c.focal);
  camera->GetViewUp(c.up);
  return c;
}
void ExpectSamePlace(const CameraPlace& a, const CameraPlace& b)
{
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a.position[k], b.position[k], 1e-6) << k;
    EXPECT_NEAR(a.focal[k], b.focal[k], 1e-6) << k;
    EXPECT_NEAR(a.up[k], b.up[k], 1e-6) << k;
  }
}

// After a render the camera looks down on the map at about 45 degrees with
// every fish in view and node (0, 0) at the far left; the View menu's views
// keep every fish in view too.
TEST_F(RendererFrames, FirstViewShowsTheWholeMapFromAbove)
{
  auto set = std::make_unique<Settings>();
  set->setVisType(0);
  set->setSomDS("som");
  const Frame f = Draw(set.get());
  Renderer* r = Renderer::GetMe();
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  EXPECT_GE(Elevation(camera), 30.0);
  EXPECT_LE(Elevation(camera), 60.0);
  EXPECT_EQ(FishOutsideTheView(r), 0);
  // The fish show their sides.
  EXPECT_GT(f.Count(IsFish), 300);
  // Columns run to the right, rows towards the viewer (down the picture).
  EXPECT_LT(NodeOnScreen(r, 0, 0)[0], NodeOnScreen(r, 3, 0)[0]);
  EXPECT_GT(NodeOnScreen(r, 0, 0)[1], NodeOnScreen(r, 0, 3)[1]);
  // It looks at the terrain's centre.
  double first[3], last[3];
  r->GetGrid()->GetNodePosition(0, 0, first);
  r->GetGrid()->GetNodePosition(3, 3, last);
  EXPECT_NEAR(camera->GetFocalPoint()[0], (first[0] + last[0]) / 2, 1e-3);
  EXPECT_NEAR(camera->GetFocalPoint()[2], (first[2] + last[2]) / 2, 1e-3);
  const CameraPlace start = Place(r);

  r->TopView();
  EXPECT_NEAR(Elevation(camera), 90.0, 1e-6);
  EXPECT_EQ(FishOutsideTheView(r), 0);
  // Node (0, 0) at the top left, as maps are drawn.
  EXPECT_LT(NodeOnScreen(r, 0, 0)[0], NodeOnScreen(r, 3, 0)[0]);
  EXPECT_GT(NodeOnScreen(r, 0, 0)[1], NodeOnScreen(r, 0, 3)[1]);
  EXPECT_NEAR(NodeOnScreen(r, 0, 0)[0], NodeOnScreen(r, 0, 3)[0], 1e-6);
  EXPECT_GT(GrabFrame(r->GetRenderWindow()).Count(IsTerrain), f.width * f.height / 10);

  r->ObliqueView();
  ExpectSamePlace(Place(r), start);

  // Far off to one side: the reset brings every fish back from there.
  camera->Azimuth(70);
  camera->Dolly(6);
  EXPECT_GT(FishOutsideTheView(r), 0);
  double before[3], after[3];
  camera->GetDirectionOfProjection(before);
  r->ResetView();
  camera->GetDirectionOfProjection(after);
  EXPECT_EQ(FishOutsideTheView(r), 0);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(before[k], after[k], 1e-9);
}

// Rendering again over the same SOM keeps the camera where the user left it
// (while that is wished), or the view it was left in, fitted to the new
// scene, when nobody moved it; another SOM starts from the first view.
TEST_F(RendererFrames, RenderingAgainOverTheSameSomKeepsTheView)
{
  Renderer* r = Renderer::GetMe();
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  auto som2 = vtkSmartPointer<vtkFloatArray>::New();
  som2->DeepCopy(DSContainer::GetMe()->GetDS("som"));
  som2->SetName("other som");
  DSContainer::GetMe()->AddDS(som2, 4, 4, SOM);
  auto over = [](const char* som, int gridType) {
    auto set = std::make_unique<Settings>();
    set->setVisType(0);
    set->setSomDS(som);
    set->setGridType(gridType);
    return set;
  };
  auto a = over("som", 0), b = over("som", 1), c = over("other som", 0);

  Draw(a.get()); // the first view, whatever the test before left
  const CameraPlace first = Place(r);
  r->SetKeepViewOnRerender(true);
  // A camera nobody moved keeps its view, fitted to the new scene: here
  // nodes twice as far apart.
  auto wide = over("som", 0);
  wide->setNodeDistance(40);
  Draw(wide.get());
  EXPECT_EQ(FishOutsideTheView(r), 0);
  EXPECT_NEAR(Elevation(camera), 45.0, 1e-6);
  EXPECT_GT(camera->GetDistance(), 1.5 * std::sqrt(vtkMath::Distance2BetweenPoints(
                                             first.position, first.focal)));
  Draw(a.get());
  ExpectSamePlace(Place(r), first);
  camera->Azimuth(30);
  camera->Elevation(-10);
  const CameraPlace moved = Place(r);
  Draw(b.get());
  ExpectSamePlace(Place(r), moved);
  Draw(c.get());
  EXPECT_NEAR(Elevation(camera), 45.0, 1e-6);
  ExpectSamePlace(Place(r), first); // the same map's size

  r->SetKeepViewOnRerender(false);
  camera->Azimuth(30);
  Draw(c.get());
  ExpectSamePlace(Place(r), first);
}

bool Near(const Frame::Pixel& p, const double rgb[3], int tolerance)
{
  return std::abs(p.r - rgb[0] * 255) <= tolerance && std::abs(p.g - rgb[1] * 255) <= tolerance &&
         std::abs(p.b - rgb[2] * 255) <= tolerance;
}

// The legend: a key of the mapping in the data's component names, a colour
// bar in the terrain's own colours over the quantity's range, and the
// corners' marks; all of it in the frame, and gone when switched off.
TEST_F(RendererFrames, LegendKeysTheMappingTheTerrainAndTheCorners)
{
  vtkFloatArray* som = DSContainer::GetMe()->GetDS("som");
  som->SetComponentName(0, "alpha");
  som->SetComponentName(1, "beta");
  som->SetComponentName(2, "gamma");
  auto set = std::make_unique<Settings>();
  set->setVisType(0);
  set->setSomDS("som");
  set->setMapping(2, 12);
  set->setMapping(0, 0);
  set->setGridType(1);
  set->setComponent(1);
  Renderer* r = Renderer::GetMe();
  const Frame shown = Draw(set.get());
  SceneLegend* legend = r->GetLegend();
  EXPECT_EQ(legend->GetKeyLines(),
            (std::vector<std::string>{"front upper length 0 <- 0 alpha", "red 12 <- 2 gamma"}));
  EXPECT_EQ(legend->GetBarTitle(), "component 1 beta");
  EXPECT_EQ(legend->GetMarkTexts(), (std::vector<std::string>{"(0, 0)", "column 3", "row 3"}));

  // The bar runs over component 1's values, 0.1 * 2/3 to 0.9 * 2/3, in the
  // colours the terrain gives them: the component over its own range, the
  // whole table.
  vtkLookupTable* bar = legend->GetBarTable();
  EXPECT_NEAR(bar->GetRange()[0], 0.1 * 2 / 3, 1e-6);
  EXPECT_NEAR(bar->GetRange()[1], 0.9 * 2 / 3, 1e-6);
  vtkLookupTable* terrain = r->GetGrid()->GetLookupTable();
  double ends[2][3], expected[2][3];
  bar->GetColor(bar->GetRange()[0], ends[0]);
  bar->GetColor(bar->GetRange()[1], ends[1]);
  terrain->GetColor(terrain->GetRange()[0], expected[0]);
  terrain->GetColor(terrain->GetRange()[1], expected[1]);
  for (int e = 0; e < 2; ++e)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(ends[e][k], expected[e][k], 0.01) << e << " " << k;

  r->SetLegendVisible(false);
  const Frame bare = GrabFrame(r->GetRenderWindow());
  r->SetLegendVisible(true);
  EXPECT_TRUE(GrabFrame(r->GetRenderWindow()).rgb == shown.rgb);

  // Changed pixels: the key at the top left, the bar at the bottom right
  // (in both end colours), the marks beside the terrain.
  auto changed = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const Frame::Pixel a = shown.At(x, y), b = bare.At(x, y);
        n += a.r != b.r || a.g != b.g || a.b != b.b;
      }
    return n;
  };
  const int w = shown.width, h = shown.height;
  EXPECT_GT(changed(0, 0, w / 2, h / 8), 300);
  EXPECT_GT(changed(w / 2, h * 3 / 4, w, h), 300);
  EXPECT_GT(changed(0, 0, w, h) - changed(0, 0, w / 2, h / 8) - changed(w / 2, h * 3 / 4, w, h),
            100);
  for (const auto& end : ends) {
    int n = 0;
    for (int y = h * 3 / 4; y < h; ++y)
      for (int x = w / 2; x < w; ++x)
        n += Near(shown.At(x, y), end, 3);
    EXPECT_GT(n, 10);
  }
  for (int i = 0; i < shown.width; ++i)
    ASSERT_TRUE(IsBackground(shown.At(i, 0)) && IsBackground(shown.At(i, h - 1))) << i;

  // An empty scene has no legend.
  auto none = std::make_unique<Settings>();
  Draw(none.get());
  EXPECT_TRUE(legend->GetKeyLines().empty());
  EXPECT_TRUE(legend->GetBarTitle().empty());
}

} // namespace

// A render stopped while its fish are built (some of them already drawn
// unseen) leaves the old scene standing: the same props, camera and frame.
TEST_F(RendererFrames, CancelledRenderKeepsTheOldFrame)
{
  auto add = [](const char* name, int tuples) {
    vtkSmartPointer<vtkFloatArray> a = vtkSmartPointer<vtkFloatArray>::New();
    a->SetName(name);
    a->SetNumberOfComponents(3);
    a->SetNumberOfTuples(tuples);
    for (int k = 0; k < tuples; ++k)
      for (int c = 0; c < 3; ++c)
        a->SetTypedComponent(k, c, 0.5f + 0.45f * std::sin(0.37f * k * (c + 1)));
    ConsoleCapture quiet;
    DSContainer::GetMe()->AddDS(a, -1, -1, DATA);
  };
  add("few", 60);
  add("many", 2500);
  Settings shown, next;
  {
    ConsoleCapture quiet;
    for (Settings* s : {&shown, &next}) {
      s->setVisType(1);
      s->setSomDS("som");
      s->setMapping(0, 12);
    }
    shown.setDataset("few");
    next.setDataset("many");
  }
  Renderer* r = Renderer::GetMe();
  const Frame before = Draw(&shown);
  auto props = [r] {
    std::vector<vtkProp*> all;
    vtkPropCollection* c = r->GetVTKRenderer()->GetViewProps();
    c->InitTraversal();
    while (vtkProp* p = c->GetNextProp())
      all.push_back(p);
    return all;
  };
  const std::vector<vtkProp*> propsBefore = props();
  double position[3];
  r->GetVTKRenderer()->GetActiveCamera()->GetPosition(position);

  int reports = 0;
  r->SetProgressCallback([&](RenderStage stage, int done, int) {
    if (stage != RenderStage::Surfaces)
      return;
    ++reports;
    if (done > 0)
      r->RequestStop();
  });
  {
    ConsoleCapture quiet;
    EXPECT_THROW(r->Render(&next), Renderer::CancelledException);
  }
  r->SetProgressCallback(nullptr);
  EXPECT_GE(reports, 2);
  EXPECT_EQ(props(), propsBefore);
  for (int k = 0; k < 3; ++k)
    EXPECT_DOUBLE_EQ(r->GetVTKRenderer()->GetActiveCamera()->GetPosition()[k], position[k]);
  const Frame after = GrabFrame(r->GetRenderWindow());
  ASSERT_EQ(after.rgb.size(), before.rgb.size());
  EXPECT_TRUE(after.rgb == before.rgb);
  EXPECT_GT(after.Count(IsFish), 0);
}

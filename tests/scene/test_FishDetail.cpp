// shoalmark-test: shows-windows (takes turns with the other window tests on the shared display)
// Detail by on-screen size in real frames: what each batch is drawn at
// against the frame of every fish at full detail, picking at every detail,
// a render cancelled while the scene shown is drawn at several details, and
// the wheel's zoom against the terrain and the fish under the pointer.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFrame>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/FishBatch.h"
#include "scene/FishDetailChoice.h"
#include "scene/Renderer.h"
#include "scene/ScenePicker.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"
#include "support/FrameGrab.h"
#include "vtkext/vtkMyInteractorStyleTerrain.h"

namespace {

class FishDetailFrames : public ::testing::Test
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
    r->SetKeepViewOnRerender(false);
    layout->addWidget(r->GetWidget());
    frame->resize(800, 600);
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
    r = Renderer::GetMe();
    r->SetDetailBySize(true);
  }
  void TearDown() override { r->SetDetailBySize(true); }

  // The sets of a bundled file, stored under their own names.
  static std::string Bundled(const char* file)
  {
    std::string name;
    for (const DataSetFiles::Set& s :
         DataSetFiles::Read(std::string(SHOALMARK_SOURCE_DIR) + "/examples/data/" + file)) {
      DSContainer::GetMe()->AddDS(s.array, s.width, s.height, s.type, s.topology);
      if (name.empty())
        name = s.array->GetName();
    }
    return name;
  }

  void Show(Settings* set, Renderer::Fishes fishes = Renderer::Fishes::Budget)
  {
    ConsoleCapture quiet;
    r->Render(set, fishes);
  }

  // The frame by size, and the frame of every fish at full detail, from the
  // same view.
  struct Pair
  {
    Frame bySize, full;
    // The detail of each batch in the frame by size.
    std::vector<FishDetail> details;
    int Count(FishDetail d) const
    {
      return static_cast<int>(std::count(details.begin(), details.end(), d));
    }
  };
  Pair Frames()
  {
    Pair p;
    r->SetDetailBySize(true);
    p.bySize = GrabFrame(r->GetRenderWindow());
    for (int k = 0; k < r->GetNumberOfBatches(); ++k)
      p.details.push_back(r->GetBatch(k)->GetShownDetail());
    r->SetDetailBySize(false);
    p.full = GrabFrame(r->GetRenderWindow());
    r->SetDetailBySize(true);
    return p;
  }

  static int Differing(const Frame& a, const Frame& b)
  {
    int n = 0;
    for (size_t k = 0; k < a.rgb.size(); k += 3)
      n += a.rgb[k] != b.rgb[k] || a.rgb[k + 1] != b.rgb[k + 1] || a.rgb[k + 2] != b.rgb[k + 2];
    return n;
  }

  // The record's colour mode is the batches' and shows: in HSI the fish are
  // of a colour each (not through tables) and the frame is not the RGB
  // frame `rgb` (kept from the RGB round).
  void ExpectColourMode(bool hsi, const Frame& full, Frame& rgb) const
  {
    for (int k = 0; k < r->GetNumberOfBatches(); ++k)
      ASSERT_EQ(r->GetBatch(k)->IsTableColoured(), !hsi) << "batch " << k;
    if (!hsi)
      rgb = full;
    else
      EXPECT_GT(Differing(rgb, full), full.width * full.height / 100) << "HSI shows";
  }

  int Batches(FishDetail d) const
  {
    int n = 0;
    for (int k = 0; k < r->GetNumberOfBatches(); ++k)
      n += r->GetBatch(k)->GetShownDetail() == d;
    return n;
  }

  static QFrame* frame;
  Renderer* r = nullptr;
};

QFrame* FishDetailFrames::frame = nullptr;

// A record of `type` over `som` with `data` (and `data` again as the extra
// data of type 2), the mapping of a bundled settings file or, without one,
// the components in turn.
std::unique_ptr<Settings> Record(int type, const std::string& som, const std::string& data,
                                 const char* settingsFile, bool hsi)
{
  ConsoleCapture quiet;
  auto set = std::make_unique<Settings>();
  if (settingsFile)
    set->fromFile(std::string(SHOALMARK_SOURCE_DIR) + "/examples/settings/" + settingsFile);
  else
    for (int p = 0; p < 17; ++p)
      set->setMapping(p % 4, p);
  set->setSomDS(som);
  set->setVisType(type);
  if (type >= 1)
    set->setDataset(data);
  if (type == 2)
    set->setMappingDataset(data);
  set->setHSI(hsi);
  return set;
}

// `tuples` x 10 values in [0, 1), the same for the same seed.
vtkSmartPointer<vtkFloatArray> Uniform(const char* name, int tuples, unsigned seed)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(10);
  a->SetNumberOfTuples(tuples);
  unsigned state = seed;
  for (vtkIdType i = 0; i < 10 * static_cast<vtkIdType>(tuples); ++i) {
    state = state * 1664525u + 1013904223u;
    a->SetValue(i, static_cast<float>(state >> 8) / 16777216.0f);
  }
  return a;
}

// The benchmark scene: 20 x 20 nodes, 20,000 tuples (20,400 fish).
std::unique_ptr<Settings> TwentyThousand()
{
  ConsoleCapture quiet;
  DSContainer::GetMe()->AddDS(Uniform("som20", 400, 2), 20, 20, SOM);
  DSContainer::GetMe()->AddDS(Uniform("data20k", 20000, 3), -1, -1, DATA);
  auto set = std::make_unique<Settings>();
  set->setVisType(1);
  set->setSomDS("som20");
  set->setDataset("data20k");
  for (int p = 0; p < 17; ++p)
    set->setMapping(p % 10, p);
  return set;
}

// At the first view of the bundled examples, in all three types and both
// colour modes of the record, at most 1 % of the pixels differ from the frame
// of every fish at full detail.
TEST_F(FishDetailFrames, BundledExamplesDifferInAtMostOnePercentOfPixels)
{
  std::string som, data, irisSom, iris;
  {
    ConsoleCapture quiet;
    som = Bundled("example_som.sm");
    data = Bundled("example_data.sm");
    irisSom = Bundled("iris-som.sm");
    iris = Bundled("iris.csv");
  }
  struct Example
  {
    std::string som, data;
    const char* settings;
    bool scale;
  };
  const Example examples[] = {{som, data, "example_som_umatrix.txt", false},
                              {som, data, "example_data_clusters.txt", false},
                              {irisSom, iris, "iris_view.txt", true}};
  for (const Example& e : examples)
    for (int type = 0; type <= 2; ++type) {
      Frame rgb;
      for (bool hsi : {false, true}) {
        SCOPED_TRACE(std::string(e.settings) + " type " + std::to_string(type) +
                     (hsi ? " HSI" : " RGB"));
        auto set = Record(type, e.som, e.data, e.settings, hsi);
        set->setDisplayScaling(e.scale);
        if (set->getGridType() == 2)
          set->setGridType(0);
        Show(set.get());
        const Pair p = Frames();
        ASSERT_EQ(p.bySize.rgb.size(), p.full.rgb.size());
        EXPECT_LE(Differing(p.bySize, p.full), p.full.width * p.full.height / 100);
        ExpectColourMode(hsi, p.full, rgb);
      }
    }
}

// The 20,400 fish of the benchmark scene (20 x 20 nodes, 20,000 tuples of
// uniform values), a few pixels each at the first view: drawn as bodies
// without eyes, which changes at most 1 % of the pixels.
TEST_F(FishDetailFrames, TwentyThousandFishDifferInAtMostOnePercentOfPixels)
{
  auto set = TwentyThousand();
  Frame rgb;
  for (bool hsi : {false, true}) {
    SCOPED_TRACE(hsi ? "HSI" : "RGB");
    set->setHSI(hsi);
    Show(set.get());
    const Pair p = Frames();
    // Fish of a colour each (HSI) share batches as the others do.
    EXPECT_EQ(r->GetNumberOfBatches(), 160);
    EXPECT_GT(p.Count(FishDetail::Body), r->GetNumberOfBatches() / 2)
        << "the fish are a few pixels across";
    EXPECT_LE(Differing(p.bySize, p.full), p.full.width * p.full.height / 100);
    ExpectColourMode(hsi, p.full, rgb);
  }
  // The bodies' frame costs far fewer triangles and stays within the budget.
  EXPECT_GT(r->GetDetailBytes(), 0u);
}

// How many pixels the fish's bounds cover on the screen.
double ScreenArea(vtkRenderer* ren, const double* b)
{
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (int c = 0; c < 8; ++c) {
    ren->SetWorldPoint(b[c & 1], b[2 + ((c >> 1) & 1)], b[4 + ((c >> 2) & 1)], 1.0);
    ren->WorldToDisplay();
    const double* d = ren->GetDisplayPoint();
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::min(lo[k], d[k]);
      hi[k] = std::max(hi[k], d[k]);
    }
  }
  return (hi[0] - lo[0]) * (hi[1] - lo[1]);
}

// Zooms the camera by `factor` (above 1 closer), in perspective or, in the
// map view, in parallel projection.
void Zoom(vtkRenderer* ren, double factor)
{
  vtkCamera* camera = ren->GetActiveCamera();
  if (camera->GetParallelProjection())
    camera->SetParallelScale(camera->GetParallelScale() / factor);
  else
    camera->Dolly(factor);
  ren->ResetCameraClippingRange();
}

// Coming closer step by step, in the oblique view and in the map view (its
// parallel projection sizes the fish by its scale, the fish lying flat):
// every fish whose bounds cover 40 pixels or more on the screen (and so
// every fish that covers 40 pixels) is drawn with its whole surface, and the
// frame keeps the full-detail frame's pixels there.
TEST_F(FishDetailFrames, FishOfFortyPixelsAreDrawnWhole)
{
  std::string som;
  {
    ConsoleCapture quiet;
    som = Bundled("example_som.sm");
  }
  auto set = Record(0, som, "", "example_som_umatrix.txt", false);
  for (bool map : {false, true}) {
    SCOPED_TRACE(map ? "map view" : "oblique view");
    Show(set.get());
    if (map)
      r->MapView();
    ASSERT_EQ(r->GetMapView(), map);
    vtkRenderer* ren = r->GetVTKRenderer();
    Zoom(ren, 0.1);
    int large = 0, small = 0;
    for (int step = 0; step < 12; ++step) {
      const Pair p = Frames();
      for (int k = 0; k < r->GetNumberOfBatches(); ++k) {
        FishBatch* b = r->GetBatch(k);
        for (int i = 0; i < b->GetNumberOfFish(); ++i) {
          const FishDetailChoice choice(ren);
          if (choice.Pixels(b->GetFishBounds(i), 0.0) < 0)
            continue; // out of view
          if (ScreenArea(ren, b->GetFishBounds(i)) >= 40) {
            ++large;
            EXPECT_EQ(p.details[k], FishDetail::Full) << "step " << step << " fish " << i;
          } else {
            ++small;
          }
        }
      }
      if (p.Count(FishDetail::Full) == r->GetNumberOfBatches()) {
        EXPECT_EQ(Differing(p.bySize, p.full), 0) << "step " << step;
      }
      Zoom(ren, 1.35);
    }
    EXPECT_GT(large, 20);
    EXPECT_GT(small, 20);
  }
}

// The map view of the bundled iris scene as it first comes (the window's
// 800 x 600, the legend beside the map): every fish of 40 pixels or more is
// whole, and the frame by size is within 1 % of the frame of every fish whole.
TEST_F(FishDetailFrames, MapViewOfTheIrisSceneDrawsLargeFishWhole)
{
  std::string som, data;
  {
    ConsoleCapture quiet;
    som = Bundled("iris-som.sm");
    data = Bundled("iris.csv");
  }
  auto set = Record(1, som, data, "iris_view.txt", false);
  set->setDisplayScaling(true);
  Show(set.get());
  r->MapView();
  ASSERT_TRUE(r->GetMapView());
  vtkRenderer* ren = r->GetVTKRenderer();
  ASSERT_TRUE(ren->GetActiveCamera()->GetParallelProjection());
  const Pair p = Frames();
  int large = 0;
  for (int k = 0; k < r->GetNumberOfBatches(); ++k) {
    FishBatch* b = r->GetBatch(k);
    EXPECT_TRUE(b->GetLyingFlat());
    for (int i = 0; i < b->GetNumberOfFish(); ++i)
      if (ScreenArea(ren, b->GetFishBounds(i)) >= 40) {
        ++large;
        EXPECT_EQ(p.details[k], FishDetail::Full) << "batch " << k << " fish " << i;
      }
  }
  EXPECT_GT(large, 100);
  EXPECT_LE(Differing(p.bySize, p.full), p.full.width * p.full.height / 100);
}

bool Red(const Frame::Pixel& p)
{
  return p.r > 60 && p.r > 2 * p.g && p.r > 2 * p.b;
}

// A click on a fish names that fish whether its batch draws it whole, as a
// body or as a dot, standing in the oblique view or lying flat in the map
// view; only spots where the frame shows a fish, apart from every other
// fish, are clicked.
TEST_F(FishDetailFrames, PickingNamesTheFishAtEveryDetail)
{
  {
    ConsoleCapture quiet;
    auto big = vtkSmartPointer<vtkFloatArray>::New();
    big->SetName("big");
    big->SetNumberOfComponents(3);
    for (int k = 0; k < 144; ++k)
      for (int c = 0; c < 3; ++c)
        big->InsertNextValue(0.5f + 0.4f * std::sin(0.9f * k + 2.0f * c));
    DSContainer::GetMe()->AddDS(big, 12, 12, SOM);
  }
  auto set = std::make_unique<Settings>();
  {
    ConsoleCapture quiet;
    set->setVisType(0);
    set->setSomDS("big");
    set->setMapping(0, 0);
    set->setMapping(1, 2);
    // Red fish over the blue terrain (the record takes the array).
    float* defaults = new float[17];
    for (int p = 0; p < 17; ++p)
      defaults[p] = set->getGlyphDefault(p);
    defaults[12] = 1.0f;
    defaults[13] = defaults[14] = 0.0f;
    set->setGlyphDefaults(defaults);
  }
  for (bool map : {false, true}) {
    SCOPED_TRACE(map ? "map view" : "oblique view");
    Show(set.get());
    QWidget* widget = r->GetWidget();
    vtkRenderer* ren = r->GetVTKRenderer();
    vtkCamera* camera = ren->GetActiveCamera();
    const int height = r->GetRenderWindow()->GetSize()[1];
    if (map) {
      // From above, the fish lying flat, in parallel projection.
      r->MapView();
      ASSERT_TRUE(r->GetMapView());
    } else {
      camera->Elevation(20);
      camera->OrthogonalizeViewUp();
    }
    for (FishDetail want : {FishDetail::Full, FishDetail::Body, FishDetail::Dot}) {
      SCOPED_TRACE(static_cast<int>(want));
      // Away from the scene until every batch is drawn at `want`.
      for (int step = 0; step < 60 && Batches(want) < r->GetNumberOfBatches(); ++step) {
        Zoom(ren, 0.9);
        GrabFrame(r->GetRenderWindow());
      }
      ASSERT_EQ(Batches(want), r->GetNumberOfBatches());
      const Frame f = GrabFrame(r->GetRenderWindow());
      // Where each fish shows: the centre of its bounds (its dot there), on
      // the widget's pixels.
      struct Spot
      {
        int node;
        QPoint at;
      };
      std::vector<Spot> spots;
      for (int k = 0; k < r->GetNumberOfBatches(); ++k) {
        FishBatch* b = r->GetBatch(k);
        for (int i = 0; i < b->GetNumberOfFish(); ++i) {
          const double* bb = b->GetFishBounds(i);
          ren->SetWorldPoint((bb[0] + bb[1]) / 2, (bb[2] + bb[3]) / 2, (bb[4] + bb[5]) / 2, 1.0);
          ren->WorldToDisplay();
          const double* d = ren->GetDisplayPoint();
          spots.push_back({k * 128 + i, QPoint(static_cast<int>(std::floor(d[0])),
                                               height - 1 - static_cast<int>(std::floor(d[1])))});
        }
      }
      // Dots of a pixel lie a few pixels apart at most; the fish drawn larger,
      // farther.
      const int apartBy = want == FishDetail::Dot ? 2 : 4;
      int clicked = 0;
      for (const Spot& s : spots) {
        bool apart = true;
        for (const Spot& o : spots)
          apart = apart && (&o == &s || (o.at - s.at).manhattanLength() > apartBy);
        if (!apart || s.at.x() < 2 || s.at.y() < 2 || s.at.x() >= f.width - 2 ||
            s.at.y() >= f.height - 2 || !Red(f.At(s.at.x(), s.at.y())))
          continue;
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, s.at);
        ASSERT_EQ(r->GetPick().what, ScenePick::Fish) << "node " << s.node;
        EXPECT_EQ(r->GetPick().node, s.node);
        ++clicked;
        if (clicked == 1) {
          // Hidden through its own actor, before any frame: not picked.
          Fish* fish = r->GetBatch(s.node / 128)->GetFish(s.node % 128);
          fish->GetActor()->VisibilityOff();
          QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, s.at);
          EXPECT_FALSE(r->GetPick().what == ScenePick::Fish && r->GetPick().node == s.node)
              << "a hidden fish";
          fish->GetActor()->VisibilityOn();
        }
      }
      EXPECT_GE(clicked, 10);
    }
  }
}

// A render stopped while the new fish are prepared leaves the scene shown
// as it was, drawn at several details at once: the same frame, the same
// details, and its fish can still be picked.
TEST_F(FishDetailFrames, CancelledRenderKeepsTheSceneAtItsDetails)
{
  auto set = TwentyThousand();
  Show(set.get());
  // Low over one edge: near fish whole, far ones as bodies.
  vtkRenderer* ren = r->GetVTKRenderer();
  vtkCamera* camera = ren->GetActiveCamera();
  camera->Elevation(-30);
  camera->OrthogonalizeViewUp();
  camera->Dolly(3.0);
  ren->ResetCameraClippingRange();
  const Frame before = GrabFrame(r->GetRenderWindow());
  std::vector<FishDetail> details;
  for (int k = 0; k < r->GetNumberOfBatches(); ++k)
    details.push_back(r->GetBatch(k)->GetShownDetail());
  ASSERT_GT(Batches(FishDetail::Full), 0);
  ASSERT_GT(Batches(FishDetail::Body) + Batches(FishDetail::Dot), 0);
  const ScenePick middle = r->PickQuery(400, 300);

  r->SetProgressCallback([&](RenderStage stage, int done, int) {
    if (stage == RenderStage::Surfaces && done > 0)
      r->RequestStop();
  });
  {
    ConsoleCapture quiet;
    EXPECT_THROW(r->Render(set.get()), Renderer::CancelledException);
  }
  r->SetProgressCallback(nullptr);
  const Frame after = GrabFrame(r->GetRenderWindow());
  EXPECT_TRUE(after.rgb == before.rgb);
  for (int k = 0; k < r->GetNumberOfBatches(); ++k)
    EXPECT_EQ(r->GetBatch(k)->GetShownDetail(), details[k]) << "batch " << k;
  const ScenePick again = r->PickQuery(400, 300);
  EXPECT_EQ(again.what, middle.what);
  EXPECT_EQ(again.node, middle.node);
  EXPECT_EQ(again.fish.fish, middle.fish.fish);
}

// The eye depth along the view of a world point.
double Depth(vtkCamera* camera, const double p[3])
{
  double eye[3], dop[3];
  camera->GetPosition(eye);
  camera->GetDirectionOfProjection(dop);
  return (p[0] - eye[0]) * dop[0] + (p[1] - eye[1]) * dop[1] + (p[2] - eye[2]) * dop[2];
}

// Notch after notch of the wheel, over the terrain and over a fish: the
// camera comes closer but never passes the terrain ahead of it along the
// view or the fish under the pointer, nor the terrain ahead while nothing
// is under the pointer. Ahead is towards the focal point, which the
// legend's room moves off the widget's centre (the window centre).
TEST_F(FishDetailFrames, WheelZoomNeverPassesTheTerrainOrTheFishUnderThePointer)
{
  std::string som, data;
  {
    ConsoleCapture quiet;
    som = Bundled("example_som.sm");
    data = Bundled("example_data.sm");
  }
  auto set = Record(1, som, data, "example_data_clusters.txt", false);
  set->setGridType(0);
  QWidget* widget = r->GetWidget();
  const int height = r->GetRenderWindow()->GetSize()[1];
  auto wheel = [&](QPoint at) {
    QWheelEvent notch(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &notch);
    QApplication::processEvents();
  };
  for (int place = 0; place < 3; ++place) {
    SCOPED_TRACE(place == 0 ? "terrain" : place == 1 ? "fish" : "nothing");
    Show(set.get());
    vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
    // The picture shifted as far as a long legend shifts it.
    camera->SetWindowCenter(-0.3, 0.25);
    GrabFrame(r->GetRenderWindow());
    // Where the focal point is drawn, on the widget's pixels.
    vtkRenderer* ren = r->GetVTKRenderer();
    double focal[3];
    camera->GetFocalPoint(focal);
    ren->SetWorldPoint(focal[0], focal[1], focal[2], 1.0);
    ren->WorldToDisplay();
    const QPoint centre(static_cast<int>(std::floor(ren->GetDisplayPoint()[0])),
                        height - 1 - static_cast<int>(std::floor(ren->GetDisplayPoint()[1])));
    // The pointer over the terrain ahead, over a fish, or where nothing is
    // drawn (the terrain ahead is then what it must not pass).
    QPoint at = centre;
    ScenePick under = r->PickQuery(at.x(), height - 1 - at.y());
    if (place == 1)
      for (int y = 100; y < 500 && under.what != ScenePick::Fish; y += 3)
        for (int x = 100; x < 700 && under.what != ScenePick::Fish; x += 3) {
          under = r->PickQuery(x, height - 1 - y);
          at = QPoint(x, y);
        }
    bool empty = place != 2;
    for (int y = 590; y > 10 && !empty; y -= 7)
      for (int x = 10; x < 790 && !empty; x += 7)
        if (r->PickQuery(x, height - 1 - y).what == ScenePick::Nothing) {
          at = QPoint(x, y);
          empty = true;
        }
    ASSERT_TRUE(empty);
    ASSERT_EQ(under.what, place == 1 ? ScenePick::Fish : ScenePick::Terrain);
    const ScenePick ahead = r->PickQuery(centre.x(), height - 1 - centre.y());
    ASSERT_NE(ahead.what, ScenePick::Nothing);
    const double start = Depth(camera, under.position);
    for (int n = 0; n < 40; ++n) {
      wheel(at);
      EXPECT_GT(Depth(camera, under.position), 0.0) << "notch " << n;
      EXPECT_GT(Depth(camera, ahead.position), 0.0) << "notch " << n;
    }
    EXPECT_LT(Depth(camera, under.position), start / 3) << "the wheel came closer";
    // Whatever is ahead now still lies in front of the camera.
    const ScenePick now = r->PickQuery(centre.x(), height - 1 - centre.y());
    if (now.what != ScenePick::Nothing) {
      EXPECT_GT(Depth(camera, now.position), 0.0);
    }
    // Moving while the wheel turns, at rest a moment after the last notch.
    EXPECT_GE(r->GetRenderWindow()->GetDesiredUpdateRate(), 1.0);
    QTest::qWait(3 * vtkMyInteractorStyleTerrain::WheelRestMilliseconds);
    EXPECT_LT(r->GetRenderWindow()->GetDesiredUpdateRate(), 1.0);
  }
}

} // namespace

namespace {

// Beyond the memory budget the surfaces no frame draws are let go of, and
// built again the same when the view comes back to them.
TEST_F(FishDetailFrames, SurfacesBeyondTheBudgetAreLetGoAndBuiltAgainAlike)
{
  std::string som, data;
  {
    ConsoleCapture quiet;
    som = Bundled("example_som.sm");
    data = Bundled("example_data.sm");
  }
  auto set = Record(1, som, data, "example_data_clusters.txt", false);
  set->setGridType(0);
  Show(set.get());
  const Frame first = GrabFrame(r->GetRenderWindow());
  const size_t built = r->GetDetailBytes();
  ASSERT_GT(built, 0u);
  r->SetDetailMemoryBudget(1);
  // Looking away from the scene: no batch is in view, none keeps its surfaces.
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  double position[3], focal[3], up[3], range[2];
  camera->GetPosition(position);
  camera->GetFocalPoint(focal);
  camera->GetViewUp(up);
  camera->GetClippingRange(range);
  camera->SetFocalPoint(2 * position[0] - focal[0], 2 * position[1] - focal[1],
                        2 * position[2] - focal[2]);
  GrabFrame(r->GetRenderWindow());
  EXPECT_EQ(r->GetDetailBytes(), 0u);
  // Back: the same frame, its surfaces built anew (and kept while drawn).
  camera->SetPosition(position);
  camera->SetFocalPoint(focal);
  camera->SetViewUp(up);
  camera->SetClippingRange(range);
  const Frame again = GrabFrame(r->GetRenderWindow());
  EXPECT_EQ(r->GetDetailBytes(), built);
  EXPECT_EQ(Differing(first, again), 0);
  r->SetDetailMemoryBudget(size_t(1) << 30);
}

} // namespace

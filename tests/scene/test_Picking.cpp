// shoalmark-test: shows-windows (takes turns with the other window tests on the shared display)
// Picking in a real view: real mouse and key events on the render widget,
// what the renderer picks and how it tells it, and the mark in the frame.
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QFrame>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkPicker.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Grid.h"
#include "scene/PickReport.h"
#include "scene/Renderer.h"
#include "scene/SceneContents.h"
#include "scene/ScenePicker.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"
#include "support/FrameGrab.h"
#include "support/ScenePoints.h"

namespace {

vtkSmartPointer<vtkFloatArray> Array(const char* name, int components,
                                     const std::vector<float>& values,
                                     const std::vector<const char*>& names = {})
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(components);
  for (size_t c = 0; c < names.size(); ++c)
    a->SetComponentName(static_cast<vtkIdType>(c), names[c]);
  a->SetNumberOfTuples(static_cast<vtkIdType>(values.size() / components));
  std::copy(values.begin(), values.end(), a->GetPointer(0));
  return a;
}

std::string Num(double v)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

bool Contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

const std::vector<float> kSom = {0.1f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f,
                                 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.9f};
// Each tuple lies near one prototype: 1, 0, 3, 1, 2, 3, 0.
const std::vector<float> kData = {0.85f, 0.15f, 0.12f, 0.12f, 0.05f, 0.2f,  0.8f,
                                  0.95f, 0.85f, 0.95f, 0.2f,  0.05f, 0.2f,  0.8f,
                                  0.1f,  0.9f,  0.8f,  0.95f, 0.0f,  0.15f, 0.05f};
const std::vector<float> kExtra = {0.1f, 0.2f, 0.3f, 0.4f,  0.5f,  0.6f,  0.7f,
                                   0.8f, 0.9f, 1.0f, 0.05f, 0.15f, 0.25f, 0.35f};

class Picking : public ::testing::Test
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
    DSContainer* store = DSContainer::GetMe();
    store->AddDS(Array("som", 3, kSom, {"alcohol", "acid", "ash"}), 2, 2, SOM);
    store->AddDS(Array("wine", 3, kData, {"alcohol", "acid", "ash"}), DATA);
    store->AddDS(Array("extra", 2, kExtra, {"x", "y"}), DATA);
    r = Renderer::GetMe();
    widget = r->GetWidget();
  }

  // A record of the given type: component 0 drives red, 1 green (type 2:
  // the extra data's 0 red, 1 the top fin).
  std::unique_ptr<Settings> Record(int type)
  {
    auto set = std::make_unique<Settings>();
    set->setVisType(type);
    set->setSomDS("som");
    if (type >= 1)
      set->setDataset("wine");
    if (type == 2)
      set->setMappingDataset("extra");
    set->setMapping(0, 12);
    set->setMapping(1, type == 2 ? 15 : 13);
    return set;
  }

  void Show(Settings* set)
  {
    {
      ConsoleCapture quiet;
      r->Render(set);
    }
    LookDown(r);
  }

  void Click(QPoint at) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at); }

  // The data tuples node `node` wins, in order, from a plain scan here.
  static std::vector<int> Won(int node)
  {
    std::vector<int> won;
    for (int k = 0; k < 7; ++k) {
      int best = 0;
      double bestDist = 1e30;
      for (int p = 0; p < 4; ++p) {
        double d = 0;
        for (int c = 0; c < 3; ++c)
          d += (kData[k * 3 + c] - kSom[p * 3 + c]) * (kData[k * 3 + c] - kSom[p * 3 + c]);
        if (d < bestDist) {
          bestDist = d;
          best = p;
        }
      }
      if (best == node)
        won.push_back(k);
    }
    return won;
  }

  static int WhitePixels(const Frame& f)
  {
    return f.Count([](const Frame::Pixel& p) { return p.r >= 250 && p.g >= 250 && p.b >= 250; });
  }

  static QFrame* frame;
  Renderer* r = nullptr;
  QWidget* widget = nullptr;
};

QFrame* Picking::frame = nullptr;

// A click on a fish's centre picks that fish, and the text names its kind,
// data set, tuple, node, distance and values, with the mapped components
// marked by their parameters.
TEST_F(Picking, ClickOnAFishTellsItsTupleAndNode)
{
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE("type " + std::to_string(type));
    auto set = Record(type);
    Show(set.get());
    const std::vector<FishSpot> spots = FreeFishSpots(r);
    ASSERT_FALSE(spots.empty());
    for (const FishSpot& spot : spots) {
      Click(spot.at);
      const ScenePick& pick = r->GetPick();
      ASSERT_EQ(pick.what, ScenePick::Fish) << "fish " << spot.node << "/" << spot.fish;
      EXPECT_EQ(pick.node, spot.node);
      EXPECT_EQ(pick.fish.fish, spot.fish);
      const int column = spot.node % 2, row = spot.node / 2;
      EXPECT_EQ(pick.column, column);
      EXPECT_EQ(pick.row, row);

      const std::vector<int> won = Won(spot.node);
      const bool prototype = type == 0 || spot.fish == static_cast<int>(won.size());
      const int tuple = prototype ? spot.node : won.at(spot.fish);
      EXPECT_EQ(pick.fish.tuple, tuple);

      const std::string text = r->DescribePick();
      EXPECT_TRUE(Contains(text, "\ntuple " + std::to_string(tuple) + "\n")) << text;
      EXPECT_TRUE(Contains(text, "node (" + std::to_string(column) + ", " + std::to_string(row) +
                                     "), node " + std::to_string(spot.node)))
          << text;
      if (type == 0) {
        EXPECT_EQ(text.rfind("A SOM node's glyph\ndata set: som\n", 0), 0u) << text;
      } else if (prototype) {
        EXPECT_EQ(text.rfind("A node's prototype fish\ndata set: som\n", 0), 0u) << text;
      } else {
        EXPECT_EQ(text.rfind("A data tuple's fish\ndata set: wine\n", 0), 0u) << text;
        double sum = 0;
        for (int c = 0; c < 3; ++c) {
          const double d = double(kData[tuple * 3 + c]) - kSom[spot.node * 3 + c];
          sum += d * d;
        }
        EXPECT_TRUE(Contains(text, "distance to the node's prototype: " + Num(std::sqrt(sum))))
            << text;
      }
      const std::vector<float>& values = prototype ? kSom : kData;
      if (type == 2 && !prototype) {
        // The data tuple's own values, then the extra tuple its fish shows.
        EXPECT_TRUE(Contains(text, "1 acid: " + Num(kData[tuple * 3 + 1]) + "\n")) << text;
        EXPECT_TRUE(Contains(text, "the fish shows tuple " + std::to_string(tuple) +
                                       " of extra:\n0 x: " + Num(kExtra[tuple * 2]) +
                                       "   [12 red]\n1 y: " + Num(kExtra[tuple * 2 + 1]) +
                                       "   [15 top fin height]"))
            << text;
      } else {
        EXPECT_TRUE(Contains(text, "0 alcohol: " + Num(values[tuple * 3]) +
                                       "   [12 red]\n1 acid: " + Num(values[tuple * 3 + 1]) +
                                       "   [13 green]\n2 ash: " + Num(values[tuple * 3 + 2])))
            << text;
        EXPECT_FALSE(Contains(text, "2 ash: " + Num(values[tuple * 3 + 2]) + "   ["));
      }
    }
  }
}

// A click on the terrain tells the nearest node, the terrain's quantity
// there and how many tuples that node wins.
TEST_F(Picking, ClickOnTheTerrainTellsItsNearestNode)
{
  for (int type : {0, 1}) {
    SCOPED_TRACE("type " + std::to_string(type));
    auto set = Record(type);
    // Flat, with the nodes far apart: a point of the plane is a point of the terrain.
    set->setGridLeveling(0);
    set->setNodeDistance(40);
    Show(set.get());
    const double s = Fish::GetMinSize() / 2;
    // Nearest to node (1, 0), away from every fish.
    const double point[3] = {0.6 * 40 + s, 0.0, 0.35 * 40};
    const QPoint at = WidgetPoint(r, point);
    const Frame before = GrabFrame(r->GetRenderWindow());
    const Hsv colour = ToHsv(before.At(at.x(), at.y()));
    ASSERT_TRUE(colour.h > 0.45 && colour.h < 0.7 && colour.s > 0.5) << "no terrain there";

    Click(at);
    const ScenePick& pick = r->GetPick();
    ASSERT_EQ(pick.what, ScenePick::Terrain);
    // The node is ringed.
    EXPECT_GT(WhitePixels(GrabFrame(r->GetRenderWindow())), WhitePixels(before) + 20);
    EXPECT_EQ(pick.column, 1);
    EXPECT_EQ(pick.row, 0);
    EXPECT_NEAR(pick.position[0], point[0], 0.5);
    EXPECT_NEAR(pick.position[2], point[2], 0.5);
    const std::string text = r->DescribePick();
    EXPECT_EQ(text.rfind("The terrain\nnearest node (1, 0), node 1\n", 0), 0u) << text;
    double value = 0;
    ASSERT_TRUE(r->GetGrid()->GetNodeQuantity(1, 0, value));
    EXPECT_TRUE(Contains(text, "U-matrix distance: " + Num(value) + "\n")) << text;
    if (type == 0)
      EXPECT_TRUE(Contains(text, "wins no tuples")) << text;
    else
      EXPECT_TRUE(
          Contains(text, "wins " + std::to_string(Won(1).size()) + " of the tuples of wine"))
          << text;
  }
}

// Clicks pick, drags turn the camera and pick nothing; the background and
// Escape clear; "p" picks at the pointer; camera moves keep the pick, a new
// render drops it; every change is signalled; the mark shows in the frame
// and goes with the pick.
TEST_F(Picking, ClicksKeysAndRendersSetAndClearThePick)
{
  auto set = Record(1);
  Show(set.get());
  const std::vector<FishSpot> spots = FreeFishSpots(r);
  ASSERT_GE(spots.size(), 2u);
  QSignalSpy changes(r, &Renderer::PickChanged);
  const Frame unmarked = GrabFrame(r->GetRenderWindow());
  EXPECT_EQ(r->DescribePick(), PickReport::Hint());

  Click(spots[0].at);
  ASSERT_EQ(r->GetPick().what, ScenePick::Fish);
  EXPECT_EQ(changes.count(), 1);
  const Frame marked = GrabFrame(r->GetRenderWindow());
  EXPECT_GT(WhitePixels(marked), WhitePixels(unmarked) + 20);

  // A drag that comes back to where it started is no click.
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  double before[3], after[3];
  camera->GetPosition(before);
  const QPoint from = spots[1].at;
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
  for (QPoint step : {QPoint(10, 0), QPoint(30, 5), QPoint(10, 0), QPoint(1, 0)}) {
    QMouseEvent move(QEvent::MouseMove, from + step, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
  }
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from + QPoint(1, 0));
  camera->GetPosition(after);
  EXPECT_GT(std::abs(after[0] - before[0]) + std::abs(after[1] - before[1]) +
                std::abs(after[2] - before[2]),
            1e-3)
      << "the drag did not turn the camera";
  // The camera moved and the pick stayed.
  EXPECT_EQ(r->GetPick().what, ScenePick::Fish);
  EXPECT_EQ(r->GetPick().node, spots[0].node);
  EXPECT_EQ(r->GetPick().fish.fish, spots[0].fish);
  EXPECT_EQ(changes.count(), 1);

  // Escape clears, and the frame is as before the pick.
  LookDown(r);
  QTest::keyClick(widget, Qt::Key_Escape);
  EXPECT_EQ(r->GetPick().what, ScenePick::Nothing);
  EXPECT_EQ(r->DescribePick(), PickReport::Hint());
  EXPECT_EQ(changes.count(), 2);
  EXPECT_TRUE(GrabFrame(r->GetRenderWindow()).rgb == unmarked.rgb);

  // "p" picks what is under the pointer.
  QMouseEvent hover(QEvent::MouseMove, spots[1].at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &hover);
  QTest::keyClick(widget, 'p');
  ASSERT_EQ(r->GetPick().what, ScenePick::Fish);
  EXPECT_EQ(r->GetPick().node, spots[1].node);
  EXPECT_EQ(r->GetPick().fish.fish, spots[1].fish);

  // The background clears.
  const Frame f = GrabFrame(r->GetRenderWindow());
  QPoint corner(2, 2);
  const Frame::Pixel p = f.At(corner.x(), corner.y());
  ASSERT_TRUE(std::abs(p.r - 26) <= 2 && std::abs(p.g - 51) <= 2 && std::abs(p.b - 102) <= 2);
  Click(corner);
  EXPECT_EQ(r->GetPick().what, ScenePick::Nothing);

  // A new render drops the pick.
  Click(spots[0].at);
  ASSERT_EQ(r->GetPick().what, ScenePick::Fish);
  const int signalled = changes.count();
  {
    ConsoleCapture quiet;
    r->Render(set.get());
  }
  EXPECT_EQ(r->GetPick().what, ScenePick::Nothing);
  EXPECT_EQ(changes.count(), signalled + 1);
  EXPECT_EQ(r->GetScenePicker()->GetMarkActor(), nullptr);
}

// Fish drawn in several batches: a click names the fish under it, found by
// the cell of the batch it hit, and the mark boxes that fish alone. A fish
// hidden through its own actor leaves the picture and is not picked.
TEST_F(Picking, ClickOnABatchedFishNamesThatFish)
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
  auto set = Record(0);
  set->setSomDS("big");
  Show(set.get());
  ASSERT_GE(r->GetNumberOfBatches(), 2);
  // Close enough that a fish is several pixels thick, over the fish where
  // the first batch ends (fish 128 is the second batch's first).
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  GlyphWrapper* border = r->GetGlyph(128);
  const double* at = camera->GetFocalPoint();
  const double shift[3] = {border->GetOffsetX() - at[0], 0.0, border->GetOffsetZ() - at[2]};
  camera->SetFocalPoint(at[0] + shift[0], at[1], at[2] + shift[2]);
  const double* from = camera->GetPosition();
  camera->SetPosition(from[0] + shift[0], from[1], from[2] + shift[2]);
  camera->Zoom(4);
  r->GetVTKRenderer()->ResetCameraClippingRange();
  r->GetRenderWindow()->Render();
  const std::vector<FishSpot> spots = FreeFishSpots(r);
  ASSERT_GT(spots.size(), 8u);
  std::set<vtkProp*> hit;
  for (size_t k = 0; k < spots.size(); ++k) {
    const FishSpot& spot = spots[k];
    Click(spot.at);
    const ScenePick& pick = r->GetPick();
    ASSERT_EQ(pick.what, ScenePick::Fish) << "node " << spot.node;
    EXPECT_EQ(pick.node, spot.node);
    EXPECT_EQ(pick.fish.tuple, spot.node);
    const double* own = r->GetGlyph(spot.node)->GetCloud()->GetSingle(0)->GetActor()->GetBounds();
    for (int e = 0; e < 6; ++e)
      EXPECT_NEAR(pick.bounds[e], own[e], 1e-4) << "node " << spot.node << " bound " << e;
    hit.insert(r->GetPicker()->GetViewProp());
  }
  EXPECT_GE(hit.size(), 2u) << "fish of more than one batch";

  const FishSpot& gone = spots.front();
  r->GetGlyph(gone.node)->GetCloud()->GetSingle(0)->GetActor()->VisibilityOff();
  Click(gone.at);
  EXPECT_TRUE(r->GetPick().what != ScenePick::Fish || r->GetPick().node != gone.node);
  r->GetGlyph(gone.node)->GetCloud()->GetSingle(0)->GetActor()->VisibilityOn();
  Click(gone.at);
  EXPECT_EQ(r->GetPick().node, gone.node);
}

// The quick pick finds what the cell picker finds over every prop of the
// renderer, at points all over the view.
TEST_F(Picking, QuickPickFindsWhatThePlainPickFinds)
{
  auto set = Record(1);
  Show(set.get());
  r->GetVTKRenderer()->GetActiveCamera()->Elevation(-50);
  r->GetVTKRenderer()->GetActiveCamera()->OrthogonalizeViewUp();
  r->GetRenderWindow()->Render();
  std::set<int> kinds;
  for (int x = 3; x < 300; x += 6)
    for (int y = 3; y < 300; y += 6) {
      const ScenePick quick = r->PickQuery(x, y);
      const ScenePick plain = r->GetScenePicker()->PickPlain(x, y);
      ASSERT_EQ(quick.what, plain.what) << x << " " << y;
      EXPECT_EQ(quick.node, plain.node);
      EXPECT_EQ(quick.fish.fish, plain.fish.fish);
      EXPECT_EQ(quick.column, plain.column);
      kinds.insert(quick.what);
    }
  EXPECT_EQ(kinds.size(), 3u) << "the points did not meet fish, terrain and background";
}

// Data sets removed or replaced after the render: the pick still tells
// what it can and says which values are gone, reading nothing beyond them.
TEST_F(Picking, DataSetsGoneSinceTheRenderAreSaidToBe)
{
  auto set = Record(2);
  Show(set.get());
  const std::vector<FishSpot> spots = FreeFishSpots(r);
  ASSERT_FALSE(spots.empty());
  {
    ConsoleCapture quiet;
    DSContainer::GetMe()->RemoveDS(std::string("extra"));
    // Fewer tuples under the same name.
    DSContainer::GetMe()->AddDS(Array("wine", 3, {0.5f, 0.5f, 0.5f}), DATA);
  }
  Click(spots.front().at);
  ASSERT_EQ(r->GetPick().what, ScenePick::Fish);
  const std::string text = r->DescribePick();
  const vtkIdType tuple = r->GetPick().fish.tuple;
  EXPECT_TRUE(Contains(text, "\ntuple " + std::to_string(tuple) + "\n")) << text;
  EXPECT_TRUE(Contains(text, "(\"extra\" no longer holds this tuple)")) << text;
  if (tuple > 0) {
    EXPECT_TRUE(Contains(text, "(\"wine\" no longer holds this tuple)")) << text;
    EXPECT_FALSE(Contains(text, "distance")) << text;
  }
}

} // namespace

// A sampled scene says, for the node and the whole scene, how many of the
// tuples they stand for their fish show.
TEST(PickReportText, SampledSceneSaysWhatItShows)
{
  SceneContents scene;
  scene.visType = 1;
  scene.som = "som";
  scene.data = "wine";
  scene.nodeTuples = {{4}, {1, 7}, {}};
  scene.nodeWon = {5, 10, 0};
  ScenePick pick;
  pick.what = ScenePick::Terrain;
  pick.node = 1;
  pick.column = 1;
  pick.row = 0;
  const std::string terrain = PickReport::Describe(pick, scene, nullptr);
  EXPECT_NE(terrain.find("wins 10 of the tuples of wine\nnode: showing 2 of 10 tuples\n"
                         "scene: showing 3 of 15 tuples"),
            std::string::npos)
      << terrain;
  pick.what = ScenePick::Fish;
  pick.node = 0;
  ASSERT_TRUE(scene.FishOf(0, 0, pick.fish));
  EXPECT_EQ(pick.fish.tuple, 4);
  const std::string fish = PickReport::Describe(pick, scene, nullptr);
  EXPECT_NE(fish.find("tuple 4\n"), std::string::npos) << fish;
  EXPECT_NE(fish.find("node: showing 1 of 5 tuples\nscene: showing 3 of 15 tuples"),
            std::string::npos)
      << fish;
}

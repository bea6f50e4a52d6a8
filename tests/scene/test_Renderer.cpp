// shoalmark-test: shows-windows (takes turns with the other window tests on the shared display)
// The renderer's scene building: singleton, placement, winning nodes, the
// three visualisation types and the refusals.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QFrame>
#include <gtest/gtest.h>

#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "data/MissingValues.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Grid.h"
#include "scene/Renderer.h"
#include "scene/SceneLegend.h"
#include "state/Settings.h"
#include "scene/TupleSample.h"
#include "vtkext/vtkMyInteractorStyleTerrain.h"
#include "support/ConsoleCapture.h"

namespace {

using Values = std::function<float(int tuple, int component)>;

QFrame* Frame()
{
  static QFrame* frame = new QFrame();
  return frame;
}

Renderer* TheRenderer()
{
  if (!Renderer::GetMe()) {
    ConsoleCapture quiet;
    Renderer::Create(Frame());
  }
  return Renderer::GetMe();
}

vtkFloatArray* Add(const std::string& name, int tuples, int components, const Values& value,
                   format type, int w = -1, int h = -1)
{
  vtkSmartPointer<vtkFloatArray> a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name.c_str());
  a->SetNumberOfComponents(components);
  a->SetNumberOfTuples(tuples);
  for (int k = 0; k < tuples; ++k)
    for (int c = 0; c < components; ++c)
      a->SetTypedComponent(k, c, value(k, c));
  ConsoleCapture quiet;
  DSContainer::GetMe()->AddDS(a, w, h, type);
  return a;
}

vtkFloatArray* AddSom(const std::string& name, int w, int h, int components, const Values& value)
{
  return Add(name, w * h, components, value, SOM, w, h);
}

// A smooth map: component c of node k.
float Smooth(int k, int c)
{
  return 0.5f + 0.4f * std::sin(0.7f * k + 1.3f * c);
}

// Records say goodbye on the console; not of interest here.
struct QuietDelete
{
  void operator()(Settings* set) const
  {
    ConsoleCapture quiet;
    delete set;
  }
};
using RecordPtr = std::unique_ptr<Settings, QuietDelete>;

RecordPtr Record(int type, const std::string& som, const std::string& data = "no dataset",
                 const std::string& extra = "no dataset")
{
  ConsoleCapture quiet;
  RecordPtr set(new Settings());
  set->setVisType(type);
  set->setSomDS(som);
  set->setDataset(data);
  set->setMappingDataset(extra);
  return set;
}

std::string RenderQuietly(Settings* set)
{
  ConsoleCapture capture;
  TheRenderer()->Render(set);
  return capture.Out();
}

int CloudCount(int i)
{
  return TheRenderer()->GetGlyph(i)->GetCloudCount();
}

class RendererScene : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
    TheRenderer()->SetBuildThreads(0);
  }
  void TearDown() override
  {
    // Leave an empty scene for the next test.
    auto none = Record(3, "no dataset");
    RenderQuietly(none.get());
    ConsoleCapture quiet;
    DSContainer::Delete();
  }
};

TEST(RendererSingleton, CreatesOnceAndDeletes)
{
  {
    ConsoleCapture quiet;
    Renderer::Delete();
  }
  ASSERT_EQ(Renderer::GetMe(), nullptr);

  ConsoleCapture capture;
  Renderer* r = Renderer::Create(Frame());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Renderer::GetMe(), r);
  EXPECT_EQ(capture.Out().find("creating new renderer now\n"), 0u);
  EXPECT_NE(capture.Out().find("renderer constructor done\ndone\n"), std::string::npos);

  capture.Clear();
  EXPECT_EQ(Renderer::Create(Frame()), nullptr);
  EXPECT_EQ(Renderer::GetMe(), r);
  EXPECT_EQ(capture.Out(), "");

  ASSERT_NE(r->GetWidget(), nullptr);
  EXPECT_EQ(r->GetWidget()->parentWidget(), Frame());
  EXPECT_EQ(r->GetWidget()->minimumSize(), QSize(300, 300));
  EXPECT_EQ(r->parentWidget(), nullptr);
  double bg[3];
  r->GetVTKRenderer()->GetBackground(bg);
  EXPECT_DOUBLE_EQ(bg[0], 0.1);
  EXPECT_DOUBLE_EQ(bg[1], 0.2);
  EXPECT_DOUBLE_EQ(bg[2], 0.4);
  EXPECT_FALSE(r->GetInteractor()->GetLightFollowCamera());
  EXPECT_TRUE(vtkCellPicker::SafeDownCast(r->GetInteractor()->GetPicker()));
  EXPECT_EQ(r->GetInteractor()->GetPicker(), r->GetPicker());
  EXPECT_TRUE(vtkMyInteractorStyleTerrain::SafeDownCast(r->GetInteractor()->GetInteractorStyle()));
  EXPECT_NE(r->GetGrid(), nullptr);
  EXPECT_EQ(r->GetNumberOfGlyphs(), -1);

  capture.Clear();
  Renderer::Delete();
  EXPECT_EQ(Renderer::GetMe(), nullptr);
  EXPECT_NE(capture.Out().find("delete renderer\n"), std::string::npos);
  Renderer::Delete(); // nothing left to delete
}

TEST_F(RendererScene, FirstRenderFindsNoOldGlyphs)
{
  {
    ConsoleCapture quiet;
    Renderer::Delete();
  }
  AddSom("som", 2, 2, 3, Smooth);
  auto set = Record(0, "som");
  const std::string first = RenderQuietly(set.get());
  EXPECT_EQ(first.find("mainglyph still exists!"), std::string::npos);
  EXPECT_NE(first.find("Would render following settings: \n"), std::string::npos);
  EXPECT_NE(first.find("everything freed\n"), std::string::npos);
  EXPECT_NE(first.find("paramnum: 3\nglyphnum: 4\n"), std::string::npos);
  EXPECT_NE(first.find("setting som positions:\nwidth = 2   height = 2\n"), std::string::npos);
  EXPECT_NE(first.find("SOM offsets set - ready\n"), std::string::npos);
  EXPECT_NE(first.find("5 actors added!\n"), std::string::npos); // four fish, one terrain

  const std::string second = RenderQuietly(set.get());
  EXPECT_NE(second.find("mainglyph still exists!\nno. of actors in renderer: 5\n"
                        "deleting old glyphs...\n"),
            std::string::npos);
  EXPECT_EQ(TheRenderer()->GetSceneActorCount(), 5);
  // The four fish are drawn as one batch.
  EXPECT_EQ(TheRenderer()->GetVTKRenderer()->VisibleActorCount(), 2);
}

// One fish per node has radius 4: the nodes stand 16 apart and the default
// height of 5 stays.
TEST_F(RendererScene, AutomaticDistanceFromSingleFish)
{
  AddSom("som", 3, 2, 4, Smooth);
  auto set = Record(0, "som");
  const std::string out = RenderQuietly(set.get());
  EXPECT_NE(out.find("node_dist = 4\nmaxRad = 4\nnode_dist = 16\n"), std::string::npos);
  Renderer* r = TheRenderer();
  EXPECT_FLOAT_EQ(r->GetMaxRad(), 4.0f);
  EXPECT_FLOAT_EQ(Renderer::GetDefaultHeight(), 5.0f);
  float** heights = r->GetGrid()->getHeights();
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      GlyphWrapper* g = r->GetGlyph(row * 3 + col);
      EXPECT_FLOAT_EQ(g->GetOffsetX(), col * 16.0f); // no terrain x shift
      EXPECT_FLOAT_EQ(g->GetOffsetZ(), row * 16.0f);
      EXPECT_FLOAT_EQ(g->GetOffsetY(), 5.0f + heights[row][col]);
    }
}

// A cloud of nine fish (eight tuples and the prototype) has radius
// 4 * 9^(1/3) = 8.32, which raises the default height to 9; the three
// single-fish nodes are the typical clouds, so the nodes stand 4 * 4 apart
// and the large cloud reaches over its neighbours.
TEST_F(RendererScene, AutomaticDistanceFollowsTheTypicalCloud)
{
  AddSom("som", 2, 2, 2, [](int k, int c) { return c == 0 ? (k % 2) * 1.0f : (k / 2) * 1.0f; });
  Add(
      "data", 8, 2, [](int k, int c) { return 0.01f * (k + c); }, DATA);
  auto set = Record(1, "som", "data");
  const std::string out = RenderQuietly(set.get());
  Renderer* r = TheRenderer();
  ASSERT_EQ(CloudCount(0), 9);
  const float radius = r->GetGlyph(0)->GetMaxRadius();
  EXPECT_NEAR(radius, 8.32f, 0.01f);
  EXPECT_FLOAT_EQ(r->GetMaxRad(), radius);
  EXPECT_FLOAT_EQ(Renderer::GetDefaultHeight(), 9.0f);
  EXPECT_NE(out.find("node_dist = 4\nmaxRad = 8.32"), std::string::npos);
  EXPECT_FLOAT_EQ(r->GetGlyph(1)->GetOffsetX(), 16.0f);
  EXPECT_FLOAT_EQ(r->GetGlyph(2)->GetOffsetZ(), 16.0f);
  EXPECT_FLOAT_EQ(r->GetGlyph(3)->GetOffsetX(), 16.0f);
}

// A skewed scene: one node of a 10 x 10 map wins 500 tuples, every other
// node one. The typical cloud (two fish) sets the distance, 4 * 4 * 2^(1/3),
// and a typical fish keeps a sensible share of the scene's width (under
// four times the largest radius it was about 0.6 %).
TEST_F(RendererScene, AutomaticDistanceKeepsTypicalFishVisibleInASkewedScene)
{
  auto proto = [](int k, int c) { return (c == 0 ? k % 10 : k / 10) / 9.0f; };
  AddSom("som", 10, 10, 2, proto);
  Add(
      "data", 599, 2, [&](int k, int c) { return k < 500 ? proto(0, c) : proto(k - 499, c); },
      DATA);
  auto set = Record(1, "som", "data");
  RenderQuietly(set.get());
  Renderer* r = TheRenderer();
  ASSERT_EQ(CloudCount(0), 501);
  ASSERT_EQ(CloudCount(55), 2);
  const float d = 16.0f * std::cbrt(2.0f);
  EXPECT_NEAR(r->GetGlyph(1)->GetOffsetX(), d, 0.01f);
  EXPECT_NEAR(r->GetGlyph(99)->GetOffsetZ(), 9 * d, 0.1f);

  double scene[6];
  r->GetVTKRenderer()->ComputeVisiblePropBounds(scene);
  const double width = std::max(scene[1] - scene[0], scene[5] - scene[4]);
  const double* fish = r->GetGlyph(55)->GetCloud()->GetSingle(0)->GetActor()->GetBounds();
  EXPECT_GT((fish[1] - fish[0]) / width, 0.02) << "scene width " << width;
}

// The fish size scales every fish and its cloud's placement, not the nodes:
// the node distance and the nodes' x and z stay, each fish's extent follows
// the factor (clamped to 0.25 .. 4; not a number counts as 1), and the fish
// of a cloud keep the scaled spacing of the collision test.
TEST_F(RendererScene, FishSizeScalesFishAndCloudsButNotNodes)
{
  AddSom("som", 2, 2, 2, [](int k, int c) { return c == 0 ? (k % 2) * 1.0f : (k / 2) * 1.0f; });
  Add(
      "data", 8, 2, [](int k, int c) { return 0.01f * (k + c); }, DATA);
  auto set = Record(1, "som", "data");
  Renderer* r = TheRenderer();
  auto extent = [&](int glyph) {
    const double* b = r->GetGlyph(glyph)->GetCloud()->GetSingle(0)->GetActor()->GetBounds();
    return std::array<double, 3>{b[1] - b[0], b[3] - b[2], b[5] - b[4]};
  };
  RenderQuietly(set.get());
  const std::array<double, 3> plain = extent(1);
  const float plainRadius = r->GetGlyph(0)->GetMaxRadius();

  struct Case
  {
    float requested, factor;
  };
  for (const Case& c : {Case{0.25f, 0.25f}, Case{2.0f, 2.0f}, Case{100.0f, 4.0f},
                        Case{std::numeric_limits<float>::quiet_NaN(), 1.0f}}) {
    SCOPED_TRACE(c.requested);
    set->setFishSize(c.requested);
    RenderQuietly(set.get());
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(r->GetGlyph(i)->GetOffsetX(), (i % 2) * 16.0f);
      EXPECT_FLOAT_EQ(r->GetGlyph(i)->GetOffsetZ(), (i / 2) * 16.0f);
    }
    const std::array<double, 3> scaled = extent(1);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(scaled[k], c.factor * plain[k], 1e-3 * c.factor * plain[k]);

    FishCloud* cloud = r->GetGlyph(0)->GetCloud();
    if (cloud->GetRadiusGrowths() == 0) {
      EXPECT_NEAR(cloud->GetMaxRadius(), c.factor * plainRadius, 1e-3f * plainRadius);
    }
    const float spacing = c.factor * Fish::GetMaxSize();
    for (int a = 0; a < cloud->GetNumberOfGlyphs(); ++a)
      for (int b = a + 1; b < cloud->GetNumberOfGlyphs(); ++b) {
        Fish* p = cloud->GetSingle(a);
        Fish* q = cloud->GetSingle(b);
        const bool apart = std::abs(p->GetOffsetX() - q->GetOffsetX()) > spacing ||
                           std::abs(p->GetOffsetY() - q->GetOffsetY()) > spacing ||
                           std::abs(p->GetOffsetZ() - q->GetOffsetZ()) > spacing;
        EXPECT_TRUE(apart) << a << " " << b;
      }
  }
}

TEST_F(RendererScene, FixedDistanceRaisesDefaultHeight)
{
  AddSom("som", 4, 3, 2, Smooth);
  auto set = Record(0, "som");
  set->setNodeDistance(10);
  set->setHeightOverSOM(5);
  RenderQuietly(set.get());
  Renderer* r = TheRenderer();
  EXPECT_FLOAT_EQ(r->GetMaxRad(), 10.0f);
  EXPECT_FLOAT_EQ(Renderer::GetDefaultHeight(), 11.0f);
  GlyphWrapper* g = r->GetGlyph(2 * 4 + 3);
  EXPECT_FLOAT_EQ(g->GetOffsetX(), 30.0f);
  EXPECT_FLOAT_EQ(g->GetOffsetZ(), 20.0f);
  EXPECT_FLOAT_EQ(g->GetOffsetY(), 11.0f + r->GetGrid()->getHeights()[2][3]);
}

TEST_F(RendererScene, TenByEightMapInRowOrder)
{
  AddSom("som", 10, 8, 3, Smooth);
  auto set = Record(0, "som");
  set->setNodeDistance(20);
  RenderQuietly(set.get());
  Renderer* r = TheRenderer();
  EXPECT_EQ(r->GetNumberOfGlyphs(), 80);
  EXPECT_NE(r->GetGlyph(79), nullptr);
  EXPECT_EQ(r->GetGlyph(80), nullptr);
  EXPECT_FLOAT_EQ(r->GetGlyph(13)->GetOffsetX(), 60.0f); // column 3
  EXPECT_FLOAT_EQ(r->GetGlyph(13)->GetOffsetZ(), 20.0f); // row 1
  EXPECT_EQ(r->GetSceneActorCount(), 81);
  EXPECT_EQ(r->GetNumberOfBatches(), 1);
  EXPECT_EQ(r->GetVTKRenderer()->VisibleActorCount(), 2);
}

// Without a surface the glyphs stand at the default height.
// A hexagonal SOM: fish of odd rows move half a node distance right, as
// the terrain's vertices do (which carry the fish's minimum-size shift too).
TEST_F(RendererScene, HexagonalMapShiftsOddRowsOfFishAndTerrainAlike)
{
  vtkFloatArray* som = AddSom("hex", 4, 3, 2, Smooth);
  {
    ConsoleCapture quiet;
    DSContainer::GetMe()->AddDS(som, 4, 3, SOM, MapTopology::Hexagonal);
  }
  auto set = Record(0, "hex");
  set->setNodeDistance(10);
  RenderQuietly(set.get());
  Renderer* r = TheRenderer();
  Grid* grid = r->GetGrid();
  EXPECT_EQ(grid->GetTopology(), MapTopology::Hexagonal);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      GlyphWrapper* g = r->GetGlyph(row * 4 + col);
      EXPECT_FLOAT_EQ(g->GetOffsetX(), col * 10.0f + (row % 2) * 5.0f) << row << "," << col;
      EXPECT_FLOAT_EQ(g->GetOffsetZ(), row * 10.0f);
      double node[3];
      ASSERT_TRUE(grid->GetNodePosition(col, row, node));
      EXPECT_FLOAT_EQ(static_cast<float>(node[0]), g->GetOffsetX() + Fish::GetMinSize() / 2.0f);
      EXPECT_FLOAT_EQ(g->GetOffsetY(), Renderer::GetDefaultHeight() + static_cast<float>(node[1]));
    }

  // The same map stored as rectangular stands in straight rows again.
  {
    ConsoleCapture quiet;
    DSContainer::GetMe()->AddDS(som, 4, 3, SOM);
  }
  RenderQuietly(set.get());
  EXPECT_EQ(grid->GetTopology(), MapTopology::Rectangular);
  EXPECT_FLOAT_EQ(r->GetGlyph(1 * 4 + 2)->GetOffsetX(), 20.0f);
}

TEST_F(RendererScene, MapOfOneRowHasNoGround)
{
  AddSom("som", 4, 1, 2, Smooth);
  auto set = Record(0, "som");
  RenderQuietly(set.get());
  for (int i = 0; i < 4; ++i)
    EXPECT_FLOAT_EQ(TheRenderer()->GetGlyph(i)->GetOffsetY(), 5.0f);
}

// Nodes 4 and 7 lie 0.25 below and above the tuple 0.5; every other node is
// farther away. Node 4 takes the tuple, node 7 and the others win nothing.
TEST_F(RendererScene, TieGoesToLowerNodeAndEmptyNodesDifferByType)
{
  AddSom("som", 4, 2, 1, [](int k, int) {
    return k == 4 ? 0.25f : k == 7 ? 0.75f : (k < 4 ? 0.0f : 1.0f);
  });
  Add(
      "data", 1, 1, [](int, int) { return 0.5f; }, DATA);
  Add(
      "extra", 1, 3, [](int, int c) { return 0.1f * c; }, DATA);

  auto above = Record(1, "som", "data");
  const std::string out = RenderQuietly(above.get());
  EXPECT_NE(out.find("init multi!\nset glyphnum = 8 and paramnum = 1\n"), std::string::npos);
  EXPECT_NE(out.find("assign Data to nodes\n"), std::string::npos);
  EXPECT_NE(out.find("assignments made\n"), std::string::npos);
  EXPECT_EQ(CloudCount(4), 2); // the tuple and the prototype
  EXPECT_EQ(CloudCount(7), 1); // the prototype only
  EXPECT_EQ(CloudCount(0), 1);

  auto extra = Record(2, "som", "data", "extra");
  extra->setMapping(2, 12);
  const std::string out2 = RenderQuietly(extra.get());
  EXPECT_NE(out2.find("init renderExternData!\n"), std::string::npos);
  EXPECT_EQ(CloudCount(4), 1);
  EXPECT_EQ(CloudCount(7), 0);
  EXPECT_EQ(CloudCount(0), 0);
  EXPECT_FLOAT_EQ(TheRenderer()->GetGlyph(4)->GetSingleParams()[12], 0.2f);
  // Seven empty wrappers, one fish, the terrain.
  EXPECT_EQ(TheRenderer()->GetSceneActorCount(), 2);
}

// A scene without any fish (type 2 over a data set of no tuples) still lays
// its nodes one fish's distance apart, 4 * 4, rather than all at one point.
TEST_F(RendererScene, SceneWithoutFishKeepsItsNodesApart)
{
  AddSom("som", 3, 2, 1, Smooth);
  Add(
      "none", 0, 1, [](int, int) { return 0.5f; }, DATA);
  auto set = Record(2, "som", "none", "none");
  RenderQuietly(set.get());
  Renderer* r = TheRenderer();
  ASSERT_EQ(r->GetNumberOfGlyphs(), 6);
  EXPECT_EQ(CloudCount(0), 0);
  EXPECT_FLOAT_EQ(r->GetGlyph(1)->GetOffsetX(), 16.0f);
  EXPECT_FLOAT_EQ(r->GetGlyph(5)->GetOffsetZ(), 16.0f);
  EXPECT_FLOAT_EQ(r->GetGrid()->GetNodeDist(), 16.0f);
}

// Every thread count gives the winners of the plain scan, ties included
// (values on a coarse grid make many exact ties).
TEST(RendererWinners, ParallelScanMatchesPlainScan)
{
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> level(0, 4);
  auto make = [&](int tuples, int components) {
    vtkSmartPointer<vtkFloatArray> a = vtkSmartPointer<vtkFloatArray>::New();
    a->SetNumberOfComponents(components);
    a->SetNumberOfTuples(tuples);
    for (int k = 0; k < tuples; ++k)
      for (int c = 0; c < components; ++c)
        a->SetTypedComponent(k, c, level(gen) * 0.25f);
    return a;
  };
  vtkSmartPointer<vtkFloatArray> som = make(37, 5);
  vtkSmartPointer<vtkFloatArray> data = make(3001, 7); // wider than the SOM
  for (bool doubleSum : {true, false}) {
    const std::vector<int> plain = Renderer::FindWinnersSequential(som, data, 5, doubleSum);
    ASSERT_EQ(plain.size(), 3001u);
    for (int threads : {1, 3, 0})
      EXPECT_EQ(Renderer::FindWinners(som, data, 5, doubleSum, threads), plain)
          << "threads " << threads << " double " << doubleSum;
  }
}

TEST_F(RendererScene, TypeThreeLeavesEmptyScene)
{
  AddSom("som", 2, 2, 2, Smooth);
  auto set = Record(0, "som");
  RenderQuietly(set.get());
  ASSERT_GT(TheRenderer()->GetVTKRenderer()->VisibleActorCount(), 0);

  auto none = Record(3, "som");
  const std::string out = RenderQuietly(none.get());
  EXPECT_NE(out.find("no visualization type given!\n"), std::string::npos);
  EXPECT_NE(out.find("\n0 actors added!\n"), std::string::npos);
  EXPECT_EQ(TheRenderer()->GetVTKRenderer()->GetViewProps()->GetNumberOfItems(), 0);
  EXPECT_EQ(TheRenderer()->GetGlyph(0), nullptr);
}

// A data set wider than the SOM: the prototype fish keeps the glyph default
// for a parameter fed from a component the SOM does not have.
TEST_F(RendererScene, PrototypeKeepsDefaultForMissingComponent)
{
  AddSom("som", 2, 2, 2, [](int k, int c) { return 0.1f * k + 0.05f * c; });
  // (0.32, 0.4, 0.5) lies nearest to node 3, the prototype (0.3, 0.35).
  Add(
      "data", 1, 3, [](int, int c) { return c == 0 ? 0.32f : 0.3f + 0.1f * c; }, DATA);
  auto set = Record(1, "som", "data");
  set->setMapping(2, 12); // red from component 2
  set->setMapping(0, 13); // green from component 0
  RenderQuietly(set.get());
  FishCloud* cloud = TheRenderer()->GetGlyph(3)->GetCloud();
  ASSERT_EQ(cloud->GetNumberOfGlyphs(), 2);
  const float* tupleFish = cloud->GetSingle(0)->GetParams();
  const float* protoFish = cloud->GetSingle(1)->GetParams();
  EXPECT_FLOAT_EQ(tupleFish[12], 0.5f);
  EXPECT_FLOAT_EQ(tupleFish[13], 0.32f);
  EXPECT_FLOAT_EQ(protoFish[12], set->getGlyphDefault(12));
  EXPECT_FLOAT_EQ(protoFish[13], 0.3f);
}

// Both refusals come before anything of the previous scene is touched.
// A NaN or infinity anywhere the scene reads (every component of the SOM,
// the cluster values, the data's components that place fish) is refused
// before the old scene is touched, naming the data set, node and component.
TEST_F(RendererScene, NotFiniteValuesAreRefusedNamingWhere)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  AddSom("som", 3, 3, 3, Smooth);
  AddSom("holey som", 3, 3, 4,
         [nan](int k, int c) { return k == 4 && c == 3 ? nan : Smooth(k, c); });
  Add(
      "holey cluster", 9, 1, [inf](int k, int) { return k == 2 ? inf : float(k % 3); }, CLUSTER);
  Add(
      "holey data", 20, 3, [nan](int k, int c) { return k == 5 && c == 1 ? -nan : Smooth(k, c); },
      DATA);

  struct Case
  {
    const char* what;
    std::function<RecordPtr()> record;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"NaN in a SOM component no fish parameter uses", [] { return Record(0, "holey som"); },
       "the SOM \"holey som\" has a value that is not a finite number (nan) at node 4, component "
       "3"},
      {"infinite cluster value",
       [] {
         auto s = Record(0, "som");
         s->setGridType(2);
         s->setClusterDS("holey cluster");
         return s;
       },
       "the cluster data set \"holey cluster\" has a value that is not a finite number (inf) at "
       "node 2, component 0"},
      {"NaN in a data component that places fish", [] { return Record(1, "som", "holey data"); },
       "the data set \"holey data\" has a value that is not a finite number (-nan) at tuple 5, "
       "component 1"},
  };

  auto good = Record(0, "som");
  RenderQuietly(good.get());
  Renderer* r = TheRenderer();
  GlyphWrapper* before = r->GetGlyph(0);
  const int actors = r->GetVTKRenderer()->VisibleActorCount();
  for (const Case& c : cases) {
    auto set = c.record();
    ConsoleCapture quiet;
    try {
      r->Render(set.get());
      ADD_FAILURE() << c.what << ": rendered";
    } catch (const Renderer::IncompatibleDataException& e) {
      EXPECT_EQ(e.reason(), c.reason) << c.what;
    }
    EXPECT_EQ(r->GetGlyph(0), before) << c.what;
    EXPECT_EQ(r->GetVTKRenderer()->VisibleActorCount(), actors) << c.what;
  }

  // Finite but huge values draw a whole terrain with every fish on it.
  AddSom("huge som", 3, 3, 3, [](int k, int c) { return k == 4 ? 1e20f : Smooth(k, c); });
  auto huge = Record(0, "huge som");
  RenderQuietly(huge.get());
  EXPECT_EQ(r->GetNumberOfGlyphs(), 9);
  float** h = r->GetGrid()->getHeights();
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(std::isfinite(h[j][i])) << i << ", " << j;
}

TEST_F(RendererScene, RefusalsLeaveThePreviousSceneUntouched)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  AddSom("som", 3, 3, 3, Smooth);
  Add("short som", 8, 3, Smooth, SOM, 3, 3);
  Add("narrow", 20, 2, Smooth, DATA);
  Add("data", 20, 4, Smooth, DATA);
  Add("few", 19, 5, Smooth, DATA);
  Add(
      "wild", 20, 4, [nan](int k, int c) { return c == 3 ? (k == 7 ? nan : 1.5f) : 0.5f; }, DATA);

  struct Case
  {
    const char* what;
    std::function<RecordPtr()> record;
    bool range; // ValuesOutOfRangeException rather than IncompatibleDataException
  };
  const std::vector<Case> cases = {
      {"SOM not stored", [] { return Record(0, "gone"); }, false},
      {"SOM of the wrong tuple count", [] { return Record(0, "short som"); }, false},
      {"data set not stored", [] { return Record(1, "som", "gone"); }, false},
      {"data set narrower than the SOM", [] { return Record(1, "som", "narrow"); }, false},
      {"extra data not stored", [] { return Record(2, "som", "data", "gone"); }, false},
      {"too few extra tuples", [] { return Record(2, "som", "data", "few"); }, false},
      {"mapping beyond the SOM",
       [] {
         auto s = Record(0, "som");
         s->setMapping(3, 5);
         return s;
       },
       false},
      {"mapping below -1",
       [] {
         auto s = Record(1, "som", "data");
         s->setMapping(-2, 0);
         return s;
       },
       false},
      {"mapping beyond the extra data",
       [] {
         auto s = Record(2, "som", "data", "narrow");
         s->setMapping(2, 1);
         return s;
       },
       false},
      {"cluster not stored",
       [] {
         auto s = Record(0, "som");
         s->setGridType(2);
         s->setClusterDS("gone");
         return s;
       },
       false},
      {"mapped data value above 1 and NaN",
       [] {
         auto s = Record(1, "som", "wild");
         s->setMapping(3, 12);
         return s;
       },
       true},
      {"mapped extra value above 1",
       [] {
         auto s = Record(2, "som", "data", "wild");
         s->setMapping(3, 0);
         return s;
       },
       true},
  };

  auto good = Record(0, "som");
  good->setHeightOverSOM(7);
  RenderQuietly(good.get());
  Renderer* r = TheRenderer();
  GlyphWrapper* before = r->GetGlyph(0);
  const int actors = r->GetVTKRenderer()->VisibleActorCount();

  for (const Case& c : cases) {
    auto set = c.record();
    set->setHeightOverSOM(40);
    ConsoleCapture quiet;
    if (c.range)
      EXPECT_THROW(r->Render(set.get()), Renderer::ValuesOutOfRangeException) << c.what;
    else {
      try {
        r->Render(set.get());
        ADD_FAILURE() << c.what << ": rendered";
      } catch (const Renderer::IncompatibleDataException& e) {
        EXPECT_FALSE(e.reason().empty()) << c.what;
        EXPECT_EQ(e.reason().find('\n'), std::string::npos) << c.what;
      }
    }
    EXPECT_EQ(r->GetGlyph(0), before) << c.what;
    EXPECT_EQ(r->GetNumberOfGlyphs(), 9) << c.what;
    EXPECT_EQ(r->GetVTKRenderer()->VisibleActorCount(), actors) << c.what;
    EXPECT_FLOAT_EQ(Renderer::GetDefaultHeight(), 7.0f) << c.what;
  }

  // Values outside [0, 1] in a component no parameter uses are fine.
  auto unmapped = Record(1, "som", "wild");
  EXPECT_NO_THROW(RenderQuietly(unmapped.get()));
}

// The first view takes in the whole scene, exactly as turning to it again
// (with the bounds the VTK renderer computes itself) does.
TEST_F(RendererScene, CameraTakesInTheWholeScene)
{
  AddSom("som", 3, 2, 2, Smooth);
  Add("data", 30, 2, Smooth, DATA);
  auto set = Record(1, "som", "data");
  RenderQuietly(set.get());
  vtkCamera* camera = TheRenderer()->GetVTKRenderer()->GetActiveCamera();
  double position[3], focal[3];
  camera->GetPosition(position);
  camera->GetFocalPoint(focal);
  const double angle = camera->GetViewAngle();
  camera->Azimuth(40);
  TheRenderer()->ObliqueView();
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(camera->GetPosition()[k], position[k]);
    EXPECT_DOUBLE_EQ(camera->GetFocalPoint()[k], focal[k]);
  }
  EXPECT_DOUBLE_EQ(camera->GetViewAngle(), angle);
}

// Calls visit(surface) for every fish of the scene, node by node.
template <class Visit> void ForEachFishSurface(Visit visit)
{
  for (int i = 0; i < TheRenderer()->GetNumberOfGlyphs(); ++i) {
    FishCloud* cloud = TheRenderer()->GetGlyph(i)->GetCloud();
    for (int j = 0; j < cloud->GetNumberOfGlyphs(); ++j)
      visit(cloud->GetSingle(j)->GetSurface());
  }
}

// Bringing the surfaces up to date on many threads gives the geometry of the
// one-thread build, point for point.
TEST_F(RendererScene, ParallelSurfaceBuildMatchesSequential)
{
  AddSom("som", 3, 3, 4, Smooth);
  Add(
      "data", 60, 4, [](int k, int c) { return 0.5f + 0.45f * std::cos(0.37f * k * (c + 1)); },
      DATA);
  auto set = Record(1, "som", "data");
  for (int p = 0; p < 17; ++p)
    set->setMapping(p % 4, p);

  auto surfaces = [&](int threads) {
    TheRenderer()->SetBuildThreads(threads);
    RenderQuietly(set.get());
    std::vector<std::vector<float>> all;
    ForEachFishSurface([&](vtkPolyData* s) {
      std::vector<float> xyz;
      for (vtkIdType q = 0; q < s->GetNumberOfPoints(); ++q) {
        double p[3];
        s->GetPoint(q, p);
        xyz.insert(xyz.end(), {float(p[0]), float(p[1]), float(p[2])});
      }
      xyz.push_back(static_cast<float>(s->GetNumberOfCells()));
      all.push_back(xyz);
    });
    return all;
  };
  const auto sequential = surfaces(1);
  ASSERT_EQ(sequential.size(), 69u);
  ASSERT_GT(sequential[0].size(), 25u * 3);
  EXPECT_EQ(surfaces(8), sequential);
}

TEST_F(RendererScene, ProgressReportsCountTheFishInBatches)
{
  AddSom("som", 3, 3, 4, Smooth);
  Add(
      "data", 600, 4, [](int k, int c) { return 0.5f + 0.45f * std::sin(0.29f * k * (c + 1)); },
      DATA);
  auto set = Record(1, "som", "data");
  for (int p = 0; p < 17; ++p)
    set->setMapping(p % 4, p);

  auto points = [&] {
    std::vector<double> xyz;
    ForEachFishSurface([&](vtkPolyData* surface) {
      for (vtkIdType q = 0; q < surface->GetNumberOfPoints(); ++q) {
        double p[3];
        surface->GetPoint(q, p);
        xyz.insert(xyz.end(), {p[0], p[1], p[2]});
      }
    });
    return xyz;
  };
  RenderQuietly(set.get());
  const std::vector<double> unreported = points();

  std::vector<std::pair<int, int>> calls;
  TheRenderer()->SetProgressCallback([&](RenderStage stage, int done, int total) {
    if (stage == RenderStage::Surfaces)
      calls.emplace_back(done, total);
  });
  RenderQuietly(set.get());
  TheRenderer()->SetProgressCallback(nullptr);
  // 600 data fish and 9 prototypes, counted in steps of at least 256.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), std::make_pair(0, 609));
  EXPECT_EQ(calls.back(), std::make_pair(609, 609));
  for (size_t k = 1; k < calls.size(); ++k) {
    EXPECT_EQ(calls[k].second, 609);
    if (k + 1 < calls.size()) {
      EXPECT_GE(calls[k].first - calls[k - 1].first, 256) << "report " << k;
    }
    EXPECT_GT(calls[k].first, calls[k - 1].first) << "report " << k;
  }
  EXPECT_EQ(points(), unreported);

  calls.clear();
  RenderQuietly(set.get());
  EXPECT_TRUE(calls.empty());
}

} // namespace

// Over its fish budget a scene shows the sample TupleSample chooses: each
// cloud the node's share of the tuples it wins, each fish the values of the
// tuple it stands for; "draw all" shows every tuple.
TEST_F(RendererScene, SampleOfTheBudgetShowsTheSampledTuples)
{
  vtkFloatArray* som = AddSom("som", 3, 3, 4, Smooth);
  vtkFloatArray* data = Add(
      "data", 3000, 4, [](int k, int c) { return 0.5f + 0.45f * std::sin(0.29f * k * (c + 1)); },
      DATA);
  Renderer* r = TheRenderer();

  for (int type : {1, 2}) {
    SCOPED_TRACE("type " + std::to_string(type));
    auto set = Record(type, "som", "data", "data");
    set->setMapping(3, 12);
    set->setFishBudget(300);
    set->setSampleSeed(5);
    const auto kept =
        TupleSample::Choose(Renderer::FindWinners(som, data, 4, type == 1), 9, 300, 5);
    vtkIdType sampled = 0;
    for (const auto& node : kept)
      sampled += static_cast<vtkIdType>(node.size());
    ASSERT_GE(sampled, 300);
    ASSERT_LE(sampled, 309);
    const int prototypes = type == 1 ? 1 : 0;

    const Renderer::SceneSize size = r->Measure(set.get());
    EXPECT_EQ(size.tuples, 3000);
    EXPECT_EQ(size.allFish, 3000 + 9 * prototypes);
    EXPECT_EQ(size.sampledFish, sampled + 9 * prototypes);

    for (int repeat = 0; repeat < 2; ++repeat) {
      RenderQuietly(set.get());
      EXPECT_EQ(r->GetShownTuples(), sampled);
      EXPECT_EQ(r->GetTotalTuples(), 3000);
      ASSERT_FALSE(r->GetLegend()->GetKeyLines().empty());
      EXPECT_EQ(r->GetLegend()->GetKeyLines().back(),
                "showing " + std::to_string(sampled) + " of 3000 tuples");
      for (int i = 0; i < 9; ++i) {
        FishCloud* cloud = r->GetGlyph(i)->GetCloud();
        ASSERT_EQ(cloud->GetNumberOfGlyphs(), static_cast<int>(kept[i].size()) + prototypes);
        for (size_t j = 0; j < kept[i].size(); ++j)
          ASSERT_EQ(cloud->GetSingle(static_cast<int>(j))->GetParams()[12],
                    data->GetTypedComponent(kept[i][j], 3))
              << "node " << i << ", fish " << j;
      }
    }

    {
      ConsoleCapture quiet;
      r->Render(set.get(), Renderer::Fishes::All);
    }
    EXPECT_EQ(r->GetShownTuples(), 3000);
    for (const std::string& line : r->GetLegend()->GetKeyLines())
      EXPECT_EQ(line.find("showing"), std::string::npos) << line;
    int fish = 0;
    for (int i = 0; i < 9; ++i)
      fish += CloudCount(i) > 0 ? r->GetGlyph(i)->GetCloud()->GetNumberOfGlyphs() : 0;
    EXPECT_EQ(fish, 3000 + 9 * prototypes);
  }
}

// On a data set with missing values a tuple with none present has no
// winner: no cloud shows it, the others are drawn, and the legend counts it
// among the tuples the scene stands for.
TEST_F(RendererScene, ATupleWithNoValuesIsLeftOutAndCounted)
{
  vtkFloatArray* som = AddSom("som", 3, 3, 4, Smooth);
  vtkFloatArray* data = Add(
      "data", 300, 4,
      [](int k, int c) {
        return k == 7 ? std::nanf("") : 0.5f + 0.45f * std::sin(0.29f * k * (c + 1));
      },
      DATA);
  MissingValues::Mark(data);
  Renderer* r = TheRenderer();
  for (int type : {1, 2}) {
    SCOPED_TRACE("type " + std::to_string(type));
    auto set = Record(type, "som", "data", "data");
    set->setMapping(3, 12);
    const std::vector<int> winners = Renderer::FindWinners(som, data, 4, type == 1);
    ASSERT_EQ(winners[7], -1);
    const int prototypes = type == 1 ? 1 : 0;
    const Renderer::SceneSize size = r->Measure(set.get());
    EXPECT_EQ(size.tuples, 300);
    EXPECT_EQ(size.allFish, 299 + 9 * prototypes);
    for (Renderer::Fishes fishes : {Renderer::Fishes::Budget, Renderer::Fishes::All}) {
      {
        ConsoleCapture quiet;
        r->Render(set.get(), fishes);
      }
      EXPECT_EQ(r->GetShownTuples(), 299);
      EXPECT_EQ(r->GetTotalTuples(), 299);
      ASSERT_FALSE(r->GetLegend()->GetKeyLines().empty());
      EXPECT_EQ(r->GetLegend()->GetKeyLines().back(), "1 tuple has no values: not drawn");
      int fish = 0;
      for (int i = 0; i < 9; ++i)
        fish += CloudCount(i) > 0 ? r->GetGlyph(i)->GetCloud()->GetNumberOfGlyphs() : 0;
      EXPECT_EQ(fish, 299 + 9 * prototypes);
    }
  }
}

// Stopping a render, in the winner scan or while the fish are built, and a
// record of single glyphs within any budget.
TEST_F(RendererScene, StoppedRenderKeepsTheOldScene)
{
  AddSom("som", 3, 3, 4, Smooth);
  Add("data", 40, 4, Smooth, DATA);
  Add("more", 3000, 4, Smooth, DATA);
  Renderer* r = TheRenderer();
  auto shown = Record(1, "som", "data");
  shown->setHeightOverSOM(7);
  RenderQuietly(shown.get());
  GlyphWrapper* first = r->GetGlyph(0);
  const int actors = r->GetVTKRenderer()->VisibleActorCount();
  const float height = Renderer::GetDefaultHeight();
  Grid* grid = r->GetGrid();
  const float nodeDistance = grid->GetNodeDist();
  const std::vector<float> ground(grid->getHeights()[0], grid->getHeights()[0] + 3);

  auto next = Record(1, "som", "more");
  next->setHeightOverSOM(60);
  next->setNodeDistance(25);
  next->setGridLeveling(80);
  for (int stage = 0; stage < 3; ++stage) {
    SCOPED_TRACE(stage == 0 ? "scan" : stage == 1 ? "clouds" : "build");
    const RenderStage stopAt = stage == 0   ? RenderStage::Winners
                               : stage == 1 ? RenderStage::Clouds
                                            : RenderStage::Surfaces;
    r->SetProgressCallback([r, stopAt](RenderStage at, int, int) {
      if (at == stopAt)
        r->RequestStop();
    });
    ConsoleCapture capture;
    EXPECT_THROW(r->Render(next.get()), Renderer::CancelledException);
    r->SetProgressCallback(nullptr);
    EXPECT_NE(capture.Out().find("render stopped\n"), std::string::npos);
    EXPECT_EQ(capture.Out().find("deleting old glyphs"), std::string::npos);
    EXPECT_EQ(r->GetGlyph(0), first);
    EXPECT_EQ(r->GetNumberOfGlyphs(), 9);
    EXPECT_EQ(r->GetVTKRenderer()->VisibleActorCount(), actors);
    EXPECT_FLOAT_EQ(Renderer::GetDefaultHeight(), height);
    EXPECT_EQ(r->GetTotalTuples(), 40);
    ASSERT_EQ(r->GetGrid(), grid);
    EXPECT_FLOAT_EQ(grid->GetNodeDist(), nodeDistance);
    EXPECT_EQ(std::vector<float>(grid->getHeights()[0], grid->getHeights()[0] + 3), ground);
  }
  // The next render starts afresh; every stage counts up to its total. The
  // winners of "more" were found by the stopped renders already: a data set
  // that changes is scanned again.
  std::vector<std::pair<int, int>> scan, clouds;
  r->SetProgressCallback([&](RenderStage stage, int done, int total) {
    if (stage == RenderStage::Winners)
      scan.emplace_back(done, total);
    else if (stage == RenderStage::Clouds)
      clouds.emplace_back(done, total);
  });
  RenderQuietly(next.get());
  EXPECT_TRUE(scan.empty());
  DSContainer::GetMe()->GetDS("more")->Modified();
  clouds.clear();
  RenderQuietly(next.get());
  r->SetProgressCallback(nullptr);
  EXPECT_EQ(r->GetTotalTuples(), 3000);
  // The same grid, with the new terrain.
  EXPECT_EQ(r->GetGrid(), grid);
  EXPECT_FLOAT_EQ(grid->GetNodeDist(), 25.0f);
  for (const auto* reports : {&scan, &clouds}) {
    ASSERT_GE(reports->size(), 2u);
    const int total = reports == &scan ? 3000 : 3009;
    EXPECT_EQ(reports->front(), std::make_pair(0, total));
    EXPECT_EQ(reports->back(), std::make_pair(total, total));
    for (size_t k = 1; k < reports->size(); ++k)
      EXPECT_GT((*reports)[k].first, (*reports)[k - 1].first);
  }
}

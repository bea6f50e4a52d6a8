// Classes in the picture, drawn offscreen and read back: labels of the data
// on the fish and as the majority per node, hits and node error, group
// boundaries, the flat map view, and a legend that keeps clear of the map.
#include "data/ClusterSetFit.h"
#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/WinnersTable.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/FishBatch.h"
#include "scene/Grid.h"
#include "scene/LabelPalette.h"
#include "scene/Renderer.h"
#include "scene/SceneLegend.h"
#include "scene/ScenePicker.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"
#include "support/FrameGrab.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string examples = std::string(SHOALMARK_SOURCE_DIR) + "/examples/";

class ClassesInTheScene : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
    renderer = Renderer::CreateOffscreen(800, 600);
    ASSERT_NE(renderer, nullptr);
    DSContainer* store = DSContainer::GetMe();
    for (const char* file : {"data/iris.csv", "data/iris-som.sm"})
      for (DataSetFiles::Set& set : DataSetFiles::Read(examples + file))
        store->AddDS(set.array, set.width, set.height, set.type, set.topology);
    settings.fromFile(examples + "settings/iris_view.txt");
    settings.setVisType(1);
    settings.setDisplayScaling(true);
  }
  void TearDown() override
  {
    ConsoleCapture quiet;
    Renderer::Delete();
    DSContainer::Delete();
  }

  void Render()
  {
    ConsoleCapture quiet;
    renderer->Render(&settings);
  }
  vtkFloatArray* Get(const std::string& name) { return DSContainer::GetMe()->GetDS(name); }

  // The winner of every tuple and per node its tuples' labels, as numpy
  // would count them from the plain scan.
  std::vector<int> Winners(vtkFloatArray* som, vtkFloatArray* data)
  {
    return Renderer::FindWinnersSequential(som, data, som->GetNumberOfComponents(), true);
  }

  // The pixel of the frame where a world point is drawn.
  Frame::Pixel At(const Frame& frame, const double world[3])
  {
    vtkRenderer* ren = renderer->GetVTKRenderer();
    ren->SetWorldPoint(world[0], world[1], world[2], 1.0);
    ren->WorldToDisplay();
    const double* d = ren->GetDisplayPoint();
    return frame.At(static_cast<int>(d[0]), frame.height - 1 - static_cast<int>(d[1]));
  }

  // Through the fish's own actors, which the batches follow at every detail
  // (a batch's actor is shown or hidden by the detail each frame draws).
  void HideFish(bool hidden)
  {
    for (int k = 0; k < renderer->GetNumberOfBatches(); ++k) {
      FishBatch* batch = renderer->GetBatch(k);
      for (int i = 0; i < batch->GetNumberOfFish(); ++i)
        batch->GetFish(i)->GetActor()->SetVisibility(!hidden);
    }
  }

  Renderer* renderer = nullptr;
  Settings settings;
  const std::string som = "iris som 10x8";
  const std::string data = "iris";
  const std::string labels = "iris labels";
};

bool Near(const Frame::Pixel& p, const LabelPalette::Rgb& c, int tolerance = 3)
{
  return std::abs(p.r - static_cast<int>(c[0] * 255 + 0.5)) <= tolerance &&
         std::abs(p.g - static_cast<int>(c[1] * 255 + 0.5)) <= tolerance &&
         std::abs(p.b - static_cast<int>(c[2] * 255 + 0.5)) <= tolerance;
}

} // namespace

// A set of one value per tuple is no cluster plane: refused with the text
// that says what to do, before the scene shown is touched. So is a Cluster
// terrain without any cluster set, and a Labels terrain without labels.
TEST_F(ClassesInTheScene, RefusesWhatTheTerrainCannotShow)
{
  Render();
  const int glyphs = renderer->GetNumberOfGlyphs();
  ASSERT_EQ(glyphs, 80);
  struct Case
  {
    int terrain;
    std::string cluster, labels, says;
  };
  const std::vector<Case> cases = {
      {2, labels, "no dataset", ClusterSetFit::MapRefusal(DSContainer::GetMe(), labels, som)},
      {2, "no dataset", "no dataset", "needs a cluster set with one value per node"},
      {3, "no dataset", "no dataset", "needs a labels set of the data set \"iris\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    ConsoleCapture quiet;
    settings.setGridType(c.terrain);
    settings.setClusterDS(c.cluster);
    settings.setLabelsDS(c.labels);
    try {
      renderer->Render(&settings);
      ADD_FAILURE() << "rendered";
    } catch (const Renderer::IncompatibleDataException& e) {
      EXPECT_NE(e.reason().find(c.says), std::string::npos) << e.reason();
    }
    EXPECT_EQ(renderer->GetNumberOfGlyphs(), glyphs);
    EXPECT_EQ(renderer->GetGrid()->GetQuantityName(), "U-matrix distance");
  }
  EXPECT_NE(cases[0].says.find("holds 150 values, one per tuple of \"iris\""), std::string::npos);
}

// The Labels terrain in the map view, read back node by node: each cell in
// the (lighter) colour of the label most of its tuples carry, a tie going to
// the label first in order of appearance, grey without tuples; rectangular
// and hexagonal.
TEST_F(ClassesInTheScene, MajorityTerrainColoursReadBackFromTheFrame)
{
  vtkFloatArray* codes = Get(som);
  const std::vector<int> winners = Winners(codes, Get(data));
  const std::vector<int> index = LabelSet::Indices(Get(labels));
  std::vector<std::vector<int>> counts(80, std::vector<int>(3, 0));
  for (size_t t = 0; t < winners.size(); ++t)
    ++counts[static_cast<size_t>(winners[t])][static_cast<size_t>(index[t])];
  int ties = 0, empty = 0;
  for (MapTopology topology : {MapTopology::Rectangular, MapTopology::Hexagonal}) {
    SCOPED_TRACE(topology == MapTopology::Hexagonal ? "hexagonal" : "rectangular");
    {
      ConsoleCapture quiet;
      vtkSmartPointer<vtkFloatArray> keep = codes;
      DSContainer::GetMe()->RemoveDS(som);
      DSContainer::GetMe()->AddDS(keep, 10, 8, SOM, topology);
    }
    settings.setLabelsDS(labels);
    settings.setGridType(Settings::LabelsTerrain);
    Render();
    renderer->MapView();
    renderer->SetLegendVisible(false);
    HideFish(true);
    const Frame frame = GrabFrame(renderer->GetRenderWindow());
    Grid* grid = renderer->GetGrid();
    for (int n = 0; n < 80; ++n) {
      const std::vector<int>& c = counts[static_cast<size_t>(n)];
      int best = -1;
      for (int k = 0; k < 3; ++k)
        if (c[static_cast<size_t>(k)] > 0 &&
            (best < 0 || c[static_cast<size_t>(k)] > c[static_cast<size_t>(best)]))
          best = k;
      for (int k = 0; best >= 0 && k < 3; ++k)
        ties += k != best && c[static_cast<size_t>(k)] == c[static_cast<size_t>(best)];
      empty += best < 0;
      double xyz[3];
      ASSERT_TRUE(grid->GetNodePosition(n % 10, n / 10, xyz));
      xyz[1] = 0.0;
      const LabelPalette::Rgb want =
          best < 0 ? LabelPalette::Neutral() : LabelPalette::Tint(LabelPalette::Colour(best, 3));
      const Frame::Pixel p = At(frame, xyz);
      EXPECT_TRUE(Near(p, want)) << "node " << n << ": " << p.r << " " << p.g << " " << p.b;
    }
  }
  (void)ties;
  EXPECT_GT(empty, 0);
}

// Boundary segments lie between exactly the neighbouring nodes of
// different clusters, one per such pair, halfway between them; the lines
// are drawn.
TEST_F(ClassesInTheScene, BoundariesLieExactlyBetweenDifferingNeighbours)
{
  const int w = 7, h = 5;
  std::mt19937 random(3);
  auto map = vtkSmartPointer<vtkFloatArray>::New();
  map->SetName("small map");
  map->SetNumberOfComponents(2);
  auto clusters = vtkSmartPointer<vtkFloatArray>::New();
  clusters->SetName("small clusters");
  std::vector<int> cls(w * h);
  for (int n = 0; n < w * h; ++n) {
    const float v[2] = {random() % 100 / 100.0f, random() % 100 / 100.0f};
    map->InsertNextTypedTuple(v);
    cls[static_cast<size_t>(n)] = static_cast<int>(random() % 3);
    clusters->InsertNextValue(static_cast<float>(cls[static_cast<size_t>(n)]));
  }
  {
    ConsoleCapture quiet;
    DSContainer::GetMe()->AddDS(clusters, CLUSTER);
  }
  for (MapTopology topology : {MapTopology::Rectangular, MapTopology::Hexagonal}) {
    const bool hex = topology == MapTopology::Hexagonal;
    SCOPED_TRACE(hex ? "hexagonal" : "rectangular");
    {
      ConsoleCapture quiet;
      if (Get("small map"))
        DSContainer::GetMe()->RemoveDS(std::string("small map"));
      DSContainer::GetMe()->AddDS(map, w, h, SOM, topology);
    }
    Settings set;
    set.setVisType(0);
    set.setSomDS("small map");
    set.setGridType(Settings::ClusterPlane);
    set.setClusterDS("small clusters");
    set.setColourMap(Grid::Categorical);
    {
      ConsoleCapture quiet;
      renderer->Render(&set);
    }
    // The pairs, counted here: left-right on every row; between rows the
    // nodes below, and on a hexagonal map (odd rows half a node right) the
    // one below left or right.
    int differing = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const int n = j * w + i;
        auto differs = [&](int ci, int cj) {
          if (ci < 0 || ci >= w || cj >= h)
            return;
          differing += cls[static_cast<size_t>(n)] != cls[static_cast<size_t>(cj * w + ci)];
        };
        differs(i + 1, j);
        differs(i, j + 1);
        if (hex)
          differs(j % 2 == 1 ? i + 1 : i - 1, j + 1);
      }
    Grid* grid = renderer->GetGrid();
    ASSERT_NE(grid->GetBoundaries(), nullptr);
    auto* lines = vtkPolyData::SafeDownCast(grid->GetBoundaries()->GetMapper()->GetInput());
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->GetNumberOfLines(), differing);
    EXPECT_EQ(grid->GetNumberOfBoundarySegments(), differing);
    // Each segment's middle is equally far from the two nearest nodes, of
    // different clusters.
    for (vtkIdType s = 0; s < lines->GetNumberOfLines(); ++s) {
      double a[3], b[3];
      lines->GetPoint(2 * s, a);
      lines->GetPoint(2 * s + 1, b);
      const double m[2] = {(a[0] + b[0]) / 2, (a[2] + b[2]) / 2};
      std::multimap<double, int> byDistance;
      for (int n = 0; n < w * h; ++n) {
        double at[3];
        grid->GetNodePosition(n % w, n / w, at);
        byDistance.emplace(std::hypot(at[0] - m[0], at[2] - m[1]), n);
      }
      auto first = byDistance.begin(), second = std::next(first);
      EXPECT_NEAR(first->first, second->first, 1e-3 * grid->GetNodeDist());
      EXPECT_NE(cls[static_cast<size_t>(first->second)], cls[static_cast<size_t>(second->second)]);
    }
    // Drawn: the frame with the lines has dark pixels the one without lacks.
    renderer->SetLegendVisible(false);
    const Frame with = GrabFrame(renderer->GetRenderWindow());
    grid->GetBoundaries()->VisibilityOff();
    const Frame without = GrabFrame(renderer->GetRenderWindow());
    int darker = 0;
    for (int y = 0; y < with.height; ++y)
      for (int x = 0; x < with.width; ++x) {
        const Frame::Pixel p = with.At(x, y), q = without.At(x, y);
        darker += p.r + p.g + p.b + 60 < q.r + q.g + q.b;
      }
    EXPECT_GT(darker, 20 * differing);
    renderer->SetLegendVisible(true);
  }
}

// The Hits and Node error terrains say in the pick panel what
// `winners --hits` counts and the mean distance of each node's tuples to
// its prototype; a node without tuples has none.
TEST_F(ClassesInTheScene, HitsAndNodeErrorInThePickPanel)
{
  vtkFloatArray* codes = Get(som);
  vtkFloatArray* tuples = Get(data);
  std::istringstream csv(WinnersTable::Csv(codes, 10, tuples, true));
  std::string line;
  std::getline(csv, line);
  std::vector<long long> hits;
  while (std::getline(csv, line))
    hits.push_back(std::stoll(line.substr(line.rfind(',') + 1)));
  ASSERT_EQ(hits.size(), 80u);
  const std::vector<int> winners = Winners(codes, tuples);
  std::vector<double> sum(80, 0.0);
  for (size_t t = 0; t < winners.size(); ++t) {
    double d = 0;
    for (int c = 0; c < 4; ++c) {
      const double e =
          tuples->GetComponent(static_cast<vtkIdType>(t), c) - codes->GetComponent(winners[t], c);
      d += e * e;
    }
    sum[static_cast<size_t>(winners[t])] += std::sqrt(d);
  }
  for (int terrain : {Settings::HitsTerrain, Settings::NodeErrorTerrain}) {
    settings.setGridType(terrain);
    Render();
    renderer->MapView();
    HideFish(true);
    renderer->GetRenderWindow()->Render();
    const std::string name = terrain == Settings::HitsTerrain ? "hits" : "node error";
    EXPECT_EQ(renderer->GetLegend()->GetBarTitle(), name);
    for (int n = 0; n < 80; ++n) {
      double xyz[3];
      renderer->GetGrid()->GetNodePosition(n % 10, n / 10, xyz);
      xyz[1] = 0.0;
      vtkRenderer* ren = renderer->GetVTKRenderer();
      ren->SetWorldPoint(xyz[0], xyz[1], xyz[2], 1.0);
      ren->WorldToDisplay();
      const double* d = ren->GetDisplayPoint();
      renderer->PickAt(static_cast<int>(d[0]), static_cast<int>(d[1]));
      const std::string text = renderer->DescribePick();
      ASSERT_NE(text.find("node " + std::to_string(n) + "\n"), std::string::npos) << text;
      const size_t at = text.find(name + ": ");
      ASSERT_NE(at, std::string::npos) << text;
      const std::string value =
          text.substr(at + name.size() + 2, text.find('\n', at) - at - name.size() - 2);
      const long long won = hits[static_cast<size_t>(n)];
      if (won == 0) {
        EXPECT_EQ(value, "no tuples") << n;
        continue;
      }
      if (terrain == Settings::HitsTerrain)
        EXPECT_EQ(value, std::to_string(won)) << n;
      else
        EXPECT_NEAR(std::stod(value), sum[static_cast<size_t>(n)] / won,
                    1e-5 * (1 + sum[static_cast<size_t>(n)] / won))
            << n;
    }
  }
}

namespace {

// The area a fish's triangles cover seen along `axis` (0 x, 1 y, 2 z): half
// the sum of their projected areas, as a closed surface covers it twice.
double ProjectedArea(FishBatch* batch, int fish, int axis)
{
  vtkPolyData* mesh = batch->GetMesh();
  double area = 0.0;
  const vtkIdType first = batch->GetFirstCell(fish);
  vtkIdType count = 0;
  const vtkIdType* ids = nullptr;
  for (vtkIdType c = first; c < first + batch->GetNumberOfCells(fish); ++c) {
    mesh->GetPolys()->GetCellAtId(c, count, ids);
    for (vtkIdType k = 1; k + 1 < count; ++k) {
      double p[3][3];
      mesh->GetPoint(ids[0], p[0]);
      mesh->GetPoint(ids[k], p[1]);
      mesh->GetPoint(ids[k + 1], p[2]);
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      area += std::abs((p[1][u] - p[0][u]) * (p[2][v] - p[0][v]) -
                       (p[1][v] - p[0][v]) * (p[2][u] - p[0][u])) /
              2.0;
    }
  }
  return area / 2.0;
}

} // namespace

// In the map view every fish shows its side to a viewer above: its area
// seen from above is what it shows from the side in the oblique view, not
// the sliver of its back the top view shows; the oblique view gets the fish
// back as they were.
TEST_F(ClassesInTheScene, MapViewShowsEveryFishSideOn)
{
  settings.setVisType(0);
  Render();
  ASSERT_GT(renderer->GetNumberOfBatches(), 0);
  FishBatch* batch = renderer->GetBatch(0);
  const double side = ProjectedArea(batch, 0, 2);
  const double back = ProjectedArea(batch, 0, 1);
  ASSERT_GT(side, 0.0);
  EXPECT_LT(back, 0.5 * side) << "seen from above a standing fish is a sliver";
  renderer->MapView();
  EXPECT_TRUE(renderer->GetMapView());
  EXPECT_TRUE(renderer->GetVTKRenderer()->GetActiveCamera()->GetParallelProjection());
  EXPECT_GE(ProjectedArea(batch, 0, 1), 0.5 * side);
  EXPECT_NEAR(ProjectedArea(batch, 0, 1), side, 1e-3 * side);
  // Picking finds the fish where it lies now: at the middle of its bounds.
  const double* b = batch->GetFishBounds(0);
  vtkRenderer* ren = renderer->GetVTKRenderer();
  ren->SetWorldPoint((b[0] + b[1]) / 2, b[3], (b[4] + b[5]) / 2, 1.0);
  ren->WorldToDisplay();
  const ScenePick pick = renderer->PickQuery(ren->GetDisplayPoint()[0], ren->GetDisplayPoint()[1]);
  EXPECT_EQ(pick.what, ScenePick::Fish);
  renderer->ObliqueView();
  EXPECT_FALSE(renderer->GetMapView());
  EXPECT_FALSE(renderer->GetVTKRenderer()->GetActiveCamera()->GetParallelProjection());
  EXPECT_EQ(ProjectedArea(batch, 0, 2), side);
}

// Fish coloured by their tuples' labels: each in its label's colour (a
// prototype grey), the legend listing every label with its fish in the
// scene, the key naming the labels instead of the colour parameters.
TEST_F(ClassesInTheScene, FishColourByLabelsAndTheLegendsCounts)
{
  settings.setLabelsDS(labels);
  settings.setFishColour(Settings::ColourByLabels);
  Render();
  SceneLegend* legend = renderer->GetLegend();
  EXPECT_EQ(legend->GetLabelLines(), (std::vector<std::string>{"setosa 50", "versicolor 50",
                                                               "virginica 50", "node prototypes 80"}));
  const std::vector<std::string>& key = legend->GetKeyLines();
  EXPECT_NE(std::find(key.begin(), key.end(), "colour <- labels iris labels"), key.end());
  for (const std::string& l : key)
    EXPECT_EQ(l.find("red 12"), std::string::npos) << l;

  const std::vector<int> winners = Winners(Get(som), Get(data));
  const std::vector<int> index = LabelSet::Indices(Get(labels));
  int checked = 0;
  for (int n = 0; n < 80; ++n) {
    FishCloud* cloud = renderer->GetGlyph(n)->GetCloud();
    ASSERT_NE(cloud, nullptr);
    std::vector<int> own;
    for (size_t t = 0; t < winners.size(); ++t)
      if (winners[t] == n)
        own.push_back(static_cast<int>(t));
    ASSERT_EQ(cloud->GetNumberOfGlyphs(), static_cast<int>(own.size()) + 1);
    for (int j = 0; j < cloud->GetNumberOfGlyphs(); ++j) {
      const LabelPalette::Rgb want =
          j < static_cast<int>(own.size())
              ? LabelPalette::Colour(index[static_cast<size_t>(own[static_cast<size_t>(j)])], 3)
              : LabelPalette::Unlabelled();
      const float* got = cloud->GetSingle(j)->GetBodyColour();
      for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(got[k], static_cast<float>(want[static_cast<size_t>(k)]));
      ++checked;
    }
  }
  EXPECT_EQ(checked, 230);

  // A tuple whose value names no label is a fish without label, apart from
  // the prototypes.
  Get(labels)->SetValue(0, 7.0f);
  Get(labels)->Modified();
  Render();
  EXPECT_EQ(legend->GetLabelLines(),
            (std::vector<std::string>{"setosa 49", "versicolor 50", "virginica 50", "no label 1",
                                      "node prototypes 80"}));
}

// Legend, bar and corner marks never overlap each other or the map: the
// legend's pixels (the frame with it against the frame without) and the
// map's (the terrain alone against the background) are apart, in every
// view and at sizes from 640 x 480 to 1600 x 1200, wide and tall, for a
// 20 x 20 map with a key of 17 lines.
TEST_F(ClassesInTheScene, LegendKeepsClearOfTheMapAndOfItself)
{
  auto map = vtkSmartPointer<vtkFloatArray>::New();
  map->SetName("big map");
  map->SetNumberOfComponents(17);
  std::mt19937 random(5);
  for (int n = 0; n < 400; ++n)
    for (int c = 0; c < 17; ++c)
      map->InsertNextValue(static_cast<float>(random() % 1000) / 1000.0f);
  {
    ConsoleCapture quiet;
    DSContainer::GetMe()->AddDS(map, 20, 20, SOM);
  }
  Settings set;
  set.setVisType(0);
  set.setSomDS("big map");
  for (int j = 0; j < 17; ++j)
    set.setMapping(j, j);
  {
    ConsoleCapture quiet;
    renderer->Render(&set);
  }
  ASSERT_EQ(renderer->GetLegend()->GetKeyLines().size(), 17u);
  struct Size
  {
    int w, h;
  };
  for (Size size : {Size{640, 480}, Size{1600, 1200}, Size{700, 1100}, Size{1800, 640}}) {
    renderer->SetOffscreenSize(size.w, size.h);
    for (int view = 0; view < 3; ++view) {
      SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " view " +
                   std::to_string(view));
      HideFish(false);
      renderer->SetLegendVisible(true);
      if (view == 0)
        renderer->ObliqueView();
      else if (view == 1)
        renderer->TopView();
      else
        renderer->MapView();
      const Frame with = GrabFrame(renderer->GetRenderWindow());
      SceneLegend* legend = renderer->GetLegend();
      std::vector<SceneLegend::Box> boxes = legend->Arrange();
      for (const SceneLegend::Box& b : legend->GetMarkBoxes())
        boxes.push_back(b);
      EXPECT_EQ(legend->GetMarkBoxes().size(), 3u) << "every mark shown";
      for (size_t a = 0; a < boxes.size(); ++a)
        for (size_t b = a + 1; b < boxes.size(); ++b)
          EXPECT_FALSE(boxes[a].Meets(boxes[b])) << a << " meets " << b;
      // The legend off, the camera where it is.
      legend->SetVisible(false);
      const Frame bare = GrabFrame(renderer->GetRenderWindow());
      legend->SetVisible(true);
      HideFish(true);
      const Frame ground = GrabFrame(renderer->GetRenderWindow());
      // The background: the frame with every prop of the scene hidden.
      std::vector<vtkActor*> hidden;
      vtkPropCollection* props = renderer->GetVTKRenderer()->GetViewProps();
      props->InitTraversal();
      while (vtkProp* p = props->GetNextProp())
        if (p->GetVisibility()) {
          p->VisibilityOff();
          hidden.push_back(static_cast<vtkActor*>(p));
        }
      const Frame empty = GrabFrame(renderer->GetRenderWindow());
      for (vtkActor* a : hidden)
        a->VisibilityOn();
      int legendPixels = 0, over = 0;
      for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
          const Frame::Pixel p = with.At(x, y), q = bare.At(x, y);
          if (p.r == q.r && p.g == q.g && p.b == q.b)
            continue;
          ++legendPixels;
          const Frame::Pixel g = ground.At(x, y), e = empty.At(x, y);
          over += g.r != e.r || g.g != e.g || g.b != e.b;
        }
      EXPECT_GT(legendPixels, 1000);
      EXPECT_EQ(over, 0) << "legend pixels over the map";
    }
  }
}

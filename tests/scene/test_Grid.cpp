#include "glyph/Fish.h"
#include "scene/Grid.h"

#include "support/ConsoleCapture.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkAlgorithm.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataSet.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>
#include <vtkVariant.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Opens the U-matrix step to the test.
class OpenGrid : public Grid
{
public:
  using Grid::Umat;
};

vtkSmartPointer<vtkFloatArray> Array(int components, std::initializer_list<float> values)
{
  auto array = vtkSmartPointer<vtkFloatArray>::New();
  array->SetNumberOfComponents(components);
  for (float v : values)
    array->InsertNextValue(v);
  return array;
}

std::vector<float> Values(vtkFloatArray* a)
{
  return std::vector<float>(a->GetPointer(0), a->GetPointer(0) + a->GetNumberOfValues());
}

vtkActor* OnlyActor(vtkActorCollection* actors)
{
  EXPECT_EQ(actors->GetNumberOfItems(), 1);
  actors->InitTraversal();
  return actors->GetNextActor();
}

// What the finished pipeline hands to the mapper.
vtkPolyData* Surface(vtkActor* actor)
{
  actor->GetMapper()->Update();
  return vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
}

// The poly data at the head of the pipeline (the strips as built).
vtkPolyData* Mesh(vtkActor* actor, int stagesUp)
{
  vtkAlgorithm* stage = actor->GetMapper()->GetInputAlgorithm();
  for (int i = 0; i < stagesUp; ++i)
    stage = stage->GetInputAlgorithm();
  return vtkPolyData::SafeDownCast(stage->GetOutputDataObject(0));
}

class GridTest : public ::testing::Test
{
protected:
  void Configure(int x, int z, vtkFloatArray* som, int mode = 0, float height = 10.0f)
  {
    grid.SetDim(x, z);
    grid.SetMode(mode);
    grid.SetNodeDist(1.0f);
    grid.SetHeight(height);
    grid.SetSOM(som);
  }
  ConsoleCapture console;
  OpenGrid grid;
};

TEST_F(GridTest, UMatrixAveragesTheFourNeighbourDistances)
{
  // 2 x 2 map, 2 components: node 1 lies 5 away from all the others.
  auto som = Array(2, {0, 0, 3, 4, 0, 0, 0, 0});
  Configure(2, 2, som);
  auto u = vtkSmartPointer<vtkFloatArray>::Take(grid.Umat());
  EXPECT_EQ(Values(u), (std::vector<float>{0.5f, 1.0f, 0.0f, 0.5f}));
  EXPECT_FLOAT_EQ(grid.GetMaxDist(), 5.0f);
  EXPECT_FLOAT_EQ(grid.GetMinDist(), 0.0f);

  // 3 x 2, border nodes with two or three neighbours, no diagonals.
  auto wide = Array(1, {0, 0, 0, 0, 0, 4});
  Configure(3, 2, wide);
  u.TakeReference(grid.Umat());
  const std::vector<float> expected = {0, 0, 0.5f, 0, (4.0f / 3.0f) / 4.0f, 1};
  for (int n = 0; n < 6; ++n)
    EXPECT_FLOAT_EQ(u->GetValue(n), expected[n]) << n;
}

// Values the reader takes but whose squares pass the float range: the
// terrain keeps finite heights, in the proportions of smaller values.
TEST_F(GridTest, UMatrixOfHugeValuesStaysFinite)
{
  auto som = Array(2, {0, 0, 3e19f, 4e19f, 0, 0, 0, 0});
  Configure(2, 2, som);
  auto u = vtkSmartPointer<vtkFloatArray>::Take(grid.Umat());
  EXPECT_EQ(Values(u), (std::vector<float>{0.5f, 1.0f, 0.0f, 0.5f}));
  EXPECT_FLOAT_EQ(grid.GetMaxDist(), 5e19f);

  // Distances beyond the float range itself, one component of 1e20 among ordinary ones.
  auto extreme = Array(2, {-3e38f, 0.5f, 3e38f, 0.25f, 1e20f, 0, 0, 1});
  Configure(2, 2, extreme);
  OnlyActor(grid.Build());
  float** h = grid.getHeights();
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(std::isfinite(h[j][i])) << i << ", " << j << ": " << h[j][i];
}

TEST_F(GridTest, UMatrixExtremesSetTheHeights)
{
  auto som = Array(1, {0, 0, 0, 0, 0, 4});
  Configure(3, 2, som);
  vtkActor* actor = OnlyActor(grid.Build());
  float** h = grid.getHeights();
  EXPECT_FLOAT_EQ(h[1][2], 0.0f);  // the largest average distance: a valley
  EXPECT_FLOAT_EQ(h[0][0], 10.0f); // the smallest: high ground
  EXPECT_FLOAT_EQ(h[0][2], 5.0f);
  vtkDataArray* scalars = Mesh(actor, 4)->GetPointData()->GetScalars();
  ASSERT_TRUE(scalars);
  EXPECT_FLOAT_EQ(scalars->GetTuple1(5), 1.0f);
  EXPECT_FLOAT_EQ(scalars->GetTuple1(0), 0.0f);
}

TEST_F(GridTest, AllEqualMapLiesFlatAtTheFullHeight)
{
  auto som = Array(2, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2});
  Configure(3, 2, som, 0, 7.0f);
  auto u = vtkSmartPointer<vtkFloatArray>::Take(grid.Umat());
  EXPECT_EQ(Values(u), std::vector<float>(6, 0.0f));
  grid.Build();
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(grid.getHeights()[j][i], 7.0f);
}

TEST_F(GridTest, TwoByTwoMapGivesOneStripTwoTrianglesThenEight)
{
  auto som = Array(1, {0, 0.25f, 0.5f, 1});
  Configure(2, 2, som, 1);
  vtkActor* actor = OnlyActor(grid.Build());
  vtkPolyData* surface = Surface(actor);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->GetNumberOfPolys(), 8);
  EXPECT_EQ(surface->GetNumberOfCells(), 8);
  ASSERT_TRUE(surface->GetPointData()->GetNormals());
  ASSERT_TRUE(surface->GetPointData()->GetTCoords());

  vtkPolyData* mesh = Mesh(actor, 4);
  EXPECT_EQ(mesh->GetNumberOfPoints(), 4);
  EXPECT_EQ(mesh->GetNumberOfStrips(), 1);
  vtkNew<vtkIdList> strip;
  mesh->GetStrips()->GetCellAtId(0, strip);
  ASSERT_EQ(strip->GetNumberOfIds(), 4);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(strip->GetId(k), k);
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputData(mesh);
  triangles->Update();
  EXPECT_EQ(triangles->GetOutput()->GetNumberOfPolys(), 2);

  // The triangle and subdivision stages let their output go once used.
  vtkAlgorithm* normals = actor->GetMapper()->GetInputAlgorithm()->GetInputAlgorithm();
  vtkAlgorithm* subdivision = normals->GetInputAlgorithm();
  vtkAlgorithm* triangulation = subdivision->GetInputAlgorithm();
  EXPECT_EQ(vtkPolyData::SafeDownCast(subdivision->GetOutputDataObject(0))->GetNumberOfCells(), 0);
  EXPECT_EQ(vtkPolyData::SafeDownCast(triangulation->GetOutputDataObject(0))->GetNumberOfCells(),
            0);
  EXPECT_EQ(actor->GetProperty()->GetInterpolation(), VTK_PHONG);
  EXPECT_EQ(actor->GetMapper()->GetLookupTable(), grid.GetLookupTable());
}

TEST_F(GridTest, StripsRunRowByRowAndVerticesCarryTheShift)
{
  const float oldMin = Fish::GetMinSize();
  Fish::SetMinSize(6);
  auto som = Array(1, {0, 0, 0, 0, 0, 0});
  Configure(3, 2, som, 1);
  grid.SetNodeDist(2.0f);
  vtkActor* actor = OnlyActor(grid.Build());
  Fish::SetMinSize(static_cast<int>(oldMin));
  vtkPolyData* mesh = Mesh(actor, 4);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) {
      double p[3];
      mesh->GetPoint(j * 3 + i, p);
      EXPECT_DOUBLE_EQ(p[0], i * 2.0 + 3.0);
      EXPECT_DOUBLE_EQ(p[1], 10.0);
      EXPECT_DOUBLE_EQ(p[2], j * 2.0);
    }
  ASSERT_EQ(mesh->GetNumberOfStrips(), 2);
  vtkNew<vtkIdList> strip;
  mesh->GetStrips()->GetCellAtId(1, strip);
  ASSERT_EQ(strip->GetNumberOfIds(), 4);
  EXPECT_EQ(strip->GetId(0), 1);
  EXPECT_EQ(strip->GetId(1), 2);
  EXPECT_EQ(strip->GetId(2), 4);
  EXPECT_EQ(strip->GetId(3), 5);
}

TEST_F(GridTest, ComponentPlaneHeights)
{
  // Component 1 of a 2 x 2 map over its own range, 0 to 1.5: the largest
  // value is the deepest valley, the smallest the highest ground, and the
  // relief never leaves 0 to the grid's height.
  auto som = Array(2, {9, 1.0f, 9, 0.0f, 9, 0.25f, 9, 1.5f});
  Configure(2, 2, som, 1, 4.0f);
  grid.SetComponent(1);
  vtkActor* actor = OnlyActor(grid.Build());
  float** h = grid.getHeights();
  EXPECT_FLOAT_EQ(h[0][0], 4.0f / 3.0f);
  EXPECT_FLOAT_EQ(h[0][1], 4.0f);
  EXPECT_FLOAT_EQ(h[1][0], 4.0f * 5.0f / 6.0f);
  EXPECT_FLOAT_EQ(h[1][1], 0.0f);
  vtkDataArray* scalars = Mesh(actor, 4)->GetPointData()->GetScalars();
  ASSERT_TRUE(scalars);
  EXPECT_FLOAT_EQ(scalars->GetTuple1(3), 1.0f);
  EXPECT_FLOAT_EQ(scalars->GetTuple1(1), 0.0f);
  // The quantity itself stays in the data's values.
  double q = 0.0;
  ASSERT_TRUE(grid.GetNodeQuantity(1, 1, q));
  EXPECT_DOUBLE_EQ(q, 1.5);
}

TEST_F(GridTest, ComponentPlaneOfAnyRangeKeepsTheRelief)
{
  // Values in the data's units, negative ones, huge ones and a flat
  // component: the heights stay within 0 to the grid's height, the colours'
  // scalars within 0 to 1, both ends reached unless the plane is flat.
  struct Case
  {
    const char* what;
    std::initializer_list<float> values;
    bool flat;
  };
  const Case cases[] = {{"iris petal lengths", {1.1f, 6.66f, 4.2f, 3.0f}, false},
                        {"negative", {-10.0f, -6.0f, -2.0f, -8.0f}, false},
                        {"large", {2e9f, 2.5e9f, 3e9f, 2.2e9f}, false},
                        {"flat", {7.0f, 7.0f, 7.0f, 7.0f}, true},
                        {"flat but for rounding", {7.0f, 7.0000005f, 7.0f, 6.9999995f}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Grid fresh;
    auto som = Array(1, c.values);
    fresh.SetDim(2, 2);
    fresh.SetSOM(som);
    fresh.SetMode(1);
    fresh.SetNodeDist(10.0f);
    fresh.SetHeight(15.0f);
    fresh.SetComponent(0);
    vtkActor* actor = OnlyActor(fresh.Build());
    float** h = fresh.getHeights();
    float lo = 1e30f, hi = -1e30f;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        lo = std::min(lo, h[j][i]);
        hi = std::max(hi, h[j][i]);
      }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 15.0f);
    vtkDataArray* scalars = Mesh(actor, 4)->GetPointData()->GetScalars();
    ASSERT_TRUE(scalars);
    double range[2];
    scalars->GetRange(range, 0);
    EXPECT_GE(range[0], 0.0);
    EXPECT_LE(range[1], 1.0);
    if (!c.flat) {
      EXPECT_FLOAT_EQ(lo, 0.0f);
      EXPECT_FLOAT_EQ(hi, 15.0f);
      EXPECT_DOUBLE_EQ(range[0], 0.0);
      EXPECT_DOUBLE_EQ(range[1], 1.0);
    } else {
      // One height and one colour, whatever the last digits say.
      EXPECT_FLOAT_EQ(lo, hi);
      EXPECT_DOUBLE_EQ(range[0], range[1]);
    }
    double quantity[2];
    ASSERT_TRUE(fresh.GetQuantityRange(quantity));
    EXPECT_DOUBLE_EQ(quantity[0], *std::min_element(c.values.begin(), c.values.end()));
    EXPECT_DOUBLE_EQ(quantity[1], *std::max_element(c.values.begin(), c.values.end()));
  }
}

TEST_F(GridTest, ClusterPlaneIsFlatAndNormalised)
{
  auto som = Array(1, {0, 1, 2, 3});
  // Components 0 and 1 share one range (2..10), component 2 is copied.
  auto clusters = Array(3, {2, 4, 7, 6, 10, 8, 4, 2, 9, 3, 5, 1});
  Configure(2, 2, som, 2);
  grid.setCluster(clusters);
  vtkActor* actor = OnlyActor(grid.Build());
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i)
      EXPECT_FLOAT_EQ(grid.getHeights()[j][i], 0.0f);
  vtkDataArray* scalars = Mesh(actor, 4)->GetPointData()->GetScalars();
  ASSERT_TRUE(scalars);
  ASSERT_EQ(scalars->GetNumberOfComponents(), 3);
  EXPECT_FLOAT_EQ(scalars->GetComponent(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(scalars->GetComponent(0, 1), 0.25f);
  EXPECT_FLOAT_EQ(scalars->GetComponent(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(scalars->GetComponent(0, 2), 7.0f);
  const double* range = grid.GetLookupTable()->GetTableRange();
  EXPECT_DOUBLE_EQ(range[0], 0.0);
  EXPECT_DOUBLE_EQ(range[1], 0.5);
  EXPECT_EQ(Values(clusters)[0], 2.0f) << "the cluster data set itself stays as it was";
}

TEST_F(GridTest, MapsWithoutASurfaceGiveAnEmptyActor)
{
  auto four = Array(1, {0.1f, 0.2f, 0.3f, 0.4f});
  auto three = Array(1, {0.1f, 0.2f, 0.3f});
  auto one = Array(1, {0.5f});
  auto five = Array(1, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
  const struct
  {
    const char* name;
    int x, z;
    vtkFloatArray* som;
    int mode;
    int component;
  } cases[] = {
      {"one row", 3, 1, three, 0, 0},
      {"one column", 1, 3, three, 1, 0},
      {"one node", 1, 1, one, 0, 0},
      {"SOM of the wrong size", 2, 2, five, 0, 0},
      {"no SOM", 2, 2, nullptr, 1, 0},
      {"missing component", 2, 2, four, 1, 1},
      {"negative component", 2, 2, four, 1, -1},
      {"mode 2 without clusters", 2, 2, four, 2, 0},
      {"unknown mode", 2, 2, four, 7, 0},
  };
  for (const auto& c : cases) {
    Grid fresh;
    fresh.SetDim(c.x, c.z);
    fresh.SetMode(c.mode);
    fresh.SetComponent(c.component);
    fresh.SetNodeDist(1.0f);
    fresh.SetHeight(10.0f);
    fresh.SetSOM(c.som);
    vtkActor* actor = OnlyActor(fresh.Build());
    ASSERT_TRUE(actor) << c.name;
    vtkDataSet* surface = actor->GetMapper()->GetInput();
    ASSERT_TRUE(surface) << c.name;
    EXPECT_EQ(surface->GetNumberOfCells(), 0) << c.name;
    for (int j = 0; j < c.z; ++j)
      for (int i = 0; i < c.x; ++i)
        EXPECT_EQ(fresh.getHeights()[j][i], 0.0f) << c.name;
  }

  // Cluster data for fewer nodes than the map has.
  Configure(2, 2, four, 2);
  grid.setCluster(three);
  EXPECT_EQ(Surface(OnlyActor(grid.Build()))->GetNumberOfCells(), 0);
}

TEST_F(GridTest, ClusterTuplesBeyondTheNodesAreLeftOut)
{
  auto four = Array(1, {0.1f, 0.2f, 0.3f, 0.4f});
  Configure(2, 2, four, 2);
  grid.setCluster(Array(1, {0, 1, 2, 3, 4, 8}));
  vtkActor* actor = OnlyActor(grid.Build());
  EXPECT_EQ(Surface(actor)->GetNumberOfPolys(), 8);
  vtkDataArray* scalars = Mesh(actor, 4)->GetPointData()->GetScalars();
  ASSERT_TRUE(scalars);
  EXPECT_EQ(scalars->GetNumberOfTuples(), 4);
  EXPECT_FLOAT_EQ(scalars->GetTuple1(3), 3.0f / 8.0f);
}

TEST_F(GridTest, BuildStartsAfreshAndSaysWhatItDoes)
{
  auto som = Array(1, {0, 0.25f, 0.5f, 1});
  Configure(2, 2, som, 1);
  console.Clear();
  vtkActorCollection* actors = grid.Build();
  EXPECT_EQ(console.Out(), "inside Build method\nmode: 1\nnow adding mesh\nvalue range: 0 to 1\n"
                           "hue range: 0.5 to 0.65\n numbers of colors 1536\n");
  vtkSmartPointer<vtkActor> first = OnlyActor(actors);
  EXPECT_EQ(grid.Build(), actors);
  EXPECT_NE(OnlyActor(actors), first.Get());
}

TEST_F(GridTest, HueSlotsHoldUntilTheNextBuild)
{
  auto som = Array(1, {0, 0.25f, 0.5f, 1});
  Configure(2, 2, som, 1);
  grid.Build();
  console.Clear();
  grid.SetHueRangeMin(40);
  EXPECT_EQ(console.Out(), "0.4\n");
  EXPECT_DOUBLE_EQ(grid.GetLookupTable()->GetHueRange()[0], 0.4f);
  EXPECT_DOUBLE_EQ(grid.GetLookupTable()->GetHueRange()[1], 0.65f);
  grid.SetHueRangeMax(90);
  EXPECT_DOUBLE_EQ(grid.GetLookupTable()->GetHueRange()[1], 0.9f);
  grid.Build();
  EXPECT_DOUBLE_EQ(grid.GetLookupTable()->GetHueRange()[0], 0.5);
  EXPECT_DOUBLE_EQ(grid.GetLookupTable()->GetHueRange()[1], 0.65);

  // Scalar 0 is cyan, scalar 1 blue.
  vtkLookupTable* table = grid.GetLookupTable();
  table->SetTableRange(0, 1);
  table->Build();
  EXPECT_EQ(table->GetNumberOfTableValues(), 1536);
  double low[3], high[3];
  table->GetColor(0.0, low);
  table->GetColor(1.0, high);
  EXPECT_NEAR(low[0], 0.0, 1e-3);
  EXPECT_NEAR(low[1], 1.0, 1e-3);
  EXPECT_NEAR(low[2], 1.0, 1e-3);
  EXPECT_NEAR(high[0], 0.0, 1e-2);
  EXPECT_LT(high[1], 0.1); // the table's S-curve ramp pulls it below the plain 0.1
  EXPECT_NEAR(high[2], 1.0, 1e-3);
}

// Viridis fills the table with the map's own colours; going back to the hue
// ramp brings its colours back (a table filled entry by entry is otherwise
// kept by VTK's lazy build).
TEST_F(GridTest, ViridisTableAndBackToTheHueRamp)
{
  auto som = Array(1, {0, 0.25f, 0.5f, 1});
  Configure(2, 2, som, 1);
  grid.SetColourMap(Grid::Viridis);
  grid.Build();
  EXPECT_EQ(grid.GetAppliedColourMap(), Grid::Viridis);
  vtkLookupTable* table = grid.GetLookupTable();
  EXPECT_FALSE(table->GetIndexedLookup());
  ASSERT_EQ(table->GetNumberOfTableValues(), 256);
  struct Entry
  {
    int index;
    double r, g, b;
  };
  // matplotlib's viridis at 0, 0.5 and 1
  for (const Entry& e : {Entry{0, 0.2670, 0.0049, 0.3294}, Entry{128, 0.1276, 0.5669, 0.5506},
                         Entry{255, 0.9932, 0.9062, 0.1439}}) {
    double rgba[4];
    table->GetTableValue(e.index, rgba);
    EXPECT_NEAR(rgba[0], e.r, 0.01) << e.index;
    EXPECT_NEAR(rgba[1], e.g, 0.01) << e.index;
    EXPECT_NEAR(rgba[2], e.b, 0.01) << e.index;
  }

  grid.SetColourMap(Grid::HueRamp);
  grid.Build();
  table->SetTableRange(0, 1);
  table->Build();
  EXPECT_EQ(table->GetNumberOfTableValues(), 1536);
  double low[3], high[3];
  table->GetColor(0.0, low);
  table->GetColor(1.0, high);
  EXPECT_NEAR(low[0], 0.0, 1e-3);
  EXPECT_NEAR(low[1], 1.0, 1e-3);
  EXPECT_NEAR(high[1], 0.0, 0.1);
  EXPECT_NEAR(high[2], 1.0, 1e-3);
}

// The categorical map on the cluster plane: an indexed table with one entry
// per distinct cluster value (annotated with it, in increasing order), and a
// surface of one flat rectangle per node, halfway to its neighbours, whose
// cell carries the node's value; outside the cluster plane the hue ramp
// stands in, and a later build leaves no index behind.
TEST_F(GridTest, CategoricalClusterPlaneIsOneFlatRegionPerNode)
{
  auto som = Array(1, {0, 0, 0, 0, 0, 0});
  auto clusters = Array(1, {3, 1, 1, 7, 3, 3});
  Configure(3, 2, som, 2);
  grid.SetNodeDist(2.0f);
  grid.setCluster(clusters);
  grid.SetColourMap(Grid::Categorical);
  vtkActor* actor = OnlyActor(grid.Build());
  EXPECT_EQ(grid.GetAppliedColourMap(), Grid::Categorical);

  vtkLookupTable* table = grid.GetLookupTable();
  ASSERT_TRUE(table->GetIndexedLookup());
  ASSERT_EQ(table->GetNumberOfAnnotatedValues(), 3);
  const char* labels[] = {"1", "3", "7"};
  std::vector<std::vector<double>> colours;
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(table->GetAnnotatedValue(k).ToDouble(), std::stod(labels[k]));
    EXPECT_EQ(table->GetAnnotation(k), labels[k]);
    double rgba[4];
    table->GetIndexedColor(k, rgba);
    colours.push_back({rgba[0], rgba[1], rgba[2]});
  }
  EXPECT_NE(colours[0], colours[1]);
  EXPECT_NE(colours[1], colours[2]);
  EXPECT_NE(colours[0], colours[2]);

  EXPECT_EQ(actor->GetMapper()->GetScalarMode(), VTK_SCALAR_MODE_USE_CELL_DATA);
  vtkPolyData* regions = Surface(actor);
  ASSERT_TRUE(regions);
  ASSERT_EQ(regions->GetNumberOfCells(), 6);
  EXPECT_EQ(regions->GetPointData()->GetScalars(), nullptr);
  vtkDataArray* values = regions->GetCellData()->GetScalars();
  ASSERT_TRUE(values);
  for (int n = 0; n < 6; ++n)
    EXPECT_DOUBLE_EQ(values->GetTuple1(n), Values(clusters)[n]) << n;
  const double shift = Fish::GetMinSize() / 2.0;
  double b[6];
  regions->GetCellBounds(1, b); // node (1, 0)
  EXPECT_DOUBLE_EQ(b[0], 1.0 + shift);
  EXPECT_DOUBLE_EQ(b[1], 3.0 + shift);
  EXPECT_DOUBLE_EQ(b[2], 0.0);
  EXPECT_DOUBLE_EQ(b[3], 0.0);
  EXPECT_DOUBLE_EQ(b[4], 0.0);
  EXPECT_DOUBLE_EQ(b[5], 1.0);
  regions->GetBounds(b); // the same ground as the other maps cover
  EXPECT_DOUBLE_EQ(b[0], shift);
  EXPECT_DOUBLE_EQ(b[1], 4.0 + shift);
  EXPECT_DOUBLE_EQ(b[5], 2.0);

  grid.SetMode(0);
  console.Clear();
  grid.Build();
  EXPECT_EQ(grid.GetAppliedColourMap(), Grid::HueRamp);
  EXPECT_NE(console.Out().find("categorical terrain colours need the cluster plane"),
            std::string::npos);
  EXPECT_FALSE(table->GetIndexedLookup());
  EXPECT_EQ(table->GetNumberOfAnnotatedValues(), 0);
}

// At least twelve distinct colours before the palette repeats.
TEST_F(GridTest, CategoricalPaletteHasTwelveDistinctColours)
{
  std::vector<float> ids(14);
  for (int n = 0; n < 14; ++n)
    ids[n] = static_cast<float>(n);
  auto som = vtkSmartPointer<vtkFloatArray>::New();
  som->SetNumberOfTuples(14);
  auto clusters = vtkSmartPointer<vtkFloatArray>::New();
  for (float v : ids)
    clusters->InsertNextValue(v);
  Configure(7, 2, som, 2);
  grid.setCluster(clusters);
  grid.SetColourMap(Grid::Categorical);
  grid.Build();
  vtkLookupTable* table = grid.GetLookupTable();
  ASSERT_EQ(table->GetNumberOfAnnotatedValues(), 14);
  ASSERT_GE(Grid::GetCategoricalPaletteSize(), 12);
  std::vector<std::vector<double>> seen;
  for (int k = 0; k < 14; ++k) {
    double rgba[4];
    table->GetIndexedColor(k, rgba);
    std::vector<double> c{rgba[0], rgba[1], rgba[2]};
    if (k < Grid::GetCategoricalPaletteSize()) {
      for (const auto& other : seen)
        EXPECT_GT(std::abs(c[0] - other[0]) + std::abs(c[1] - other[1]) + std::abs(c[2] - other[2]),
                  0.15)
            << k;
    }
    seen.push_back(c);
  }
  EXPECT_EQ(seen[12], seen[0]);
}

TEST_F(GridTest, TerrainShowsCyanHighGroundAndBlueValleys)
{
  // Peaks and valleys in a 6 x 6 map.
  auto som = vtkSmartPointer<vtkFloatArray>::New();
  som->SetNumberOfComponents(1);
  for (int n = 0; n < 36; ++n)
    som->InsertNextValue((n % 7 == 0) ? 5.0f : 0.0f);
  Configure(6, 6, som, 0, 3.0f);
  vtkNew<vtkRenderer> renderer;
  renderer->SetBackground(0, 0, 0);
  renderer->AddActor(OnlyActor(grid.Build()));
  renderer->ResetCamera();
  renderer->GetActiveCamera()->Elevation(60);
  renderer->ResetCamera();
  vtkNew<vtkRenderWindow> window;
  window->SetOffScreenRendering(1);
  window->SetSize(300, 300);
  window->AddRenderer(renderer);
  window->Render();
  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(window);
  grab->Update();
  vtkUnsignedCharArray* pixels =
      vtkUnsignedCharArray::SafeDownCast(grab->GetOutput()->GetPointData()->GetScalars());
  int cyan = 0, blue = 0, other = 0;
  for (vtkIdType p = 0; p < pixels->GetNumberOfTuples(); ++p) {
    const int r = pixels->GetValue(3 * p), g = pixels->GetValue(3 * p + 1),
              b = pixels->GetValue(3 * p + 2);
    if (r + g + b < 30)
      continue; // background or deep shade
    if (b > 0 && g > 0.8 * b && r < 0.2 * b)
      ++cyan;
    else if (b > 0 && g < 0.5 * b && r < 0.2 * b)
      ++blue;
    else if (!(r <= g && g <= b + 1))
      ++other;
  }
  EXPECT_GT(cyan, 100);
  EXPECT_GT(blue, 100);
  EXPECT_EQ(other, 0);
}

} // namespace

// What the legend and the pick panel read: the quantity's name and its values
// in the data's own units, before the scaling for height and colour.
TEST(GridQuantityTest, NamesAndValuesAreTheDatasOwn)
{
  // 2 x 2 map, two components; node (1, 0) differs from the rest.
  auto som = Array(2, {0, 0, 3, 4, 0, 0, 0, 0});
  som->SetComponentName(1, "magnesium");
  auto cluster = Array(1, {2, 8, 2, 5});
  struct Case
  {
    int mode;
    const char* name;
    double node10;
    double low, high;
  };
  for (const Case& c :
       {Case{0, "U-matrix distance", 5.0, 0.0, 5.0},
        Case{1, "component 1 magnesium", 4.0, 0.0, 4.0}, Case{2, "cluster", 8.0, 2.0, 8.0}}) {
    SCOPED_TRACE(c.mode);
    Grid grid;
    grid.SetDim(2, 2);
    grid.SetMode(c.mode);
    grid.SetComponent(1);
    grid.SetSOM(som);
    grid.setCluster(cluster);
    grid.SetNodeDist(10.0f);
    grid.Build();
    EXPECT_EQ(grid.GetQuantityName(), c.name);
    double value = -1;
    ASSERT_TRUE(grid.GetNodeQuantity(1, 0, value));
    EXPECT_NEAR(value, c.node10, 1e-6);
    double range[2];
    ASSERT_TRUE(grid.GetQuantityRange(range));
    EXPECT_NEAR(range[0], c.low, 1e-6);
    EXPECT_NEAR(range[1], c.high, 1e-6);
    EXPECT_FALSE(grid.GetNodeQuantity(2, 0, value));
    double xyz[3];
    ASSERT_TRUE(grid.GetNodePosition(1, 1, xyz));
    EXPECT_FLOAT_EQ(xyz[0], 10.0f + Fish::GetMinSize() / 2.0f);
    EXPECT_FLOAT_EQ(xyz[2], 10.0f);
  }
  Grid empty;
  empty.SetDim(1, 1);
  empty.Build();
  double range[2];
  EXPECT_FALSE(empty.GetQuantityRange(range));
  EXPECT_EQ(empty.GetQuantityName(), "");
}

// Odd rows lie half a node distance right. The six neighbours of a node are
// then the nodes nearest to it on the drawn grid (1 or sqrt(1.25) node
// distances away): found by distance here, not by the grid's index rules.
TEST_F(GridTest, HexagonalUMatrixAveragesTheSixNearestNodes)
{
  const int x = 5, z = 4, dim = 3;
  auto som = vtkSmartPointer<vtkFloatArray>::New();
  som->SetNumberOfComponents(dim);
  for (int n = 0; n < x * z * dim; ++n)
    som->InsertNextValue(std::fmod(0.37f * n * n + 0.11f * n, 1.0f));
  Configure(x, z, som);
  grid.SetTopology(MapTopology::Hexagonal);
  auto u = vtkSmartPointer<vtkFloatArray>::Take(grid.Umat());

  std::vector<double> raw(x * z);
  std::vector<int> counts(x * z);
  for (int j = 0; j < z; ++j)
    for (int i = 0; i < x; ++i) {
      double sum = 0;
      int count = 0;
      for (int l = 0; l < z; ++l)
        for (int k = 0; k < x; ++k) {
          const double dx = (k + 0.5 * (l % 2)) - (i + 0.5 * (j % 2));
          const double apart = std::sqrt(dx * dx + double(l - j) * (l - j));
          if (apart == 0 || apart > 1.2)
            continue;
          double squares = 0;
          for (int c = 0; c < dim; ++c) {
            const double d = som->GetComponent(j * x + i, c) - som->GetComponent(l * x + k, c);
            squares += d * d;
          }
          sum += std::sqrt(squares);
          ++count;
        }
      counts[j * x + i] = count;
      raw[j * x + i] = sum / count;
    }
  const double low = *std::min_element(raw.begin(), raw.end());
  const double high = *std::max_element(raw.begin(), raw.end());
  EXPECT_NEAR(grid.GetMinDist(), low, 1e-5);
  EXPECT_NEAR(grid.GetMaxDist(), high, 1e-5);
  for (int n = 0; n < x * z; ++n)
    EXPECT_NEAR(u->GetValue(n), (raw[n] - low) / (high - low), 1e-5) << n;
  // Inner nodes have six neighbours; on the border (0, 0) has two, (4, 0)
  // three and (0, 1), on a shifted row, five.
  EXPECT_EQ(counts[1 * x + 2], 6);
  EXPECT_EQ(counts[2 * x + 1], 6);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[4], 3);
  EXPECT_EQ(counts[1 * x + 0], 5);

  grid.Build();
  double quantity = 0;
  ASSERT_TRUE(grid.GetNodeQuantity(0, 0, quantity));
  EXPECT_NEAR(quantity, raw[0], 1e-5);
}

// Vertices of odd rows shift by half a node distance; every triangle joins
// three mutual neighbours and faces the same way as on a rectangular map.
TEST_F(GridTest, HexagonalTerrainShiftsOddRowsAndJoinsNearestNeighbours)
{
  const float oldMin = Fish::GetMinSize();
  Fish::SetMinSize(6);
  const int x = 4, z = 5;
  auto som = vtkSmartPointer<vtkFloatArray>::New();
  for (int n = 0; n < x * z; ++n)
    som->InsertNextValue(0.5f);
  Configure(x, z, som, 1);
  grid.SetNodeDist(2.0f);
  grid.SetTopology(MapTopology::Hexagonal);
  vtkActor* actor = OnlyActor(grid.Build());
  Fish::SetMinSize(static_cast<int>(oldMin));
  vtkPolyData* mesh = Mesh(actor, 4);
  for (int j = 0; j < z; ++j)
    for (int i = 0; i < x; ++i) {
      double p[3], q[3];
      mesh->GetPoint(j * x + i, p);
      EXPECT_DOUBLE_EQ(p[0], i * 2.0 + (j % 2) * 1.0 + 3.0) << i << "," << j;
      EXPECT_DOUBLE_EQ(p[2], j * 2.0);
      Fish::SetMinSize(6);
      ASSERT_TRUE(grid.GetNodePosition(i, j, q));
      Fish::SetMinSize(static_cast<int>(oldMin));
      EXPECT_DOUBLE_EQ(q[0], p[0]);
      EXPECT_DOUBLE_EQ(q[1], p[1]);
      EXPECT_DOUBLE_EQ(q[2], p[2]);
    }
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputData(mesh);
  triangles->Update();
  vtkPolyData* t = triangles->GetOutput();
  ASSERT_EQ(t->GetNumberOfPolys(), 2 * (x - 1) * (z - 1));
  vtkNew<vtkIdList> ids;
  double firstTurn = 0;
  for (vtkIdType c = 0; c < t->GetNumberOfCells(); ++c) {
    t->GetCellPoints(c, ids);
    ASSERT_EQ(ids->GetNumberOfIds(), 3);
    double p[3][3];
    for (int k = 0; k < 3; ++k)
      t->GetPoint(ids->GetId(k), p[k]);
    for (int k = 0; k < 3; ++k) {
      const double dx = p[k][0] - p[(k + 1) % 3][0], dz = p[k][2] - p[(k + 1) % 3][2];
      EXPECT_LE(std::sqrt(dx * dx + dz * dz), 2.0 * 1.2) << "cell " << c;
    }
    // Seen from above, every triangle turns the same way (the first row's
    // are those of a rectangular map).
    const double turn = (p[1][0] - p[0][0]) * (p[2][2] - p[0][2]) -
                        (p[1][2] - p[0][2]) * (p[2][0] - p[0][0]);
    if (c == 0)
      firstTurn = turn;
    EXPECT_GT(turn * firstTurn, 0.0) << "cell " << c;
  }
}

// On a hexagonal map the flat cluster regions move with their row: each
// node's region spans halfway to its neighbours on its own row, odd rows
// half a node distance right, and every region still contains its node.
TEST_F(GridTest, HexagonalClusterRegionsMoveWithTheirRow)
{
  const int x = 3, z = 3;
  auto som = Array(1, {0, 0, 0, 0, 0, 0, 0, 0, 0});
  auto clusters = Array(1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  Configure(x, z, som, 2);
  grid.SetNodeDist(2.0f);
  grid.SetTopology(MapTopology::Hexagonal);
  grid.setCluster(clusters);
  grid.SetColourMap(Grid::Categorical);
  vtkPolyData* regions = Surface(OnlyActor(grid.Build()));
  ASSERT_TRUE(regions);
  ASSERT_EQ(regions->GetNumberOfCells(), x * z);
  vtkDataArray* values = regions->GetCellData()->GetScalars();
  for (int j = 0; j < z; ++j)
    for (int i = 0; i < x; ++i) {
      const int n = j * x + i;
      EXPECT_DOUBLE_EQ(values->GetTuple1(n), n + 1.0);
      double node[3], b[6];
      ASSERT_TRUE(grid.GetNodePosition(i, j, node));
      regions->GetCellBounds(n, b);
      EXPECT_LE(b[0], node[0]) << n;
      EXPECT_GE(b[1], node[0]) << n;
      EXPECT_LE(b[4], node[2]) << n;
      EXPECT_GE(b[5], node[2]) << n;
      // Inner borders halfway to the row's neighbours.
      const double shift = Fish::GetMinSize() / 2.0 + (j % 2) * 1.0;
      EXPECT_DOUBLE_EQ(b[0], i == 0 ? shift : (i - 0.5) * 2.0 + shift) << n;
      EXPECT_DOUBLE_EQ(b[1], i == x - 1 ? (x - 1) * 2.0 + shift : (i + 0.5) * 2.0 + shift) << n;
    }
}

/*
 * Exercises a fish glyph from its parameters to what is drawn: control points, the 25-point body,
 * the smoothed surface with eyes, and the actor's colours and position. A fish takes its
 * parameters first, then Build or Prepare, and its surface is made by UpdateSurface or on request.
 * Surfaces are compared with a reference pipeline, with fish built in turn, or corner by corner
 * with another mesh. Defaults, colour mode, level of detail and size limits belong to the class,
 * so they are set before the fish that should use them, and the fixture restores them around the
 * tests.
 */
#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FishReferenceSurface.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Start values for the 17 parameters. Indices 12 to 14 are the colour, and index 15 raises the top
// fin, so at 0 the fin is flat.
float kSettingsDefaults[17] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                               0.5f, 0.5f, 0.5f, 0.9f, 0.7f, 0.2f, 0.0f, 0.0f};

// Class-wide state back at its start values around every test; the fish's
// destructor lines are kept off the test output.
class FishTest : public ::testing::Test
{
protected:
  // Resetting before as well as after a test makes it independent of state left by code outside
  // this fixture.
  void SetUp() override { ResetClass(); }
  void TearDown() override { ResetClass(); }
  static void ResetClass()
  {
    // Defaults reach only fish created later; existing fish keep their values. The minimum size is
    // not reset here, so a test that changes it has to put it back.
    Fish::SetDefaults(kSettingsDefaults);
    Fish::EnableHSI(false);
    Fish::SetLevelOfDetail(0);
    Fish::SetMaxSize(4);
  }
  // As a fixture member it outlives the fish local to a test body, so their destructor lines are
  // still captured.
  ConsoleCapture console;
};

// Allows 1e-4 because the expected coordinates are written with four decimals. Failures do not
// stop the test, so all wrong vertices are reported.
void ExpectPoint(vtkPolyData* data, vtkIdType i, double x, double y, double z)
{
  double p[3];
  data->GetPoint(i, p);
  EXPECT_NEAR(p[0], x, 1e-4) << "vertex " << i;
  EXPECT_NEAR(p[1], y, 1e-4) << "vertex " << i;
  EXPECT_NEAR(p[2], z, 1e-4) << "vertex " << i;
}

// Varied shapes and colours for the surface comparisons.
void Shape(Fish& fish, int seed)
{
  // 13 and 17 share no factor, so the 17 parameters take the 17 values 0, 1/16 ... 1 once each, in
  // an order set by the seed. Seed 3 gives parameter 0 the value 21 % 17 / 16 = 0.25. Seeds 17
  // apart give the same shape.
  for (int j = 0; j < 17; ++j) {
    fish.SetParam(static_cast<float>((seed * 7 + j * 13) % 17) / 16.0f, j);
  }
}
} // namespace

TEST_F(FishTest, ControlPointsAndVerticesOfTheDefaultShape)
{
  Fish fish;
  fish.Build();
  // The default shape is symmetric: points 6, 5 and 4 mirror points 1, 2 and 3 below the axis.
  const float want[6][2] = {{-0.6187f, 0.6187f}, {0.6187f, 0.6187f},  {2.0687f, 0.8687f},
                            {2.0687f, -0.8687f}, {0.6187f, -0.6187f}, {-0.6187f, -0.6187f}};
  // Control points are numbered from 1, the table from 0.
  for (int k = 1; k <= 6; ++k) {
    EXPECT_NEAR(fish.GetControlPointX(k), want[k - 1][0], 1e-4) << "point " << k;
    EXPECT_NEAR(fish.GetControlPointY(k), want[k - 1][1], 1e-4) << "point " << k;
  }
  vtkPolyData* body = fish.GetData();
  ASSERT_EQ(body->GetNumberOfPoints(), 25);
  EXPECT_EQ(body->GetPoints()->GetDataType(), VTK_FLOAT);
  // At size 4 this is control point 1 with x times 2 and y times 2.5: 2 * -0.6187 = -1.2374 and
  // 2.5 * 0.6187 = 1.5468. Vertex 10 relates to point 3 in the same way.
  ExpectPoint(body, 4, -1.2374, 1.5468, 0);
  ExpectPoint(body, 7, 0.3712, 1.5468, 0);
  ExpectPoint(body, 9, 2.9774, 0.5, 0);
  ExpectPoint(body, 10, 4.1374, 2.1718, 0);
  ExpectPoint(body, 11, 3.7374, 0, 0);

  double eye[3];
  // Eye 0 lies on the negative z side and eye 1 on the positive side, at the same distance from
  // the middle.
  fish.GetEyeCenter(0, eye);
  EXPECT_NEAR(eye[0], -2.2, 1e-4);
  EXPECT_NEAR(eye[1], 0.2514, 1e-4);
  EXPECT_NEAR(eye[2], -0.12, 1e-9);
  fish.GetEyeCenter(1, eye);
  EXPECT_NEAR(eye[2], 0.12, 1e-9);

  // The top fin rises with p[15]; only x follows the length.
  fish.SetParam(1.0f, 15);
  // Doubling the size from 4 to 8 doubles x. The points are read back without another Build, so
  // this call has to bring in the changed parameter 15 as well.
  fish.SetSize(8.0f, true);
  ExpectPoint(fish.GetData(), 7, 2 * 0.3712, 1.5468 + 1.875, 0);
  ExpectPoint(fish.GetData(), 4, 2 * -1.2374, 1.5468, 0);
}

TEST_F(FishTest, SharedTopologyIsAClosedSurface)
{
  vtkCellArray* strips = Fish::GetSharedTopology();
  ASSERT_EQ(strips->GetNumberOfCells(), 46);
  // Counts how many triangles use each edge. In a closed surface that is exactly two, so the 138
  // sides of 46 triangles make 69 edges; a count of 1 would be a hole.
  std::map<std::pair<vtkIdType, vtkIdType>, int> edges;
  for (vtkIdType c = 0; c < 46; ++c) {
    vtkIdType n;
    const vtkIdType* pts;
    strips->GetCellAtId(c, n, pts);
    ASSERT_EQ(n, 3);
    for (int k = 0; k < 3; ++k) {
      const vtkIdType a = pts[k], b = pts[(k + 1) % 3];
      // Neighbouring triangles may run along their common edge in opposite directions, so the
      // smaller index goes first to give both the same key.
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  }
  for (const auto& e : edges) {
    EXPECT_EQ(e.second, 2) << "edge " << e.first.first << "-" << e.first.second;
  }

  // Every body references that one array as its strips.
  Fish a, b;
  a.Build();
  b.Build();
  // Pointers are compared, not contents: the array is shared by all bodies, so changing it through
  // one fish would change the others.
  EXPECT_EQ(a.GetData()->GetStrips(), strips);
  EXPECT_EQ(b.GetData()->GetStrips(), strips);
  EXPECT_EQ(a.GetData()->GetNumberOfStrips(), 46);
}

// Before Build the actor and the body data already exist, but the surface is null. UpdateSurface
// must accept this state and return without doing anything.
TEST_F(FishTest, UnbuiltFishHasAnActorWithoutMapperAndNoPoints)
{
  Fish fish;
  ASSERT_NE(fish.GetActor(), nullptr);
  EXPECT_EQ(fish.GetActor()->GetMapper(), nullptr);
  EXPECT_EQ(fish.GetData()->GetNumberOfPoints(), 0);
  EXPECT_EQ(fish.GetSurface(), nullptr);
  fish.UpdateSurface(); // nothing to bring up to date
}

TEST_F(FishTest, SurfaceCountsByLevelOfDetail)
{
  // The default fish: smoothed body (46 triangles) plus two eye caps of 39
  // triangles each; every subdivision pass makes four triangles of one.
  const struct
  {
    // Number of subdivision passes. Triangles go from 46 + 2 * 39 = 124 to 496 and 1984; points
    // grow by less than four times, as triangles share them.
    int detail;
    vtkIdType points, triangles;
  } cases[] = {{0, 147, 124}, {1, 381, 496}, {2, 1167, 1984}};
  for (const auto& c : cases) {
    Fish::SetLevelOfDetail(c.detail);
    Fish fish;
    fish.Build();
    fish.UpdateSurface();
    vtkPolyData* s = fish.GetSurface();
    EXPECT_EQ(s->GetNumberOfPolys(), c.triangles) << "detail " << c.detail;
    EXPECT_EQ(s->GetNumberOfCells(), c.triangles) << "detail " << c.detail;
    EXPECT_EQ(s->GetNumberOfPoints(), c.points) << "detail " << c.detail;
    // Subdivision works on the surface alone, so the body keeps its 25 points and 46 triangles at
    // all three levels.
    EXPECT_EQ(fish.GetData()->GetNumberOfPoints(), 25);
    EXPECT_EQ(fish.GetData()->GetNumberOfCells(), 46);
  }

  // The eye caps follow the shape (the eyes sit at a share of the forehead's
  // height), the body does not.
  vtkIdType triangles[2];
  for (int detail = 0; detail < 2; ++detail) {
    Fish::SetLevelOfDetail(detail);
    Fish fish;
    Shape(fish, 3);
    fish.Build();
    fish.UpdateSurface();
    triangles[detail] = fish.GetSurface()->GetNumberOfPolys();
    EXPECT_EQ(fish.GetData()->GetNumberOfCells(), 46);
  }
  // The caps of this shape may have another triangle count than the default fish, so only the
  // factor of four for one pass is checked.
  EXPECT_EQ(triangles[1], 4 * triangles[0]);
}

TEST_F(FishTest, SurfaceMatchesThePlainPipeline)
{
  for (int detail = 0; detail <= 2; ++detail) {
    for (bool hsi : {false, true}) {
      for (int seed = 0; seed < 4; ++seed) {
        // Level and colour mode are class-wide and are read while the surface is built, so they
        // are set before the fish is made and stay unchanged until the reference is ready.
        Fish::SetLevelOfDetail(detail);
        Fish::EnableHSI(hsi);
        Fish fish;
        Shape(fish, seed);
        fish.SetSize(3.0f + seed, false);
        fish.Build();
        fish.UpdateSurface();
        auto reference = FishReference::Surface(fish);
        // Difference returns a description of what differs, and an empty string means that the
        // surfaces agree.
        EXPECT_EQ(FishReference::Difference(fish.GetSurface(), reference), "")
            << "detail " << detail << " hsi " << hsi << " seed " << seed;
      }
    }
  }
}

TEST_F(FishTest, BuildingDistinctFishConcurrentlyMatchesBuildingThemInTurn)
{
  Fish::SetLevelOfDetail(1);
  const int n = 24;
  // Both sets are constructed on this thread, because constructing a fish changes the class's live
  // count and takes its id from it. The workers only build.
  std::vector<std::unique_ptr<Fish>> serial, parallel;
  for (int i = 0; i < n; ++i) {
    serial.push_back(std::make_unique<Fish>());
    parallel.push_back(std::make_unique<Fish>());
    Shape(*serial.back(), i);
    Shape(*parallel.back(), i);
  }
  for (auto& fish : serial) {
    fish->Build();
    fish->UpdateSurface();
  }
  std::vector<std::thread> threads;
  const int workers = 6;
  for (int w = 0; w < workers; ++w) {
    // Worker w takes fish w, w + 6, w + 12 and w + 18, so no fish is touched by two threads. The
    // loop variable w is captured by value because it changes while the threads run.
    threads.emplace_back([&parallel, w] {
      for (int i = w; i < n; i += workers) {
        parallel[i]->Build();
        parallel[i]->UpdateSurface();
      }
    });
  }
  // All workers must have finished before the surfaces are read, and a std::thread destroyed while
  // still joinable ends the program.
  for (auto& t : threads) {
    t.join();
  }
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(FishReference::Difference(parallel[i]->GetSurface(), serial[i]->GetSurface()), "")
        << "fish " << i;
  }
  // Reading the shared topology leaves no traversal state behind in it.
  EXPECT_EQ(Fish::GetSharedTopology()->GetTraversalCellId(), 0);
}

TEST_F(FishTest, RenderingAfterUpdateSurfaceDoesNotRunThePipelineAgain)
{
  Fish fish;
  fish.Build();
  fish.UpdateSurface();
  vtkPolyData* surface = fish.GetSurface();
  // VTK raises the modification time when data is changed, so an equal time after rendering shows
  // that the surface was not filled again, even in the same object.
  const vtkMTimeType built = surface->GetMTime();
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  window->SetSize(64, 64);
  window->AddRenderer(renderer);
  renderer->AddActor(fish.GetActor());
  window->Render();
  EXPECT_EQ(fish.GetSurface(), surface);
  EXPECT_EQ(surface->GetMTime(), built);
  EXPECT_GT(surface->GetNumberOfPoints(), 0);
}

TEST_F(FishTest, RgbModeColoursThroughAThreeEntryTable)
{
  Fish fish;
  fish.SetParam(0.3f, 12);
  fish.SetParam(0.6f, 13);
  fish.SetParam(0.9f, 14);
  fish.Build();
  fish.UpdateSurface();

  vtkDataArray* body = fish.GetData()->GetPointData()->GetScalars();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->GetNumberOfTuples(), 25);
  for (vtkIdType i = 0; i < 25; ++i) {
    EXPECT_EQ(body->GetTuple1(i), 0.0);
  }
  vtkDataArray* all = fish.GetSurface()->GetPointData()->GetScalars();
  ASSERT_NE(all, nullptr);
  // Counts how many points carry each scalar value.
  std::map<double, int> values;
  for (vtkIdType i = 0; i < all->GetNumberOfTuples(); ++i) {
    ++values[all->GetTuple1(i)];
  }
  // The number of distinct scalars is checked before the look-ups below, since operator[] would
  // insert a missing value and hide its absence.
  EXPECT_EQ(values.size(), 3u) << "body, pupils and eyeballs";
  EXPECT_GT(values[0.0], 0);
  EXPECT_GT(values[1.0], 0);
  EXPECT_GT(values[2.0], 0);

  vtkPolyDataMapper* mapper = vtkPolyDataMapper::SafeDownCast(fish.GetActor()->GetMapper());
  ASSERT_NE(mapper, nullptr);
  EXPECT_TRUE(mapper->GetScalarVisibility());
  EXPECT_EQ(mapper->GetColorMode(), VTK_COLOR_MODE_MAP_SCALARS);
  EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_DATA);
  EXPECT_EQ(mapper->GetScalarRange()[0], 0.0);
  EXPECT_EQ(mapper->GetScalarRange()[1], 3.0);
  auto* lut = vtkLookupTable::SafeDownCast(mapper->GetLookupTable());
  ASSERT_NE(lut, nullptr);
  ASSERT_EQ(lut->GetNumberOfTableValues(), 3);
  // Entry 0 is the fish's own colour from parameters 12 to 14, followed by opaque black and opaque
  // white.
  const double want[3][4] = {{0.3, 0.6, 0.9, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};
  for (int e = 0; e < 3; ++e) {
    double rgba[4];
    lut->GetTableValue(e, rgba);
    // The table keeps 8 bits per component.
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(rgba[k], want[e][k], 0.5 / 255) << "entry " << e;
    }
    // Scalar e maps to entry e over the range [0, 3].
    double rgb[3];
    lut->SetRange(0, 3);
    lut->GetColor(e, rgb);
    // Comparing red is enough to identify the entry, as the three reds 0.3, 0 and 1 differ.
    EXPECT_NEAR(rgb[0], want[e][0], 0.5 / 255);
  }
  EXPECT_EQ(fish.GetActor()->GetProperty()->GetInterpolation(), VTK_PHONG);
  // With back faces culled, a triangle wound the wrong way round would vanish when seen from
  // outside, so the surface depends on consistent winding.
  EXPECT_TRUE(fish.GetActor()->GetProperty()->GetBackfaceCulling());
}

TEST_F(FishTest, HsiModeColoursTheWholeFishThroughItsProperty)
{
  Fish::EnableHSI(true);
  Fish fish;
  fish.SetParam(0.5f, 12);
  fish.SetParam(1.0f, 13);
  fish.SetParam(1.0f, 14);
  fish.Build();
  fish.UpdateSurface();
  // Without point scalars the mapper has nothing to look up, and the actor's property colours the
  // whole fish, eyes included.
  EXPECT_EQ(fish.GetSurface()->GetPointData()->GetScalars(), nullptr);
  double rgb[3];
  fish.GetActor()->GetProperty()->GetColor(rgb);
  EXPECT_NEAR(rgb[0], 0.0, 1e-5);
  EXPECT_NEAR(rgb[1], 0.5, 1e-5);
  EXPECT_NEAR(rgb[2], 0.5, 1e-5);
}

TEST_F(FishTest, HsiConversion)
{
  // Hue is a fraction of a full turn: 0 is red, 1/2 lies midway between green and blue, and 5/6
  // midway between blue and red. With saturation 0 each component equals the intensity, so the
  // grey row adds up to 1.2 and not 0.4.
  const struct
  {
    float H, S, I;
    double r, g, b;
  } cases[] = {
      {0.0f, 1.0f, 1.0f, 1, 0, 0},
      {0.5f, 1.0f, 1.0f, 0, 0.5, 0.5},
      {5.0f / 6.0f, 1.0f, 1.0f, 0.5, 0, 0.5},
      {0.3f, 0.0f, 0.4f, 0.4, 0.4, 0.4},
      {0.7f, 0.6f, 0.0f, 0, 0, 0},
  };
  // The fish is not built and HSI mode is off: SetColorHSI writes straight to the actor's
  // property, which exists from construction.
  Fish fish;
  for (const auto& c : cases) {
    fish.SetColorHSI(c.H, c.S, c.I);
    double rgb[3];
    fish.GetActor()->GetProperty()->GetColor(rgb);
    EXPECT_NEAR(rgb[0], c.r, 1e-5) << "H " << c.H << " S " << c.S << " I " << c.I;
    EXPECT_NEAR(rgb[1], c.g, 1e-5) << "H " << c.H << " S " << c.S << " I " << c.I;
    EXPECT_NEAR(rgb[2], c.b, 1e-5) << "H " << c.H << " S " << c.S << " I " << c.I;
  }
  // With some saturation the components add up to the intensity.
  for (float H : {0.1f, 0.45f, 0.8f}) {
    fish.SetColorHSI(H, 0.4f, 0.6f);
    double rgb[3];
    fish.GetActor()->GetProperty()->GetColor(rgb);
    EXPECT_NEAR(rgb[0] + rgb[1] + rgb[2], 0.6, 1e-5) << "H " << H;
  }
}

TEST_F(FishTest, ParametersStartAtTheDefaultsAndRefuseIndicesOutsideTheArray)
{
  // Each parameter gets its own value, 0.01 times its index, so a swapped or shifted copy would
  // show.
  float custom[17];
  for (int j = 0; j < 17; ++j) {
    custom[j] = 0.01f * j;
  }
  Fish::SetDefaults(custom);
  Fish fish;
  EXPECT_TRUE(std::equal(custom, custom + 17, fish.GetParams()));
  Fish::SetDefaults(kSettingsDefaults);
  EXPECT_FLOAT_EQ(fish.GetParams()[12], 0.12f) << "existing fish keep their values";
  EXPECT_FLOAT_EQ(Fish::GetDefaults()[12], 0.9f);

  // Drops earlier output so that the comparison below sees just the two refusals.
  console.Clear();
  // A copy is needed, since the parameters are read again through the same accessor after the
  // refused calls.
  const std::vector<float> before(fish.GetParams(), fish.GetParams() + 17);
  fish.SetParam(0.7f, 17);
  fish.SetParam(0.7f, -1);
  EXPECT_EQ(console.Out(),
            "Fish::SetParam(float value, int idx): index 17 is outside 0..16, nothing stored\n"
            "Fish::SetParam(float value, int idx): index -1 is outside 0..16, nothing stored\n");
  EXPECT_EQ(std::vector<float>(fish.GetParams(), fish.GetParams() + 17), before);

  fish.SetParam(1.5f, 12); // used as given, without clamping
  EXPECT_FLOAT_EQ(fish.GetColorRed(), 1.5f);
  fish.SetColorRGB(0, 0, 0);
}

TEST_F(FishTest, CounterIdsAndDestructorLines)
{
  // Restarts the count, so that the next fish gets id 1.
  Fish::InitNum();
  auto first = std::make_unique<Fish>();
  auto second = std::make_unique<Fish>();
  EXPECT_EQ(first->GetID(), 1);
  EXPECT_EQ(second->GetID(), 2);
  EXPECT_EQ(Fish::GetNumberOfFishes(), 2);
  EXPECT_FLOAT_EQ(first->GetSize(), 4.0f);
  console.Clear();
  second.reset();
  // The exact text and order of the two destructor lines are checked.
  EXPECT_EQ(console.Out(), "deleting params (~Fish)\nFish destructor done\n");
  EXPECT_EQ(Fish::GetNumberOfFishes(), 1);
  // The id is the live count plus one. After the second fish is gone one is left, so the third
  // gets id 2 again; ids therefore cannot serve as unique keys.
  Fish third; // ids follow the live count, so they repeat
  EXPECT_EQ(third.GetID(), 2);
  third.SetID(40);
  EXPECT_EQ(third.GetID(), 40);
  // The maximum size is also the size a new fish starts with, which is why the earlier fish had 4.
  Fish::SetMaxSize(6);
  Fish fourth;
  EXPECT_FLOAT_EQ(fourth.GetSize(), 6.0f);
}

TEST_F(FishTest, OffsetMovesTheActor)
{
  Fish fish;
  // The offset is kept in the fish and passed on to the actor. Small whole numbers are exact in
  // float and double, so they can be compared without a tolerance.
  fish.SetOffset(1.0f, 2.0f, 3.0f, false);
  EXPECT_EQ(fish.GetOffsetX(), 1.0f);
  EXPECT_EQ(fish.GetOffsetY(), 2.0f);
  EXPECT_EQ(fish.GetOffsetZ(), 3.0f);
  double* pos = fish.GetActor()->GetPosition();
  EXPECT_EQ(pos[0], 1.0);
  EXPECT_EQ(pos[1], 2.0);
  EXPECT_EQ(pos[2], 3.0);
  float xyz[3] = {-1.0f, 0.0f, 5.0f};
  // The array form has to move the actor as the three-value form does.
  fish.SetOffset(xyz, false);
  EXPECT_EQ(fish.GetActor()->GetPosition()[2], 5.0);
}

TEST_F(FishTest, ClassWideValues)
{
  EXPECT_EQ(Fish::GetNumberOfParameters(), 17);
  EXPECT_STREQ(Fish::GetDescFile(), "fishT.png");
  EXPECT_EQ(Fish::GetMinSize(), 4.0f);
  EXPECT_EQ(Fish::GetMaxSize(), 4.0f);
  const std::string desc = Fish::GetParameterDescription();
  std::vector<std::string> lines;
  std::stringstream in(desc);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 9u);
  // Newlines separate the lines and none follows the last, so splitting gives exactly nine.
  EXPECT_NE(desc.back(), '\n');
  EXPECT_EQ(lines[0], "p[1],p[4]: front upper point (length,angle)");
  EXPECT_EQ(lines[3], "p7,p[8]: front lower point ");
  EXPECT_EQ(lines[4], "p[9],p[1]0: rear lower point");
  EXPECT_EQ(lines[8], "p[1]7: size");
  // The text is compared character by character, including the bracket positions and the blank
  // that ends the fourth line.
  EXPECT_EQ(
      desc,
      "p[1],p[4]: front upper point (length,angle)\np[7],p4: rear upper point\n"
      "p5,p6: upper tail fin point\np7,p[8]: front lower point \np[9],p[1]0: rear lower point\n"
      "p[10],p[11]: lower tail fin point\np[1]3-p[1]5: r,g,b values\n"
      "p[14]: texture, if p[14] > 0.5\np[1]7: size");
  Fish::SetMinSize(3);
  EXPECT_EQ(Fish::GetMinSize(), 3.0f);
  // Put back by hand, because ResetClass leaves the minimum size alone.
  Fish::SetMinSize(4);
  // The form with 17 separate values replaces the defaults for the whole class until TearDown
  // restores them.
  Fish::SetDefaults(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17);
  EXPECT_EQ(Fish::GetDefaults()[0], 1.0f);
  EXPECT_EQ(Fish::GetDefaults()[16], 17.0f);
}

namespace {

// The corners of cell c of a mesh, each its point, normal and scalar, in the
// cell's order.
std::vector<float> Corners(const FishMesh& m, int c)
{
  // Corners are compared by value instead of by point index, so two meshes that number their
  // points differently can still match. A triangle gives 3 * 7 = 21 floats, and keeping the cell's
  // order checks the winding too.
  std::vector<float> out;
  const int* ids = m.polys.Cell(c);
  for (int k = 0; k < m.polys.Size(c); ++k) {
    const int p = ids[k];
    out.insert(out.end(), m.points.begin() + 3 * p, m.points.begin() + 3 * p + 3);
    out.insert(out.end(), m.normals.begin() + 3 * p, m.normals.begin() + 3 * p + 3);
    // A mesh without scalars, as in HSI mode, gets -1 here. The surface's scalars are 0, 1 and 2,
    // so a mesh that lost them cannot pass as equal.
    out.push_back(m.scalars.empty() ? -1.0f : m.scalars[p]);
  }
  return out;
}

// The body that a scene draws for a small fish is the body of its whole
// surface at level 0, triangle for triangle (points, normals and scalars
// bit for bit), whatever the class's level of detail, in RGB and HSI
// colours; prepared without a surface, the fish builds the same surface
// when asked.
TEST_F(FishTest, BodyIsTheWholeSurfacesBodyAtLevelZero)
{
  for (bool hsi : {false, true})
    for (int seed = 0; seed < 6; ++seed) {
      SCOPED_TRACE(std::string(hsi ? "HSI" : "RGB") + " seed " + std::to_string(seed));
      Fish::EnableHSI(hsi);
      Fish::SetLevelOfDetail(0);
      Fish whole;
      Shape(whole, seed);
      whole.SetSize(3.0f + seed, false);
      whole.Build();
      // This mesh belongs to the fish `whole` and is only referenced here, so that fish must live
      // until the comparisons are done. The level has to be 0 until the mesh has been built.
      const FishMesh& surface = *whole.GetMesh();
      // Seeds run through levels 0, 1 and 2, and BuildBody has to give 46 triangles at each of
      // them.
      Fish::SetLevelOfDetail(seed % 3);
      Fish small;
      Shape(small, seed);
      small.SetSize(3.0f + seed, false);
      small.Prepare();
      FishMesh body;
      small.BuildBody(body);
      // The eyes come first in the whole surface, the body's 46 triangles last.
      ASSERT_EQ(body.polys.Count(), 46);
      // Skips the eyes' triangles: a surface of 124 triangles has its body from triangle 78 on.
      const int first = surface.polys.Count() - 46;
      for (int c = 0; c < 46; ++c)
        EXPECT_EQ(Corners(body, c), Corners(surface, first + c)) << "triangle " << c;
      // The surface of the prepared fish is built when first asked for.
      Fish::SetLevelOfDetail(0);
      Fish prepared;
      Shape(prepared, seed);
      prepared.SetSize(3.0f + seed, false);
      prepared.Prepare();
      // Asking the prepared fish for its surface triggers the build, so the level must still be 0
      // at this point to match the other fish.
      EXPECT_EQ(FishReference::Difference(prepared.GetSurface(), whole.GetSurface()), "");
      double b[6];
      prepared.GetLocalBounds(b);
      const double* drawn = whole.GetSurface()->GetBounds();
      // Bounds are stored as a minimum and a maximum for each axis in turn, at 2k and 2k + 1. The
      // local bounds may be wider than the drawn surface but must not cut into it.
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(b[2 * k], drawn[2 * k]);
        EXPECT_GE(b[2 * k + 1], drawn[2 * k + 1]);
      }
    }
}

} // namespace

// A scene says how its map and data met: raw data on a map of standardized
// data win as the standardized data would (the fish keep the values as
// loaded), wider data and a crowded node are named, tuples without values
// are counted, missing values show at the parameter's middle and the pick
// panel says "missing" and the tuple's name.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QFrame>
#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "data/DataTransform.h"
#include "data/MissingValues.h"
#include "data/Normalizer.h"
#include "data/TupleNames.h"
#include "data/WinnerScan.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/DisplayScaling.h"
#include "scene/PickReport.h"
#include "scene/Renderer.h"
#include "scene/SceneContents.h"
#include "scene/SceneLegend.h"
#include "scene/ScenePicker.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"

namespace {

// Creates the one renderer on the first call and hands back the same one afterwards. The frame is
// static and not deleted here, so it lives on across tests; if the renderer has been deleted in
// between, a new one is created on that same frame.
Renderer* TheRenderer()
{
  static QFrame* frame = new QFrame();
  if (!Renderer::GetMe()) {
    ConsoleCapture quiet;
    Renderer::Create(frame);
  }
  return Renderer::GetMe();
}

// Fills a named array from value(tuple, component). The parameter is a plain function pointer, so
// a lambda passed here must capture nothing.
vtkSmartPointer<vtkFloatArray> Named(const std::string& name, int tuples,
                                     const std::vector<std::string>& components,
                                     float (*value)(int, int))
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name.c_str());
  a->SetNumberOfComponents(int(components.size()));
  a->SetNumberOfTuples(tuples);
  for (std::size_t c = 0; c < components.size(); ++c)
    a->SetComponentName(vtkIdType(c), components[c].c_str());
  for (int k = 0; k < tuples; ++k)
    for (int c = 0; c < int(components.size()); ++c)
      a->SetTypedComponent(k, c, value(k, c));
  return a;
}

// Three groups in units far apart.
float Raw(int k, int c)
{
  // The group steps exceed the spread, so the groups never overlap: alcohol centres on 12, 13 and
  // 14 with at most 0.3 either way, magnesium on 90, 100 and 110 with at most 4. The sine makes
  // the spread vary from tuple to tuple yet come out the same on each run.
  const float group = float(k % 3);
  const float spread = std::sin(1.3f * k + c);
  return c == 0   ? 12 + group + 0.3f * spread
         : c == 1 ? 90 + 10 * group + 4 * spread
                  : 0.8f + 0.2f * group + 0.05f * spread;
}

// Keeps anything printed while a record is destroyed out of the test's output.
struct QuietDelete
{
  void operator()(Settings* set) const
  {
    ConsoleCapture quiet;
    delete set;
  }
};
using RecordPtr = std::unique_ptr<Settings, QuietDelete>;

RecordPtr Record(const std::string& som, const std::string& data)
{
  ConsoleCapture quiet;
  RecordPtr set(new Settings());
  set->setVisType(1);
  set->setSomDS(som);
  set->setDataset(data);
  // Component first, parameter second: component 0 drives parameter 3, which the missing-value
  // test reads back from the fish.
  set->setMapping(0, 3);
  set->setMapping(1, 12);
  set->setDisplayScaling(true);
  return set;
}

std::vector<std::string> KeyLines()
{
  return TheRenderer()->GetLegend()->GetKeyLines();
}

// Matches a whole line, not a part of one; lines with varying numbers need a search of their own.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each test starts with an empty store, adds its arrays through Store and draws through Render,
// which leaves the console text of that render in `said`. The renderer itself is shared by the
// tests.
class MapAndDataScene : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
  }
  void TearDown() override
  {
    ConsoleCapture quiet;
    // Draws a record that names no data sets while the store still exists, so the test's scene is
    // replaced before its data sets go.
    RecordPtr none(new Settings());
    none->setVisType(3);
    TheRenderer()->Render(none.get());
    DSContainer::Delete();
  }
  void Store(vtkFloatArray* a, format type, int w = -1, int h = -1)
  {
    ConsoleCapture quiet;
    DSContainer::GetMe()->AddDS(a, w, h, type);
  }
  void Render(Settings* set)
  {
    ConsoleCapture console;
    TheRenderer()->Render(set);
    // Read before the capture ends. If the render throws, `said` keeps the text of the render
    // before.
    said = console.Out();
  }
  std::string said;
};

} // namespace

TEST_F(MapAndDataScene, RawDataWinAsTheStandardizedDataAndTheLegendSaysSo)
{
  auto raw = Named("wine", 90, {"alcohol", "magnesium", "hue"}, Raw);
  auto standardized = vtkSmartPointer<vtkFloatArray>::New();
  Normalizer::standardize(raw, standardized, 0, 2);
  // A 4 x 3 map in standardized units: every fourth standardized tuple.
  auto map = vtkSmartPointer<vtkFloatArray>::New();
  map->SetName("map");
  map->SetNumberOfComponents(3);
  map->SetNumberOfTuples(12);
  map->CopyComponentNames(raw);
  // Node n takes standardized tuple 7n, from 0 up to 77 of the 90. As 7 leaves 1 when divided by
  // 3, the nodes run through the three groups in turn, four nodes to each.
  for (int n = 0; n < 12; ++n)
    for (int c = 0; c < 3; ++c)
      map->SetTypedComponent(n, c, standardized->GetTypedComponent(7 * n, c));
  // The map carries the standardization that made its training data, so the render can apply it to
  // the raw tuples. Without it, as in the second half of the test, raw values meet standardized
  // prototypes.
  DataTransform t = DataTransform::Get(standardized);
  t.trainedOn = "wine standardized";
  DataTransform::Set(map, t);
  Store(map, SOM, 4, 3);
  Store(raw, DATA);

  auto set = Record("map", "wine");
  Render(set.get());
  EXPECT_TRUE(Has(KeyLines(), "data standardized as the map was trained"));
  EXPECT_NE(said.find("data standardized as the map was trained\n"), std::string::npos);
  // The reference: winners of data standardized beforehand, which the scene drawn from the raw
  // data must reproduce node by node.
  const std::vector<int> expected = WinnerScan::Find(map, standardized, 3, true);
  for (int n = 0; n < 12; ++n) {
    FishCloud* cloud = TheRenderer()->GetGlyph(n)->GetCloud();
    int fish = 0;
    for (int k = 0; k < 90; ++k)
      fish += expected[std::size_t(k)] == n ? 1 : 0;
    // Its tuples and its prototype.
    EXPECT_EQ(cloud->GetNumberOfGlyphs(), fish + 1) << "node " << n;
  }
  // The fish show the values as loaded: alcohol scaled over its own range.
  EXPECT_GT(TheRenderer()->GetDisplayScaling().Scaled(0, 13.0f), 0.2f);

  // The same data without the transform recorded win elsewhere: most on one node.
  DataTransform::Remove(map);
  // Raw magnesium of 86 to 114 now outweighs the rest of the distance to prototypes only a few
  // units from zero, so the nodes with the largest magnesium value draw nearly all tuples.
  Render(set.get());
  EXPECT_FALSE(Has(KeyLines(), "data standardized as the map was trained"));
  const std::vector<std::string> lines = KeyLines();
  // The percentage and the node depend on the data, so only the fixed wording around them is
  // checked.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find(" % of tuples win node (") != std::string::npos &&
           l.find("): are the map and the data in the same units?") != std::string::npos;
  })) << said;
}

TEST_F(MapAndDataScene, MissingValuesAreDrawnAtTheMiddleAndNamedInThePickPanel)
{
  // Map and data both stay within 0 and 1, at most 13/14 and 12/14, so they agree in scale and
  // only the gaps and the fourth component set this scene apart.
  auto map = Named("map", 12, {"a", "b", "c"}, [](int k, int c) { return float(k + c) / 14; });
  auto data = Named("cars", 30, {"a", "b", "c", "d"},
                    [](int k, int c) { return float((k * 7 + c * 3) % 13) / 14; });
  MissingValues::Mark(data);
  const float gap = std::nanf("");
  // Tuple 4 misses component 0 (a mapped one); tuples 9 and 20 miss all
  // the map's components.
  data->SetTypedComponent(4, 0, gap);
  // Tuples 9 and 20 keep their value in d, but the map has only three components, so nothing is
  // left to find a winner by. They are the 2 of 30 not drawn, leaving 28.
  for (int c = 0; c < 3; ++c) {
    data->SetTypedComponent(9, c, gap);
    data->SetTypedComponent(20, c, gap);
  }
  std::vector<std::string> names;
  for (int k = 0; k < 30; ++k)
    names.push_back("car " + std::to_string(k));
  TupleNames::SetTexts(data, names);
  Store(map, SOM, 4, 3);
  Store(data, DATA);

  auto set = Record("map", "cars");
  Render(set.get());
  const std::vector<std::string> lines = KeyLines();
  EXPECT_TRUE(Has(lines, "winners from the first 3 of 4 components"));
  EXPECT_TRUE(Has(lines, "2 tuples have no values: not drawn"));
  EXPECT_NE(said.find("2 tuples have no values: not drawn\n"), std::string::npos);
  EXPECT_EQ(TheRenderer()->GetTotalTuples(), 28);

  // Tuple 4's fish: component 0 drives parameter 3, at its middle.
  const std::vector<int> winners = WinnerScan::Find(map, data, 3, true);
  const int node = winners[4];
  // The node is used as an index from here on, so a tuple without a winner must stop the test.
  ASSERT_GE(node, 0);
  FishCloud* cloud = TheRenderer()->GetGlyph(node)->GetCloud();
  // Fish stand in their cloud in tuple order, so the number of earlier tuples the same node wins
  // is tuple 4's index. If the node also wins tuple 1 and no other before it, tuple 4 is fish 1.
  int fish = 0;
  for (int k = 0; k < 4; ++k)
    fish += winners[std::size_t(k)] == node ? 1 : 0;
  EXPECT_FLOAT_EQ(cloud->GetSingle(fish)->GetParams()[3], 0.5f);

  // The pick and the scene's contents are put together by hand, so the text is tested without a
  // click. On this map four nodes wide, node 6 would be column 2, row 1.
  ScenePick pick;
  pick.what = ScenePick::Fish;
  pick.node = node;
  pick.column = node % 4;
  pick.row = node / 4;
  SceneContents contents;
  contents.visType = 1;
  contents.som = "map";
  contents.data = "cars";
  // Indexed by parameter and holding the component, the reverse of setMapping's arguments:
  // parameter 3 shows component 0.
  contents.mapping = {-1, -1, -1, 0};
  contents.nodeTuples.assign(12, {});
  // Only tuple 4 is listed for the node, so it is fish 0 here, whatever its index in the drawn
  // cloud.
  contents.nodeTuples[std::size_t(node)] = {4};
  ASSERT_TRUE(contents.FishOf(node, 0, pick.fish));
  const std::string text = PickReport::Describe(pick, contents, nullptr);
  EXPECT_NE(text.find("tuple 4\nname: car 4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0 a: missing   [3 "), std::string::npos) << text;
  EXPECT_NE(text.find("distance to the node's prototype: "), std::string::npos) << text;

  // Unmarked, the same NaN is a value that is not finite: refused as before.
  MissingValues::Mark(data, false);
  ConsoleCapture quiet;
  EXPECT_THROW(TheRenderer()->Render(set.get()), Renderer::IncompatibleDataException);
}

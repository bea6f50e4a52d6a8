// shoalmark-test: shows-windows (takes turns with the other window tests on the shared display)
// Data in the units the map was trained in: display scaling (the fish see
// each mapped component scaled to [0, 1], the winners the values as loaded)
// and normalising a map and its data by one transform.
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QFrame>
#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "data/Normalizer.h"
#include "scene/DisplayScaling.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Renderer.h"
#include "scene/SceneLegend.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"
#include "support/FloatArrayValues.h"

namespace {

using Values = std::function<float(int tuple, int component)>;

Renderer* TheRenderer()
{
  static QFrame* frame = new QFrame();
  if (!Renderer::GetMe()) {
    ConsoleCapture quiet;
    Renderer::Create(frame);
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

void RenderQuietly(Settings* set)
{
  ConsoleCapture quiet;
  TheRenderer()->Render(set);
}

// Units far from [0, 1], different for every component: component c of
// tuple k in about 100·(c+1)·[1, 9].
float Units(int k, int c)
{
  return 100.0f * (c + 1) * (5.0f + 4.0f * std::sin(0.9f * k + 1.7f * c));
}

float Expected(float v, float min, float max)
{
  return max > min ? static_cast<float>((double(v) - min) / (double(max) - min)) : 0.5f;
}

class ValuesAsLoaded : public ::testing::Test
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
    auto none = Record(3, "no dataset");
    RenderQuietly(none.get());
    ConsoleCapture quiet;
    DSContainer::Delete();
  }
};

TEST(DisplayScaling, ScalesMappedComponentsByTheirRangeOverEveryArrayMeasured)
{
  // Parameters 0 and 5 show component 2, parameter 3 component 0, parameter
  // 4 component 1 (constant), parameter 7 component 3, which only `b` has.
  const int mapping[8] = {2, -1, -1, 0, 1, 2, -1, 3};
  DisplayScaling scaling(mapping, 8);
  EXPECT_FALSE(scaling.IsEmpty());
  auto a = MakeFloatArray(3, {10, 7, -4, 30, 7, 6});
  auto b = MakeFloatArray(4, {20, 7, 1, 100, 50, 7, 16, 200, 99, 99, 99, 99});
  scaling.Measure(a, a->GetNumberOfTuples());
  scaling.Measure(b, 2); // the third tuple of b is not part of the scene
  float lo = 0, hi = 0;
  ASSERT_TRUE(scaling.Range(0, lo, hi));
  EXPECT_EQ(lo, 10.0f);
  EXPECT_EQ(hi, 50.0f);
  ASSERT_TRUE(scaling.Range(2, lo, hi));
  EXPECT_EQ(lo, -4.0f);
  EXPECT_EQ(hi, 16.0f);
  ASSERT_TRUE(scaling.Range(3, lo, hi));
  EXPECT_EQ(lo, 100.0f);
  EXPECT_EQ(hi, 200.0f);
  EXPECT_FALSE(scaling.Range(4, lo, hi));

  scaling.Apply(b);
  const std::vector<float> want = {0.25f, 0.5f, 0.25f, 0.0f, 1.0f, 0.5f, 1.0f, 1.0f,
                                   // beyond the measured range: held at the ends
                                   1.0f, 0.5f, 1.0f, 0.0f};
  const std::vector<float> got = FloatArrayValues(b);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_FLOAT_EQ(got[i], want[i]) << "value " << i;
  EXPECT_FLOAT_EQ(scaling.Scaled(0, 30.0f), 0.5f);
  EXPECT_FLOAT_EQ(scaling.Scaled(4, 30.0f), 30.0f) << "not mapped: unchanged";

  // No scaling: nothing changes.
  DisplayScaling none;
  EXPECT_TRUE(none.IsEmpty());
  auto c = MakeFloatArray(2, {300, -2});
  none.Apply(c);
  EXPECT_EQ(FloatArrayValues(c), (std::vector<float>{300, -2}));
}

// Data and map in their own units, shown as data above the SOM: the
// winners are those of the values as loaded, every fish parameter lies in
// [0, 1], and each is its value scaled by the component's range over the
// data and the prototypes. Without scaling the same record is out of range.
TEST_F(ValuesAsLoaded, DataAboveSomKeepsTheWinnersAndScalesTheFish)
{
  vtkFloatArray* som = Add("som", 12, 3, Units, SOM, 4, 3);
  vtkFloatArray* data = Add(
      "data", 60, 3, [](int k, int c) { return Units(3 * k + 1, c) * 0.9f + 20.0f; }, DATA);
  auto set = Record(1, "som", "data");
  set->setMapping(0, 3);  // component 0 drives parameter 3
  set->setMapping(2, 12); // component 2 the red
  set->setMapping(2, 7);
  {
    ConsoleCapture quiet;
    EXPECT_THROW(TheRenderer()->Render(set.get()), Renderer::ValuesOutOfRangeException);
  }
  set->setDisplayScaling(true);
  RenderQuietly(set.get());

  Renderer* r = TheRenderer();
  const DisplayScaling& scaling = r->GetDisplayScaling();
  float lo[3], hi[3];
  for (int c : {0, 2}) {
    ASSERT_TRUE(scaling.Range(c, lo[c], hi[c])) << c;
    float wantLo = std::numeric_limits<float>::max(), wantHi = -wantLo;
    for (vtkFloatArray* a : {som, data})
      for (vtkIdType k = 0; k < a->GetNumberOfTuples(); ++k) {
        wantLo = std::min(wantLo, a->GetTypedComponent(k, c));
        wantHi = std::max(wantHi, a->GetTypedComponent(k, c));
      }
    EXPECT_EQ(lo[c], wantLo) << "in the data's own units";
    EXPECT_EQ(hi[c], wantHi);
  }
  EXPECT_FALSE(scaling.Range(1, lo[1], hi[1])) << "component 1 drives no parameter";

  const std::vector<int> winners = Renderer::FindWinnersSequential(som, data, 3, true);
  std::vector<std::vector<int>> won(12);
  for (size_t k = 0; k < winners.size(); ++k)
    won[static_cast<size_t>(winners[k])].push_back(static_cast<int>(k));
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    FishCloud* cloud = r->GetGlyph(i)->GetCloud();
    ASSERT_NE(cloud, nullptr);
    ASSERT_EQ(cloud->GetNumberOfGlyphs(), static_cast<int>(won[i].size()) + 1);
    for (int j = 0; j < cloud->GetNumberOfGlyphs(); ++j) {
      const bool prototype = j == static_cast<int>(won[i].size());
      vtkFloatArray* from = prototype ? som : data;
      const vtkIdType k = prototype ? i : won[i][j];
      const float* p = cloud->GetSingle(j)->GetParams();
      for (int q = 0; q < 17; ++q)
        EXPECT_TRUE(p[q] >= 0.0f && p[q] <= 1.0f) << "parameter " << q << ": " << p[q];
      EXPECT_FLOAT_EQ(p[3], Expected(from->GetTypedComponent(k, 0), lo[0], hi[0]));
      EXPECT_FLOAT_EQ(p[12], Expected(from->GetTypedComponent(k, 2), lo[2], hi[2]));
      EXPECT_EQ(p[7], p[12]);
    }
  }
  // The legend tells what 0 and 1 of each parameter stand for, in the data's units.
  auto range = [&](int c) {
    char text[64];
    std::snprintf(text, sizeof text, ": %.4g to %.4g", lo[c], hi[c]);
    return std::string(text);
  };
  const std::vector<std::string> key = r->GetLegend()->GetKeyLines();
  ASSERT_EQ(key.size(), 3u);
  auto endsIn = [](const std::string& line, const std::string& end) {
    return line.size() >= end.size() &&
           line.compare(line.size() - end.size(), end.size(), end) == 0;
  };
  EXPECT_EQ(key[0].find("rear upper angle 3 <- "), 0u) << key[0];
  EXPECT_TRUE(endsIn(key[0], range(0))) << key[0];
  EXPECT_TRUE(endsIn(key[1], range(2))) << key[1];
  EXPECT_TRUE(endsIn(key[2], range(2))) << key[2];

  // The store keeps the values as loaded.
  EXPECT_EQ(data->GetTypedComponent(0, 0), Units(1, 0) * 0.9f + 20.0f);
}

// Single glyphs take the map's range; the extra data of type 2 its own over
// the tuples shown. A constant component gives 0.5. Scaling off again: the
// values as they are.
TEST_F(ValuesAsLoaded, SingleGlyphsAndExtraDataTakeTheirOwnRanges)
{
  Add(
      "som", 6, 2, [](int k, int c) { return c == 0 ? 10.0f * k : 42.0f; }, SOM, 3, 2);
  Add(
      "data", 5, 2, [](int k, int) { return 10.0f * k; }, DATA);
  // Tuple 5 of the extra data goes with no data tuple: it is not shown.
  Add(
      "extra", 6, 1, [](int k, int) { return k == 5 ? 1e6f : -3.0f + k; }, DATA);

  auto single = Record(0, "som");
  single->setMapping(0, 0);
  single->setMapping(1, 1);
  single->setDisplayScaling(true);
  RenderQuietly(single.get());
  Renderer* r = TheRenderer();
  for (int i = 0; i < 6; ++i) {
    const float* p = r->GetGlyph(i)->GetCloud()->GetSingle(0)->GetParams();
    EXPECT_FLOAT_EQ(p[0], i / 5.0f) << i;
    EXPECT_FLOAT_EQ(p[1], 0.5f) << "constant component, node " << i;
  }

  auto extra = Record(2, "som", "data", "extra");
  extra->setMapping(0, 12);
  extra->setDisplayScaling(true);
  RenderQuietly(extra.get());
  float lo = 0, hi = 0;
  ASSERT_TRUE(r->GetDisplayScaling().Range(0, lo, hi));
  EXPECT_EQ(lo, -3.0f);
  EXPECT_EQ(hi, 1.0f);
  int fish = 0;
  for (int i = 0; i < 6; ++i) {
    FishCloud* cloud = r->GetGlyph(i)->GetCloud();
    for (int j = 0; cloud && j < cloud->GetNumberOfGlyphs(); ++j, ++fish) {
      const float red = cloud->GetSingle(j)->GetParams()[12];
      EXPECT_TRUE(red >= 0.0f && red <= 1.0f) << red;
    }
  }
  EXPECT_EQ(fish, 5);

  single->setDisplayScaling(false);
  single->setMapping(-1, 1);
  Add(
      "som in range", 6, 1, [](int k, int) { return 0.1f * k; }, SOM, 3, 2);
  single->setSomDS("som in range");
  RenderQuietly(single.get());
  EXPECT_TRUE(r->GetDisplayScaling().IsEmpty());
  ASSERT_EQ(r->GetLegend()->GetKeyLines().size(), 1u);
  EXPECT_EQ(r->GetLegend()->GetKeyLines()[0].find(" to "), std::string::npos);
  EXPECT_FLOAT_EQ(r->GetGlyph(4)->GetCloud()->GetSingle(0)->GetParams()[0], 0.4f);
}

// Scaling takes any finite value, but a NaN or infinity a fish would show is
// still refused, by where it is, before the old scene is touched.
TEST_F(ValuesAsLoaded, NotFiniteMappedValuesAreStillRefused)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Add("som", 4, 2, Units, SOM, 2, 2);
  Add(
      "data", 8, 3, [nan](int k, int c) { return c == 2 && k == 6 ? nan : Units(k, c); }, DATA);
  Add(
      "extra", 8, 2,
      [](int k, int c) { return c == 1 && k == 3 ? std::numeric_limits<float>::infinity() : 7.0f; },
      DATA);
  auto good = Record(0, "som");
  good->setMapping(1, 0);
  good->setDisplayScaling(true);
  RenderQuietly(good.get());
  GlyphWrapper* before = TheRenderer()->GetGlyph(0);

  struct Case
  {
    RecordPtr record;
    std::string reason;
  };
  std::vector<Case> cases;
  cases.push_back({Record(1, "som", "data"),
                   "the data set \"data\" has a value that is not a finite number (nan) at tuple "
                   "6, component 2"});
  cases.push_back({Record(2, "som", "data", "extra"),
                   "the extra data set \"extra\" has a value that is not a finite number (inf) at "
                   "tuple 3, component 1"});
  for (Case& c : cases) {
    c.record->setMapping(c.record->getVisType() == 1 ? 2 : 1, 5);
    c.record->setDisplayScaling(true);
    ConsoleCapture quiet;
    try {
      TheRenderer()->Render(c.record.get());
      ADD_FAILURE() << c.reason << ": rendered";
    } catch (const Renderer::IncompatibleDataException& e) {
      EXPECT_EQ(e.reason(), c.reason);
    }
    EXPECT_EQ(TheRenderer()->GetGlyph(0), before);
  }
}

// Normalising a map and its data by one transform: one factor for every
// component (normalise all, the ranges of both) leaves every winner as it
// was; a factor per component (normalise each column) weighs the components
// anew and moves tuples to other nodes.
TEST(SharedNormalisation, OneFactorKeepsTheWinnersAFactorPerComponentDoesNot)
{
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float scales[4] = {1.0f, 50.0f, 1000.0f, 3.0f};
  auto make = [&](int tuples) {
    std::vector<float> v(static_cast<size_t>(tuples) * 4);
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = scales[i % 4] * unit(random) - 7.0f;
    return MakeFloatArray(4, v);
  };
  auto som = make(30);
  auto data = make(400);
  const std::vector<vtkFloatArray*> both = {som, data};
  const std::vector<int> asLoaded = Renderer::FindWinners(som, data, 4, true);

  ConsoleCapture quiet;
  vtkNew<vtkFloatArray> somAll, dataAll;
  Normalizer::normAllFrom(both, som, somAll, 0, 3, 0, 1);
  Normalizer::normAllFrom(both, data, dataAll, 0, 3, 0, 1);
  EXPECT_EQ(Renderer::FindWinners(somAll, dataAll, 4, true), asLoaded);
  EXPECT_EQ(Renderer::FindWinners(somAll, dataAll, 4, false),
            Renderer::FindWinners(som, data, 4, false));

  vtkNew<vtkFloatArray> somEach, dataEach;
  Normalizer::allElementsFrom(both, som, somEach, 0, 3, 0, 1);
  Normalizer::allElementsFrom(both, data, dataEach, 0, 3, 0, 1);
  const std::vector<int> perComponent = Renderer::FindWinners(somEach, dataEach, 4, true);
  int moved = 0;
  for (size_t k = 0; k < asLoaded.size(); ++k)
    moved += perComponent[k] != asLoaded[k];
  EXPECT_GT(moved, 0);

  // The smallest case: (7, 40) is nearer (0, 0) than (10, 100) as loaded and
  // after one factor, but nearer (1, 1) once each component has its own.
  auto map2 = MakeFloatArray(2, {0, 0, 10, 100});
  auto tuple = MakeFloatArray(2, {7, 40});
  const std::vector<vtkFloatArray*> pair = {map2, tuple};
  EXPECT_EQ(Renderer::FindWinners(map2, tuple, 2, true), std::vector<int>{0});
  vtkNew<vtkFloatArray> m, t;
  Normalizer::normAllFrom(pair, map2, m, 0, 1, 0, 1);
  Normalizer::normAllFrom(pair, tuple, t, 0, 1, 0, 1);
  EXPECT_EQ(Renderer::FindWinners(m, t, 2, true), std::vector<int>{0});
  Normalizer::allElementsFrom(pair, map2, m, 0, 1, 0, 1);
  Normalizer::allElementsFrom(pair, tuple, t, 0, 1, 0, 1);
  EXPECT_EQ(Renderer::FindWinners(m, t, 2, true), std::vector<int>{1});
}

} // namespace

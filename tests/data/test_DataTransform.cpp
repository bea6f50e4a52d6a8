// The transform a set was made by: recorded by the normaliser and the
// trainer, saved beside native files, in SOM_PAK comments, read back, and
// applied to raw data as the map was trained.
#include "data/CompanionFile.h"
#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "data/DataTransform.h"
#include "data/MapFit.h"
#include "data/MissingValues.h"
#include "data/Normalizer.h"
#include "data/SomPakFile.h"
#include "data/SomTrainer.h"
#include "data/TopologyFile.h"
#include "data/TransformFile.h"
#include "data/WinnerScan.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

vtkSmartPointer<vtkFloatArray> Make(const std::string& name, int components,
                                    const std::vector<float>& values)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name.c_str());
  a->SetNumberOfComponents(components);
  a->SetNumberOfTuples(vtkIdType(values.size()) / components);
  for (std::size_t n = 0; n < values.size(); ++n)
    a->SetValue(vtkIdType(n), values[n]);
  return a;
}

std::vector<float> Values(vtkFloatArray* a)
{
  std::vector<float> v(a->GetPointer(0), a->GetPointer(0) + a->GetNumberOfValues());
  for (float& x : v)
    if (std::isnan(x))
      x = -999.0f;
  return v;
}

// Three clusters in units far apart: alcohol around 13, magnesium around 100.
vtkSmartPointer<vtkFloatArray> Wine(int tuples, unsigned seed)
{
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName("wine");
  a->SetNumberOfComponents(3);
  a->SetNumberOfTuples(tuples);
  a->SetComponentName(0, "alcohol");
  a->SetComponentName(1, "magnesium");
  a->SetComponentName(2, "hue");
  for (int k = 0; k < tuples; ++k) {
    const int c = k % 3;
    a->SetTypedComponent(k, 0, 12.0f + c + 0.3f * noise(random));
    a->SetTypedComponent(k, 1, 90.0f + 10.0f * c + 4.0f * noise(random));
    a->SetTypedComponent(k, 2, 0.8f + 0.2f * c + 0.05f * noise(random));
  }
  return a;
}

class DataTransformTest : public ::testing::Test
{
protected:
  void TearDown() override { DSContainer::Delete(); }
  ScratchDir dir;
};

} // namespace

// R: scale(c(1, 2, 3, 4)) gives (x - 2.5) / 1.290994 (sd with n - 1);
// missing values take no part and stay missing; a constant column loses
// its mean only.
TEST_F(DataTransformTest, StandardizingFollowsRsScale)
{
  auto data = Make("d", 3, {1, 5, 7, 2, 5, std::nanf(""), 3, 5, 9, 4, 5, 10});
  MissingValues::Mark(data);
  auto out = vtkSmartPointer<vtkFloatArray>::New();
  Normalizer::standardize(data, out, 0, 2);
  const double sd0 = std::sqrt(5.0 / 3.0); // R: sd(1:4)
  const double sd2 = std::sqrt(((7 - 26 / 3.0) * (7 - 26 / 3.0) + (9 - 26 / 3.0) * (9 - 26 / 3.0) +
                                (10 - 26 / 3.0) * (10 - 26 / 3.0)) /
                               2.0);
  const std::vector<float> expected = {float((1 - 2.5) / sd0), 0, float((7 - 26 / 3.0) / sd2),
                                       float((2 - 2.5) / sd0), 0, -999,
                                       float((3 - 2.5) / sd0), 0, float((9 - 26 / 3.0) / sd2),
                                       float((4 - 2.5) / sd0), 0, float((10 - 26 / 3.0) / sd2)};
  EXPECT_EQ(Values(out), expected);
  EXPECT_TRUE(MissingValues::Marked(out));
  EXPECT_NEAR(sd0, 1.2909944487358056, 1e-15);

  const DataTransform t = DataTransform::Get(out);
  ASSERT_EQ(t.steps.size(), 1u);
  EXPECT_EQ(t.steps[0].method, DataTransform::Method::Standardize);
  EXPECT_EQ(t.steps[0].source, "d");
  EXPECT_EQ(t.steps[0].a, (std::vector<double>{2.5, 5, 26 / 3.0}));
  EXPECT_EQ(t.steps[0].b, (std::vector<double>{sd0, 1, sd2}));
  EXPECT_EQ(t.Verb(), "standardized");

  // "Use the statistics of": another set's means and deviations.
  auto test = Make("test", 3, {2.5, 5, 26 / 3.0f});
  auto scaled = vtkSmartPointer<vtkFloatArray>::New();
  Normalizer::standardizeFrom({data}, test, scaled, 0, 2);
  EXPECT_EQ(Values(scaled), (std::vector<float>{0, 0, float((26 / 3.0f - 26 / 3.0) / sd2)}));
  EXPECT_EQ(DataTransform::Get(scaled).steps[0].statisticsOf, (std::vector<std::string>{"d"}));
}

// Applied to the raw values, every recorded step gives the normaliser's own
// values bit for bit, and a second step follows the first.
TEST_F(DataTransformTest, RecordedStepsGiveTheNormalisersValues)
{
  auto data = Wine(60, 3);
  data->SetValue(7, std::nanf(""));
  MissingValues::Mark(data);
  auto other = Wine(20, 4);
  using Routine = std::function<void(vtkFloatArray*, vtkFloatArray*)>;
  const std::vector<std::pair<const char*, Routine>> routines = {
      {"byTuple",
       [](vtkFloatArray* d, vtkFloatArray* o) { Normalizer::byTuple(d, o, 0, 2, 0, 1); }},
      {"oneElement",
       [](vtkFloatArray* d, vtkFloatArray* o) { Normalizer::oneElement(d, o, 1, 0, 2); }},
      {"allElements",
       [](vtkFloatArray* d, vtkFloatArray* o) { Normalizer::allElements(d, o, 0, 1, 0.1f, 1); }},
      {"normAll",
       [](vtkFloatArray* d, vtkFloatArray* o) { Normalizer::normAll(d, o, 0, 2, 0, 1); }},
      {"allElementsFrom",
       [&](vtkFloatArray* d, vtkFloatArray* o) {
         Normalizer::allElementsFrom({d, other}, d, o, 0, 2, 0, 1);
       }},
      {"standardize",
       [](vtkFloatArray* d, vtkFloatArray* o) { Normalizer::standardize(d, o, 1, 2); }},
  };
  for (const auto& [name, routine] : routines) {
    SCOPED_TRACE(name);
    auto made = vtkSmartPointer<vtkFloatArray>::New();
    std::ostringstream quiet;
    std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
    routine(data, made);
    std::cout.rdbuf(old);
    const DataTransform t = DataTransform::Get(made);
    ASSERT_EQ(t.steps.size(), 1u);
    EXPECT_EQ(Values(t.Apply(data)), Values(made));
    // Through its text and back.
    EXPECT_EQ(Values(DataTransform::Parse(t.Text()).Apply(data)), Values(made));

    // A second step after the first: the chain from the raw data.
    made->SetName("wine made");
    auto twice = vtkSmartPointer<vtkFloatArray>::New();
    Normalizer::standardize(made, twice, 0, 2);
    const DataTransform both = DataTransform::Get(twice);
    ASSERT_EQ(both.steps.size(), 2u);
    EXPECT_EQ(both.steps[0].source, "wine");
    EXPECT_EQ(both.steps[1].source, "wine made");
    EXPECT_EQ(Values(both.Apply(data)), Values(twice));
    EXPECT_TRUE(t.PrefixOf(both));
    EXPECT_EQ(Values(both.Apply(made, 1)), Values(twice));
  }
}

// The core of kohonen's predict rule: a map trained on standardized data
// finds the winners of the raw data as those of the standardized data,
// after the transform went through a native save (companion) and a SOM_PAK
// codebook (comments) and back.
TEST_F(DataTransformTest, RawDataWinOnAStandardizedMapAsTheStandardizedData)
{
  DSContainer* store = DSContainer::GetMe();
  auto raw = Wine(300, 9);
  auto standardized = vtkSmartPointer<vtkFloatArray>::New();
  Normalizer::standardize(raw, standardized, 0, 2);
  standardized->SetName("wine standardized");
  SomTrainer::Options options;
  options.width = 6;
  options.height = 5;
  options.hexagonal = true;
  options.epochs = 20;
  const SomTrainer::Result trained = SomTrainer::Train(standardized, options);
  vtkFloatArray* map = trained.codebook;
  map->SetName("map");
  EXPECT_EQ(MapFit::TrainedOn(map), "wine standardized");
  EXPECT_TRUE(DataTransform::Get(map).SameSteps(DataTransform::Get(standardized)));
  store->AddDS(map, 6, 5, SOM, MapTopology::Hexagonal);

  const std::vector<int> expected = WinnerScan::Find(map, standardized, 3, true);
  // On the raw data as they are the winners crowd: the units differ.
  const std::vector<int> asLoaded = WinnerScan::Find(map, raw, 3, true);
  EXPECT_NE(asLoaded, expected);
  EXPECT_NE(MapFit::CrowdedNode(asLoaded, 6, 30), "");

  const std::string native = dir.Path("map.sm");
  DataSetFiles::SaveNative(native, "map");
  EXPECT_EQ(ScratchDir::Read(TransformFile::PathFor(native)),
            CompanionFile::TieLine(CompanionFile::Of(native)) + DataTransform::Get(map).Text());
  EXPECT_EQ(ScratchDir::Read(TopologyFile::PathFor(native)),
            CompanionFile::TieLine(CompanionFile::Of(native)) + "hexagonal\n");
  const std::string codebook = dir.Path("map.cod");
  SomPakFile::SaveCodebook(codebook, "map");
  EXPECT_NE(ScratchDir::Read(codebook).find("\n#t ShoalMark transform 1\n#t trained-on wine "
                                            "standardized\n#t step standardize 0 2\n"),
            std::string::npos);
  for (const std::string& path : {native, codebook}) {
    SCOPED_TRACE(path);
    const std::vector<DataSetFiles::Set> back = DataSetFiles::Read(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].topology, MapTopology::Hexagonal);
    const MapFit::Report fit = MapFit::Check(back[0].array, raw);
    EXPECT_TRUE(fit.transformed);
    EXPECT_EQ(fit.Notes(), (std::vector<std::string>{"data standardized as the map was trained"}));
    EXPECT_EQ(WinnerScan::Find(back[0].array, MapFit::ScanData(fit, raw), 3, true), expected);
    // The standardized data themselves are taken as they are.
    EXPECT_FALSE(MapFit::Check(back[0].array, standardized).transformed);
  }

  // A companion saved with another data file gives no transform and no topology.
  const std::string companion = ScratchDir::Read(TransformFile::PathFor(native));
  const std::string topology = ScratchDir::Read(TopologyFile::PathFor(native));
  DataSetFiles::SaveNative(dir.Path("other.sm"), "map");
  dir.Write("other.sm", ScratchDir::Read(dir.Path("other.sm")) + "\n");
  const std::vector<DataSetFiles::Set> stale = DataSetFiles::Read(dir.Path("other.sm"));
  EXPECT_FALSE(DataTransform::Has(stale[0].array));
  EXPECT_EQ(stale[0].topology, MapTopology::Rectangular);
  // A native map without the companion stays rectangular.
  std::remove(TopologyFile::PathFor(native).c_str());
  EXPECT_EQ(DataSetFiles::Read(native)[0].topology, MapTopology::Rectangular);
}

// What the reader refuses, for any text: a clear line, nothing kept.
TEST_F(DataTransformTest, TextsThatDoNotReadAreRefusedWithTheLine)
{
  const std::string head = "ShoalMark transform 1\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the text is empty"},
      {"ShoalMark transform 2\n", "line 1: the first line is not \"ShoalMark transform 1\""},
      {head + "step cube 0 1\n", "line 2: unknown method 'cube'"},
      {head + "step standardize 1 0\nend\n",
       "line 2: a step reads \"step <method> <first> <last>\" with 0 <= first <= last < 1048576"},
      {head + "step standardize 0 2000000000\n",
       "line 2: a step reads \"step <method> <first> <last>\" with 0 <= first <= last < 1048576"},
      {head + "step min-max-columns 0 0 0 nan\n",
       "line 2: the target range is not two finite numbers"},
      {head + "step standardize 0 1\n1 2\nend\n", "line 4: the step has 1 parameter lines for 2"},
      {head + "step standardize 0 0\n1 2\n1 2\n", "line 4: more parameter lines than the step's 1"},
      {head + "step standardize 0 0\n1 0\n",
       "line 3: a mean and a standard deviation above 0 are expected"},
      {head + "step min-max-column 0 0 0 1\n2 1\n",
       "line 3: a minimum and a maximum (single precision, minimum first) are expected"},
      {head + "step min-max-column 0 0 0 1\n0.1 1\n",
       "line 3: a minimum and a maximum (single precision, minimum first) are expected"},
      {head + "step standardize 0 0\n1 x\n", "line 3: a parameter line holds two numbers"},
      {head + "step standardize 0 0\n1 1\n", "the last step has no \"end\""},
      {head + "source a\n", "line 2: a step or the set trained on is expected, not 'source a'"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      DataTransform::Parse(text);
      ADD_FAILURE() << "accepted";
    } catch (const DataTransform::FormatException& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // Columns no values reached stay as they are.
  const DataTransform unchanged =
      DataTransform::Parse(head + "step min-max-columns 0 1 0 1\ninf -inf\n1 3\nend\n");
  auto data = Make("d", 2, {5, 2});
  EXPECT_EQ(Values(unchanged.Apply(data)), (std::vector<float>{5, 0.5f}));
}

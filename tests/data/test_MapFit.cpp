// What MapFit says about a map and a data set, in the words the legend, the
// console, the batch program and the window's question use.
#include "data/DataTransform.h"
#include "data/MapFit.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <string>
#include <vector>

namespace {

vtkSmartPointer<vtkFloatArray> Set(const std::vector<std::string>& names, int tuples = 1)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetNumberOfComponents(int(names.size()));
  a->SetNumberOfTuples(tuples);
  a->Fill(0.0);
  for (std::size_t c = 0; c < names.size(); ++c)
    if (!names[c].empty())
      a->SetComponentName(vtkIdType(c), names[c].c_str());
  return a;
}

DataTransform Standardized(int components)
{
  DataTransform t;
  DataTransform::Step s;
  s.first = 0;
  s.last = components - 1;
  s.a.assign(std::size_t(components), 1.0);
  s.b.assign(std::size_t(components), 2.0);
  t.steps.push_back(s);
  return t;
}

} // namespace

TEST(MapFit, ReportsInTheWordsTheUserReads)
{
  const std::vector<std::string> wine = {"alcohol", "malic acid", "ash"};
  auto map = Set(wine);
  // Wider data, the first components the same.
  const MapFit::Report wider = MapFit::Check(map, Set({"alcohol", "malic acid", "ash", "x", "y"}));
  EXPECT_FALSE(wider.Narrower());
  EXPECT_EQ(wider.Notes(), (std::vector<std::string>{"winners from the first 3 of 5 components"}));
  // Narrower data.
  const MapFit::Report narrower = MapFit::Check(map, Set({"alcohol"}));
  EXPECT_TRUE(narrower.Narrower());
  EXPECT_EQ(narrower.NarrowerText(), "the data set has 1 components, fewer than the 3 of the map");
  // A name that differs; an unnamed component compares with nothing.
  const MapFit::Report differ = MapFit::Check(map, Set({"alcohol", "", "magnesium"}));
  EXPECT_EQ(differ.NamesText(), "component 2 is \"ash\" in the map and \"magnesium\" in the data");
  std::string question;
  EXPECT_TRUE(MapFit::ShouldAsk(map, Set({"alcohol", "", "magnesium"}), question));
  EXPECT_EQ(question,
            "Component 2 is \"ash\" in the map and \"magnesium\" in the data: the winners "
            "compare different quantities. Render anyway?");
  EXPECT_FALSE(MapFit::ShouldAsk(map, Set({"", "", ""}), question));
  EXPECT_EQ(question, "");

  // The map's transform: brought onto raw data, not onto data that have it
  // or were transformed another way, not onto data named otherwise.
  DataTransform mapped = Standardized(3);
  mapped.trainedOn = "wine standardized";
  DataTransform::Set(map, mapped);
  EXPECT_EQ(MapFit::TrainedOn(map), "wine standardized");
  auto raw = Set(wine);
  const MapFit::Report applied = MapFit::Check(map, raw);
  EXPECT_TRUE(applied.transformed);
  EXPECT_EQ(applied.Notes(),
            (std::vector<std::string>{"data standardized as the map was trained"}));
  EXPECT_EQ(MapFit::ScanData(applied, raw)->GetValue(0), -0.5f);
  auto same = Set(wine);
  DataTransform::Set(same, Standardized(3));
  EXPECT_TRUE(MapFit::Check(map, same).Notes().empty());
  EXPECT_EQ(MapFit::ScanData(MapFit::Check(map, same), same).GetPointer(), same.GetPointer());
  auto other = Set(wine);
  DataTransform otherway = Standardized(3);
  otherway.steps[0].b[1] = 3.0;
  DataTransform::Set(other, otherway);
  EXPECT_EQ(MapFit::Check(map, other).Notes(),
            (std::vector<std::string>{"data transformed otherwise than the map was trained: "
                                      "winners on the data as loaded"}));
  EXPECT_FALSE(MapFit::Check(map, Set({"alcohol", "ash", "malic acid"})).transformed);

  // A crowded node of a map of 9 nodes or more; tuples without a winner left out.
  std::vector<int> winners(100, 4);
  for (int k = 0; k < 8; ++k)
    winners[std::size_t(k)] = k % 3;
  winners[99] = -1;
  EXPECT_EQ(MapFit::CrowdedNode(winners, 3, 9),
            "91 % of tuples win node (1, 1): are the map and the data in the same units?");
  EXPECT_EQ(MapFit::CrowdedNode(winners, 2, 8), "");
  std::vector<int> even(100);
  for (int k = 0; k < 100; ++k)
    even[std::size_t(k)] = k < 50 ? 0 : 1;
  EXPECT_EQ(MapFit::CrowdedNode(even, 3, 9), "");
  EXPECT_EQ(MapFit::EmptyTuples(3, "not drawn"), "3 tuples have no values: not drawn");
  EXPECT_EQ(MapFit::EmptyTuples(1, "no winner"), "1 tuple has no values: no winner");
  EXPECT_EQ(MapFit::EmptyTuples(0, "no winner"), "");
}

// The legend's contents, from small records and grids made here.
#include "data/DSContainer.h"
#include "scene/Grid.h"
#include "scene/SceneLegend.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"

#include <vtkScalarBarActor.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

vtkSmartPointer<vtkFloatArray> Named(const char* name, int components, int tuples,
                                     std::vector<std::string> names,
                                     std::function<float(int, int)> value)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(components);
  a->SetNumberOfTuples(tuples);
  for (int c = 0; c < components; ++c) {
    if (c < static_cast<int>(names.size()))
      a->SetComponentName(c, names[c].c_str());
    for (int k = 0; k < tuples; ++k)
      a->SetTypedComponent(k, c, value(k, c));
  }
  return a;
}

class SceneLegendTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
    auto value = [](int k, int c) { return 0.1f + 0.05f * ((k + c) % 9); };
    DSContainer* store = DSContainer::GetMe();
    store->AddDS(Named("som", 2, 9, {"width", "depth"}, value), 3, 3, SOM);
    store->AddDS(Named("data", 3, 5, {"alcohol", "", "ash"}, value), -1, -1, DATA);
    store->AddDS(Named("extra", 4, 5, {"hue", "proline"}, value), -1, -1, DATA);
  }
  void TearDown() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
  }

  // A terrain of the SOM built by the grid.
  vtkActor* Build(Grid& grid, int mode)
  {
    ConsoleCapture quiet;
    grid.SetDim(3, 3);
    grid.SetMode(mode);
    grid.SetNodeDist(2.0f);
    grid.SetHeight(10.0f);
    grid.SetSOM(DSContainer::GetMe()->GetDS("som"));
    grid.SetComponent(1);
    vtkActorCollection* actors = grid.Build();
    actors->InitTraversal();
    return actors->GetNextActor();
  }
};

// One line per mapped parameter, in parameter order, labelled from the array
// the mapping indexes for the record's type.
TEST_F(SceneLegendTest, KeyNamesTheComponentsOfTheArrayTheMappingIndexes)
{
  struct Case
  {
    int type;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {0, {"front upper length 0 <- 1 depth", "red 12 <- 0 width"}},
      {1, {"front upper length 0 <- 1", "red 12 <- 0 alcohol", "bottom fin depth 16 <- 2 ash"}},
      {2, {"front upper length 0 <- 1 proline", "red 12 <- 0 hue", "bottom fin depth 16 <- 2"}},
      {3, {}},
  };
  for (const Case& c : cases) {
    Settings set;
    set.setVisType(c.type);
    set.setSomDS("som");
    set.setDataset("data");
    set.setMappingDataset("extra");
    set.setMapping(0, 12);
    set.setMapping(1, 0);
    if (c.type > 0)
      set.setMapping(2, 16);
    EXPECT_EQ(SceneLegend::KeyLines(&set), c.lines) << "type " << c.type;
  }
}

// The colour bar copies the terrain's table: the categorical one with its
// annotations as it is; a flat quantity (in viridis) still gets a bar of its
// one value and colour; a map without a surface has no bar and no marks.
TEST_F(SceneLegendTest, ColourBarFollowsTheTerrainsTable)
{
  Settings set;
  set.setVisType(0);
  set.setSomDS("som");
  {
    // The cluster plane in the categorical palette: one colour per cluster.
    Grid grid;
    auto clusters = vtkSmartPointer<vtkFloatArray>::New();
    for (int k = 0; k < 9; ++k)
      clusters->InsertNextValue(k < 4 ? 3.0f : 7.0f);
    grid.setCluster(clusters);
    grid.SetColourMap(Grid::Categorical);
    SceneLegend legend;
    legend.Refresh(&set, &grid, Build(grid, 2));
    ASSERT_EQ(grid.GetAppliedColourMap(), Grid::Categorical);
    vtkLookupTable* table = grid.GetLookupTable();
    vtkLookupTable* bar = legend.GetBarTable();
    EXPECT_TRUE(bar->GetIndexedLookup());
    ASSERT_EQ(bar->GetNumberOfAnnotatedValues(), 2);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(bar->GetAnnotatedValue(k), table->GetAnnotatedValue(k));
      EXPECT_EQ(bar->GetAnnotation(k), table->GetAnnotation(k));
      double ours[4], theirs[4];
      bar->GetIndexedColor(k, ours);
      table->GetIndexedColor(k, theirs);
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(ours[c], theirs[c]);
    }
    EXPECT_EQ(legend.GetBarTitle(), "cluster");
    EXPECT_STREQ(legend.GetColourBar()->GetTitle(), "cluster"); // laid out with the annotations
    EXPECT_EQ(legend.GetMarkTexts(), (std::vector<std::string>{"(0, 0)", "column 2", "row 2"}));
  }
  {
    // Component 1 of a SOM whose every node holds 0.4, in viridis.
    DSContainer::GetMe()->GetDS("som")->Fill(0.4);
    Grid grid;
    grid.SetColourMap(Grid::Viridis);
    SceneLegend legend;
    legend.Refresh(&set, &grid, Build(grid, 1));
    vtkLookupTable* bar = legend.GetBarTable();
    EXPECT_FLOAT_EQ(bar->GetRange()[0], 0.4f);
    EXPECT_GT(bar->GetRange()[1], bar->GetRange()[0]);
    EXPECT_NEAR(bar->GetRange()[1], 0.4, 1e-5); // both ends read 0.4
    double low[3], high[3], terrain[3];
    bar->GetColor(bar->GetRange()[0], low);
    bar->GetColor(bar->GetRange()[1], high);
    ASSERT_EQ(grid.GetAppliedColourMap(), Grid::Viridis);
    // A flat component stands at the lowest end of its own range.
    grid.GetLookupTable()->GetColor(grid.GetLookupTable()->GetRange()[0], terrain);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(low[k], terrain[k], 0.01);
      EXPECT_NEAR(high[k], terrain[k], 0.01);
    }
  }
  {
    Grid grid;
    SceneLegend legend;
    ConsoleCapture quiet;
    grid.SetDim(9, 1);
    grid.SetSOM(DSContainer::GetMe()->GetDS("som"));
    vtkActorCollection* actors = grid.Build();
    actors->InitTraversal();
    legend.Refresh(&set, &grid, actors->GetNextActor());
    EXPECT_TRUE(legend.GetBarTitle().empty());
    EXPECT_TRUE(legend.GetMarkTexts().empty());
  }
}

} // namespace

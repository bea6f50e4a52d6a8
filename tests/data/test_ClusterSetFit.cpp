// Which cluster sets fit a map as its cluster plane, and the message that
// refuses the others, naming the data set a per-tuple set belongs to.
#include "data/ClusterSetFit.h"
#include "data/DSContainer.h"
#include "data/LabelSet.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <string>
#include <vector>

namespace {

// Checks which cluster sets a map takes as its cluster plane, and the exact words that refuse the
// rest. The fixture fills the shared DSContainer with a data set, its labels, a map and a set with
// one value per node; its tests then ask ClusterSetFit by name or by array. The last test needs no
// store and passes names and counts straight to MapRefusal. An empty message means that the set
// fits.
vtkSmartPointer<vtkFloatArray> Set(const char* name, int tuples, int components = 1)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(components);
  a->SetNumberOfTuples(tuples);
  // SetNumberOfTuples leaves the values uninitialised; these tests vary only names and sizes.
  a->Fill(0.0f);
  return a;
}

class ClusterSetFitTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Drops whatever an earlier test left in the shared container before this one fills it.
    DSContainer::Delete();
    store = DSContainer::GetMe();
    // As the CSV import and training leave them: the data, its labels, a map.
    store->AddDS(Set("wine", 178, 13), DATA);
    store->AddDS(LabelSet::Make("wine labels", std::vector<std::string>(178, "Barolo")), CLUSTER);
    // 10 x 8 gives the 80 nodes that the 80 tuples must match.
    store->AddDS(Set("wine som 10x8", 80, 13), 10, 8, SOM);
    store->AddDS(Set("wine som 10x8 groups 4", 80), CLUSTER);
  }
  void TearDown() override { DSContainer::Delete(); }

  DSContainer* store = nullptr;
};

} // namespace

TEST_F(ClusterSetFitTest, APerTupleSetIsRefusedAsClusterPlaneWithWhatToDo)
{
  // 178 values miss the 80 nodes but equal the tuples of "wine", so the message can name that set
  // and offer other ways to show the labels.
  EXPECT_EQ(ClusterSetFit::MapRefusal(store, "wine labels", "wine som 10x8"),
            "The cluster set \"wine labels\" holds 178 values, one per tuple of \"wine\"; the "
            "map \"wine som 10x8\" has 80 nodes. Show it as labels of the data (Fish colour) or "
            "as the majority label per node (terrain Labels).");
  EXPECT_EQ(ClusterSetFit::MapRefusal(store, "wine som 10x8 groups 4", "wine som 10x8"), "");
  EXPECT_TRUE(ClusterSetFit::FitsMap(store->GetDS("wine som 10x8 groups 4"),
                                     store->GetDS("wine som 10x8")));
  EXPECT_FALSE(ClusterSetFit::FitsMap(store->GetDS("wine labels"), store->GetDS("wine som 10x8")));
  EXPECT_TRUE(ClusterSetFit::FitsData(store->GetDS("wine labels"), store->GetDS("wine")));
  EXPECT_FALSE(
      ClusterSetFit::FitsData(store->GetDS("wine som 10x8 groups 4"), store->GetDS("wine")));
}

TEST_F(ClusterSetFitTest, TheDataSetALabelsSetBelongsTo)
{
  // Another data set of as many tuples, stored first: the name decides.
  store->RemoveDS("wine");
  // Storing "wine" again after "red wine" means that taking the first set of 178 tuples would give
  // the wrong answer.
  store->AddDS(Set("red wine", 178, 13), DATA);
  store->AddDS(Set("wine", 178, 13), DATA);
  EXPECT_EQ(ClusterSetFit::DataOf(store, "wine labels"), "wine");
  store->RemoveDS("wine");
  // With no data set matching by name, one with the same tuple count is taken.
  EXPECT_EQ(ClusterSetFit::DataOf(store, "wine labels"), "red wine");
  store->RemoveDS("red wine");
  EXPECT_EQ(ClusterSetFit::DataOf(store, "wine labels"), "");
  // With no data set to name, the message drops the advice about labels and states the rule
  // instead.
  EXPECT_EQ(ClusterSetFit::MapRefusal(store, "wine labels", "wine som 10x8"),
            "The cluster set \"wine labels\" holds 178 values; the map \"wine som 10x8\" has 80 "
            "nodes. A cluster set shows one value per node.");
}

TEST(ClusterSetFit, MessagesForEveryMisfit)
{
  struct Case
  {
    long long values;
    int components;
    // Empty when the values belong to no data set; the second row names one and still fits, since
    // 80 values meet 80 nodes.
    const char* data;
    long long nodes;
    const char* message;
  } cases[] = {
      {80, 1, "", 80, ""},
      {80, 1, "wine", 80, ""},
      {1, 1, "", 2,
       "The cluster set \"s\" holds 1 value; the map \"m\" has 2 nodes. A cluster set "
       "shows one value per node."},
      {80, 3, "", 80,
       "The cluster set \"s\" has 3 components, not one value per node; the map "
       "\"m\" has 80 nodes."},
      {3, 1, "t", 1,
       "The cluster set \"s\" holds 3 values, one per tuple of \"t\"; the map \"m\" "
       "has 1 node. Show it as labels of the data (Fish colour) or as the majority "
       "label per node (terrain Labels)."},
  };
  // The rows also cover the singular forms "1 value" and "1 node", and three components refused
  // although 80 tuples match 80 nodes.
  for (const Case& c : cases)
    EXPECT_EQ(ClusterSetFit::MapRefusal("s", c.values, c.components, c.data, "m", c.nodes),
              c.message);
}

/*
 * Exercises the shared store of named float arrays through its single instance: adding, lookup by
 * name or position, removal, replacement, the limit of 256, printing, grid topology and source
 * files. makeArray builds an array and addOwned hands it to the store, returning a weak pointer
 * that turns null once the store lets the array go, which is how the tests observe ownership. The
 * fixture drops the instance before and after a test, so positions start at 0. A test that deletes
 * the instance itself must fetch the store pointer again before using it.
 */
#include "data/DSContainer.h"

#include "support/ConsoleCapture.h"

#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
// An array as a reader hands it over: one reference, held by the caller.
vtkFloatArray* makeArray(const char* name, int components = 2, int tuples = 3)
{
  // New starts the reference count at one, so the caller must either call Delete or pass the
  // reference on with vtkSmartPointer's Take.
  vtkFloatArray* array = vtkFloatArray::New();
  // A null name skips SetName, which gives the unnamed arrays that one test stores.
  if (name)
  {
    array->SetName(name);
  }
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  // GetNumberOfValues is components times tuples, so the defaults of 2 and 3 give six values, 0 to
  // 5.
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
  {
    array->SetValue(i, float(i));
  }
  return array;
}

// Adds like the add command: the store becomes the sole owner.
vtkWeakPointer<vtkFloatArray> addOwned(const char* name, format type, int width = -1,
  int height = -1)
{
  vtkFloatArray* array = makeArray(name);
  DSContainer::GetMe()->AddDS(array, width, height, type);
  // The weak pointer adds no reference. It has to be made before Delete: had the store not kept
  // the array, Delete would destroy it and the weak pointer would read null instead of dangling.
  vtkWeakPointer<vtkFloatArray> weak(array);
  array->Delete();
  return weak;
}

// Checks that a position reads as unoccupied through five getters: type NONE, width and height -1,
// an empty name and a null array. The position is streamed into the failure text because one
// caller runs this in a loop. Topology and source are not covered here.
void expectEmptyPosition(DSContainer* store, int position)
{
  EXPECT_EQ(store->GetDSType(position), NONE) << position;
  EXPECT_EQ(store->GetSOMwidth(position), -1) << position;
  EXPECT_EQ(store->GetSOMheight(position), -1) << position;
  EXPECT_EQ(store->GetDSName(position), "") << position;
  EXPECT_EQ(store->GetDS(position), nullptr) << position;
}

// Gives a test an empty store. The instance outlives a single test, so it is deleted on both
// sides: before, in case something else created it, and after, so that stored arrays do not reach
// the next test.
class DSContainerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The store prints a line when it is created and another when it is deleted; the capture keeps
    // both out of the test output.
    ConsoleCapture quiet;
    DSContainer::Delete();
    store = DSContainer::GetMe();
  }
  void TearDown() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
  }

  DSContainer* store = nullptr;
};
} // namespace

// Uses plain TEST because the fixture would already have created the store and swallowed the
// creation line. Comparing the whole captured text after two GetMe calls also shows that the
// second call printed nothing.
TEST(DSContainerLifecycle, CreationAndDeletionPrintTheirLinesOnce)
{
  {
    // Starts without an instance, whatever ran before. The inner scope ends this capture before
    // the measured one begins.
    ConsoleCapture quiet;
    DSContainer::Delete();
  }
  ConsoleCapture console;
  DSContainer* first = DSContainer::GetMe();
  EXPECT_EQ(DSContainer::GetMe(), first);
  EXPECT_EQ(console.Out(), "creating new data set container\n");
  EXPECT_EQ(console.Err(), "");

  console.Clear();
  DSContainer::Delete();
  EXPECT_EQ(console.Out(), "deleting alldata (~DSContainer)\n");
  console.Clear();
  DSContainer::Delete(); // nothing left to delete
  EXPECT_EQ(console.Out(), "");
}

TEST_F(DSContainerTest, FreshStoreIsEmptyAndOutOfRangeQueriesAreHarmless)
{
  EXPECT_EQ(store->GetNumberOfArrays(), 0);
  // 255 is the last position a full store can have and 256 the first beyond it; the negative and
  // extreme values must be turned away before they index a table.
  for (int position : { 0, 1, 255, 256, 1000, -1, INT_MIN, INT_MAX })
  {
    expectEmptyPosition(store, position);
  }
  EXPECT_EQ(store->GetDS("abc"), nullptr);
  EXPECT_EQ(store->GetDSID("abc"), -1);
  EXPECT_EQ(store->GetDSType("abc"), NONE);
  EXPECT_EQ(store->GetSOMwidth("abc"), -1);
  EXPECT_EQ(store->GetSOMheight("abc"), -1);
  EXPECT_EQ(store->GetDSTypeAsString("abc"), "UNKNOWN");
}

TEST_F(DSContainerTest, AddKeepsTypeAndSizePerPosition)
{
  addOwned("abc", DATA);
  addOwned("map", SOM, 10, 8);
  addOwned("clusters", CLUSTER);
  ASSERT_EQ(store->GetNumberOfArrays(), 3);

  EXPECT_EQ(store->GetDSID("abc"), 0);
  EXPECT_EQ(store->GetDSType("abc"), DATA);
  EXPECT_EQ(store->GetSOMwidth("abc"), -1);
  EXPECT_EQ(store->GetSOMheight(0), -1);
  EXPECT_EQ(store->GetDSTypeAsString("abc"), "DATA");

  EXPECT_EQ(store->GetDSID("map"), 1);
  EXPECT_EQ(store->GetDSType(1), SOM);
  EXPECT_EQ(store->GetSOMwidth("map"), 10);
  EXPECT_EQ(store->GetSOMheight(1), 8);
  EXPECT_EQ(store->GetDSTypeAsString("map"), "SOM");

  EXPECT_EQ(store->GetDSName(2), "clusters");
  EXPECT_EQ(store->GetDSTypeAsString("clusters"), "CLUSTER");
  EXPECT_EQ(store->GetDS(2), store->GetDS("clusters"));
  // Three arrays occupy positions 0 to 2, so 3 is the first free one.
  expectEmptyPosition(store, 3);

  // Names are exact and case-sensitive.
  EXPECT_EQ(store->GetDSID("ABC"), -1);
  EXPECT_EQ(store->GetDSID("abc "), -1);
}

TEST_F(DSContainerTest, StoreBecomesSoleOwnerAndReleasesOnRemoveAndDelete)
{
  vtkWeakPointer<vtkFloatArray> kept = addOwned("kept", DATA);
  vtkWeakPointer<vtkFloatArray> removed = addOwned("removed", DATA);
  ASSERT_TRUE(kept);
  ASSERT_TRUE(removed);
  // addOwned has already given up makeArray's reference, so the one that remains is the store's.
  EXPECT_EQ(kept->GetReferenceCount(), 1);
  // Looking an array up takes no reference.
  EXPECT_EQ(store->GetDS("kept")->GetReferenceCount(), 1);

  store->RemoveDS("removed");
  EXPECT_FALSE(removed);
  EXPECT_TRUE(kept);

  ConsoleCapture console;
  DSContainer::Delete();
  EXPECT_FALSE(kept);
  // Delete destroyed the object the old pointer referred to; GetMe builds a new, empty store.
  store = DSContainer::GetMe();
  EXPECT_EQ(store->GetNumberOfArrays(), 0);
  EXPECT_EQ(store->GetDS("kept"), nullptr);
}

TEST_F(DSContainerTest, RemovalClosesTheGapAndKeepsTablesWithTheirArrays)
{
  // Both overloads must have the same effect, so the whole scenario runs twice, from a fresh store
  // each time.
  for (bool byPosition : { true, false })
  {
    SCOPED_TRACE(byPosition ? "by position" : "by name");
    {
      ConsoleCapture quiet;
      DSContainer::Delete();
      store = DSContainer::GetMe();
    }
    addOwned("first", DATA);
    addOwned("second", CLUSTER);
    vtkWeakPointer<vtkFloatArray> third = addOwned("third", SOM, 4, 5);
    if (byPosition)
    {
      store->RemoveDS(1);
    }
    else
    {
      store->RemoveDS(std::string("second"));
    }
    ASSERT_EQ(store->GetNumberOfArrays(), 2);
    EXPECT_EQ(store->GetDSID("second"), -1);
    // The third array moves from position 2 to 1, and its type SOM, width 4 and height 5 must move
    // along. Had the tables stayed put, position 1 would still report CLUSTER and -1.
    EXPECT_EQ(store->GetDSID("third"), 1);
    EXPECT_EQ(store->GetDS(1), third.GetPointer());
    EXPECT_EQ(store->GetDSType(1), SOM);
    EXPECT_EQ(store->GetSOMwidth(1), 4);
    EXPECT_EQ(store->GetSOMheight("third"), 5);
    EXPECT_EQ(store->GetDSType(0), DATA);
    expectEmptyPosition(store, 2);
  }
}

TEST_F(DSContainerTest, RemovingWhatIsNotStoredChangesNothing)
{
  addOwned("only", SOM, 3, 2);
  store->RemoveDS("missing");
  // With one array at position 0, position 1 is just past the end, while 256 is past the capacity
  // as well.
  store->RemoveDS(1);
  store->RemoveDS(-1);
  store->RemoveDS(256);
  ASSERT_EQ(store->GetNumberOfArrays(), 1);
  EXPECT_EQ(store->GetDSType("only"), SOM);
  EXPECT_EQ(store->GetSOMwidth(0), 3);
  EXPECT_EQ(store->GetDSType("missing"), NONE);
}

TEST_F(DSContainerTest, SameNameReplacesInPlace)
{
  addOwned("a", DATA);
  vtkWeakPointer<vtkFloatArray> old = addOwned("b", DATA);
  addOwned("c", DATA);
  // The name b is found at position 1 and that position is reused, so the count stays 3 and c
  // keeps position 2.
  vtkWeakPointer<vtkFloatArray> replacement = addOwned("b", SOM, 6, 7);

  EXPECT_EQ(store->GetNumberOfArrays(), 3);
  EXPECT_FALSE(old) << "the replaced array keeps a reference";
  ASSERT_TRUE(replacement);
  EXPECT_EQ(store->GetDS(1), replacement.GetPointer());
  EXPECT_EQ(store->GetDSType(1), SOM);
  EXPECT_EQ(store->GetSOMwidth(1), 6);
  EXPECT_EQ(store->GetSOMheight(1), 7);
  EXPECT_EQ(store->GetDSName(2), "c");

  // Adding the very array that is stored changes only its entries.
  vtkFloatArray* same = store->GetDS("b");
  // The store holds the sole reference here, so releasing the old array before taking the new one
  // would destroy the very array being added. The form without sizes also resets the width from 6
  // to -1.
  store->AddDS(same, DATA);
  ASSERT_TRUE(replacement);
  EXPECT_EQ(replacement->GetReferenceCount(), 1);
  EXPECT_EQ(store->GetDSType(1), DATA);
  EXPECT_EQ(store->GetSOMwidth(1), -1);
}

TEST_F(DSContainerTest, LookupTakesTheFirstMatch)
{
  // Two stored arrays can end up sharing a name when one is renamed later.
  addOwned("x", DATA);
  vtkWeakPointer<vtkFloatArray> second = addOwned("y", CLUSTER);
  // Adding a second x would have replaced the first, so the duplicate is made by renaming an array
  // that is already stored.
  second->SetName("x");
  EXPECT_EQ(store->GetDSID("x"), 0);
  EXPECT_EQ(store->GetDSType("x"), DATA);
  EXPECT_EQ(store->GetDS("x"), store->GetDS(0));

  // Removing by position removes that position, not the first namesake.
  store->RemoveDS(1);
  EXPECT_FALSE(second);
  EXPECT_EQ(store->GetNumberOfArrays(), 1);
  EXPECT_EQ(store->GetDSType(0), DATA);
}

// GetDSName reports an empty string for an unnamed array, yet that string is no key: looking it up
// finds nothing, and the second unnamed array is appended instead of replacing the first. Such
// arrays have to be removed by position.
TEST_F(DSContainerTest, ArraysWithoutANameAreStoredButNeverMatch)
{
  vtkWeakPointer<vtkFloatArray> unnamed = addOwned(nullptr, DATA);
  vtkWeakPointer<vtkFloatArray> another = addOwned(nullptr, CLUSTER);
  EXPECT_EQ(store->GetNumberOfArrays(), 2);
  EXPECT_EQ(store->GetDSName(0), "");
  EXPECT_EQ(store->GetDSID(""), -1);
  EXPECT_EQ(store->GetDS(""), nullptr);
  store->RemoveDS(0);
  EXPECT_FALSE(unnamed);
  EXPECT_EQ(store->GetDS(0), another.GetPointer());
  EXPECT_EQ(store->GetDSType(0), CLUSTER);

  // A null array is ignored without an exception, so the count stays at the one array left.
  store->AddDS(nullptr, DATA);
  EXPECT_EQ(store->GetNumberOfArrays(), 1);
}

TEST_F(DSContainerTest, HoldsAtMost256AndRefusesTheNextWithoutTakingIt)
{
  for (int i = 0; i < DSContainer::maxDataSets; ++i)
  {
    // Giving SOM to the last position alone makes it distinguishable, so a refused add that
    // overwrote position 255 would show.
    addOwned(("set " + std::to_string(i)).c_str(), i == 255 ? SOM : DATA, 1, 1);
  }
  ASSERT_EQ(store->GetNumberOfArrays(), 256);
  EXPECT_EQ(store->GetDSID("set 255"), 255);
  EXPECT_EQ(store->GetDSType(255), SOM);

  // Take adopts makeArray's reference without adding one, so the count is 1 before the refused
  // adds and must still be 1 after them.
  vtkSmartPointer<vtkFloatArray> refused = vtkSmartPointer<vtkFloatArray>::Take(makeArray("one too many"));
  EXPECT_THROW(store->AddDS(refused, DATA), DSContainer::MaxDataSetNumberReachedException);
  EXPECT_THROW(store->AddDS(refused, 2, 2, SOM), DSContainer::MaxDataSetNumberReachedException);
  EXPECT_EQ(refused->GetReferenceCount(), 1);
  EXPECT_EQ(store->GetNumberOfArrays(), 256);
  EXPECT_EQ(store->GetDSID("one too many"), -1);
  EXPECT_EQ(store->GetDSType(255), SOM);
  EXPECT_EQ(store->GetSOMwidth(255), 1);

  // A full store still replaces by name.
  vtkWeakPointer<vtkFloatArray> replacement = addOwned("set 7", CLUSTER);
  EXPECT_EQ(store->GetNumberOfArrays(), 256);
  EXPECT_EQ(store->GetDS(7), replacement.GetPointer());

  // Removing one makes room again at the end.
  store->RemoveDS(0);
  // The other 255 arrays shift down, so the freed position is 255, and the array refused before
  // now fits there.
  expectEmptyPosition(store, 255);
  store->AddDS(refused, DATA);
  EXPECT_EQ(store->GetDSID("one too many"), 255);
}

TEST_F(DSContainerTest, PrintDSWritesIndexAndName)
{
  addOwned("abc", DATA);
  ConsoleCapture console;
  // A position is echoed as given even when nothing is stored there, while an unknown name prints
  // the -1 that its lookup yields.
  store->PrintDS(0);
  store->PrintDS(std::string("abc"));
  store->PrintDS(1);
  store->PrintDS(std::string("missing"));
  EXPECT_EQ(console.Out(),
    "index: 0\nData Set Name: abc\n"
    "index: 0\nData Set Name: abc\n"
    "index: 1\nno data set\n"
    "index: -1\nno data set\n");
  EXPECT_EQ(console.Err(), "");
}

TEST_F(DSContainerTest, TopologyStaysWithItsSomAndDefaultsToRectangular)
{
  // The test keeps its own reference to hex and data, so neither array dies when the store drops
  // it.
  vtkSmartPointer<vtkFloatArray> hex = vtkSmartPointer<vtkFloatArray>::Take(makeArray("hex"));
  vtkSmartPointer<vtkFloatArray> data = vtkSmartPointer<vtkFloatArray>::Take(makeArray("data"));
  addOwned("rect", SOM, 3, 1);
  store->AddDS(data, -1, -1, DATA, MapTopology::Hexagonal);
  store->AddDS(hex, 3, 1, SOM, MapTopology::Hexagonal);
  EXPECT_EQ(store->GetSOMtopology("rect"), MapTopology::Rectangular);
  EXPECT_EQ(store->GetSOMtopology("data"), MapTopology::Rectangular); // only a SOM has a grid
  EXPECT_EQ(store->GetSOMtopology("hex"), MapTopology::Hexagonal);
  EXPECT_EQ(store->GetSOMtopology("unknown"), MapTopology::Rectangular);
  EXPECT_EQ(store->GetSOMtopology(7), MapTopology::Rectangular);

  // Removal moves the topology down with its array and clears the freed end.
  store->RemoveDS("rect");
  // The order was rect, data, hex; without rect, hex stands at 1 and position 2 is free.
  EXPECT_EQ(store->GetSOMtopology(1), MapTopology::Hexagonal);
  EXPECT_EQ(store->GetSOMtopology(2), MapTopology::Rectangular);

  // Replacing through the older form makes the map rectangular again.
  vtkSmartPointer<vtkFloatArray> again = vtkSmartPointer<vtkFloatArray>::Take(makeArray("hex"));
  store->AddDS(again, 3, 1, SOM);
  EXPECT_EQ(store->GetSOMtopology("hex"), MapTopology::Rectangular);
  EXPECT_EQ(store->GetNumberOfArrays(), 2);
}

TEST_F(DSContainerTest, SourceFilesStayWithTheirDataSets)
{
  addOwned("a", DATA);
  addOwned("b", SOM, 2, 3);
  addOwned("c", CLUSTER);
  // Sources are set by position after the adds, because adding a data set leaves its position
  // without one.
  store->SetSource(0, {"/d/a.sm", 10, 1000});
  store->SetSource(1, {"/d/b.sm", 20, 2000});
  store->SetSource(2, {"/d/c.csv", 30, 3000});
  store->SetSource(3, {"/nowhere", 1, 1}); // no data set there: ignored

  store->RemoveDS(std::string("a"));
  // The sources of b and c move to 0 and 1 with their arrays. Position 2 must then read as an
  // empty path and -1, not as a leftover copy of c.csv.
  EXPECT_EQ(store->GetSource(0).path, "/d/b.sm");
  EXPECT_EQ(store->GetSource(0).size, 20);
  EXPECT_EQ(store->GetSource(1).path, "/d/c.csv");
  EXPECT_EQ(store->GetSource(1).modified, 3000);
  EXPECT_EQ(store->GetSource(2).path, "");
  EXPECT_EQ(store->GetSource(2).size, -1);

  // A replacement was not read from the old one's file.
  addOwned("c", CLUSTER);
  EXPECT_EQ(store->GetSource(1).path, "");
  EXPECT_EQ(store->GetSource(1).modified, -1);
  // A new data set starts without a file, whatever stood at its position before.
  addOwned("d", DATA);
  EXPECT_EQ(store->GetSource(2).path, "");
  EXPECT_EQ(store->GetSource(-1).path, "");
}

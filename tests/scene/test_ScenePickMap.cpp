// What is drawn back to the fish: whole props and ranges of cells in blocks.
#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkNew.h>

#include "scene/ScenePickMap.h"

namespace {

FishRef Ref(int node, int fish, vtkIdType tuple, FishRef::Kind kind = FishRef::DataFish)
{
  FishRef r;
  r.kind = kind;
  r.node = node;
  r.fish = fish;
  r.tuple = tuple;
  return r;
}

TEST(ScenePickMap, ResolvesPropsAndCellRangesToTheirFish)
{
  vtkNew<vtkActor> single, batch, other;
  ScenePickMap map;
  EXPECT_TRUE(map.Empty());
  map.AddProp(single, Ref(3, 0, 3, FishRef::NodeGlyph));
  // Block -1: plain data; blocks 0 and 2 of composite data.
  map.AddCells(batch, -1, 0, 10, Ref(0, 0, 5));
  map.AddCells(batch, -1, 10, 5, Ref(0, 1, 8));
  map.AddCells(batch, 0, 0, 4, Ref(1, 0, 2));
  map.AddCells(batch, 2, 4, 4, Ref(2, 1, 9));
  EXPECT_FALSE(map.Empty());
  ASSERT_EQ(map.GetProps().size(), 2u);
  EXPECT_EQ(map.GetProps()[0], single.Get());
  EXPECT_EQ(map.GetProps()[1], batch.Get());

  struct Case
  {
    vtkProp* prop;
    vtkIdType cell;
    int block;
    bool found;
    int node, fish;
    vtkIdType tuple;
  };
  const Case cases[] = {
      {single, 123, -1, true, 3, 0, 3}, // every cell of a whole prop
      {single, -1, 5, true, 3, 0, 3},   {batch, 0, -1, true, 0, 0, 5},
      {batch, 9, -1, true, 0, 0, 5},    {batch, 10, -1, true, 0, 1, 8},
      {batch, 14, -1, true, 0, 1, 8},   {batch, 15, -1, false, 0, 0, 0}, // past the last range
      {batch, -1, -1, false, 0, 0, 0},  {batch, 3, 0, true, 1, 0, 2},
      {batch, 4, 0, false, 0, 0, 0},    {batch, 3, 1, false, 0, 0, 0}, // a block without fish
      {batch, 3, 2, false, 0, 0, 0},                                   // before the block's range
      {batch, 7, 2, true, 2, 1, 9},     {batch, 8, 2, false, 0, 0, 0},
      {other, 0, -1, false, 0, 0, 0},   {nullptr, 0, -1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FishRef ref;
    const bool found = map.Resolve(c.prop, c.cell, c.block, ref);
    EXPECT_EQ(found, c.found) << "cell " << c.cell << " block " << c.block;
    if (found && c.found) {
      EXPECT_EQ(ref.node, c.node);
      EXPECT_EQ(ref.fish, c.fish);
      EXPECT_EQ(ref.tuple, c.tuple);
    }
  }

  map.Clear();
  EXPECT_TRUE(map.Empty());
  EXPECT_TRUE(map.GetProps().empty());
  FishRef ref;
  EXPECT_FALSE(map.Resolve(single, 0, -1, ref));
}

} // namespace

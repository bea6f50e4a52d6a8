/*
 * Maps what a pick hits in the scene, a prop with a cell and block, back to the fish it shows. A
 * prop is registered as one whole fish, as ranges of cells, or as part of a batch that numbers its
 * own fish; lookups try whole, then batch, then ranges. The batch table holds indices into the
 * batch list, so several props can share one batch.
 */
#include "scene/ScenePickMap.h"

#include <vtkProp.h>

#include <algorithm>

void ScenePickMap::Clear()
{
  whole.clear();
  ranged.clear();
  batches.clear();
  batchIndex.clear();
  batched.clear();
  props.clear();
}

void ScenePickMap::AddBatch(vtkProp* prop, const PickableFish* fish, std::vector<FishRef> refs)
{
  // The size before the push is the new batch's index.
  batchIndex[fish] = batches.size();
  batches.push_back({fish, std::move(refs)});
  AddBatchProp(prop, fish);
}

void ScenePickMap::AddBatchProp(vtkProp* prop, const PickableFish* fish)
{
  // A batch unknown to AddBatch is ignored, so its further props must be added after it.
  const auto b = batchIndex.find(fish);
  if (b == batchIndex.end())
    return;
  // Tested before the insertion below, which would make the prop look known and keep it out of the
  // list.
  if (!whole.count(prop) && !ranged.count(prop) && !batched.count(prop))
    props.push_back(prop);
  batched[prop] = b->second;
}

const PickableFish* ScenePickMap::BatchOf(const vtkProp* prop) const
{
  const auto b = batched.find(prop);
  return b == batched.end() ? nullptr : batches[b->second].fish;
}

bool ScenePickMap::BatchFish(const vtkProp* prop, int index, FishRef& fish,
                             const double** bounds) const
{
  const auto b = batched.find(prop);
  if (b == batched.end())
    return false;
  const Batch& batch = batches[b->second];
  // A negative node marks an entry without a fish; the outputs then stay as they were.
  if (index < 0 || index >= static_cast<int>(batch.refs.size()) || batch.refs[index].node < 0)
    return false;
  fish = batch.refs[index];
  if (bounds)
    *bounds = batch.fish->FishBounds(index);
  return true;
}

void ScenePickMap::AddProp(vtkProp* prop, const FishRef& fish)
{
  if (!whole.count(prop) && !ranged.count(prop) && !batched.count(prop))
    props.push_back(prop);
  whole[prop] = fish;
}

void ScenePickMap::AddCells(vtkProp* prop, int block, vtkIdType firstCell, vtkIdType cells,
                            const FishRef& fish, const double* bounds)
{
  if (cells <= 0)
    return;
  if (!whole.count(prop) && !ranged.count(prop) && !batched.count(prop))
    props.push_back(prop);
  // The end is exclusive: first cell 100 with 20 cells gives 120, covering 100 to 119.
  Range r{block, firstCell, firstCell + cells, fish, bounds != nullptr, {0, 0, 0, 0, 0, 0}};
  if (bounds)
    std::copy(bounds, bounds + 6, r.bounds);
  // Appended unsorted, so callers must add a prop's ranges in ascending block and first cell for
  // the binary search in Resolve.
  ranged[prop].push_back(r);
}

bool ScenePickMap::AnyFish(vtkProp* prop, const std::function<bool(const double*)>& meets) const
{
  if (!prop)
    return false;
  if (whole.count(prop))
    return meets(prop->GetBounds());
  const auto b = batched.find(prop);
  if (b != batched.end()) {
    const Batch& batch = batches[b->second];
    for (size_t i = 0; i < batch.refs.size(); ++i)
      if (batch.refs[i].node >= 0 && meets(batch.fish->FishBounds(static_cast<int>(i))))
        return true;
    return false;
  }
  const auto many = ranged.find(prop);
  if (many == ranged.end())
    return false;
  // A range without bounds of its own is tested by the whole prop's.
  for (const Range& r : many->second)
    if (meets(r.bounded ? r.bounds : prop->GetBounds()))
      return true;
  return false;
}

bool ScenePickMap::Resolve(vtkProp* prop, vtkIdType cell, int block, FishRef& fish,
                           const double** bounds) const
{
  // Stays null for whole props and for ranges stored without bounds.
  if (bounds)
    *bounds = nullptr;
  if (!prop)
    return false;
  const auto one = whole.find(prop);
  if (one != whole.end()) {
    fish = one->second;
    return true;
  }
  if (const PickableFish* batch = BatchOf(prop))
    return cell >= 0 && BatchFish(prop, batch->FishOfCell(prop, cell), fish, bounds);
  const auto many = ranged.find(prop);
  if (many == ranged.end() || cell < 0)
    return false;
  const std::vector<Range>& ranges = many->second;
  // Ordered by block, then by first cell.
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(block, cell),
                                      [](const std::pair<int, vtkIdType>& key, const Range& r) {
                                        return key.first < r.block ||
                                               (key.first == r.block && key.second < r.first);
                                      });
  if (after == ranges.begin())
    return false;
  // Only the last range starting at or before the cell can hold it. With ranges 0 to 99 and 100 to
  // 119, cell 110 finds the second, while 130 finds it too but fails the end test.
  const Range& r = *(after - 1);
  if (r.block != block || cell >= r.end)
    return false;
  fish = r.fish;
  if (bounds && r.bounded)
    *bounds = r.bounds;
  return true;
}

#include "scene/ScenePickMap.h"

#include <vtkProp.h>

#include <algorithm>

void ScenePickMap::Clear()
{
  whole.clear();
  ranged.clear();
  props.clear();
}

void ScenePickMap::AddProp(vtkProp* prop, const FishRef& fish)
{
  if (!whole.count(prop) && !ranged.count(prop))
    props.push_back(prop);
  whole[prop] = fish;
}

void ScenePickMap::AddCells(vtkProp* prop, int block, vtkIdType firstCell, vtkIdType cells,
                            const FishRef& fish, const double* bounds)
{
  if (cells <= 0)
    return;
  if (!whole.count(prop) && !ranged.count(prop))
    props.push_back(prop);
  Range r{block, firstCell, firstCell + cells, fish, bounds != nullptr, {0, 0, 0, 0, 0, 0}};
  if (bounds)
    std::copy(bounds, bounds + 6, r.bounds);
  ranged[prop].push_back(r);
}

bool ScenePickMap::AnyFish(vtkProp* prop, const std::function<bool(const double*)>& meets) const
{
  if (!prop)
    return false;
  if (whole.count(prop))
    return meets(prop->GetBounds());
  const auto many = ranged.find(prop);
  if (many == ranged.end())
    return false;
  for (const Range& r : many->second)
    if (meets(r.bounded ? r.bounds : prop->GetBounds()))
      return true;
  return false;
}

bool ScenePickMap::Resolve(vtkProp* prop, vtkIdType cell, int block, FishRef& fish,
                           const double** bounds) const
{
  if (bounds)
    *bounds = nullptr;
  if (!prop)
    return false;
  const auto one = whole.find(prop);
  if (one != whole.end()) {
    fish = one->second;
    return true;
  }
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
  const Range& r = *(after - 1);
  if (r.block != block || cell >= r.end)
    return false;
  fish = r.fish;
  if (bounds && r.bounded)
    *bounds = r.bounds;
  return true;
}

/*
 * Tells which tuple or node stands behind a numbered fish of a node's cloud, and counts the tuples
 * nodes win and show, from the lists filled for the current scene.
 */
#include "scene/SceneContents.h"

bool SceneContents::FishOf(int node, int fish, FishRef& ref) const
{
  if (node < 0 || fish < 0)
    return false;
  // Node and fish are written before the lookup succeeds, so read `ref` only after true.
  ref.node = node;
  ref.fish = fish;
  if (visType == 0) {
    ref.kind = FishRef::NodeGlyph;
    ref.tuple = node;
    return fish == 0;
  }
  if ((visType != 1 && visType != 2) || static_cast<size_t>(node) >= nodeTuples.size())
    return false;
  const std::vector<vtkIdType>& won = nodeTuples[static_cast<size_t>(node)];
  if (static_cast<size_t>(fish) < won.size()) {
    ref.kind = FishRef::DataFish;
    ref.tuple = won[static_cast<size_t>(fish)];
    return true;
  }
  // Type 1 puts the node's prototype last in its cloud.
  if (visType == 1 && static_cast<size_t>(fish) == won.size()) {
    ref.kind = FishRef::PrototypeFish;
    ref.tuple = node;
    return true;
  }
  return false;
}

vtkIdType SceneContents::TuplesWon(int node) const
{
  // Without a won count for the node, the tuples shown stand in for it; the two agree where no
  // sample was taken.
  if (node < 0 || static_cast<size_t>(node) >= nodeWon.size())
    return TuplesShownAt(node);
  return nodeWon[static_cast<size_t>(node)];
}

vtkIdType SceneContents::TuplesShownAt(int node) const
{
  if (node < 0 || static_cast<size_t>(node) >= nodeTuples.size())
    return 0;
  return static_cast<vtkIdType>(nodeTuples[static_cast<size_t>(node)].size());
}

vtkIdType SceneContents::TuplesWonInAll() const
{
  // Runs over the nodes of nodeTuples, so a scene without clouds counts 0.
  vtkIdType all = 0;
  for (size_t p = 0; p < nodeTuples.size(); ++p)
    all += TuplesWon(static_cast<int>(p));
  return all;
}

vtkIdType SceneContents::TuplesShown() const
{
  vtkIdType all = 0;
  for (const std::vector<vtkIdType>& shown : nodeTuples)
    all += static_cast<vtkIdType>(shown.size());
  return all;
}

/*
 * Splits the nodes of a map into groups by their prototypes and scores or stores the result. The
 * constructor validates the map and copies its values into points, which the clustering and
 * scoring calls then share. Groups checks the request and either runs k-means or cuts a Ward tree
 * that Tree builds once and keeps. Silhouettes calls Groups for a range of group counts, and
 * MakeSet turns a grouping into a label set.
 */
#include "data/MapGrouping.h"

#include "data/KMeansClustering.h"
#include "data/LabelSet.h"
#include "data/MapNeighbours.h"
#include "data/Silhouette.h"

#include <vtkFloatArray.h>

#include <algorithm>
#include <cmath>

MapGrouping::MapGrouping(vtkFloatArray* som, int width, int height, MapTopology topology)
    : width(width), height(height), nodes(0), dimension(0), topology(topology)
{
  if (!som || width < 1 || height < 1 ||
      som->GetNumberOfTuples() != static_cast<vtkIdType>(width) * height)
    throw BadInputException("the map does not hold one prototype per node");
  nodes = width * height;
  dimension = som->GetNumberOfComponents();
  if (dimension < 1)
    throw BadInputException("the map's prototypes have no components");
  // The prototypes lie one after another, component d of node n at n * dimension + d. With 3
  // components, value 7 therefore belongs to node 2, which is how the message below finds the
  // node.
  points.resize(static_cast<size_t>(nodes) * static_cast<size_t>(dimension));
  const float* values = som->GetPointer(0);
  for (size_t v = 0; v < points.size(); ++v) {
    if (!std::isfinite(values[v]))
      throw BadInputException("node " + std::to_string(v / static_cast<size_t>(dimension)) +
                              " has a value that is not a finite number");
    points[v] = values[v];
  }
}

void MapGrouping::Check(int groups, const Options& options) const
{
  if (groups < 1 || groups > nodes)
    throw BadInputException("the number of groups must be from 1 to " + std::to_string(nodes) +
                            ", the number of nodes");
  // Only the Ward path passes neighbour pairs on, so k-means would return groups that ignore the
  // request for contiguity.
  if (options.method == Method::KMeans && options.contiguous)
    throw BadInputException("contiguous groups need Ward's method");
  if (options.method == Method::KMeans && options.starts < 1)
    throw BadInputException("k-means needs at least one start");
}

const std::vector<WardClustering::Merge>& MapGrouping::Tree(bool contiguous) const
{
  // The two trees are cached apart because they come from different merge rules. Neither goes
  // stale, since points, size and topology are not changed after construction. The returned
  // reference points into this object and must not outlive it.
  auto& cached = contiguous ? connectedTree : tree;
  if (!cached)
    cached = contiguous
                 ? WardClustering::ConnectedTree(points, nodes, dimension,
                                                 MapNeighbours::Pairs(width, height, topology))
                 : WardClustering::Tree(points, nodes, dimension);
  return *cached;
}

std::vector<int> MapGrouping::Groups(int groups, const Options& options) const
{
  Check(groups, options);
  if (options.method == Method::KMeans)
    return KMeansClustering::Run(points, nodes, dimension, groups, options.starts, options.seed)
        .group;
  return WardClustering::Cut(Tree(options.contiguous), nodes, groups);
}

std::vector<double> MapGrouping::Silhouettes(const Options& options, int most) const
{
  std::vector<std::vector<int>> partitions;
  // Element i of the result belongs to i + 2 groups. Ward cuts one tree for each count, while
  // k-means runs afresh each time. With most or nodes below 2, no partition is made and Groups
  // never checks the options.
  for (int k = 2; k <= std::min(most, nodes); ++k)
    partitions.push_back(Groups(k, options));
  // The leading :: is needed because the member function Silhouette hides the class of that name
  // here.
  return ::Silhouette::Averages(points, nodes, dimension, partitions);
}

double MapGrouping::Silhouette(const std::vector<int>& group) const
{
  return ::Silhouette::Averages(points, nodes, dimension, {group}).front();
}

double MapGrouping::WithinSumOfSquares(const std::vector<int>& group) const
{
  return KMeansClustering::WithinSumOfSquares(points, nodes, dimension, group);
}

std::string MapGrouping::SetName(const std::string& somName, int groups)
{
  return somName + " groups " + std::to_string(groups);
}

vtkSmartPointer<vtkFloatArray> MapGrouping::MakeSet(const std::string& somName,
                                                    const std::vector<int>& group)
{
  // Groups are numbered in order of their first node, which is the order in
  // which LabelSet numbers the texts.
  std::vector<std::string> texts;
  texts.reserve(group.size());
  int groups = 0;
  for (const int g : group) {
    // Group numbers start at 0 and texts at 1: {0, 0, 1} gives "group 1", "group 1", "group 2" and
    // a set name ending in "groups 2". The count is the highest number plus one, so it is right
    // only when no number is skipped.
    texts.push_back("group " + std::to_string(g + 1));
    groups = std::max(groups, g + 1);
  }
  auto set = LabelSet::Make(SetName(somName, groups), texts);
  set->SetComponentName(0, "group");
  return set;
}

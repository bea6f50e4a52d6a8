#ifndef SHOALMARK_DATA_MAPGROUPING_H
#define SHOALMARK_DATA_MAPGROUPING_H

#include "data/MapTopology.h"
#include "data/WardClustering.h"

#include <vtkSmartPointer.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class vtkFloatArray;

// Groups the nodes of a SOM by their prototypes: Ward's hierarchical
// clustering (WardClustering, optionally merging only groups that touch on
// the map, so that every group is one connected region) or k-means
// (KMeansClustering). Groups are numbered 0, 1, ... in order of their first
// node, so the same map and options always give the same picture. The
// result is stored as a CLUSTER set with one value per node (MakeSet).
// One object keeps the Ward trees it built, so it serves one thread at a time.
class MapGrouping
{
public:
  // The map or the request cannot be grouped; reason() is one line.
  class BadInputException
  {
  public:
    explicit BadInputException(std::string why) : why(std::move(why)) {}
    const std::string& reason() const { return why; }

  private:
    std::string why;
  };

  enum class Method
  {
    Ward,
    KMeans
  };

  struct Options
  {
    Method method = Method::Ward;
    // Ward only: merge only groups with neighbouring nodes.
    bool contiguous = false;
    // k-means only: the number of k-means++ starts and their seed.
    int starts = 10;
    unsigned seed = 1;
  };

  // The codebook of a SOM `width` x `height` nodes (all its components).
  // Throws BadInputException unless it holds width * height prototypes of
  // finite values.
  MapGrouping(vtkFloatArray* som, int width, int height, MapTopology topology);

  int Nodes() const { return nodes; }

  // The group of every node, 0 .. groups - 1; 1 <= groups <= Nodes(), else
  // BadInputException, as for contiguous k-means.
  std::vector<int> Groups(int groups, const Options& options) const;

  // The average silhouette of the grouping into 2, 3, ... `most` groups
  // (at most Nodes()), element 0 for 2 groups.
  std::vector<double> Silhouettes(const Options& options, int most = 12) const;
  double Silhouette(const std::vector<int>& group) const;
  double WithinSumOfSquares(const std::vector<int>& group) const;

  // "<som> groups <k>"
  static std::string SetName(const std::string& somName, int groups);
  // The groups as a labels set (LabelSet): value g / (k - 1) for group g,
  // texts "group 1" ... "group k", named SetName.
  static vtkSmartPointer<vtkFloatArray> MakeSet(const std::string& somName,
                                                const std::vector<int>& group);

private:
  const std::vector<WardClustering::Merge>& Tree(bool contiguous) const;
  void Check(int groups, const Options& options) const;

  int width, height, nodes, dimension;
  MapTopology topology;
  std::vector<double> points;
  // Built on first use; one tree answers every number of groups.
  mutable std::optional<std::vector<WardClustering::Merge>> tree, connectedTree;
};

#endif

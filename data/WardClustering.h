#ifndef SHOALMARK_DATA_WARDCLUSTERING_H
#define SHOALMARK_DATA_WARDCLUSTERING_H

#include <utility>
#include <vector>

// Agglomerative clustering of points with Ward's criterion on Euclidean
// distances, as R's hclust(dist(x), "ward.D2"): each step merges the two
// groups whose union adds least to the within-group sum of squares; the
// height of a merge is sqrt(2 na nb / (na + nb)) times the distance between
// the groups' centroids.
//
// A group is named by its lowest point, so that a merge of groups a and b
// names a point of each and the merged group is min(a, b).
class WardClustering
{
public:
  struct Merge
  {
    int a, b; // a < b
    double height;
  };

  // `points`: `count` points of `dimension` values, one after the other.
  // The merges of the whole tree in order of height, found with the
  // nearest-neighbour chain: O(count^2 * dimension) time, O(count *
  // dimension) memory. Equal heights keep the order the chain found them in.
  static std::vector<Merge> Tree(const std::vector<double>& points, int count, int dimension);

  // The same criterion, merging only groups that hold neighbouring points
  // (`neighbours`, pairs of point indices), so that every group is connected
  // in their graph. The merges in the order they are made, cheapest first
  // among the neighbouring groups, until no neighbouring groups are left;
  // heights need not rise. O(pairs * log(pairs) * dimension) time on a map.
  // Equal heights go to the pair of lowest (a, b).
  static std::vector<Merge> ConnectedTree(const std::vector<double>& points, int count,
                                          int dimension,
                                          const std::vector<std::pair<int, int>>& neighbours);

  // The groups after the first count - groups merges of a tree (as many as
  // there are, for a tree that stops early), numbered 0, 1, ... in order of
  // their first point.
  static std::vector<int> Cut(const std::vector<Merge>& tree, int count, int groups);
};

#endif

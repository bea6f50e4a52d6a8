#ifndef SHOALMARK_DATA_SILHOUETTE_H
#define SHOALMARK_DATA_SILHOUETTE_H

#include <vector>

// The average silhouette width of partitions of points (Rousseeuw 1987), on
// Euclidean distances: for point i, a = its mean distance to the other points
// of its group, b = the least mean distance to the points of another group,
// s = (b - a) / max(a, b); s = 0 for a point alone in its group. As
// silhouette() of R's cluster package.
class Silhouette
{
public:
  // `points`: `count` points of `dimension` values, one after the other;
  // each partition gives every point a group numbered from 0. The distances
  // are found once for all partitions, spread over the threads: O(count^2 *
  // (dimension + partitions)) time, O(count * partitions) memory. NaN for a
  // partition of fewer than two groups. The same on every thread count.
  static std::vector<double> Averages(const std::vector<double>& points, int count, int dimension,
                                      const std::vector<std::vector<int>>& partitions);
};

#endif

/*
 * Computes the average silhouette width of several partitions of the same points in one pass. The
 * group sizes are counted first; then each point's distances to all points are found once and
 * reused for every partition. The widths are stored per point and partition, and only the final
 * serial loop adds them up.
 */
#include "data/ParallelLoop.h"

#include "data/Silhouette.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

std::vector<double> Silhouette::Averages(const std::vector<double>& points, int count,
                                         int dimension,
                                         const std::vector<std::vector<int>>& partitions)
{
  const size_t n = static_cast<size_t>(std::max(count, 0));
  const size_t d = static_cast<size_t>(dimension);
  const size_t kinds = partitions.size();
  std::vector<int> groups(kinds, 0);
  std::vector<std::vector<double>> sizes(kinds);
  // The group count is the highest number plus one, so an unused number below it is a group of
  // size 0, which the search for b skips.
  for (size_t k = 0; k < kinds; ++k) {
    for (const int g : partitions[k])
      groups[k] = std::max(groups[k], g + 1);
    sizes[k].assign(static_cast<size_t>(groups[k]), 0.0);
    for (const int g : partitions[k])
      sizes[k][static_cast<size_t>(g)] += 1.0;
  }
  // s(i) of every point in every partition, summed in point order afterwards
  // so that the thread count cannot change the figure.
  std::vector<double> widths(n * kinds, 0.0);
  // Each i writes only its own slots of widths, so the threads need no lock.
  ParallelFor<size_t>(0, n, 16, [&](size_t i) {
    std::vector<double> distance(n);
    const double* x = points.data() + i * d;
    for (size_t j = 0; j < n; ++j) {
      const double* y = points.data() + j * d;
      double sum = 0.0;
      for (size_t c = 0; c < d; ++c) {
        const double diff = x[c] - y[c];
        sum += diff * diff;
      }
      distance[j] = std::sqrt(sum);
    }
    std::vector<double> sums;
    for (size_t k = 0; k < kinds; ++k) {
      if (groups[k] < 2)
        continue;
      const std::vector<int>& group = partitions[k];
      sums.assign(static_cast<size_t>(groups[k]), 0.0);
      for (size_t j = 0; j < n; ++j)
        sums[static_cast<size_t>(group[j])] += distance[j];
      const size_t own = static_cast<size_t>(group[i]);
      if (sizes[k][own] < 2.0)
        continue;
      // The sum includes the point's distance to itself, which is 0, so only the divisor leaves
      // the point out.
      const double a = sums[own] / (sizes[k][own] - 1.0);
      double b = std::numeric_limits<double>::infinity();
      for (size_t g = 0; g < sums.size(); ++g)
        if (g != own && sizes[k][g] > 0.0)
          b = std::min(b, sums[g] / sizes[k][g]);
      // With a = 1 and b = 4 the width is 0.75. When both are 0, the points coincide and the width
      // is 0 instead of 0 / 0.
      const double wider = std::max(a, b);
      widths[i * kinds + k] = wider > 0.0 ? (b - a) / wider : 0.0;
    }
  });
  std::vector<double> averages(kinds, std::numeric_limits<double>::quiet_NaN());
  for (size_t k = 0; k < kinds; ++k) {
    if (groups[k] < 2 || n == 0)
      continue;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
      sum += widths[i * kinds + k];
    averages[k] = sum / double(n);
  }
  return averages;
}

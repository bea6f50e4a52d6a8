#ifndef SHOALMARK_DATA_KMEANSCLUSTERING_H
#define SHOALMARK_DATA_KMEANSCLUSTERING_H

#include <vector>

// k-means clustering of points: from each of several greedy k-means++
// starts, Lloyd's iterations and then Hartigan's single-point moves (a point
// moves to the group where it lowers the within-group sum of squares most),
// which end in a partition neither can improve; the start with the smallest
// sum of squares is kept. Then random swaps (Franti and Kivijarvi 2000): a
// centre moves onto a point drawn at random and the search runs again, a
// better partition replacing the kept one. Ten starts alone, like R's
// kmeans(nstart = 10), often end in a local optimum more than 1 % worse than
// the best known (on the bundled maps, for 7 to 12 groups, for up to half
// of the seeds); with the swaps none of a hundred seeds did.
//
// The starts and the swaps of a round run side by side, each drawing from a
// generator of its own (std::mt19937_64 seeded with the seed and its
// number): the same points, groups, starts and seed give the same result on
// every machine and every thread count.
class KMeansClustering
{
public:
  struct Result
  {
    // The group of every point, numbered 0, 1, ... in order of first point.
    std::vector<int> group;
    // Sum of squared Euclidean distances of the points to their group's centroid.
    double withinSumOfSquares = 0.0;
  };

  // Swaps run in rounds of swapsPerRound, until idleRounds rounds in a row
  // found nothing better or swapsPerGroup * groups swaps were tried.
  static constexpr int swapsPerRound = 16;
  static constexpr int idleRounds = 4;
  static constexpr int swapsPerGroup = 20;

  // `points`: `count` points of `dimension` values, one after the other;
  // 1 <= groups <= count, starts >= 1. Every group holds at least one point.
  // O((starts + swaps) * iterations * count * groups * dimension) time.
  static Result Run(const std::vector<double>& points, int count, int dimension, int groups,
                    int starts, unsigned long long seed);

  // The sum of squares of a partition of the points (groups numbered from 0).
  static double WithinSumOfSquares(const std::vector<double>& points, int count, int dimension,
                                   const std::vector<int>& group);
};

#endif

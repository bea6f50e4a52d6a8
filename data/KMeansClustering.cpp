#include "data/ParallelLoop.h"

#include "data/KMeansClustering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>

namespace {

// A draw from [0, 1) that is the same with every standard library.
double Uniform(std::mt19937_64& random)
{
  return static_cast<double>(random() >> 11) * 0x1.0p-53;
}

double Squared(const double* x, const double* y, size_t dimension)
{
  double sum = 0.0;
  for (size_t c = 0; c < dimension; ++c) {
    const double diff = x[c] - y[c];
    sum += diff * diff;
  }
  return sum;
}

// One partition of the points being improved.
class Partition
{
public:
  Partition(const std::vector<double>& points, int count, int dimension, int groups)
      : points(points), count(static_cast<size_t>(count)),
        dimension(static_cast<size_t>(dimension)), groups(static_cast<size_t>(groups)),
        group(this->count, 0), centres(this->groups * this->dimension, 0.0),
        sizes(this->groups, 0.0)
  {
  }

  // Greedy k-means++: the first centre a point drawn evenly; for each
  // further one 2 + ln(groups) points are drawn with weight their squared
  // distance to the nearest centre so far, and the one that leaves the
  // smallest sum of those distances is taken.
  void Start(std::mt19937_64& random)
  {
    std::vector<double> nearest(count), trial(count), bestTrial(count);
    std::vector<bool> taken(count, false);
    const int tries = 2 + static_cast<int>(std::log(static_cast<double>(groups)));
    size_t pick = std::min(count - 1, static_cast<size_t>(Uniform(random) * double(count)));
    for (size_t p = 0; p < count; ++p)
      nearest[p] = Squared(Point(p), Point(pick), dimension);
    taken[pick] = true;
    std::copy_n(Point(pick), dimension, Centre(0));
    for (size_t g = 1; g < groups; ++g) {
      double total = 0.0;
      for (size_t p = 0; p < count; ++p)
        total += nearest[p];
      if (!(total > 0.0)) {
        // Fewer distinct points than groups: any point not taken yet.
        pick = static_cast<size_t>(std::find(taken.begin(), taken.end(), false) - taken.begin());
        for (size_t p = 0; p < count; ++p)
          bestTrial[p] = std::min(nearest[p], Squared(Point(p), Point(pick), dimension));
      } else {
        double bestSum = std::numeric_limits<double>::infinity();
        for (int t = 0; t < tries; ++t) {
          const size_t candidate = Draw(nearest, total, random);
          double sum = 0.0;
          for (size_t p = 0; p < count; ++p) {
            trial[p] = std::min(nearest[p], Squared(Point(p), Point(candidate), dimension));
            sum += trial[p];
          }
          if (sum < bestSum) {
            bestSum = sum;
            pick = candidate;
            bestTrial.swap(trial);
          }
        }
      }
      taken[pick] = true;
      nearest.swap(bestTrial);
      std::copy_n(Point(pick), dimension, Centre(g));
    }
    for (size_t p = 0; p < count; ++p)
      group[p] = Nearest(p);
  }

  // Lloyd's iterations: centroids, then every point to its nearest centroid.
  void Lloyd(int most)
  {
    for (int iteration = 0; iteration < most; ++iteration) {
      Centroids();
      bool changed = false;
      for (size_t p = 0; p < count; ++p) {
        const int to = Nearest(p);
        changed = changed || to != group[p];
        group[p] = to;
      }
      if (!changed)
        break;
    }
    Centroids();
  }

  // Hartigan's moves: a point leaves its group (of more than one point) for
  // the one where it adds least, when that lowers the sum of squares:
  // n_B / (n_B + 1) |x - c_B|^2 < n_A / (n_A - 1) |x - c_A|^2.
  void Hartigan(int most)
  {
    for (int pass = 0; pass < most; ++pass) {
      bool moved = false;
      for (size_t p = 0; p < count; ++p) {
        const size_t from = static_cast<size_t>(group[p]);
        const double nFrom = sizes[from];
        if (nFrom <= 1.0)
          continue;
        const double* x = Point(p);
        const double leave = nFrom / (nFrom - 1.0) * Squared(x, Centre(from), dimension);
        size_t to = from;
        double best = leave;
        for (size_t g = 0; g < groups; ++g) {
          if (g == from)
            continue;
          const double join = sizes[g] / (sizes[g] + 1.0) * Squared(x, Centre(g), dimension);
          if (join < best) {
            best = join;
            to = g;
          }
        }
        // A margin against moves that only rounding makes look worth it.
        if (to == from || !(best < leave * (1.0 - 1e-12)))
          continue;
        double* cf = Centre(from);
        double* ct = Centre(to);
        const double nTo = sizes[to];
        for (size_t c = 0; c < dimension; ++c) {
          cf[c] = (nFrom * cf[c] - x[c]) / (nFrom - 1.0);
          ct[c] = (nTo * ct[c] + x[c]) / (nTo + 1.0);
        }
        sizes[from] -= 1.0;
        sizes[to] += 1.0;
        group[p] = static_cast<int>(to);
        moved = true;
      }
      // The running centroids drift by rounding; start each pass exact.
      Centroids();
      if (!moved)
        break;
    }
  }

  // Starts from a partition: its centroids.
  void Adopt(const std::vector<int>& from)
  {
    group = from;
    Centroids();
  }

  // Moves centre g onto point p and every point to its nearest centre.
  void Swap(size_t g, size_t p)
  {
    std::copy_n(Point(p), dimension, Centre(g));
    for (size_t q = 0; q < count; ++q)
      group[q] = Nearest(q);
  }

  double SumOfSquares() const
  {
    double sum = 0.0;
    for (size_t p = 0; p < count; ++p)
      sum += Squared(Point(p), Centre(static_cast<size_t>(group[p])), dimension);
    return sum;
  }

  const std::vector<int>& Groups() const { return group; }

private:
  // A point drawn with the given weights (their sum `total` > 0).
  size_t Draw(const std::vector<double>& weight, double total, std::mt19937_64& random) const
  {
    const double at = Uniform(random) * total;
    double sum = 0.0;
    for (size_t p = 0; p < count; ++p) {
      sum += weight[p];
      if (weight[p] > 0.0 && sum > at)
        return p;
    }
    for (size_t p = count; p-- > 0;)
      if (weight[p] > 0.0)
        return p;
    return 0;
  }

  const double* Point(size_t p) const { return points.data() + p * dimension; }
  double* Centre(size_t g) { return centres.data() + g * dimension; }
  const double* Centre(size_t g) const { return centres.data() + g * dimension; }

  int Nearest(size_t p) const
  {
    size_t best = 0;
    double bestDistance = Squared(Point(p), Centre(0), dimension);
    for (size_t g = 1; g < groups; ++g) {
      const double d = Squared(Point(p), Centre(g), dimension);
      if (d < bestDistance) {
        bestDistance = d;
        best = g;
      }
    }
    return static_cast<int>(best);
  }

  // The centroid and size of every group; an empty group takes the point
  // farthest from its centroid out of a group of more than one point.
  void Centroids()
  {
    for (;;) {
      std::fill(centres.begin(), centres.end(), 0.0);
      std::fill(sizes.begin(), sizes.end(), 0.0);
      for (size_t p = 0; p < count; ++p) {
        const size_t g = static_cast<size_t>(group[p]);
        sizes[g] += 1.0;
        double* c = Centre(g);
        for (size_t k = 0; k < dimension; ++k)
          c[k] += Point(p)[k];
      }
      for (size_t g = 0; g < groups; ++g)
        if (sizes[g] > 0.0)
          for (size_t k = 0; k < dimension; ++k)
            Centre(g)[k] /= sizes[g];
      const auto empty = std::find(sizes.begin(), sizes.end(), 0.0);
      if (empty == sizes.end())
        return;
      size_t farthest = count;
      double distance = -1.0;
      for (size_t p = 0; p < count; ++p) {
        const size_t g = static_cast<size_t>(group[p]);
        if (sizes[g] < 2.0)
          continue;
        const double d = Squared(Point(p), Centre(g), dimension);
        if (d > distance) {
          distance = d;
          farthest = p;
        }
      }
      group[farthest] = static_cast<int>(empty - sizes.begin());
    }
  }

  const std::vector<double>& points;
  size_t count, dimension, groups;
  std::vector<int> group;
  std::vector<double> centres;
  std::vector<double> sizes;
};

std::vector<int> InOrderOfFirstPoint(const std::vector<int>& group, int groups)
{
  std::vector<int> number(static_cast<size_t>(groups), -1);
  std::vector<int> out(group.size());
  int next = 0;
  for (size_t p = 0; p < group.size(); ++p) {
    int& n = number[static_cast<size_t>(group[p])];
    if (n < 0)
      n = next++;
    out[p] = n;
  }
  return out;
}

} // namespace

KMeansClustering::Result KMeansClustering::Run(const std::vector<double>& points, int count,
                                               int dimension, int groups, int starts,
                                               unsigned long long seed)
{
  Result best;
  if (count <= 0 || groups <= 0)
    return best;
  groups = std::min(groups, count);
  // Every start and every swap draws from a generator of its own, so that
  // they can run side by side and still give the same result.
  auto generator = [seed](unsigned long long stage, unsigned long long index) {
    std::seed_seq sequence{static_cast<unsigned>(seed), static_cast<unsigned>(seed >> 32),
                           static_cast<unsigned>(stage), static_cast<unsigned>(index)};
    return std::mt19937_64(sequence);
  };
  auto search = [&](Partition& partition) {
    partition.Lloyd(100);
    partition.Hartigan(100);
    return partition.SumOfSquares();
  };
  // The better of two tries; the earlier one on equal sums.
  struct Try
  {
    double sum;
    std::vector<int> group;
  };
  auto keepBest = [](std::vector<Try>& tries) {
    size_t b = 0;
    for (size_t t = 1; t < tries.size(); ++t)
      if (tries[t].sum < tries[b].sum)
        b = t;
    return std::move(tries[b]);
  };

  std::vector<Try> tries(static_cast<size_t>(std::max(starts, 1)));
  ParallelFor<size_t>(0, tries.size(), 1, [&](size_t s) {
    std::mt19937_64 random = generator(0, s);
    Partition partition(points, count, dimension, groups);
    partition.Start(random);
    tries[s].sum = search(partition);
    tries[s].group = partition.Groups();
  });
  Try current = keepBest(tries);

  // Random swaps: a centre moves onto a point drawn at random and the
  // partition is searched again from there; the best of each round of
  // swaps is kept when it is better. They leave the local optimum the
  // starts ended in for a better one, until a few rounds find none.
  const int rounds = (swapsPerGroup * groups + swapsPerRound - 1) / swapsPerRound;
  tries.assign(swapsPerRound, Try{});
  for (int round = 0, idle = 0; round < rounds && idle < idleRounds && groups > 1; ++round) {
    ParallelFor<size_t>(0, tries.size(), 1, [&](size_t t) {
      std::mt19937_64 random =
          generator(1, static_cast<unsigned long long>(round) * swapsPerRound + t);
      const size_t g =
          std::min(static_cast<size_t>(groups) - 1, static_cast<size_t>(Uniform(random) * groups));
      const size_t p =
          std::min(static_cast<size_t>(count) - 1, static_cast<size_t>(Uniform(random) * count));
      Partition partition(points, count, dimension, groups);
      partition.Adopt(current.group);
      partition.Swap(g, p);
      tries[t].sum = search(partition);
      tries[t].group = partition.Groups();
    });
    Try better = keepBest(tries);
    ++idle;
    if (better.sum < current.sum) {
      current = std::move(better);
      idle = 0;
    }
  }
  best.group = InOrderOfFirstPoint(current.group, groups);
  best.withinSumOfSquares = current.sum;
  return best;
}

double KMeansClustering::WithinSumOfSquares(const std::vector<double>& points, int count,
                                            int dimension, const std::vector<int>& group)
{
  const size_t d = static_cast<size_t>(dimension);
  int groups = 0;
  for (const int g : group)
    groups = std::max(groups, g + 1);
  std::vector<double> centres(static_cast<size_t>(groups) * d, 0.0);
  std::vector<double> sizes(static_cast<size_t>(groups), 0.0);
  for (size_t p = 0; p < static_cast<size_t>(count); ++p) {
    const size_t g = static_cast<size_t>(group[p]);
    sizes[g] += 1.0;
    for (size_t c = 0; c < d; ++c)
      centres[g * d + c] += points[p * d + c];
  }
  for (size_t g = 0; g < sizes.size(); ++g)
    for (size_t c = 0; c < d; ++c)
      if (sizes[g] > 0.0)
        centres[g * d + c] /= sizes[g];
  double sum = 0.0;
  for (size_t p = 0; p < static_cast<size_t>(count); ++p)
    sum += Squared(points.data() + p * d, centres.data() + static_cast<size_t>(group[p]) * d, d);
  return sum;
}

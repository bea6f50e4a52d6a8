/*
 * Builds merge trees with Ward's criterion and cuts them into numbered groups. Both builders work
 * on a private Groups, fold the higher slot into the lower at each merge and record the root of
 * the cost as the height. Tree follows a nearest-neighbour chain over the live groups and sorts
 * its merges at the end; ConnectedTree draws neighbouring pairs from a priority queue and leaves
 * the merges in the order made. Cut replays a prefix of such a list, so its result depends on that
 * order.
 */
#include "data/WardClustering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <iterator>
#include <limits>
#include <numeric>
#include <queue>
#include <tuple>

namespace {

// The groups being merged: their centroids and sizes, slot g for the group
// whose lowest point is g.
class Groups
{
public:
  // Works on a copy of the points, since merging overwrites centroids. Each point starts as a
  // group of size 1.
  Groups(const std::vector<double>& points, int count, int dimension)
      : dimension(static_cast<size_t>(dimension)), centroids(points),
        sizes(static_cast<size_t>(count), 1.0)
  {
  }

  // Twice the growth of the within-group sum of squares if a and b were
  // merged: the squared height of their merge. The same for (a, b) and (b, a).
  double Cost(int a, int b) const
  {
    const double* ca = centroids.data() + static_cast<size_t>(a) * dimension;
    const double* cb = centroids.data() + static_cast<size_t>(b) * dimension;
    double sum = 0.0;
    for (size_t c = 0; c < dimension; ++c) {
      const double diff = ca[c] - cb[c];
      sum += diff * diff;
    }
    const double na = sizes[static_cast<size_t>(a)], nb = sizes[static_cast<size_t>(b)];
    // Two single points 3 apart cost 2 * 1 * 1 / 2 * 9 = 9, a height of 3. A group of two whose
    // centroid is 3 from a single point costs 2 * 2 * 1 / 3 * 9 = 12.
    return 2.0 * na * nb / (na + nb) * sum;
  }

  // Merges b into a.
  void Merge(int a, int b)
  {
    double* ca = centroids.data() + static_cast<size_t>(a) * dimension;
    const double* cb = centroids.data() + static_cast<size_t>(b) * dimension;
    double& na = sizes[static_cast<size_t>(a)];
    const double nb = sizes[static_cast<size_t>(b)];
    // The mean is weighted by the sizes before the merge, so na may grow only after this loop.
    // Size 2 at 0.5 joined with size 1 at 5 gives (1 + 5) / 3 = 2.
    for (size_t c = 0; c < dimension; ++c)
      ca[c] = (na * ca[c] + nb * cb[c]) / (na + nb);
    na += nb;
  }

private:
  size_t dimension;
  std::vector<double> centroids;
  std::vector<double> sizes;
};

WardClustering::Merge MakeMerge(int a, int b, double cost)
{
  return {std::min(a, b), std::max(a, b), std::sqrt(std::max(cost, 0.0))};
}

} // namespace

// For the points 0, 1 and 5 on a line, the chain 0, 1 turns back at once and gives the merge (0,
// 1) of height 1. The chain is then empty and restarts at group 0, now at 0.5, which joins 2 at
// cost 2 * 2 * 1 / 3 * 20.25 = 27, a height of about 5.2.
std::vector<WardClustering::Merge> WardClustering::Tree(const std::vector<double>& points,
                                                        int count, int dimension)
{
  std::vector<Merge> merges;
  if (count < 2)
    return merges;
  merges.reserve(static_cast<size_t>(count) - 1);
  Groups groups(points, count, dimension);
  // The groups still apart, in ascending order, so that among equally near
  // groups the lowest is taken.
  std::vector<int> active(static_cast<size_t>(count));
  std::iota(active.begin(), active.end(), 0);
  std::vector<int> chain;
  chain.reserve(static_cast<size_t>(count));
  while (active.size() > 1) {
    // The chain runs empty at the start and whenever its first two groups were the ones merged.
    if (chain.empty())
      chain.push_back(active.front());
    const int tip = chain.back();
    const int previous = chain.size() > 1 ? chain[chain.size() - 2] : -1;
    // The previous group wins a tie, so that the chain cannot go round.
    int nearest = previous;
    double best =
        previous >= 0 ? groups.Cost(tip, previous) : std::numeric_limits<double>::infinity();
    for (const int g : active) {
      if (g == tip || g == previous)
        continue;
      const double cost = groups.Cost(tip, g);
      if (cost < best) {
        best = cost;
        nearest = g;
      }
    }
    // A step is taken only for a cost strictly below that of the previous link, so costs fall
    // along the chain until two groups are each other's nearest. What remains of the chain after a
    // merge stays usable, and the search resumes from there.
    if (nearest != previous) {
      chain.push_back(nearest);
      continue;
    }
    // Reciprocal nearest neighbours: Ward's criterion is reducible, so the
    // merge is one the greedy algorithm makes too.
    chain.resize(chain.size() - 2);
    const int a = std::min(tip, previous), b = std::max(tip, previous);
    merges.push_back(MakeMerge(a, b, best));
    groups.Merge(a, b);
    // Group a stays active as the merged group. Erasing b in place keeps the list sorted, which
    // this binary search needs.
    active.erase(std::lower_bound(active.begin(), active.end(), b));
  }
  // The chain meets merges out of height order, while Cut needs the lowest first. Stability keeps
  // a merge ahead of a later one of equal height that builds on it.
  std::stable_sort(merges.begin(), merges.end(),
                   [](const Merge& x, const Merge& y) { return x.height < y.height; });
  return merges;
}

std::vector<WardClustering::Merge>
WardClustering::ConnectedTree(const std::vector<double>& points, int count, int dimension,
                              const std::vector<std::pair<int, int>>& neighbours)
{
  std::vector<Merge> merges;
  if (count < 2)
    return merges;
  Groups groups(points, count, dimension);
  std::vector<std::vector<int>> adjacent(static_cast<size_t>(count));
  for (const auto& p : neighbours)
    if (p.first != p.second && p.first >= 0 && p.second >= 0 && p.first < count &&
        p.second < count) {
      adjacent[static_cast<size_t>(p.first)].push_back(p.second);
      adjacent[static_cast<size_t>(p.second)].push_back(p.first);
    }
  // The union and binary searches below need sorted lists without duplicates. Both directions of a
  // pair were stored, so g lists b exactly when b lists g.
  for (auto& list : adjacent) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  // A candidate merge is current while both groups are as they were when it
  // was queued.
  std::vector<unsigned> version(static_cast<size_t>(count), 0);
  std::vector<bool> merged(static_cast<size_t>(count), false);
  using Candidate = std::tuple<double, int, int, unsigned, unsigned>;
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> queue;
  auto offer = [&](int x, int y) {
    const int a = std::min(x, y), b = std::max(x, y);
    queue.emplace(groups.Cost(a, b), a, b, version[static_cast<size_t>(a)],
                  version[static_cast<size_t>(b)]);
  };
  for (int a = 0; a < count; ++a)
    for (const int b : adjacent[static_cast<size_t>(a)])
      if (a < b)
        offer(a, b);
  while (!queue.empty()) {
    const auto [cost, a, b, va, vb] = queue.top();
    queue.pop();
    // Outdated candidates stay queued and are dropped here. The version reveals a group that has
    // grown; a group merged away keeps its version, so it needs the merged flag.
    if (merged[static_cast<size_t>(b)] || merged[static_cast<size_t>(a)] ||
        version[static_cast<size_t>(a)] != va || version[static_cast<size_t>(b)] != vb)
      continue;
    merges.push_back(MakeMerge(a, b, cost));
    groups.Merge(a, b);
    merged[static_cast<size_t>(b)] = true;
    ++version[static_cast<size_t>(a)];
    // The merged group neighbours every neighbour of either part.
    std::vector<int>& into = adjacent[static_cast<size_t>(a)];
    std::vector<int>& from = adjacent[static_cast<size_t>(b)];
    std::vector<int> joined;
    joined.reserve(into.size() + from.size());
    std::set_union(into.begin(), into.end(), from.begin(), from.end(), std::back_inserter(joined));
    // Copies: a lambda may not capture structured bindings before C++20.
    const int first = a, second = b;
    joined.erase(std::remove_if(joined.begin(), joined.end(),
                                [&](int g) { return g == first || g == second; }),
                 joined.end());
    // Each neighbour of b now lists a instead, once even if it bordered both. The erase relies on
    // b being in the list, which the symmetry of the lists guarantees.
    for (const int g : from) {
      if (g == a)
        continue;
      std::vector<int>& list = adjacent[static_cast<size_t>(g)];
      list.erase(std::lower_bound(list.begin(), list.end(), b));
      const auto at = std::lower_bound(list.begin(), list.end(), a);
      if (at == list.end() || *at != a)
        list.insert(at, a);
    }
    into = std::move(joined);
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<int>().swap(from);
    // The new version of a has outdated all its queued candidates, so its pairs are offered again
    // at their new costs, including those with neighbours it already had.
    for (const int g : into)
      offer(a, g);
  }
  return merges;
}

std::vector<int> WardClustering::Cut(const std::vector<Merge>& tree, int count, int groups)
{
  std::vector<int> parent(static_cast<size_t>(std::max(count, 0)));
  std::iota(parent.begin(), parent.end(), 0);
  // Finds the point that stands for x's group, halving the path on the way so that later lookups
  // are shorter.
  auto root = [&](int x) {
    while (parent[static_cast<size_t>(x)] != x) {
      parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
      x = parent[static_cast<size_t>(x)];
    }
    return x;
  };
  // Each merge lowers the number of groups by one: 5 points cut to 2 groups take 3 merges. Asking
  // for more groups than points applies none.
  const size_t merges = std::min(tree.size(), static_cast<size_t>(std::max(count - groups, 0)));
  for (size_t m = 0; m < merges; ++m)
    parent[static_cast<size_t>(root(tree[m].b))] = root(tree[m].a);
  // Points are visited in ascending order, so a group gets its number at its lowest point.
  std::vector<int> numberOfRoot(parent.size(), -1);
  std::vector<int> group(parent.size());
  int next = 0;
  for (int p = 0; p < count; ++p) {
    int& number = numberOfRoot[static_cast<size_t>(root(p))];
    if (number < 0)
      number = next++;
    group[static_cast<size_t>(p)] = number;
  }
  return group;
}

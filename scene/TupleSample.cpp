#include "scene/TupleSample.h"

#include <algorithm>
#include <numeric>

namespace {

// SplitMix64: small, fast and the same on every platform, unlike the
// distributions of the standard library.
class SplitMix
{
public:
  explicit SplitMix(std::uint64_t seed) : state(seed) {}
  std::uint64_t Next()
  {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n), n > 0 (Lemire's multiply-and-reject).
  std::uint64_t Below(std::uint64_t n)
  {
    unsigned __int128 m = static_cast<unsigned __int128>(Next()) * n;
    std::uint64_t low = static_cast<std::uint64_t>(m);
    if (low < n) {
      const std::uint64_t threshold = (0 - n) % n;
      while (low < threshold) {
        m = static_cast<unsigned __int128>(Next()) * n;
        low = static_cast<std::uint64_t>(m);
      }
    }
    return static_cast<std::uint64_t>(m >> 64);
  }

private:
  std::uint64_t state;
};

} // namespace

std::vector<vtkIdType> TupleSample::Counts(const std::vector<int>& winners, int nodes)
{
  std::vector<vtkIdType> counts(static_cast<size_t>(std::max(nodes, 0)), 0);
  for (int p : winners)
    if (p >= 0)
      ++counts[static_cast<size_t>(p)];
  return counts;
}

std::vector<vtkIdType> TupleSample::Shares(const std::vector<vtkIdType>& won, vtkIdType budget)
{
  const size_t nodes = won.size();
  const vtkIdType total = std::accumulate(won.begin(), won.end(), vtkIdType(0));
  if (total <= budget)
    return won;
  std::vector<vtkIdType> share(nodes, 0);
  std::vector<size_t> hit;
  for (size_t p = 0; p < nodes; ++p)
    if (won[p] > 0)
      hit.push_back(p);
  if (static_cast<vtkIdType>(hit.size()) >= budget) {
    for (size_t p : hit)
      share[p] = 1;
    return share;
  }
  // The proportional share grows with the count, so the nodes held at one
  // are those with the fewest tuples: fix them smallest first while their
  // share of what is left stays below one.
  std::stable_sort(hit.begin(), hit.end(), [&](size_t a, size_t b) { return won[a] < won[b]; });
  vtkIdType left = budget, rest = total;
  size_t fixed = 0;
  while (fixed < hit.size() && static_cast<double>(won[hit[fixed]]) * left < rest) {
    share[hit[fixed]] = 1;
    --left;
    rest -= won[hit[fixed]];
    ++fixed;
  }
  // Largest remainders among the others, in exact integer arithmetic:
  // quota = won * left / rest.
  struct Part
  {
    size_t node;
    vtkIdType remainder;
  };
  std::vector<Part> parts;
  vtkIdType given = 0;
  for (size_t i = fixed; i < hit.size(); ++i) {
    const size_t p = hit[i];
    const __int128 scaled = static_cast<__int128>(won[p]) * left;
    share[p] = static_cast<vtkIdType>(scaled / rest);
    given += share[p];
    parts.push_back({p, static_cast<vtkIdType>(scaled % rest)});
  }
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    return a.remainder != b.remainder ? a.remainder > b.remainder : a.node < b.node;
  });
  for (size_t i = 0; given < left && i < parts.size(); ++i, ++given)
    ++share[parts[i].node];
  return share;
}

std::vector<std::vector<vtkIdType>> TupleSample::Choose(const std::vector<int>& winners, int nodes,
                                                        vtkIdType budget, std::uint64_t seed)
{
  const std::vector<vtkIdType> won = Counts(winners, nodes);
  const std::vector<vtkIdType> share = Shares(won, budget);
  std::vector<std::vector<vtkIdType>> byNode(won.size());
  for (size_t p = 0; p < won.size(); ++p)
    byNode[p].reserve(static_cast<size_t>(won[p]));
  for (size_t k = 0; k < winners.size(); ++k)
    if (winners[k] >= 0)
      byNode[static_cast<size_t>(winners[k])].push_back(static_cast<vtkIdType>(k));
  for (size_t p = 0; p < byNode.size(); ++p) {
    std::vector<vtkIdType>& list = byNode[p];
    const size_t keep = static_cast<size_t>(share[p]);
    if (keep >= list.size())
      continue;
    // The first `keep` places of a partial Fisher-Yates shuffle.
    SplitMix random(seed * 0x100000001B3ull + p);
    for (size_t i = 0; i < keep; ++i)
      std::swap(list[i], list[i + random.Below(list.size() - i)]);
    list.resize(keep);
    std::sort(list.begin(), list.end());
    list.shrink_to_fit();
  }
  return byNode;
}

// Which tuples a scene over budget draws: shares per node, one for every
// node with hits, the same sample for the same winners and seed.
#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "scene/TupleSample.h"

namespace {

using Counts = std::vector<vtkIdType>;

vtkIdType Sum(const Counts& c)
{
  return std::accumulate(c.begin(), c.end(), vtkIdType(0));
}

} // namespace

TEST(TupleSampleShares, ProportionalWithOneForEveryNodeWithHits)
{
  struct Case
  {
    const char* what;
    Counts won;
    vtkIdType budget;
    Counts expected;
  };
  const std::vector<Case> cases = {
      {"within the budget: everything", {3, 0, 5}, 8, {3, 0, 5}},
      {"exact halves", {40, 20, 0, 40}, 50, {20, 10, 0, 20}},
      // Quotas 5.4, 3.2, 1.3, 0.1: the nearly empty node keeps one, the rest
      // share 9 in proportion: 4.89, 2.93, 1.17, the two largest remainders rounded up.
      {"small node held at one", {50, 30, 12, 1}, 10, {5, 3, 1, 1}},
      {"ties of remainders go to the lower node", {3, 3, 3, 3}, 6, {2, 2, 1, 1}},
      {"more hit nodes than the budget", {9, 0, 9, 9}, 2, {1, 0, 1, 1}},
      {"one big node", {1000000}, 50000, {50000}},
  };
  for (const Case& c : cases) {
    const Counts got = TupleSample::Shares(c.won, c.budget);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// For many random distributions: the budget is met exactly (when it can be),
// every node with hits keeps one and no node more than it wins, and each
// share is within one of its quota among the nodes not held at one.
TEST(TupleSampleShares, RandomDistributionsKeepTheRules)
{
  std::mt19937 gen(7);
  for (int round = 0; round < 300; ++round) {
    const int nodes = 1 + static_cast<int>(gen() % 60);
    Counts won(static_cast<size_t>(nodes));
    for (vtkIdType& n : won)
      n = gen() % 4 == 0 ? 0 : static_cast<vtkIdType>(std::pow(10.0, (gen() % 4000) / 1000.0));
    const vtkIdType total = Sum(won);
    const vtkIdType hit = std::count_if(won.begin(), won.end(), [](vtkIdType n) { return n > 0; });
    const vtkIdType budget = 1 + static_cast<vtkIdType>(gen() % std::max<vtkIdType>(1, total));
    const Counts share = TupleSample::Shares(won, budget);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(share.size(), won.size());
    EXPECT_EQ(Sum(share), total <= budget ? total : std::max(budget, hit));
    vtkIdType free = 0, freeWon = 0;
    for (size_t p = 0; p < won.size(); ++p) {
      EXPECT_LE(share[p], won[p]);
      EXPECT_EQ(share[p] > 0, won[p] > 0);
      if (share[p] > 1) {
        free += share[p];
        freeWon += won[p];
      }
    }
    if (total > budget && hit < budget)
      for (size_t p = 0; p < won.size(); ++p)
        if (share[p] > 1) {
          const double quota = double(won[p]) * free / freeWon;
          EXPECT_LT(std::abs(share[p] - quota), 1.0 + 1e-9) << "node " << p;
        }
  }
}

TEST(TupleSampleChoose, KeepsTheSharesInTupleOrderAndTheSameForTheSameSeed)
{
  std::mt19937 gen(3);
  const int nodes = 25;
  std::vector<int> winners(20000);
  for (int& w : winners)
    w = static_cast<int>(std::min<unsigned>(gen() % 1000, gen() % 1000) % nodes);
  winners[123] = 24; // make sure the last node has hits
  const auto sample = TupleSample::Choose(winners, nodes, 500, 42);
  const Counts share = TupleSample::Shares(TupleSample::Counts(winners, nodes), 500);
  ASSERT_EQ(sample.size(), static_cast<size_t>(nodes));
  for (int p = 0; p < nodes; ++p) {
    EXPECT_EQ(static_cast<vtkIdType>(sample[p].size()), share[p]) << p;
    EXPECT_TRUE(std::is_sorted(sample[p].begin(), sample[p].end())) << p;
    EXPECT_EQ(std::adjacent_find(sample[p].begin(), sample[p].end()), sample[p].end()) << p;
    for (vtkIdType k : sample[p])
      EXPECT_EQ(winners[static_cast<size_t>(k)], p);
  }
  EXPECT_EQ(TupleSample::Choose(winners, nodes, 500, 42), sample);
  EXPECT_NE(TupleSample::Choose(winners, nodes, 500, 43), sample);
  // Within the budget every tuple stays.
  const auto all = TupleSample::Choose(winners, nodes, 20000, 42);
  vtkIdType kept = 0;
  for (const auto& list : all)
    kept += static_cast<vtkIdType>(list.size());
  EXPECT_EQ(kept, 20000);
}

// The kept tuples of a node are spread over all it wins, not its first ones.
TEST(TupleSampleChoose, DrawsFromTheWholeNode)
{
  std::vector<int> winners(100000, 0);
  const auto sample = TupleSample::Choose(winners, 1, 1000, 1);
  ASSERT_EQ(sample[0].size(), 1000u);
  const auto firstHalf =
      std::count_if(sample[0].begin(), sample[0].end(), [](vtkIdType k) { return k < 50000; });
  EXPECT_GT(firstHalf, 400);
  EXPECT_LT(firstHalf, 600);
}

/*
 * Runs a winner search and a training update on the vector paths the processor supports and
 * compares them with scalar loops, bit for bit rather than within a tolerance. Fill turns a Case
 * and a seed into a map and tuples, CheckPath passes them to the kernel, and Reference works out
 * the expected nodes and sums from the same arrays. The order of additions and the choice between
 * equal distances are therefore part of what is tested. The last test treats UpdateNodeSums the
 * same way, with its reference loop written inline.
 */
#include "data/VectorPath.h"
#include "data/WinnerKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The scan as written in the plain way: every node's distance, then the
// first smallest, then the first smallest of the others.
template <class Real>
void Reference(const std::vector<float>& codebook, int nodes, int d, const float* tuple,
               bool missing, int& best, Real& bestSum, int& second, Real& secondSum)
{
  // Without the missing flag a NaN counts as present, so it enters the distance and makes the sum
  // NaN.
  int present = 0;
  for (int c = 0; c < d; ++c)
    present += missing && std::isnan(tuple[c]) ? 0 : 1;
  // A tuple with nothing present has no winner. The two sums are left as the caller set them, so
  // they mean nothing when best is -1.
  if (present == 0) {
    best = second = -1;
    return;
  }
  std::vector<Real> sums(static_cast<size_t>(nodes));
  for (int p = 0; p < nodes; ++p) {
    Real dist = 0;
    for (int c = 0; c < d; ++c) {
      if (missing && std::isnan(tuple[c]))
        continue;
      // Both values are converted before the subtraction. In double, 3e38 minus -3e38 stays
      // finite, where a float difference would already be infinite.
      const Real diff =
          static_cast<Real>(codebook[static_cast<size_t>(p) * d + c]) - static_cast<Real>(tuple[c]);
      dist += diff * diff;
    }
    // Scales a partial sum up to all components: with 18 of 20 present it is multiplied by 20/18.
    // The quotient is rounded first and then multiplied, and another order could change the last
    // bit.
    if (present != d)
      dist *= static_cast<Real>(d) / static_cast<Real>(present);
    sums[p] = dist;
  }
  // The strict comparison keeps the lowest index among equal sums. It is false for NaN too, so a
  // NaN at node 0 stays the winner and a NaN at a later node is not chosen.
  best = 0;
  for (int p = 1; p < nodes; ++p)
    if (sums[p] < sums[best])
      best = p;
  // The first node other than the winner is taken whatever its sum, then replaced by smaller ones.
  // Sums 4, 1, 1, 3 give best 1 and second 2; a map of one node leaves second at -1.
  second = -1;
  for (int p = 0; p < nodes; ++p)
    if (p != best && (second < 0 || sums[p] < sums[second]))
      second = p;
  bestSum = sums[best];
  secondSum = second < 0 ? Real(0) : sums[second];
}

// Selects the numbers Draw returns and what Fill changes afterwards. Failure messages print it as
// an integer, counted from Uniform as 0.
enum class Values
{
  Uniform,
  Ties,     // small integers and repeated nodes: many equal distances
  Huge,     // squares and sums overflow to infinity
  Tiny,     // subnormal values and differences
  Missing,  // a tenth of the components missing, some tuples empty
  NotFinite // infinities and NaN in unmarked data and in the map
};

// One map shape with one kind of data; the number of tuples is fixed in CheckPath.
struct Case
{
  int nodes;
  int components;
  Values values;
  // A tenth of the components missing besides (marked data).
  bool gaps = false;
};

float Draw(std::mt19937& random, Values values)
{
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  switch (values) {
  case Values::Ties:
    return static_cast<float>(std::uniform_int_distribution<int>(0, 2)(random));
  case Values::Huge:
    // The values themselves stay finite, as 3e38 is below the largest float. Their squares
    // overflow in float but not in double, so the two precisions take different courses.
    return unit(random) * 3e38f;
  case Values::Tiny:
    // The squares, around 1e-78, vanish to 0 in float, so all nodes tie there, while double still
    // tells them apart.
    return unit(random) * 1e-39f;
  default:
    return unit(random);
  }
}

void Fill(std::vector<float>& codebook, std::vector<float>& tuples, const Case& c, int count,
          unsigned seed)
{
  std::mt19937 random(seed);
  codebook.resize(static_cast<size_t>(c.nodes) * c.components);
  for (float& v : codebook)
    v = Draw(random, c.values);
  // Nodes 1, 4, 7 and so on become copies of the node before them, which gives exact ties that the
  // lower index has to win.
  if (c.values == Values::Ties)
    for (int p = 1; p < c.nodes; p += 3)
      std::memcpy(&codebook[static_cast<size_t>(p) * c.components],
                  &codebook[static_cast<size_t>(p - 1) * c.components],
                  sizeof(float) * c.components);
  tuples.resize(static_cast<size_t>(count) * c.components);
  for (float& v : tuples)
    v = Draw(random, c.values);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  if (c.values == Values::Missing || c.gaps) {
    std::bernoulli_distribution gone(0.1);
    for (float& v : tuples)
      if (gone(random))
        v = nan;
    // Empties tuples 5, 102 and 199 of the 203 completely, to reach the case without a winner.
    for (int k = 5; k < count; k += 97)
      for (int j = 0; j < c.components; ++j)
        tuples[static_cast<size_t>(k) * c.components + j] = nan;
  }
  if (c.values == Values::NotFinite) {
    std::uniform_int_distribution<size_t> at(0, tuples.size() - 1);
    for (int n = 0; n < count / 4; ++n)
      tuples[at(random)] = n % 3 == 0 ? nan : (n % 3 == 1 ? inf : -inf);
    // Node 0 is infinitely far from finite tuples. Against a tuple with the same infinity in
    // component 0 the difference is NaN, which tests the comparison order at the first node.
    codebook[0] = inf;
  }
}

// Checks one path in one precision. The seed depends on the shape alone, so the paths and both
// precisions see identical data for a case.
template <class Real> void CheckPath(VectorPath path, const Case& c)
{
  const int count = 203; // not a multiple of any block or group of tuples
  std::vector<float> codebook, tuples;
  Fill(codebook, tuples, c, count, 17u + c.nodes * 31u + c.components);
  const bool missing = c.values == Values::Missing || c.gaps;
  const WinnerKernel<Real> kernel(codebook.data(), c.nodes, c.components, c.components, path);
  // A kernel that had fallen back to the plain scan would make the comparison below pass without
  // testing the requested path.
  ASSERT_EQ(kernel.Path(), path);
  std::vector<int> winners(count), seconds(count);
  std::vector<Real> sums(count), secondSums(count);
  std::vector<int> onlyWinners(count);
  std::vector<Real> onlySums(count);
  kernel.Find(tuples.data(), count, c.components, missing, winners.data(), sums.data(),
              seconds.data(), secondSums.data());
  // The search without second-best nodes is a separate call form and has to give the same winners
  // and sums.
  kernel.Find(tuples.data(), count, c.components, missing, onlyWinners.data(), onlySums.data());
  int mismatches = 0;
  for (int k = 0; k < count && mismatches < 5; ++k) {
    int best = -1, second = -1;
    Real bestSum = 0, secondSum = 0;
    Reference<Real>(codebook, c.nodes, c.components, &tuples[static_cast<size_t>(k) * c.components],
                    missing, best, bestSum, second, secondSum);
    // Bytes are compared because == would reject equal NaNs and accept 0 for -0. Sums are skipped
    // where there is no winner or no second node.
    const bool same = winners[k] == best && onlyWinners[k] == best && seconds[k] == second &&
                      (best < 0 || (std::memcmp(&sums[k], &bestSum, sizeof(Real)) == 0 &&
                                    std::memcmp(&onlySums[k], &bestSum, sizeof(Real)) == 0)) &&
                      (second < 0 || std::memcmp(&secondSums[k], &secondSum, sizeof(Real)) == 0);
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << vector_path::Name(path) << (sizeof(Real) == 8 ? " double" : " float") << ", "
                    << c.nodes << " nodes x " << c.components << " components, values "
                    << static_cast<int>(c.values) << (c.gaps ? " with gaps" : "") << ", tuple " << k
                    << ": winner " << winners[k] << " (" << sums[k] << "), second " << seconds[k]
                    << "; plain " << best << " (" << bestSum << "), " << second;
    }
  }
}

// Shapes of one node have no second-best node. The counts 16, 17 and 33 lie at or just past
// multiples of 16, the number of floats in a 512-bit register.
const Case cases[] = {
    {1, 1, Values::Uniform},    {2, 3, Values::Uniform},   {7, 5, Values::Uniform},
    {16, 20, Values::Uniform},  {17, 20, Values::Uniform}, {900, 20, Values::Uniform},
    {33, 1, Values::Uniform},   {5, 64, Values::Uniform},  {40, 7, Values::Ties},
    {64, 3, Values::Ties},      {3, 2, Values::Ties},      {50, 20, Values::Huge},
    {9, 4, Values::Huge},       {50, 20, Values::Tiny},    {11, 3, Values::Tiny},
    {100, 20, Values::Missing}, {1, 5, Values::Missing},   {37, 3, Values::Missing},
    {30, 6, Values::NotFinite}, {2, 2, Values::NotFinite},
    // Missing values besides ties, overflow and subnormals, and more
    // components than a block of tuples holds in the first cache level.
    {40, 7, Values::Ties, true}, {64, 3, Values::Ties, true}, {50, 20, Values::Huge, true},
    {50, 20, Values::Tiny, true}, {17, 300, Values::Uniform, true},
    {900, 20, Values::Uniform, true},
};

} // namespace

// Each path the processor runs, explicitly, whatever the program would pick,
// against the plain scan on the same maps: winners, second-best nodes and
// their sums to the bit.
TEST(WinnerKernelTest, EveryVectorPathGivesThePlainScansBits)
{
  for (VectorPath path :
       {VectorPath::Plain, VectorPath::Sse2, VectorPath::Avx2, VectorPath::Avx512}) {
    // An unsupported path has to be skipped here, since the kernel would report Plain and the
    // assertion in CheckPath would fail.
    if (!vector_path::Supported(path)) {
      std::printf("[ SKIPPED  ] the %s path: this processor lacks it\n", vector_path::Name(path));
      continue;
    }
    for (const Case& c : cases) {
      CheckPath<float>(path, c);
      CheckPath<double>(path, c);
    }
  }
}

TEST(WinnerKernelTest, UnsupportedPathsFallBackToThePlainScan)
{
  const float codebook[] = {0, 0, 1, 1};
  for (VectorPath path : {VectorPath::Sse2, VectorPath::Avx2, VectorPath::Avx512}) {
    const WinnerKernel<float> kernel(codebook, 2, 2, 2, path);
    EXPECT_EQ(kernel.Path(), vector_path::Supported(path) ? path : VectorPath::Plain);
  }
  EXPECT_TRUE(vector_path::Supported(vector_path::Best()));
}

// The training update on every path against one component at a time.
TEST(WinnerKernelTest, EveryPathUpdatesNodesLikeThePlainLoop)
{
  std::mt19937 random(5);
  std::uniform_real_distribution<double> value(-100.0, 100.0);
  // Component counts below, at and past multiples of 2, 4 and 8, the doubles held by the three
  // register widths, so leftover components are covered.
  for (int d : {1, 3, 8, 20, 21}) {
    const int hitNodes = 13;
    std::vector<double> weights(hitNodes), sums(static_cast<size_t>(hitNodes) * d),
        counts(static_cast<size_t>(hitNodes) * d), hits(hitNodes);
    for (double& w : weights)
      w = std::exp(-std::fabs(value(random)) / 20);
    // A weight of exactly 0 reaches the branch that skips a node; the exponentials above stay
    // between about 0.007 and 1.
    weights[3] = 0.0;
    for (double& s : sums)
      s = value(random);
    for (double& n : counts)
      n = std::floor(std::fabs(value(random)));
    for (double& h : hits)
      h = std::floor(std::fabs(value(random)));
    // With perComponent each component has its own denominator from counts. Otherwise one total
    // from hits goes to element 0 and the others must stay 0, which the comparison over all d
    // elements checks.
    for (bool perComponent : {false, true}) {
      std::vector<double> numerator(d, 0.0), denominator(d, 0.0);
      // Nodes are added in ascending order for each component; summing them in another order could
      // round differently.
      for (int q = 0; q < hitNodes; ++q) {
        if (weights[q] == 0.0)
          continue;
        for (int c = 0; c < d; ++c) {
          numerator[c] += weights[q] * sums[static_cast<size_t>(q) * d + c];
          if (perComponent)
            denominator[c] += weights[q] * counts[static_cast<size_t>(q) * d + c];
        }
        if (!perComponent)
          denominator[0] += weights[q] * hits[q];
      }
      for (VectorPath path :
           {VectorPath::Plain, VectorPath::Sse2, VectorPath::Avx2, VectorPath::Avx512}) {
        if (!vector_path::Supported(path))
          continue;
        std::vector<double> num(d, 0.0), den(d, 0.0);
        const UpdateJob job{weights.data(), sums.data(), perComponent ? counts.data() : hits.data(),
                            hitNodes,       d,           perComponent,
                            num.data(),     den.data()};
        UpdateNodeSums(job, path);
        // Equal bits need the same rounding at each step: a fused multiply-add on one side only
        // could already change the last one.
        EXPECT_EQ(0, std::memcmp(num.data(), numerator.data(), sizeof(double) * d))
            << vector_path::Name(path) << " " << d;
        EXPECT_EQ(0, std::memcmp(den.data(), denominator.data(), sizeof(double) * d))
            << vector_path::Name(path) << " " << d;
      }
    }
  }
}

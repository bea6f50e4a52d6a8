/*
 * Trains maps on data split among ranks, played by threads, and demands the very result of one
 * training on the whole. Data makes repeatable tuples, TrainShared hands each rank its share and
 * collects what it got, and ExpectSame compares without tolerance. The last test checks that bad
 * input is refused alike on every rank.
 */
#include "data/BlockFold.h"
#include "data/MissingValues.h"
#include "data/SomTrainer.h"
#include "data/TupleSource.h"

#include "support/ThreadRanks.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <random>
#include <vector>

namespace {

// The fixed seed repeats the data at each run. Tuple k is centred on k % 7 in every component. The
// array is marked only when values are to be missing, so a NaN put into unmarked data later counts
// as a bad value.
vtkSmartPointer<vtkFloatArray> Data(long long tuples, int components, double missing)
{
  std::mt19937 random(11);
  std::normal_distribution<float> value(0.0f, 1.0f);
  std::bernoulli_distribution gone(missing);
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  data->SetNumberOfComponents(components);
  data->SetNumberOfTuples(tuples);
  float* v = data->GetPointer(0);
  for (long long n = 0; n < tuples * components; ++n)
    v[n] = gone(random) ? std::nanf("") : static_cast<float>((n / components) % 7) + value(random);
  if (missing > 0)
    MissingValues::Mark(data);
  return data;
}

std::vector<float> Values(vtkFloatArray* a)
{
  return std::vector<float>(a->GetPointer(0), a->GetPointer(0) + a->GetNumberOfValues());
}

// Exact equality throughout: a tolerance would hide sums that depend on the split.
void ExpectSame(const SomTrainer::Result& a, const SomTrainer::Result& b)
{
  EXPECT_EQ(Values(a.codebook), Values(b.codebook));
  EXPECT_EQ(a.epochErrors, b.epochErrors);
  EXPECT_EQ(a.quantisationError, b.quantisationError);
  EXPECT_EQ(a.topographicError, b.topographicError);
  EXPECT_EQ(a.emptyTuples, b.emptyTuples);
}

// Trains with the tuples split at `cuts` among as many ranks (threads of
// this process) plus one; returns what each rank got.
std::vector<SomTrainer::Result> TrainShared(vtkFloatArray* data, const std::vector<long long>& cuts,
                                            const SomTrainer::Options& options, long long run)
{
  std::vector<long long> bounds{0};
  bounds.insert(bounds.end(), cuts.begin(), cuts.end());
  bounds.push_back(data->GetNumberOfTuples());
  // Cuts {10, 20000, 20001} on 50000 tuples give the bounds 0, 10, 20000, 20001, 50000, so four
  // ranks, the third with a single tuple.
  ThreadWorld world(static_cast<int>(bounds.size()) - 1);
  std::vector<SomTrainer::Result> results(static_cast<size_t>(world.size));
  world.Run([&](RankGroup& ranks) {
    const int r = ranks.Rank();
    ArrayTupleSource share(data, bounds[r], bounds[r + 1] - bounds[r], run);
    // Each thread writes its own element of a vector sized beforehand, so no lock is needed.
    results[r] = SomTrainer::Train(share, options, {}, ranks);
  });
  return results;
}

} // namespace

// Tuples split among ranks anywhere (inside blocks, at their edges, with a
// rank that holds nothing) and read in runs of any length train the map
// one process trains on all of them at once, to the bit, on every rank.
TEST(RankSharesTest, AnySplitAndAnyRunLengthTrainTheSameMap)
{
  const long long block = BlockFold::BlockTuples;
  auto data = Data(3 * block + 1000, 3, 0.0);
  SomTrainer::Options options;
  options.width = 4;
  options.height = 3;
  options.epochs = 3;
  options.threads = 2;
  for (auto init : {SomTrainer::PrincipalComponents, SomTrainer::RandomTuples}) {
    options.initialisation = init;
    const SomTrainer::Result whole = SomTrainer::Train(data, options);
    // The two equal cuts at 700000 make the rank without tuples; the last list leaves its second
    // rank one tuple.
    const std::vector<std::vector<long long>> splits = {
        {}, {block + 5}, {block, 2 * block}, {5, 700000, 700000, 2 * block + 1}, {3 * block + 999}};
    for (const auto& cuts : splits) {
      SCOPED_TRACE(testing::Message() << cuts.size() + 1 << " ranks, init " << init);
      for (const SomTrainer::Result& result : TrainShared(data, cuts, options, 77777))
        ExpectSame(whole, result);
    }
  }
}

TEST(RankSharesTest, MissingValuesSplitAlike)
{
  auto data = Data(50000, 5, 0.1);
  for (long long k : {3LL, 4000LL, 49999LL})
    for (int c = 0; c < 5; ++c)
      data->SetComponent(k, c, std::nanf(""));
  SomTrainer::Options options;
  options.width = 5;
  options.height = 4;
  options.epochs = 4;
  options.hexagonal = true;
  const SomTrainer::Result whole = SomTrainer::Train(data, options);
  // Random gaps can empty a tuple too, at 0.1 and five components about one in 100000, so another
  // seed or size may change this count.
  EXPECT_EQ(whole.emptyTuples, 3);
  for (const SomTrainer::Result& result : TrainShared(data, {10, 20000, 20001}, options, 999))
    ExpectSame(whole, result);
}

// A bad value is reported the same on every rank, by its place in the whole data.
TEST(RankSharesTest, EveryRankRefusesTheFirstBadValue)
{
  auto data = Data(3000, 2, 0.0);
  data->SetComponent(2500, 1, std::nanf(""));
  // This tuple is in the second rank's share and 2500 in the third's; the first rank has no bad
  // value. All must still name 1700, not 700 as counted within the share.
  data->SetComponent(1700, 0, 1.0f / 0.0f);
  SomTrainer::Options options;
  options.width = options.height = 2;
  ThreadWorld world(3);
  std::vector<std::string> reasons(3);
  world.Run([&](RankGroup& ranks) {
    const long long bounds[] = {0, 1000, 2000, 3000};
    ArrayTupleSource share(data, bounds[ranks.Rank()], 1000, 100);
    try {
      SomTrainer::Train(share, options, {}, ranks);
    } catch (const SomTrainer::BadInputException& e) {
      // A rank that does not refuse leaves its string empty and fails the comparison below.
      reasons[ranks.Rank()] = e.reason();
    }
  });
  for (const std::string& reason : reasons)
    EXPECT_EQ(reason, "tuple 1700, component 0 is not a finite number");
}

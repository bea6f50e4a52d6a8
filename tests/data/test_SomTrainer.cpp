#include "data/SomTrainer.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

// `perCluster` tuples around each centre, normally spread with sigma 0.05.
vtkSmartPointer<vtkFloatArray> Clusters(const std::vector<std::vector<float>>& centres,
                                        int perCluster, unsigned seed)
{
  std::mt19937 generator(seed);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  // The first centre fixes the tuple size, so `centres` must not be empty and the others must have
  // the same length: InsertNextTypedTuple() reads that many floats from each tuple.
  data->SetNumberOfComponents(static_cast<int>(centres[0].size()));
  // Going round the centres once per pass interleaves the clusters: with two centres, tuple k
  // belongs to centre k % 2.
  for (int k = 0; k < perCluster; ++k)
    for (const auto& centre : centres) {
      std::vector<float> tuple(centre);
      for (float& v : tuple)
        v += noise(generator);
      data->InsertNextTypedTuple(tuple.data());
    }
  return data;
}

std::vector<float> Values(vtkFloatArray* a)
{
  return std::vector<float>(a->GetPointer(0), a->GetPointer(0) + a->GetNumberOfValues());
}

int Winner(vtkFloatArray* codebook, const float* tuple)
{
  int best = 0;
  double bestDistance = std::numeric_limits<double>::max();
  for (vtkIdType p = 0; p < codebook->GetNumberOfTuples(); ++p) {
    double d = 0;
    for (int c = 0; c < codebook->GetNumberOfComponents(); ++c) {
      const double diff = codebook->GetComponent(p, c) - tuple[c];
      d += diff * diff;
    }
    // The strict comparison gives a tie to the lowest node. Squared distances are enough, since a
    // square root would not change their order.
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(p);
    }
  }
  return best;
}

} // namespace

TEST(SomTrainerTest, ResultsDoNotDependOnTheThreadCount)
{
  auto data = Clusters({{0, 0, 0}, {1, 0, 1}, {0, 1, 0.5f}}, 700, 7);
  for (bool hexagonal : {false, true})
    for (auto init : {SomTrainer::PrincipalComponents, SomTrainer::RandomTuples}) {
      SCOPED_TRACE(hexagonal);
      SomTrainer::Options options;
      options.width = 7;
      options.height = 5;
      options.hexagonal = hexagonal;
      options.epochs = 12;
      options.initialisation = init;
      options.seed = 3;
      options.threads = 1;
      const SomTrainer::Result one = SomTrainer::Train(data, options);
      for (int threads : {3, 0}) {
        options.threads = threads;
        const SomTrainer::Result many = SomTrainer::Train(data, options);
        // Compared exactly, not within a tolerance: floating-point sums depend on their order, so
        // adding up partial results in an order that varies with the threads could fail here.
        EXPECT_EQ(Values(one.codebook), Values(many.codebook));
        EXPECT_EQ(one.epochErrors, many.epochErrors);
        EXPECT_EQ(one.quantisationError, many.quantisationError);
        EXPECT_EQ(one.topographicError, many.topographicError);
      }
    }
}

TEST(SomTrainerTest, TheErrorFallsAndWellSeparatedClustersGetTheirOwnNodes)
{
  // The centres lie sqrt(4 * 25) = 10 apart against a noise of 0.05 per component, so the clusters
  // cannot overlap in practice.
  auto data = Clusters({{0, 0, 0, 0}, {5, 5, 5, 5}}, 400, 11);
  data->SetComponentName(2, "alcohol");
  SomTrainer::Options options;
  options.width = 6;
  options.height = 4;
  options.epochs = 20;
  std::vector<int> reported;
  const SomTrainer::Result result =
      SomTrainer::Train(data, options, [&](int done, int epochs, double error) {
        EXPECT_EQ(epochs, 20);
        EXPECT_GE(error, 0.0);
        reported.push_back(done);
        return true;
      });
  // Must stop the test on failure, because front() and back() are undefined on an empty vector.
  ASSERT_EQ(reported.size(), 20u);
  EXPECT_EQ(reported.front(), 1);
  EXPECT_EQ(reported.back(), 20);
  ASSERT_EQ(result.epochErrors.size(), 20u);
  // The first update, at the widest neighbourhood, draws the start together;
  // from then on every epoch fits the data better.
  for (size_t e = 2; e < result.epochErrors.size(); ++e)
    EXPECT_LE(result.epochErrors[e], result.epochErrors[e - 1] * 1.0001) << "epoch " << e;
  EXPECT_LT(result.quantisationError, result.epochErrors[1] / 4);
  EXPECT_LT(result.quantisationError, 0.2);
  // One codebook tuple per node: 6 * 4 = 24.
  EXPECT_EQ(result.codebook->GetNumberOfTuples(), 24);
  EXPECT_STREQ(result.codebook->GetComponentName(2), "alcohol");

  // Interleaved tuples: even ones from the first cluster, odd ones from the second.
  std::set<int> first, second;
  // GetPointer() takes a value index, not a tuple index, hence k * 4 for four components.
  for (vtkIdType k = 0; k < data->GetNumberOfTuples(); ++k)
    (k % 2 ? second : first).insert(Winner(result.codebook, data->GetPointer(k * 4)));
  for (int node : first)
    EXPECT_EQ(second.count(node), 0u) << "node " << node << " wins tuples of both clusters";
  // Recomputing the error from the returned codebook shows that the reported figure belongs to
  // that codebook and not to an earlier epoch's.
  EXPECT_DOUBLE_EQ(result.quantisationError, SomTrainer::QuantisationError(result.codebook, data));
}

TEST(SomTrainerTest, HexagonalNeighboursAreOneNodeApart)
{
  // Row 1 is shifted right: node (1, 1) touches (1, 0), (2, 0), (0, 1), (2, 1), (1, 2), (2, 2).
  const int width = 4;
  // Nodes are numbered row by row, so at(1, 1) is 1 * 4 + 1 = 5.
  auto at = [&](int i, int j) { return j * width + i; };
  for (int n : {at(1, 0), at(2, 0), at(0, 1), at(2, 1), at(1, 2), at(2, 2)})
    EXPECT_NEAR(SomTrainer::NodeDistance(at(1, 1), n, width, true), 1.0, 1e-12) << n;
  EXPECT_GT(SomTrainer::NodeDistance(at(1, 1), at(0, 0), width, true), 1.1);
  EXPECT_NEAR(SomTrainer::NodeDistance(at(0, 0), at(1, 1), width, false), std::sqrt(2.0), 1e-12);
  // A single node has no neighbour to reach, so the radius is 0.
  EXPECT_DOUBLE_EQ(SomTrainer::DefaultStartRadius(1, 1, false), 0.0);
  // Two thirds of the pairs of a 3 x 1 map (0, 1, 1, 2 twice ... ) lie within 1.
  EXPECT_DOUBLE_EQ(SomTrainer::DefaultStartRadius(3, 1, false), 1.0);
}

TEST(SomTrainerTest, CancellingAndBadInputProduceNothing)
{
  auto data = Clusters({{0, 0}, {1, 1}}, 50, 1);
  SomTrainer::Options options;
  options.width = 3;
  options.height = 3;
  options.epochs = 10;
  int calls = 0;
  // The callback returns true on its first call and false on its second, which must end training
  // well before the 10 epochs are done.
  EXPECT_THROW(SomTrainer::Train(data, options, [&](int, int, double) { return ++calls < 2; }),
               SomTrainer::CancelledException);
  EXPECT_EQ(calls, 2);

  // One bad value among 200 is enough, and the message must name its exact place.
  data->SetComponent(17, 1, std::nanf(""));
  try {
    SomTrainer::Train(data, options);
    FAIL() << "a NaN was trained on";
  } catch (const SomTrainer::BadInputException& e) {
    EXPECT_EQ(e.reason(), "tuple 17, component 1 is not a finite number");
  }
  auto empty = vtkSmartPointer<vtkFloatArray>::New();
  empty->SetNumberOfComponents(2);
  EXPECT_THROW(SomTrainer::Train(empty, options), SomTrainer::BadInputException);
  options.epochs = 0;
  EXPECT_THROW(SomTrainer::Train(data, options), SomTrainer::BadInputException);
}

namespace {
// 4,000 tuples in six clusters of different spreads in 8 dimensions, from
// mt19937 and sums of four uniform floats (every step exact, the same
// anywhere). The kohonen figures below were made once from these tuples,
// written as float32, with R's kohonen 3.0.11:
//   set.seed(1); som(X, somgrid(12, 12, topo, neighbourhood.fct = "gaussian"),
//                    rlen = 30, mode = "batch")
// (the radius falls from the two-thirds quantile of the node distances
// towards 0: its last epoch has radius start / 30, as the trainer's default
// end), both errors of its codebook taken by SomTrainer's functions (the
// hexagonal one mirrored left to right: kohonen shifts the even rows,
// ShoalMark the odd ones).
vtkSmartPointer<vtkFloatArray> SixBlobs()
{
  const int tuples = 4000, dim = 8, clusters = 6;
  std::mt19937 random(20240);
  auto uniform = [&] { return float(random() >> 8) * (1.0f / 16777216.0f); };
  std::vector<float> centres(clusters * dim), spread(clusters);
  for (int k = 0; k < clusters; ++k) {
    for (int d = 0; d < dim; ++d)
      centres[k * dim + d] = 10 * uniform() - 5;
    spread[k] = 0.3f + 1.7f * uniform();
  }
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  data->SetNumberOfComponents(dim);
  data->SetNumberOfTuples(tuples);
  float* v = data->GetPointer(0);
  for (int t = 0; t < tuples; ++t)
    for (int d = 0; d < dim; ++d) {
      const float s = uniform() + uniform() + uniform() + uniform() - 2.0f;
      *v++ = centres[(t % clusters) * dim + d] + spread[t % clusters] * s;
    }
  return data;
}
} // namespace

// The default schedule ends where kohonen's does: the map keeps its
// topology (topographic error at most kohonen's) at a quantisation error at
// most 2 % above it. Ending at radius 0, where only the winners move, trades
// the topology for a little error.
TEST(SomTrainerTest, TheDefaultScheduleKeepsTheTopologyAsKohonenDoes)
{
  auto data = SixBlobs();
  ASSERT_EQ(data->GetValue(0), 0.05908703804016113f); // the tuples kohonen saw
  ASSERT_EQ(data->GetValue(31999), -2.334869384765625f);
  struct Kohonen
  {
    bool hexagonal;
    double quantisation, topographic;
  };
  for (const Kohonen& k : {Kohonen{false, 1.121985, 0.595250}, Kohonen{true, 1.104641, 0.336500}}) {
    SCOPED_TRACE(k.hexagonal ? "hexagonal" : "rectangular");
    SomTrainer::Options options;
    options.width = 12;
    options.height = 12;
    options.hexagonal = k.hexagonal;
    options.epochs = 30;
    const SomTrainer::Result result = SomTrainer::Train(data, options);
    EXPECT_LE(result.quantisationError, 1.02 * k.quantisation);
    EXPECT_LE(result.topographicError, k.topographic);

    // The same schedule written out: start / epochs is the default end.
    const double start = SomTrainer::DefaultStartRadius(12, 12, k.hexagonal);
    options.startRadius = start;
    options.endRadius = start / 30;
    const SomTrainer::Result spelled = SomTrainer::Train(data, options);
    EXPECT_EQ(Values(spelled.codebook), Values(result.codebook));

    options.endRadius = 0.0;
    const SomTrainer::Result winnersOnly = SomTrainer::Train(data, options);
    EXPECT_LT(winnersOnly.quantisationError, result.quantisationError);
    EXPECT_GT(winnersOnly.topographicError, result.topographicError);
    if (k.hexagonal) {
      EXPECT_GT(winnersOnly.topographicError, k.topographic);
    }
  }
}

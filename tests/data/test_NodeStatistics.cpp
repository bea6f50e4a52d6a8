// Hits, node error and the labels per node on the bundled iris data, against
// figures computed once with numpy from the same files (winners by
// argmin of the squared distances in double precision over float32
// values; per node the tuple count, the mean distance and argmax of the
// label counts); and the labels' ties, the pick panel text and misfits.
#include "data/DataSetFiles.h"
#include "data/LabelSet.h"
#include "data/MissingValues.h"
#include "data/NodeStatistics.h"
#include "data/WinnersTable.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A 6 x 5 hexagonal map trained on iris.csv, as shoalmark-batch wrote it.
const char* const irisHexagonal = R"(4 hexa 6 5 gaussian
#n sepal_length sepal_width petal_length petal_width
5.65 2.375 3.85 1.05
5.32 2.52 4.16 1.38
5.65 2.95 4.425 1.45
5.88 2.85 4.96 1.92
6.4 3.01 5.41 2.02
6.6125 3.225 5.75 2.3375
4.9666667 2.2333333 3.3666666 1
5.7555556 2.8 4.0888886 1.2333333
6.1666665 2.2333333 4.633333 1.4333333
6.2000003 2.6 5.1 1.64
6.7 2.5 5.8 1.8
7.642857 3.2285714 6.5 2.2
4.8857145 2.892857 2.0428572 0.42857143
5.1 2.5 3 1.1
5.6499996 2.75 3.55 1.15
6.1 2.9 4.56 1.36
6.3 2.8 5.1 1.5
7.24 2.98 6.02 1.8399999
4.84 3.13 1.55 0.19
5.1571426 3.5 1.6428572 0.41428572
5.575862 3.4896553 2.5103447 0.6827586
6.2333336 3.3 4.5666666 1.5666667
6.7 3 5 1.7
6.825 3.05 5.3 2.1999998
4.51 3.09 1.3 0.21000001
5.0545454 3.4454546 1.4 0.20909092
5.425 3.9 1.475 0.25833333
5.83 3.57 2.685 0.735
6.56 2.94 4.46 1.38
6.85 3.05 4.775 1.45
)";

// What one map must give on the iris data. The members run in parallel, one entry per node, and
// agree on the empty nodes: 0 hits, '-' and NaN at the same index.
struct Numpy
{
  std::vector<long long> hits;
  // Label index per node (setosa 0, versicolor 1, virginica 2), '-' for none.
  std::string majority;
  std::vector<double> error; // NaN for a node without tuples
};

const double nan = std::nan("");

// The 80 nodes of iris-som.sm; the hits add up to 150. Node 3 wins two tuples at a mean distance
// of about 0.1. Node 2 wins one and lies on it, so its error is 0, not NaN as at the empty node 1.
const Numpy rectangular = {
    {3, 0, 1, 2, 1, 0, 2, 1, 1, 5, 0, 1, 3, 1, 2, 1, 1, 1, 1, 1, 1, 0, 1, 3, 4, 2, 2,
     4, 1, 2, 4, 3, 0, 1, 1, 1, 3, 0, 3, 2, 4, 5, 1, 0, 2, 1, 1, 2, 1, 2, 2, 3, 3, 0,
     1, 1, 1, 2, 1, 5, 2, 5, 3, 3, 0, 2, 1, 2, 2, 1, 1, 3, 4, 3, 0, 2, 3, 1, 3, 5},
    "1-112-1212-1111111220-1111122200-1112-22000-111222000-1112220000-112220000-11222",
    {0.187430111,
     nan,
     0,
     0.100000024,
     0,
     nan,
     0.13228762,
     0,
     0,
     0.229521571,
     nan,
     0,
     0.109417453,
     0,
     0.132287665,
     0,
     0,
     0,
     0,
     0,
     0,
     nan,
     0,
     0.129657504,
     0.111282277,
     0.0999999046,
     0.0707106107,
     0.2104907,
     0,
     0.0500000715,
     0.154177593,
     0.0924954435,
     nan,
     0,
     0,
     0,
     0.127313684,
     nan,
     0.122388222,
     0.150000095,
     0.132292439,
     0.125808156,
     0,
     nan,
     0.100000143,
     0,
     0,
     0.111803399,
     0,
     0.212132085,
     0.299999992,
     0.127313725,
     0.132353986,
     nan,
     0,
     0,
     0,
     0.122474565,
     0,
     0.195423221,
     0.132287538,
     0.0931381534,
     0.196128462,
     0.249297749,
     nan,
     0.122474516,
     0,
     0.0866024578,
     0.193649137,
     0,
     0,
     0.098860426,
     0.224131096,
     0.25315418,
     nan,
     0.0707106107,
     0.204861733,
     0,
     0.287025458,
     0.52570122}};

// The 30 nodes of irisHexagonal, again with 150 hits in all; nodes 12, 20 and 27 are empty. The
// figures follow the order of the codebook lines, so any change to that text calls for new ones
// here.
const Numpy hexagonal = {{4, 5, 4, 10, 10, 8, 3, 9, 3, 5,  1,  7,  0, 1, 2,
                          5, 1, 5, 10, 7,  0, 3, 1, 4, 10, 11, 12, 0, 5, 4},
                         "111222111222-1112200-112000-11",
                         {0.24029925,  0.383291032, 0.239790652, 0.325446625, 0.330600432,
                          0.294909023, 0.187428899, 0.228075214, 0.291090707, 0.335567174,
                          0,           0.57932912,  nan,         0,           0.223606824,
                          0.192520889, 0,           0.287362254, 0.203680002, 0.280871263,
                          nan,         0.211117429, 0,           0.208635399, 0.321985425,
                          0.16434738,  0.35084546,  nan,         0.194216504, 0.206392122}};

std::vector<DataSetFiles::Set> Bundled(const char* file)
{
  return DataSetFiles::Read(std::string(SHOALMARK_SOURCE_DIR) + "/examples/data/" + file);
}

// The hits column of `winners --hits`.
std::vector<long long> HitsColumn(const std::string& csv)
{
  std::istringstream lines(csv);
  std::string line;
  // The first line is the header and is dropped; in the others the hits stand behind the last
  // comma, whatever columns come before.
  std::getline(lines, line);
  std::vector<long long> hits;
  while (std::getline(lines, line))
    hits.push_back(std::stoll(line.substr(line.rfind(',') + 1)));
  return hits;
}

// A new vtkFloatArray has one component, so each value becomes a tuple: three values make a map of
// three nodes or a data set of three tuples.
vtkSmartPointer<vtkFloatArray> Column(const std::vector<float>& values)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  for (float v : values)
    a->InsertNextValue(v);
  return a;
}

} // namespace

TEST(NodeStatistics, HitsErrorAndMajorityAreThoseOfNumpy)
{
  const auto iris = Bundled("iris.csv");
  ASSERT_EQ(iris.size(), 2u);
  vtkFloatArray* data = iris[0].array;
  vtkFloatArray* labels = iris[1].array;
  ScratchDir dir;
  const std::vector<DataSetFiles::Set> maps = {
      Bundled("iris-som.sm").at(0), DataSetFiles::Read(dir.Write("hex.cod", irisHexagonal)).at(0)};
  ASSERT_EQ(maps[1].topology, MapTopology::Hexagonal);
  const Numpy* expected[] = {&rectangular, &hexagonal};
  for (size_t m = 0; m < 2; ++m) {
    const Numpy& numpy = *expected[m];
    const NodeStatistics statistics(maps[m].array, data);
    // An ASSERT, because the loop below indexes the numpy vectors by node and would run past their
    // end on a larger map.
    ASSERT_EQ(statistics.Nodes(), static_cast<int>(numpy.hits.size()));
    EXPECT_EQ(statistics.Hits(), numpy.hits) << m;
    EXPECT_EQ(statistics.Hits(),
              HitsColumn(WinnersTable::Csv(maps[m].array, maps[m].width, data, true)));
    const NodeStatistics::Labels perNode = statistics.CountLabels(labels);
    EXPECT_EQ(perNode.texts, (std::vector<std::string>{"setosa", "versicolor", "virginica"}));
    std::string majority;
    for (int n = 0; n < statistics.Nodes(); ++n) {
      const int label = perNode.majority[static_cast<size_t>(n)];
      // One digit per node, which works for up to ten labels; a negative index, a node without a
      // label, becomes the '-' of the tables.
      majority += label < 0 ? '-' : static_cast<char>('0' + label);
      EXPECT_FALSE(perNode.mixed[static_cast<size_t>(n)]) << "numpy found no ties";
      long long counted = 0;
      for (const auto& c : perNode.counts[static_cast<size_t>(n)])
        counted += c.second;
      EXPECT_EQ(counted, numpy.hits[static_cast<size_t>(n)]) << "every iris is labelled";
      const double error = statistics.NodeError()[static_cast<size_t>(n)];
      const double want = numpy.error[static_cast<size_t>(n)];
      // EXPECT_NEAR fails when both sides are NaN, so the empty nodes need a check of their own.
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(error)) << m << " node " << n;
      else
        EXPECT_NEAR(error, want, 1e-8) << m << " node " << n;
    }
    EXPECT_EQ(majority, numpy.majority) << m;

    // Winners found elsewhere (a scene's) give the same figures.
    const NodeStatistics given(maps[m].array, data, statistics.Winners());
    EXPECT_EQ(given.Hits(), statistics.Hits());
  }
}

// One statistics object counts labels twice, before and after a label changes, so CountLabels has
// to read the labels anew at each call.
TEST(NodeStatistics, ATieGoesToTheLabelSeenFirstAndMarksTheNodeMixed)
{
  // Three nodes on a line; labels in order of appearance b, a, c.
  auto som = Column({0.0f, 10.0f, 20.0f});
  // The nearest nodes are 0, 1, 1, 1, 0, 2, 1 in this order.
  auto data = Column({0.2f, 10.1f, 9.9f, 10.0f, 0.1f, 20.0f, 9.8f});
  const std::vector<std::string> texts = {"b", "a", "b", "a", "b", "c", "c"};
  auto labels = LabelSet::Make("t labels", texts);
  labels->SetValue(6, 5.0f); // names no label: counted in hits only
  const NodeStatistics statistics(som, data);
  EXPECT_EQ(statistics.Hits(), (std::vector<long long>{2, 4, 1}));
  const NodeStatistics::Labels perNode = statistics.CountLabels(labels);
  // Node 0 wins b and b; node 1 a, b, a and one unlabelled tuple.
  EXPECT_EQ(perNode.majority, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(perNode.mixed, (std::vector<bool>{false, false, false}));
  // The total is passed in by the caller and includes the unlabelled tuple, so 2 and 1 stand
  // beside 4. The larger count leads, although b has the lower index.
  EXPECT_EQ(NodeStatistics::CountsText(perNode, 1, 4), "a 2, b 1 of 4 tuples");
  EXPECT_EQ(NodeStatistics::CountsText(perNode, 2, 1), "c 1 of 1 tuple");

  // Node 1 ties a (first among its tuples) with b (first in the data).
  labels->SetValue(6, 0.0f);
  const NodeStatistics::Labels tied = statistics.CountLabels(labels);
  // Tuples 1, 2, 3 and 6 now carry a, b, a, b. At two each the lower index wins, and b is 0
  // because it labels tuple 0.
  EXPECT_EQ(tied.majority[1], 0);
  EXPECT_TRUE(tied.mixed[1]);
  EXPECT_EQ(NodeStatistics::CountsText(tied, 1, 4), "b 2, a 2 of 4 tuples");

  // A node that wins nothing has no label and no error.
  auto far = Column({0.0f, 10.0f, 20.0f, 100.0f});
  // Node 3 at 100 is farther from each tuple than node 2 at 20, so the first three nodes keep the
  // tuples they had.
  const NodeStatistics empty(far, data);
  const NodeStatistics::Labels none = empty.CountLabels(labels);
  EXPECT_EQ(none.majority[3], -1);
  EXPECT_FALSE(none.mixed[3]);
  EXPECT_TRUE(std::isnan(empty.NodeError()[3]));
  // The mean is 0.1. The tolerance is wider than elsewhere because a value such as 10.1 is stored
  // as a float and can be off by about 5e-7.
  EXPECT_NEAR(empty.NodeError()[1], (0.1 + 0.1 + 0.0 + 0.2) / 4, 1e-6);
  EXPECT_EQ(NodeStatistics::CountsText(none, 3, 0), "no tuples");
}

// Missing values count as the winner scan counts them: a tuple without
// values wins no node, and a node's error takes each tuple's distance over
// its present components, scaled by components / present components.
TEST(NodeStatistics, MissingValuesAsTheWinnerScanCountsThem)
{
  auto som = vtkSmartPointer<vtkFloatArray>::New();
  som->SetNumberOfComponents(2);
  for (const float v : {0.0f, 0.0f, 10.0f, 10.0f})
    som->InsertNextValue(v);
  // Hides the double of the same name above: the braced list below also holds float literals, and
  // a list of two types would not compile in a range for.
  const float nan = std::nanf("");
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  data->SetNumberOfComponents(2);
  for (const float v : {1.0f, nan, nan, nan, 9.0f, 8.0f, nan, 12.0f, 0.0f, 1.0f})
    data->InsertNextValue(v);
  // Has to come before the statistics read the array: the mark is what tells a missing value from
  // a bad one.
  MissingValues::Mark(data);
  const NodeStatistics statistics(som, data);
  // Tuple 3 has only its second component: 12 lies 2 from node 1 and 12 from node 0, so node 1
  // wins it. Tuple 1 has nothing to compare and gets -1.
  EXPECT_EQ(statistics.Winners(), (std::vector<int>{0, -1, 1, 1, 0}));
  EXPECT_EQ(statistics.Hits(), (std::vector<long long>{2, 2}));
  // Tuple 0: (1 - 0)^2 * 2 / 1; tuple 3: (12 - 10)^2 * 2 / 1.
  EXPECT_NEAR(statistics.NodeError()[0], (std::sqrt(2.0) + 1.0) / 2, 1e-12);
  // Tuple 2 is complete and needs no scaling: (9 - 10)^2 + (8 - 10)^2 = 5.
  EXPECT_NEAR(statistics.NodeError()[1], (std::sqrt(5.0) + std::sqrt(8.0)) / 2, 1e-12);
  // These winners contain the -1 of tuple 1, which has to be accepted as "no node" when it is
  // passed in.
  const NodeStatistics given(som, data, statistics.Winners());
  EXPECT_EQ(given.Hits(), statistics.Hits());
  EXPECT_EQ(given.NodeError(), statistics.NodeError());
  const NodeStatistics::Labels labels =
      given.CountLabels(LabelSet::Make("l", {"a", "b", "b", "a", "a"}));
  // Node 1 wins tuples 2 and 3, labelled b and a. The tie goes to a, index 0, because a labels
  // tuple 0, even though that tuple belongs to the other node.
  EXPECT_EQ(labels.majority, (std::vector<int>{0, 0}));
  EXPECT_TRUE(labels.mixed[1]);
  EXPECT_EQ(NodeStatistics::CountsText(labels, 0, 2), "a 2 of 2 tuples");
}

TEST(NodeStatistics, RefusesWhatDoesNotFit)
{
  auto som = Column({0.0f, 1.0f});
  auto data = Column({0.0f, 1.0f, 0.5f});
  const NodeStatistics statistics(som, data);
  // Passes only when the call throws BadInputException with a reason. A normal return is recorded
  // as a failure and the remaining calls still run; an exception of another type is not caught
  // here and ends the test.
  auto expectRefused = [](auto call, const char* why) {
    try {
      call();
      ADD_FAILURE() << "not refused: " << why;
    } catch (const NodeStatistics::BadInputException& e) {
      EXPECT_FALSE(e.reason().empty());
    }
  };
  expectRefused(
      [&] {
        statistics.CountLabels(LabelSet::Make("l", {"x", "y"}));
      },
      "two labels for three tuples");
  // The length fits and the values could be label indices, so only the lack of texts can be the
  // reason.
  expectRefused([&] { statistics.CountLabels(Column({0.0f, 1.0f, 0.0f})); }, "no label texts");
  expectRefused([&] { NodeStatistics(som, data, {0, 1}); }, "two winners for three tuples");
  expectRefused([&] { NodeStatistics(som, data, {0, 1, 2}); }, "node 2 of two");
  auto wide = vtkSmartPointer<vtkFloatArray>::New();
  // The values of this map are never set; its two components against the single one of the data
  // are what counts.
  wide->SetNumberOfComponents(2);
  wide->SetNumberOfTuples(2);
  expectRefused([&] { NodeStatistics(wide, data); }, "fewer components than the map");
}

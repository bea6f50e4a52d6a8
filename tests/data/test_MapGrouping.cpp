// Groups of map nodes: Ward's groups and silhouettes as R computes them,
// k-means' sum of squares against R's kmeans, contiguous groups that are one
// region each, and the labels set the groups are stored as.
//
// The R figures were made once with R 4.2 on the bundled maps, read as
// single precision: g <- cutree(hclust(dist(codes), "ward.D2"), k); the
// average silhouette width of g; set.seed(1); kmeans(codes, k, nstart =
// 10)$tot.withinss.
#include "data/DataSetFiles.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MapGrouping.h"
#include "data/MapNeighbours.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct Map
{
  vtkSmartPointer<vtkFloatArray> codebook;
  int width, height;
  MapTopology topology;
};

// Returns the first set of a bundled file. at(0) throws if the file gave no set, which fails the
// test instead of reading past an empty vector.
Map Bundled(const char* file)
{
  const auto sets =
      DataSetFiles::Read(std::string(SHOALMARK_SOURCE_DIR) + "/examples/data/" + file);
  return {sets.at(0).array, sets.at(0).width, sets.at(0).height, sets.at(0).topology};
}

// R's cutree, one character per node: 1..9, then a, b, c for 10..12.
std::vector<int> Decode(const std::string& groups)
{
  std::vector<int> out;
  // Digits come before letters in the character set, so one comparison separates them: '1' gives
  // 0, '9' gives 8, 'a' gives 9 and 'c' gives 11.
  for (const char c : groups)
    out.push_back(c <= '9' ? c - '1' : c - 'a' + 9);
  return out;
}

// Entry i of both lists belongs to k = i + 2, and the tests compute k from the index that way.
struct RFigures
{
  const char* file;
  // cutree for k = 2 .. 12 and the average silhouette of each cut.
  std::vector<std::pair<const char*, double>> ward;
  // kmeans(nstart = 10)$tot.withinss for k = 2 .. 12.
  std::vector<double> kmeans;
};

const std::vector<RFigures>& Figures()
{
  // Built on the first call and kept until the program ends, so the tests can loop over references
  // into it. Adjacent string pieces join into one string, so a line break inside a grouping has no
  // meaning.
  static const std::vector<RFigures> figures = {
      {"iris-som.sm",
       {{"11111111111111111111221111111122211111112221111111222211111122221111112222111111",
         0.608904233263319},
        {"11111122221111112222331111222233311222223331222222333312222233331222223333122222",
         0.471202763992647},
        {"11111122221111112232441111223344411222334441222333444412333344441223334444122333",
         0.394120753874147},
        {"11222233331122223343552222334455522333445552333444555523444455551334445555133444",
         0.364385433073846},
        {"11222233331122223343552222334455522333445552333444555523444455551334665555133666",
         0.355316741302104},
        {"11222233331122223343552222334455522333445552333444555523444455556334775555633777",
         0.362020251509976},
        {"11222233331122223343552222334455522333445552333444555523444455667334885666733888",
         0.289961873060218},
        {"11222233331122224353662222435566622433556662444555666624555566778445996777844999",
         0.278077690751332},
        {"11223344441122335464772233546677723544667772555666777725666677889556aa7888955aaa",
         0.275113952123473},
        {"1122334444112233546478223354667782354466778255566677882566667799a556bb7999a55bbb",
         0.280178738317969},
        {"11223344441122335464782233546699823544669982555666998825666699aab556cc9aaab55ccc",
         0.280466543221225}},
       {83.1524150302758, 46.7177416363002, 33.4379102672474, 28.9821869263133, 25.4844355781068,
        22.1938394316204, 19.6126949277842, 17.2047911960249, 15.5735575245311, 14.7917186765947,
        13.2885550861683}},
      {"example_som_hexa.cod",
       {{"1111112222221111112222221111111222221111112222221111111222221111112222221111111222221111"
         "11222222111111222222111111222222",
         0.411602467632705},
        {"1111112222221111112222221111111222221111112222221111111222221111113333331111111333331111"
         "11333333111111333333111111333333",
         0.451133703977207},
        {"1111112222221111112222221111111222221111112222221111311222223333334444443333333444443333"
         "33444444333333444444333333444444",
         0.424481161922567},
        {"1111123333331111223333331111222333331111223333331111422333334444445555554444444555554444"
         "44555555444444555555444444555555",
         0.403420878664131},
        {"1111123333331111223333331111222333331111223333331111422333334444445665554444444666554444"
         "44666555444444666655444444666655",
         0.333792741638006},
        {"1111123333331111223333331111222433331111224443331111522444435555556776665555555777665555"
         "55777666555555777766555555777766",
         0.276343545058142},
        {"1111123333331111223333331111222433331111224443331111522444436655567887776665555888776666"
         "56888777666655888877666655888877",
         0.216969576056749},
        {"1111123333331111243333331111224533331111225553331111624555537766678998887776666999887777"
         "67999888777766999988777766999988",
         0.20803319108871},
        {"11111233333311112433333311112245333311112255533311116245555377666789988877766aa999887777"
         "a79998887777aa9999887777aa999988",
         0.20913134612316},
        {"1111123344441111253343441111225643341111226663441111725666648877789aa99988877bbaaa998888"
         "b8aaa9998888bbaaaa998888bbaaaa99",
         0.193813361523451},
        {"1111123344441111253343441111225643341111226663441111725666648877789aa99988877bbaaa998888"
         "b8aaa999888cbbaaaa9988ccbbaaaa99",
         0.194415579242837}},
       {14.2106974787688, 9.21052466718264, 6.30834890684349, 5.78065427987465, 5.29760294606543,
        4.85981457831052, 4.55575196576014, 4.38331294429396, 4.08666040778451, 3.88112706339881,
        3.73308348189383}}};
  return figures;
}

// Node positions with all six (or four) neighbours one apart, found from
// the geometry rather than from MapNeighbours.
bool Touch(int a, int b, int width, MapTopology topology)
{
  // Places a node in units of the spacing within a row. On a hexagonal map 10 wide, node 12 lands
  // at (2.5, 0.866) and node 2 at (2, 0), which is sqrt(0.25 + 0.75) = 1 apart, so they touch.
  auto at = [&](int n, double& x, double& y) {
    const int row = n / width;
    x = n % width + (topology == MapTopology::Hexagonal && row % 2 ? 0.5 : 0.0);
    y = row * (topology == MapTopology::Hexagonal ? std::sqrt(3.0) / 2.0 : 1.0);
  };
  double ax, ay, bx, by;
  at(a, ax, ay);
  at(b, bx, by);
  // The square root of 3 is rounded, so the distance is compared with a small tolerance rather
  // than for equality.
  return std::fabs(std::hypot(ax - bx, ay - by) - 1.0) < 1e-9;
}

// The number of connected regions each group of the map forms.
std::vector<int> Regions(const std::vector<int>& group, int width, MapTopology topology)
{
  const int nodes = static_cast<int>(group.size());
  // Entry g counts the regions of group g. On a row of three nodes, the groups 0, 1, 0 give 2, 1,
  // because the two ends do not touch.
  std::vector<int> seen(group.size(), 0), regions;
  for (int start = 0; start < nodes; ++start) {
    // A node already seen belongs to a region that was counted from an earlier start.
    if (seen[start])
      continue;
    const int g = group[start];
    // Groups may turn up in any order, so the list grows to the largest number met; a number no
    // node carries keeps a count of 0.
    if (g >= static_cast<int>(regions.size()))
      regions.resize(g + 1, 0);
    ++regions[g];
    // Fills the region from its first node with an explicit stack. Each node taken off looks
    // through the whole map for touching nodes of its group, which is slow for large maps but
    // needs no neighbour list.
    std::vector<int> stack{start};
    seen[start] = 1;
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      for (int m = 0; m < nodes; ++m)
        if (!seen[m] && group[m] == g && Touch(n, m, width, topology)) {
          // Marked when pushed rather than when taken off, so a node with several neighbours in
          // the region enters the stack once.
          seen[m] = 1;
          stack.push_back(m);
        }
    }
  }
  return regions;
}

// Numbered 0, 1, ... in order of first node.
bool InOrderOfFirstNode(const std::vector<int>& group)
{
  // next is the smallest number not met so far. 0, 0, 1, 2, 1 passes, while 0, 2, 1 fails at the 2
  // because 1 was still due.
  int next = 0;
  for (const int g : group) {
    if (g > next)
      return false;
    if (g == next)
      ++next;
  }
  return true;
}

} // namespace

TEST(MapGrouping, WardGroupsAndSilhouettesAreThoseOfR)
{
  for (const RFigures& r : Figures()) {
    const Map map = Bundled(r.file);
    const MapGrouping grouping(map.codebook, map.width, map.height, map.topology);
    // Default options have to mean Ward without the contiguous rule, since the results are held
    // against R's ward.D2 cuts.
    const std::vector<double> silhouettes = grouping.Silhouettes({});
    // The loop reads silhouettes[i] for each cut R has, so a list of another length must stop the
    // test here.
    ASSERT_EQ(silhouettes.size(), r.ward.size());
    for (size_t i = 0; i < r.ward.size(); ++i) {
      const int k = static_cast<int>(i) + 2;
      const std::vector<int> group = grouping.Groups(k, {});
      // cutree numbers groups by first node too: the same numbers, not only
      // the same partition.
      EXPECT_EQ(group, Decode(r.ward[i].first)) << r.file << " k " << k;
      // The width is checked twice: computed here from one grouping, and below as the entry of the
      // list made for all cuts at once. Both must meet the same R figure.
      EXPECT_NEAR(grouping.Silhouette(group), r.ward[i].second, 1e-12) << r.file << " k " << k;
      EXPECT_NEAR(silhouettes[i], r.ward[i].second, 1e-12) << r.file << " k " << k;
    }
  }
}

TEST(MapGrouping, KMeansComesWithinOnePercentOfRWithEverySeed)
{
  for (const RFigures& r : Figures()) {
    const Map map = Bundled(r.file);
    const MapGrouping grouping(map.codebook, map.width, map.height, map.topology);
    MapGrouping::Options kmeans;
    kmeans.method = MapGrouping::Method::KMeans;
    for (size_t i = 0; i < r.kmeans.size(); ++i) {
      const int k = static_cast<int>(i) + 2;
      // k-means depends on its random start, so one lucky seed would prove little; each of the ten
      // must reach the bound by itself.
      for (unsigned seed = 1; seed <= 10; ++seed) {
        kmeans.seed = seed;
        const std::vector<int> group = grouping.Groups(k, kmeans);
        EXPECT_TRUE(InOrderOfFirstNode(group)) << r.file << " k " << k;
        // Fewer distinct numbers than k would mean that a cluster was left without nodes.
        EXPECT_EQ(std::set<int>(group.begin(), group.end()).size(), static_cast<size_t>(k));
        // Only an upper bound, because k-means stops at local minima and may well find a better
        // one than R did. For the iris map and k = 2 the sum may reach 83.152 * 1.01 = 83.984.
        EXPECT_LE(grouping.WithinSumOfSquares(group), r.kmeans[i] * 1.01)
            << r.file << " k " << k << " seed " << seed;
      }
    }
  }
}

TEST(MapGrouping, ResultsDoNotDependOnTheThreadCount)
{
  // Evenly spread prototypes: many partitions of nearly the same sum.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  auto codebook = vtkSmartPointer<vtkFloatArray>::New();
  codebook->SetNumberOfComponents(3);
  for (int n = 0; n < 1600; ++n) {
    // Values in braces are evaluated from left to right, so the draws go to the components in a
    // fixed order.
    const float tuple[3] = {value(random), value(random), value(random)};
    codebook->InsertNextTypedTuple(tuple);
  }
  const MapGrouping grouping(codebook, 40, 40, MapTopology::Rectangular);
  MapGrouping::Options kmeans;
  kmeans.method = MapGrouping::Method::KMeans;
  // These first results use TBB's default number of threads and are the reference for the
  // single-threaded run below.
  const std::vector<int> everyThread = grouping.Groups(12, kmeans);
  const std::vector<double> silhouettes = grouping.Silhouettes({});
  {
    // The limit lasts as long as this object, so the block both applies it and lifts it again for
    // the tests that follow.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_EQ(grouping.Groups(12, kmeans), everyThread);
    // Compared bit for bit, without a tolerance: a sum whose order of additions changed with the
    // threads could differ in its last digits and fail here.
    EXPECT_EQ(grouping.Silhouettes({}), silhouettes);
  }
}

TEST(MapGrouping, ContiguousGroupsAreOneRegionEach)
{
  for (const char* file : {"iris-som.sm", "example_som_hexa.cod"}) {
    const Map map = Bundled(file);
    const MapGrouping grouping(map.codebook, map.width, map.height, map.topology);
    MapGrouping::Options contiguous;
    contiguous.contiguous = true;
    // Set once plain Ward leaves a group in several pieces for some k, which shows that the
    // contiguous option had something to change on this map.
    bool anyApart = false;
    for (int k = 1; k <= 20; ++k) {
      const std::vector<int> group = grouping.Groups(k, contiguous);
      EXPECT_TRUE(InOrderOfFirstNode(group));
      const std::vector<int> regions = Regions(group, map.width, map.topology);
      // Checks two things at once: the length k says that there are k groups, and the ones say
      // that each forms a single region.
      EXPECT_EQ(regions, std::vector<int>(static_cast<size_t>(k), 1)) << file << " k " << k;
      for (int r : Regions(grouping.Groups(k, {}), map.width, map.topology))
        anyApart = anyApart || r > 1;
    }
    EXPECT_TRUE(anyApart) << file << ": plain Ward never split a group, so nothing was checked";
    // With as many groups as nodes, each node is alone, and numbering by first node gives the last
    // node the highest number.
    const std::vector<int> all = grouping.Groups(map.width * map.height, contiguous);
    EXPECT_EQ(all.back(), map.width * map.height - 1);
  }

  // Two bands of equal prototypes at the left and the right edge, another
  // in the middle: Ward puts both edges in one group, the contiguous
  // grouping keeps them apart.
  for (const MapTopology topology : {MapTopology::Rectangular, MapTopology::Hexagonal}) {
    const int width = 9, height = 6;
    auto codebook = vtkSmartPointer<vtkFloatArray>::New();
    codebook->SetNumberOfComponents(2);
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) {
        // Columns 0 to 2 and 6 to 8 get the edge value, columns 3 to 5 the middle one.
        const float edge = i < 3 || i >= 6 ? 1.0f : 0.0f;
        // The small terms make all prototypes differ without blurring the bands: in the bottom row
        // the first component is 5.00 to 5.02 at the left, 0.03 to 0.05 in the middle and 5.06 to
        // 5.08 at the right.
        const float tuple[2] = {edge * 5.0f + 0.01f * i, 0.01f * j};
        codebook->InsertNextTypedTuple(tuple);
      }
    const MapGrouping grouping(codebook, width, height, topology);
    const std::vector<int> plain = grouping.Groups(2, {});
    // Node 0 and node width - 1 are the two ends of the first row, and node 4 lies in the middle
    // band.
    EXPECT_EQ(plain[0], plain[width - 1]);
    EXPECT_NE(plain[0], plain[4]);
    MapGrouping::Options contiguous;
    contiguous.contiguous = true;
    // The outer bands are alike in value but touch only the middle one, so three connected groups
    // must be the three bands.
    const std::vector<int> three = grouping.Groups(3, contiguous);
    EXPECT_NE(three[0], three[width - 1]);
    EXPECT_EQ(Regions(three, width, topology), std::vector<int>(3, 1));
    // The first row meets the bands from left to right, so numbering by first node fixes them as
    // 0, 1 and 2, and the exact numbers can be expected.
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i)
        EXPECT_EQ(three[j * width + i], i < 3 ? 0 : i < 6 ? 1 : 2) << i << "," << j;
  }
}

TEST(MapGrouping, GroupsAreStoredAsALabelsSetOfOneValuePerNode)
{
  // The numbers first appear in the order 0, 1, 2, 3. LabelSet numbers labels by first appearance,
  // so the indices read back below can equal the groups themselves.
  const std::vector<int> group = {0, 0, 1, 2, 1, 3};
  auto set = MapGrouping::MakeSet("wine som 3x2", group);
  // The 4 in the name is the number of groups, not the highest index, which is 3. The label texts
  // likewise count from 1, so index 0 reads as "group 1".
  EXPECT_STREQ(set->GetName(), "wine som 3x2 groups 4");
  EXPECT_EQ(MapGrouping::SetName("m", 7), "m groups 7");
  ASSERT_EQ(set->GetNumberOfTuples(), 6);
  ASSERT_EQ(set->GetNumberOfComponents(), 1);
  EXPECT_EQ(LabelTexts::Get(set),
            (std::vector<std::string>{"group 1", "group 2", "group 3", "group 4"}));
  EXPECT_EQ(LabelSet::Indices(set), group);
  // Stored values are the index divided by the number of groups less one: group 2 of 4 is kept as
  // 2 / 3.
  for (vtkIdType n = 0; n < 6; ++n)
    EXPECT_FLOAT_EQ(set->GetValue(n), static_cast<float>(group[static_cast<size_t>(n)] / 3.0));
}

TEST(MapGrouping, RefusesWhatCannotBeGrouped)
{
  const Map iris = Bundled("iris-som.sm");
  // Runs the call and expects a BadInputException with a reason. An exception of another type is
  // not caught here and fails the test through GoogleTest.
  auto expectRefused = [](auto make, const char* why) {
    try {
      make();
      // Reached only when the call returned normally.
      ADD_FAILURE() << "not refused: " << why;
    } catch (const MapGrouping::BadInputException& e) {
      EXPECT_FALSE(e.reason().empty()) << why;
    }
  };
  // The codebook has 10 x 8 = 80 tuples, so a height of 7 leaves ten without a node. The object is
  // a temporary: only its constructor is under test.
  expectRefused([&] { MapGrouping(iris.codebook, 10, 7, iris.topology); },
                "80 prototypes, 70 nodes");
  expectRefused([&] { MapGrouping(nullptr, 1, 1, iris.topology); }, "no map");
  auto holey = vtkSmartPointer<vtkFloatArray>::New();
  // A deep copy, because the unchanged iris codebook is still needed for the valid grouping below.
  holey->DeepCopy(iris.codebook);
  // A single missing component among the 80 prototypes must be enough for a refusal.
  holey->SetComponent(17, 2, std::numeric_limits<float>::quiet_NaN());
  expectRefused([&] { MapGrouping(holey, 10, 8, iris.topology); }, "NaN");
  // This grouping is valid, so the refusals that follow come from the arguments to Groups, not
  // from the constructor.
  const MapGrouping grouping(iris.codebook, 10, 8, iris.topology);
  expectRefused([&] { grouping.Groups(0, {}); }, "no groups");
  // 81 is one more than the nodes; 80 is still allowed, as the end of the test shows.
  expectRefused([&] { grouping.Groups(81, {}); }, "more groups than nodes");
  MapGrouping::Options contiguousKMeans;
  contiguousKMeans.method = MapGrouping::Method::KMeans;
  contiguousKMeans.contiguous = true;
  // Each option is accepted alone in the tests above; it is the combination that has to be
  // refused.
  expectRefused([&] { grouping.Groups(3, contiguousKMeans); }, "contiguous k-means");

  // The extremes are no refusal: one group, and every node its own.
  EXPECT_EQ(grouping.Groups(1, {}), std::vector<int>(80, 0));
  MapGrouping::Options kmeans;
  kmeans.method = MapGrouping::Method::KMeans;
  const std::vector<int> each = grouping.Groups(80, kmeans);
  // k-means has to give each of the 80 nodes its own number, leaving no group empty and no two
  // nodes together.
  EXPECT_EQ(std::set<int>(each.begin(), each.end()).size(), 80u);
  // A silhouette compares a node's own group with the nearest other one. With a single group there
  // is no other, so the answer is NaN rather than an exception.
  EXPECT_TRUE(std::isnan(grouping.Silhouette(std::vector<int>(80, 0))));
}

// Boundaries between groups of nodes: exactly one segment per pair of
// neighbouring nodes of different groups, found here from the geometry of
// the map (nodes one apart), lying on the edge the two nodes' cells share.
#include "data/DataSetFiles.h"
#include "data/GroupBoundaries.h"
#include "data/MapNeighbours.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Point
{
  double x, y;
};

// Nodes are numbered row by row from 0, and odd rows of a hexagonal map sit half a unit to the
// right. Node 7 on a hexagonal map 5 wide with pitch 1 is in row 1, column 2, so its centre is
// (2.5, 1).
Point Centre(int node, int width, MapTopology topology, double pitch)
{
  const int row = node / width;
  return {node % width + (topology == MapTopology::Hexagonal && row % 2 ? 0.5 : 0.0), row * pitch};
}

double Distance(Point p, Point q)
{
  return std::hypot(p.x - q.x, p.y - q.y);
}

// Pairs of nodes whose centres lie one apart when every neighbour is one
// unit away (rows sqrt(3) / 2 apart on a hexagonal map).
std::set<std::pair<int, int>> Touching(int width, int height, MapTopology topology)
{
  // A hexagonal neighbour in the next row is 0.5 to the side, so the pitch must satisfy 0.25 +
  // pitch² = 1 for it to lie exactly one away.
  const double pitch = topology == MapTopology::Hexagonal ? std::sqrt(3.0) / 2.0 : 1.0;
  std::set<std::pair<int, int>> pairs;
  // b starts above a, so a pair is entered once with the smaller node first, the form the pairs of
  // MapNeighbours are compared in.
  for (int a = 0; a < width * height; ++a)
    for (int b = a + 1; b < width * height; ++b)
      if (std::fabs(Distance(Centre(a, width, topology, pitch), Centre(b, width, topology, pitch)) -
                    1.0) < 1e-9)
        pairs.emplace(a, b);
  return pairs;
}

struct Size
{
  int width, height;
};
// Includes a single node without neighbours and maps of one row or one column, where a node lacks
// neighbours on whole sides.
const Size sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 4}, {7, 6}, {10, 8}};
const MapTopology topologies[] = {MapTopology::Rectangular, MapTopology::Hexagonal};

// Every segment lies between two differing neighbours, on the bisector of
// their centres, and no node is nearer its ends than those two: the edge
// their cells share.
void ExpectSharedEdges(const std::vector<GroupBoundaries::Segment>& segments,
                       const std::vector<int>& classes, int width, MapTopology topology,
                       double pitch)
{
  const int nodes = static_cast<int>(classes.size());
  for (const auto& s : segments) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_LT(s.a, s.b);
    EXPECT_NE(classes[static_cast<size_t>(s.a)], classes[static_cast<size_t>(s.b)]);
    const Point a = Centre(s.a, width, topology, pitch), b = Centre(s.b, width, topology, pitch);
    // The points equally far from a and b form a straight line, so checking both ends places the
    // whole segment on the bisector.
    for (const Point end : {Point{s.x0, s.y0}, Point{s.x1, s.y1}}) {
      EXPECT_NEAR(Distance(end, a), Distance(end, b), 1e-9) << s.a << "-" << s.b;
      // At a corner a third node may be exactly as near as a and b, and a and b are in the loop
      // themselves, so ties must pass within the rounding slack.
      for (int n = 0; n < nodes; ++n)
        EXPECT_GE(Distance(end, Centre(n, width, topology, pitch)), Distance(end, a) - 1e-9)
            << "node " << n << " is nearer the edge " << s.a << "-" << s.b;
    }
    // Rules out a segment shrunk to a point, which would pass the distance checks. The limit
    // leaves room for low pitches: at 0.7, hexagonal neighbours in a row share an edge (0.49 -
    // 0.25) / 0.7 = 0.34 long.
    EXPECT_GT(Distance({s.x0, s.y0}, {s.x1, s.y1}), 0.1);
  }
}

} // namespace

TEST(GroupBoundaries, NeighboursAreTheNodesOneApart)
{
  for (const MapTopology topology : topologies)
    for (const Size& size : sizes) {
      const auto pairs = MapNeighbours::Pairs(size.width, size.height, topology);
      EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end()));
      const std::set<std::pair<int, int>> found(pairs.begin(), pairs.end());
      EXPECT_EQ(found, Touching(size.width, size.height, topology))
          << size.width << " x " << size.height;
      // The set above drops repeats, so only the sizes reveal a pair listed twice.
      EXPECT_EQ(pairs.size(), Touching(size.width, size.height, topology).size());
    }
}

TEST(GroupBoundaries, OneSegmentPerPairOfDifferingNeighboursOnTheSharedEdge)
{
  // The fixed seed gives the same classes on each run, so a failure can be repeated.
  std::mt19937 random(3);
  for (const MapTopology topology : topologies)
    for (const double pitch : {1.0, std::sqrt(3.0) / 2.0, 0.7})
      for (const Size& size : sizes)
        for (const int kinds : {1, 2, 5}) {
          // With one kind all classes are 0 and no segment may be found.
          std::uniform_int_distribution<int> kind(0, kinds - 1);
          std::vector<int> classes(static_cast<size_t>(size.width * size.height));
          for (int& c : classes)
            c = kind(random);
          size_t differing = 0;
          // Each comparison adds 0 or 1. Touching takes no pitch, so the expected count is the
          // same for all three pitches.
          for (const auto& [a, b] : Touching(size.width, size.height, topology))
            differing += classes[static_cast<size_t>(a)] != classes[static_cast<size_t>(b)];
          const auto segments =
              GroupBoundaries::Find(classes, size.width, size.height, topology, pitch);
          EXPECT_EQ(segments.size(), differing) << size.width << " x " << size.height;
          ExpectSharedEdges(segments, classes, size.width, topology, pitch);
        }

  // Regular hexagons have edges 1 / sqrt(3) long; rectangles 1 and the pitch.
  std::vector<int> checkerboard(30);
  for (int n = 0; n < 30; ++n)
    checkerboard[static_cast<size_t>(n)] = n % 2;
  for (const auto& s :
       GroupBoundaries::Find(checkerboard, 6, 5, MapTopology::Hexagonal, std::sqrt(3.0) / 2.0))
    EXPECT_NEAR(std::hypot(s.x1 - s.x0, s.y1 - s.y0), 1.0 / std::sqrt(3.0), 1e-12);
  for (const auto& s : GroupBoundaries::Find(checkerboard, 6, 5, MapTopology::Rectangular, 0.8))
    EXPECT_NEAR(std::hypot(s.x1 - s.x0, s.y1 - s.y0), s.b == s.a + 1 ? 0.8 : 1.0, 1e-12);
}

TEST(GroupBoundaries, ABundledClusterFileOnItsHexagonalMap)
{
  const std::string dir = std::string(SHOALMARK_SOURCE_DIR) + "/examples/data/";
  const auto map = DataSetFiles::Read(dir + "example_som_hexa.cod").at(0);
  const auto clusters = DataSetFiles::Read(dir + "example_clusters.sm").at(0);
  // The loop below indexes classes by node number, so the test must stop here unless there is one
  // value per node.
  ASSERT_EQ(clusters.array->GetNumberOfTuples(), map.width * map.height);
  const std::vector<int> classes = GroupBoundaries::Classes(clusters.array);
  EXPECT_EQ(std::set<int>(classes.begin(), classes.end()).size(), 4u);
  size_t differing = 0;
  for (const auto& [a, b] : Touching(map.width, map.height, map.topology))
    differing += classes[static_cast<size_t>(a)] != classes[static_cast<size_t>(b)];
  const auto segments = GroupBoundaries::Find(classes, map.width, map.height, map.topology, 1.0);
  // Without this, a file whose groups never met would let the comparison of counts pass as 0
  // against 0.
  EXPECT_GT(differing, 0u);
  EXPECT_EQ(segments.size(), differing);
  ExpectSharedEdges(segments, classes, map.width, map.topology, 1.0);
}

TEST(GroupBoundaries, ClassesOfValues)
{
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN does not equal itself and -0.0 equals 0.0, yet both NaNs must share class 1 and both zeros
  // class 2. Classes are numbered by first appearance: 0.5 is 0, NaN 1, zero 2 and 1.0 is 3.
  for (const float v : {0.5f, nan, 0.5f, 0.0f, -0.0f, nan, 1.0f})
    values->InsertNextValue(v);
  EXPECT_EQ(GroupBoundaries::Classes(values), (std::vector<int>{0, 1, 0, 2, 2, 1, 3}));
  EXPECT_TRUE(GroupBoundaries::Find({0, 1}, 3, 1, MapTopology::Rectangular, 1.0).empty())
      << "too few classes for the map";
}

/*
 * Turns a class per node into the cell edges that separate unlike neighbours on a map grid.
 * Classes reduces float values to small integers that can serve as those node classes; Find walks
 * the neighbour pairs and places each shared edge from the position of node a and the direction in
 * which b lies. Both return an empty vector for input they cannot use.
 */
#include "data/GroupBoundaries.h"

#include "data/MapNeighbours.h"

#include <vtkFloatArray.h>

#include <cmath>
#include <map>

std::vector<GroupBoundaries::Segment> GroupBoundaries::Find(const std::vector<int>& classOfNode,
                                                            int width, int height,
                                                            MapTopology topology, double rowPitch)
{
  std::vector<Segment> segments;
  if (width < 1 || height < 1 ||
      classOfNode.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return segments;
  const bool hexagonal = topology == MapTopology::Hexagonal;
  // A hexagonal cell's corners: (0, +-top) and (+-0.5, +-side) from its node.
  const double top = (0.25 + rowPitch * rowPitch) / (2.0 * rowPitch);
  // With rowPitch 1, top is 0.625 and side 0.375: the edge from (0, 0.625) to (0.5, 0.375) has its
  // middle at (0.25, 0.5), halfway to the neighbour at (0.5, 1).
  const double side = (rowPitch * rowPitch - 0.25) / (2.0 * rowPitch);
  for (const auto& [a, b] : MapNeighbours::Pairs(width, height, topology)) {
    if (classOfNode[static_cast<size_t>(a)] == classOfNode[static_cast<size_t>(b)])
      continue;
    const int row = a / width;
    const double x = a % width + (hexagonal && row % 2 == 1 ? 0.5 : 0.0);
    const double y = row * rowPitch;
    Segment s{0, 0, 0, 0, a, b};
    // On a map one node wide, a + 1 is the node in the next row, so the rows must match as well.
    if (b == a + 1 && b / width == row) {
      // Right neighbour: the shared vertical edge.
      const double half = hexagonal ? side : rowPitch / 2.0;
      s.x0 = s.x1 = x + 0.5;
      s.y0 = y - half;
      s.y1 = y + half;
    } else if (!hexagonal) {
      s.x0 = x - 0.5;
      s.x1 = x + 0.5;
      s.y0 = s.y1 = y + rowPitch / 2.0;
    } else {
      // The next row, half a node to the left or to the right.
      const int column = b % width;
      const double bx = column + ((row + 1) % 2 == 1 ? 0.5 : 0.0);
      const double towards = bx > x ? 0.5 : -0.5;
      s.x0 = x;
      s.y0 = y + top;
      s.x1 = x + towards;
      s.y1 = y + side;
    }
    segments.push_back(s);
  }
  return segments;
}

std::vector<int> GroupBoundaries::Classes(vtkFloatArray* values)
{
  std::vector<int> classes;
  if (!values || values->GetNumberOfComponents() < 1)
    return classes;
  const vtkIdType count = values->GetNumberOfTuples();
  const int stride = values->GetNumberOfComponents();
  classes.reserve(static_cast<size_t>(count));
  std::map<float, int> classOf;
  int nanClass = -1;
  int next = 0;
  for (vtkIdType t = 0; t < count; ++t) {
    const float v = values->GetValue(t * stride);
    // NaN has no place in the map's ordering, so it keeps its class in a variable of its own. The
    // values 0.5, NaN, 0.5, 0.2 give 0, 1, 0, 2.
    int& c = std::isnan(v) ? nanClass : classOf.emplace(v, -1).first->second;
    if (c < 0)
      c = next++;
    classes.push_back(c);
  }
  return classes;
}

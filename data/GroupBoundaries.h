#ifndef SHOALMARK_DATA_GROUPBOUNDARIES_H
#define SHOALMARK_DATA_GROUPBOUNDARIES_H

#include "data/MapTopology.h"

#include <vector>

class vtkFloatArray;

// The lines between neighbouring nodes of different groups (any per-node
// values: groups, a cluster file, majority labels), for drawing on a map.
//
// Map coordinates: node (column i, row j) lies at (i, j * rowPitch), odd
// rows of a hexagonal map at (i + 0.5, j * rowPitch). Each node's cell is
// the region nearer to it than to any other node: a 1 x rowPitch rectangle
// on a rectangular map, a hexagon on a hexagonal one (regular for rowPitch
// sqrt(3) / 2; rowPitch must exceed 0.5). A boundary segment is the edge
// two neighbouring cells share.
class GroupBoundaries
{
public:
  struct Segment
  {
    double x0, y0, x1, y1;
    int a, b; // the nodes it lies between, a < b
  };

  // One segment per pair of neighbouring nodes (MapNeighbours) whose classes
  // differ, in the order of MapNeighbours::Pairs. `classOfNode` holds
  // width * height entries.
  static std::vector<Segment> Find(const std::vector<int>& classOfNode, int width, int height,
                                   MapTopology topology, double rowPitch);

  // A class per value of a one-component set: equal values one class, every
  // NaN one class, numbered in order of first appearance.
  static std::vector<int> Classes(vtkFloatArray* values);
};

#endif

#ifndef SHOALMARK_DATA_MAPNEIGHBOURS_H
#define SHOALMARK_DATA_MAPNEIGHBOURS_H

#include "data/MapTopology.h"

#include <utility>
#include <vector>

// The pairs of neighbouring nodes of a map, node (column i, row j) being
// j * width + i as the store keeps SOMs. On a rectangular map a node has up
// to four neighbours (left, right, above, below); on a hexagonal one up to
// six, the odd rows lying half a node right, so that the rows next to an
// even row meet it at columns i - 1 and i, those next to an odd row at
// columns i and i + 1.
class MapNeighbours
{
public:
  // Every neighbouring pair once, as (lower node, higher node), in order of
  // the lower node and then of the higher.
  static std::vector<std::pair<int, int>> Pairs(int width, int height, MapTopology topology);
  // The neighbours of every node, each list in ascending order.
  static std::vector<std::vector<int>> Lists(int width, int height, MapTopology topology);
};

#endif

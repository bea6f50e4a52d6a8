/*
 * Lists which nodes of a map touch, for rectangular and hexagonal layouts. Pairs visits the nodes
 * in index order and looks only right and down, so that each pair appears once; Lists enters each
 * pair at both of its ends.
 */
#include "data/MapNeighbours.h"

#include <algorithm>

std::vector<std::pair<int, int>> MapNeighbours::Pairs(int width, int height, MapTopology topology)
{
  std::vector<std::pair<int, int>> pairs;
  if (width <= 0 || height <= 0)
    return pairs;
  const bool hexagonal = topology == MapTopology::Hexagonal;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const int node = j * width + i;
      // Only the neighbours after this node: right, then the row below.
      if (i + 1 < width)
        pairs.emplace_back(node, node + 1);
      if (j + 1 >= height)
        continue;
      const int below = node + width;
      if (!hexagonal) {
        pairs.emplace_back(node, below);
        continue;
      }
      // On a map 3 wide, node 4 (column 1, row 1) meets nodes 7 and 8 below, while node 1 (column
      // 1, row 0) meets 3 and 4. The range check drops columns beyond either edge.
      const int first = j % 2 == 1 ? i : i - 1;
      for (int c = first; c <= first + 1; ++c)
        if (c >= 0 && c < width)
          pairs.emplace_back(node, below + (c - i));
    }
  return pairs;
}

std::vector<std::vector<int>> MapNeighbours::Lists(int width, int height, MapTopology topology)
{
  std::vector<std::vector<int>> lists(
      width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0);
  for (const auto& p : Pairs(width, height, topology)) {
    lists[static_cast<size_t>(p.first)].push_back(p.second);
    lists[static_cast<size_t>(p.second)].push_back(p.first);
  }
  for (auto& l : lists)
    std::sort(l.begin(), l.end());
  return lists;
}

#ifndef SHOALMARK_SCENE_TUPLESAMPLE_H
#define SHOALMARK_SCENE_TUPLESAMPLE_H

#include <cstdint>
#include <vector>

#include <vtkType.h>

// Which tuples a scene draws when it may draw at most `budget` fish.
//
// Each node keeps a share of the tuples it wins in proportion to their
// number (largest remainders, ties to the lower node), and every node that
// wins any keeps at least one: nodes whose proportional share falls below
// one are given exactly one, and the rest of the budget is shared out in
// proportion among the other nodes. Within a node the kept tuples are drawn
// at random, uniformly, from a generator seeded by `seed` and the node's
// index, and listed in tuple order. The same winners, budget and seed
// always give the same sample, whatever else was sampled before.
//
// With no more tuples than the budget, every tuple is kept. With more nodes
// winning tuples than the budget allows, each of them keeps one, so the
// sample then holds more than `budget` tuples.
class TupleSample
{
public:
  // Per node, how many of its `won[p]` tuples the sample keeps.
  static std::vector<vtkIdType> Shares(const std::vector<vtkIdType>& won, vtkIdType budget);

  // Per node (0 .. nodes - 1), the indices k of the kept tuples with
  // winners[k] == node, ascending. Every winner must lie in [0, nodes) or be
  // -1, a tuple with no values (WinnerScan), which no node keeps.
  static std::vector<std::vector<vtkIdType>> Choose(const std::vector<int>& winners, int nodes,
                                                    vtkIdType budget, std::uint64_t seed);

  // How many tuples each node wins (winners of -1 count for none).
  static std::vector<vtkIdType> Counts(const std::vector<int>& winners, int nodes);
};

#endif

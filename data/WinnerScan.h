#ifndef SHOALMARK_DATA_WINNERSCAN_H
#define SHOALMARK_DATA_WINNERSCAN_H

#include <functional>
#include <vector>

class vtkFloatArray;

// The winning node of every tuple of a data set on a map, as scenes, the
// winners table and the batch program find it.
class WinnerScan
{
public:
  // Winning node of every tuple of `data`: the prototype of `som` with the
  // smallest squared Euclidean distance over the first `components`
  // components; nodes are scanned in order and only a strictly smaller
  // distance replaces the winner, so ties go to the lower node. The sum is
  // kept in double precision when `doubleSum` is set, else in single
  // precision. `threads`: 0 every hardware thread, 1 (or -1) the calling
  // thread only; every thread count gives the same winners. Both arrays must
  // have at least `components` components. `report`, when given, is called
  // on the calling thread with (0, tuples), after blocks of tuples and last
  // with (tuples, tuples); an exception from it stops the scan and is passed on.
  // On data marked as holding missing values (MissingValues) the distance
  // takes the present components only, scaled by components / present
  // components, and a tuple with nothing present gets winner -1.
  static std::vector<int> Find(vtkFloatArray* som, vtkFloatArray* data, int components,
                               bool doubleSum, int threads = 0,
                               const std::function<void(int, int)>& report = {});
  // The plain scan, one tuple and one node after another: the reference the
  // faster Find is measured and checked against.
  static std::vector<int> FindSequential(vtkFloatArray* som, vtkFloatArray* data, int components,
                                         bool doubleSum);
};

#endif

/*
 * Finds the map node at the smallest squared distance from each tuple, once spread over threads
 * and once as a plain nested loop. Find and FindSequential only pick the precision of the sum; the
 * templates ScanAll and PlainScan do the work. ScanAll cuts the tuples into blocks, and each block
 * fills its own stretch of one shared result vector, so the threads need no lock. PlainScan spells
 * out the treatment of ties and missing values step by step.
 */
#include "data/ParallelLoop.h"
#include <tbb/task_arena.h>

#include "data/WinnerScan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <vtkFloatArray.h>

#include "data/MissingValues.h"
#include "data/WinnerKernel.h"

namespace {

// The winning node of every tuple, blocks of 256 tuples spread over the
// threads. WinnerKernel adds each node's components in order 0, 1, 2, ...,
// so the sums are bit for bit those of the plain scan.
template <class Real>
std::vector<int> ScanAll(vtkFloatArray* som, vtkFloatArray* data, int components, int threads,
                         const std::function<void(int, int)>& report)
{
  const int tuples = static_cast<int>(data->GetNumberOfTuples());
  std::vector<int> winners(tuples, 0);
  if (tuples == 0 || som->GetNumberOfTuples() == 0)
    return winners;
  const WinnerKernel<Real> scan(som->GetPointer(0), static_cast<int>(som->GetNumberOfTuples()),
                                som->GetNumberOfComponents(), components);
  const bool missing = MissingValues::Marked(data);
  const float* d = data->GetPointer(0);
  const int width = data->GetNumberOfComponents();
  // Rounds up so that a partial last block counts: 1000 tuples give 4 blocks, the last with 232
  // tuples.
  const int blocks = (tuples + 255) / 256;
  auto body = [&](int block) {
    Real sums[256];
    const int begin = block * 256;
    const int end = std::min(tuples, begin + 256);
    scan.Find(d + static_cast<size_t>(begin) * width, end - begin, width, missing,
              winners.data() + begin, sums);
  };
  tbb::task_arena arena(ThreadCount(threads));
  if (!report) {
    arena.execute([&] { ParallelFor(0, blocks, 1, body); });
    return winners;
  }
  report(0, tuples);
  // About a hundred reports, whatever the size, each after its share of the
  // blocks is done.
  const int share = std::max(1, blocks / 100);
  // Each share is a parallel loop of its own, so that report can run on the calling thread between
  // two loops. With 391 blocks the share is 3 and the loop reports 131 times; below 200 blocks it
  // reports after each block.
  for (int begin = 0; begin < blocks; begin += share) {
    const int end = std::min(blocks, begin + share);
    arena.execute([&] { ParallelFor(begin, end, 1, body); });
    report(std::min(tuples, end * 256), tuples);
  }
  return winners;
}

template <class Real>
std::vector<int> PlainScan(vtkFloatArray* som, vtkFloatArray* data, int components)
{
  const int tuples = static_cast<int>(data->GetNumberOfTuples());
  const int nodes = static_cast<int>(som->GetNumberOfTuples());
  const float* s = som->GetPointer(0);
  const float* d = data->GetPointer(0);
  const int sw = som->GetNumberOfComponents();
  const int dw = data->GetNumberOfComponents();
  const bool missing = MissingValues::Marked(data);
  std::vector<int> winners(tuples, 0);
  for (int k = 0; k < tuples; ++k) {
    const float* t = d + static_cast<size_t>(k) * dw;
    int present = 0;
    // The count depends on the tuple alone, so it is taken once, before the nodes. In unmarked
    // data NaN is not looked for and each component counts as present.
    for (int c = 0; c < components; ++c)
      present += missing && std::isnan(t[c]) ? 0 : 1;
    if (present == 0) {
      winners[k] = -1;
      continue;
    }
    int best = 0;
    Real bestDist = 0;
    for (int p = 0; p < nodes; ++p) {
      const float* proto = s + static_cast<size_t>(p) * sw;
      Real dist = 0;
      for (int c = 0; c < components; ++c) {
        if (missing && std::isnan(t[c]))
          continue;
        const Real diff = static_cast<Real>(proto[c]) - static_cast<Real>(t[c]);
        dist += diff * diff;
      }
      // A sum of 6 over 2 of 3 components becomes 9. The division is by at least 1, since tuples
      // with nothing present were skipped above.
      if (present != components)
        dist *= static_cast<Real>(components) / static_cast<Real>(present);
      // The first node is taken whatever its distance, so bestDist needs no large starting value.
      // Distances 5, 3, 3 give node 1.
      if (p == 0 || dist < bestDist) {
        best = p;
        bestDist = dist;
      }
    }
    winners[k] = best;
  }
  return winners;
}

} // namespace

std::vector<int> WinnerScan::Find(vtkFloatArray* som, vtkFloatArray* data, int components,
                                  bool doubleSum, int threads,
                                  const std::function<void(int, int)>& report)
{
  return doubleSum ? ScanAll<double>(som, data, components, threads, report)
                   : ScanAll<float>(som, data, components, threads, report);
}

std::vector<int> WinnerScan::FindSequential(vtkFloatArray* som, vtkFloatArray* data, int components,
                                            bool doubleSum)
{
  return doubleSum ? PlainScan<double>(som, data, components)
                   : PlainScan<float>(som, data, components);
}

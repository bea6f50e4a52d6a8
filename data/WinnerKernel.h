#ifndef SHOALMARK_DATA_WINNERKERNEL_H
#define SHOALMARK_DATA_WINNERKERNEL_H

#include "data/VectorPath.h"
#include "data/WinnerJob.h"

#include <cstddef>
#include <vector>

// The nodes of a map nearest each of many tuples, by squared Euclidean
// distance over the first `components` components summed in Real (float or
// double), on the vector path chosen for this processor. Nodes are scanned
// in order and only a strictly smaller distance replaces one, so ties go to
// the lower node; every path gives the winners and sums of the plain scan,
// bit for bit.
//
// With `missing` set, NaN components of a tuple are missing: the distance
// adds the present components only and is multiplied by components /
// present components (SOM_PAK's and kohonen's rule); a tuple with nothing
// present has no winner (-1).
template <class Real> class WinnerKernel
{
public:
  // `codebook` holds `nodes` prototypes, `stride` values apart.
  WinnerKernel(const float* codebook, int nodes, int stride, int components,
               VectorPath path = vector_path::Best());

  // For `count` tuples `stride` values apart: winners and their distance
  // sums (scaled as above), and when `seconds` is given the second-best
  // nodes (the best of the others, -1 with one node) and theirs.
  void Find(const float* tuples, long long count, long long stride, bool missing, int* winners,
            Real* sums, int* seconds = nullptr, Real* secondSums = nullptr) const;

  VectorPath Path() const { return path; }
  int Nodes() const { return nodes; }
  int Components() const { return components; }

private:
  VectorPath path;
  int nodes;
  int components;
  int group;
  bool finiteNodes;
  // The panel starts `panelStart` values into `panel`, on a 64-byte line, so
  // that no group's row of nodes straddles two lines: with missing values
  // each tuple loads its own rows, and split rows made training take 1.16
  // instead of 1.08 times as long as on complete data.
  std::vector<Real> panel;
  std::size_t panelStart = 0;
  const Real* Panel() const { return panel.data() + panelStart; }
};

// The update step of the batch training on the path chosen: see UpdateJob.
void UpdateNodeSums(const UpdateJob& job, VectorPath path = vector_path::Best());

#endif

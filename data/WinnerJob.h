#ifndef SHOALMARK_DATA_WINNERJOB_H
#define SHOALMARK_DATA_WINNERJOB_H

// What the vector paths of the winner scan are handed: plain pointers and
// counts only, so that the files built for one instruction set share no
// inline code with the rest of the program.
template <class Real> struct WinnerJob
{
  // The nodes in groups of `group`, component after component within a
  // group: panel[(g * (components + 1) + c) * group + j] is component c of
  // node g * group + j; nodes past the last are zero, and so is the row
  // after each group's last component (what missing components meet).
  const Real* panel;
  int nodes;
  int components;
  int group;
  // Whether every prototype value is finite (else every tuple takes the
  // plain scan, which orders NaN distances as it always did).
  bool finiteNodes;
  const float* tuples;
  long long count;
  long long stride;
  // NaN components of the tuples are missing: left out of the distance,
  // which is scaled by components / present components.
  bool missing;
  // Per tuple: the winning node (-1 when nothing is present) and its
  // distance sum (NaN without a winner).
  int* winners;
  Real* sums;
  // The second-best node and its sum, when not null.
  int* seconds;
  Real* secondSums;
};

// The training update of one node: over the nodes that won tuples, in
// order, numerator[c] += weight * sums[q][c] (and the denominator alike),
// each multiplication rounded before its addition.
struct UpdateJob
{
  const double* weights; // per hit node, 0 to skip
  const double* sums;    // per hit node, `components` values
  const double* hits;    // per hit node: tuples (or, per component, counts)
  int hitNodes;
  int components;
  bool countsPerComponent; // hits holds `components` counts per node
  double* numerator;       // `components` values, zero on entry
  double* denominator;     // 1 or `components` values, zero on entry
};

#endif

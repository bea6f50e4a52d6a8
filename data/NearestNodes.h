#ifndef SHOALMARK_DATA_NEARESTNODES_H
#define SHOALMARK_DATA_NEARESTNODES_H

#include <cstddef>
#include <vector>

// The nodes of a map nearest a tuple by squared Euclidean distance over the
// first `components` components, summed in Real (float or double): the
// winner search of training and of scenes. Nodes are scanned in order and
// only a strictly smaller distance replaces one, so ties go to the lower
// node, as in the plain scan over nodes. The prototypes are laid out
// component after component, so that the loop over the nodes runs over
// contiguous memory; each node still adds its components in order.
template <class Real> class NearestNodes
{
public:
  // `codebook` holds `nodes` prototypes, `stride` values apart.
  NearestNodes(const float* codebook, int nodes, int stride, int components)
      : nodes(nodes), components(components),
        columns(static_cast<size_t>(nodes) * static_cast<size_t>(components))
  {
    for (int p = 0; p < nodes; ++p)
      for (int c = 0; c < components; ++c)
        columns[static_cast<size_t>(c) * nodes + p] =
            static_cast<Real>(codebook[static_cast<size_t>(p) * stride + c]);
  }

  // Squared distances of the tuple to every node into sums.
  void Distances(const float* tuple, std::vector<Real>& sums) const
  {
    sums.assign(static_cast<size_t>(nodes), Real(0));
    Real* sum = sums.data();
    for (int c = 0; c < components; ++c) {
      const Real x = static_cast<Real>(tuple[c]);
      const Real* column = columns.data() + static_cast<size_t>(c) * nodes;
      for (int p = 0; p < nodes; ++p) {
        const Real diff = column[p] - x;
        sum[p] += diff * diff;
      }
    }
  }

  // The nearest node of the distances (0 without nodes).
  int Best(const std::vector<Real>& sums) const
  {
    int best = 0;
    for (int p = 1; p < nodes; ++p)
      if (sums[p] < sums[best])
        best = p;
    return best;
  }

  // The nearest node but `best`, in the same order; -1 with a single node.
  int Second(const std::vector<Real>& sums, int best) const
  {
    int second = -1;
    for (int p = 0; p < nodes; ++p)
      if (p != best && (second < 0 || sums[p] < sums[second]))
        second = p;
    return second;
  }

  int Winner(const float* tuple, std::vector<Real>& sums) const
  {
    Distances(tuple, sums);
    return Best(sums);
  }

private:
  int nodes;
  int components;
  std::vector<Real> columns;
};

#endif

/*
 * Lays a codebook out as an aligned panel and passes scans and updates to the code of one
 * instruction set. The constructor fixes the path, falling back to the plain one, because the
 * panel's group width follows from it. Find then only packs the panel and the caller's arrays into
 * a job. UpdateNodeSums uses no panel and settles its path on each call.
 */
#include "data/WinnerKernel.h"

#include "data/WinnerKernelBody.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace {

// Must equal the width the path's scan computes from its lanes, or it would read the wrong nodes.
// Avx2 gives 16 floats or 8 doubles; the plain path's 1 stores node after node.
int GroupOf(VectorPath path, bool doubles)
{
  switch (path) {
  case VectorPath::Sse2:
    return doubles ? winner_kernel_sse2::DoubleGroup() : winner_kernel_sse2::FloatGroup();
  case VectorPath::Avx2:
    return doubles ? winner_kernel_avx2::DoubleGroup() : winner_kernel_avx2::FloatGroup();
  case VectorPath::Avx512:
    return doubles ? winner_kernel_avx512::DoubleGroup() : winner_kernel_avx512::FloatGroup();
  case VectorPath::Plain:
    break;
  }
  return 1;
}

template <class Real> bool ScanOn(VectorPath path, const WinnerJob<Real>& job)
{
  switch (path) {
  case VectorPath::Sse2:
    return winner_kernel_sse2::Scan(job);
  case VectorPath::Avx2:
    return winner_kernel_avx2::Scan(job);
  case VectorPath::Avx512:
    return winner_kernel_avx512::Scan(job);
  case VectorPath::Plain:
    break;
  }
  for (long long k = 0; k < job.count; ++k) {
    int second = -1;
    Real secondSum = 0;
    PlainTuple(job, job.tuples + k * job.stride, job.winners[k], job.sums[k], second, secondSum);
    if (job.seconds) {
      job.seconds[k] = second;
      job.secondSums[k] = secondSum;
    }
  }
  return true;
}

} // namespace

// The group is taken from this->path, the checked member, not from the parameter of the same name;
// path is declared before group and so is set first.
template <class Real>
WinnerKernel<Real>::WinnerKernel(const float* codebook, int nodes, int stride, int components,
                                 VectorPath path)
    : path(vector_path::Supported(path) ? path : VectorPath::Plain), nodes(nodes),
      components(components), group(GroupOf(this->path, sizeof(Real) == sizeof(double))),
      finiteNodes(true)
{
  const size_t groups = (static_cast<size_t>(nodes) + group - 1) / group;
  const size_t rows = static_cast<size_t>(components) + 1;
  constexpr size_t line = 64 / sizeof(Real);
  // The spare line - 1 values leave room to move the start up to a 64-byte boundary. With floats,
  // data 16 bytes past one gives misplaced 4 and panelStart 12. Zero filling also supplies the row
  // after the components and the unused nodes of the last group.
  panel.assign(groups * static_cast<size_t>(group) * rows + line - 1, Real(0));
  const size_t misplaced = reinterpret_cast<std::uintptr_t>(panel.data()) % 64 / sizeof(Real);
  panelStart = misplaced == 0 ? 0 : line - misplaced;
  Real* const start = panel.data() + panelStart;
  for (int p = 0; p < nodes; ++p)
    for (int c = 0; c < components; ++c) {
      const float v = codebook[static_cast<size_t>(p) * stride + c];
      finiteNodes = finiteNodes && std::isfinite(v);
      // With groups of 16 and 3 components, component 2 of node 17 goes to (1 * 4 + 2) * 16 + 1 =
      // 97.
      start[(static_cast<size_t>(p / group) * rows + c) * group + p % group] = static_cast<Real>(v);
    }
}

template <class Real>
void WinnerKernel<Real>::Find(const float* tuples, long long count, long long stride, bool missing,
                              int* winners, Real* sums, int* seconds, Real* secondSums) const
{
  if (count <= 0)
    return;
  if (nodes <= 0) {
    for (long long k = 0; k < count; ++k) {
      winners[k] = -1;
      sums[k] = 0;
      if (seconds) {
        seconds[k] = -1;
        secondSums[k] = 0;
      }
    }
    return;
  }
  WinnerJob<Real> job{Panel(), nodes,   components, group, finiteNodes, tuples,    count,
                      stride,  missing, winners,    sums,  seconds,     secondSums};
  // The vector scans report a failed allocation of their working memory as false, and it becomes
  // an exception only here.
  if (!ScanOn(path, job))
    throw std::bad_alloc();
}

template class WinnerKernel<float>;
template class WinnerKernel<double>;

void UpdateNodeSums(const UpdateJob& job, VectorPath path)
{
  switch (vector_path::Supported(path) ? path : VectorPath::Plain) {
  case VectorPath::Avx512:
    winner_kernel_avx512::Update(job);
    return;
  case VectorPath::Avx2:
    winner_kernel_avx2::Update(job);
    return;
  case VectorPath::Sse2:
    winner_kernel_sse2::Update(job);
    return;
  case VectorPath::Plain:
    break;
  }
  // With one lane this is the component-by-component order whose bits the wider versions
  // reproduce.
  UpdateNode<1>(job);
}

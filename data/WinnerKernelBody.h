#ifndef SHOALMARK_DATA_WINNERKERNELBODY_H
#define SHOALMARK_DATA_WINNERKERNELBODY_H

// The vector winner scan and training update, included by one file per
// instruction set (WinnerKernelSse2.cpp, ...), each built with its own
// target flags and -ffp-contract=off. Everything here has internal linkage
// and uses no library templates: code built for AVX-512 must never be what
// the linker picks for a caller on another processor.
//
// A block of tuples meets the nodes in groups of G vectors of L lanes; T
// tuples at a time keep T x G sums in registers over all components. Each
// node still adds its components in order 0, 1, 2, ... with one rounding
// per subtraction, product and sum, so the sums are those of the plain
// scan, and the lanes' running minima are merged by (distance, node) so
// that ties go to the lower node, as the plain scan's strict comparison
// does. With missing values each tuple adds its own present components in
// order, then zeros up to the most present in its group of T.

#include "data/WinnerJob.h"
#include "data/WinnerKernelEntries.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

template <class Real> struct BitsOf;
template <> struct BitsOf<float>
{
  typedef int type;
};
template <> struct BitsOf<double>
{
  typedef long long type;
};

template <class Real> inline bool IsNan(Real v)
{
  return v != v;
}

template <class Real> inline bool IsFinite(Real v)
{
  return v == v && v - v == 0;
}

template <class Real> inline Real Infinity()
{
  return static_cast<Real>(__builtin_inf());
}

// The plain scan of one tuple over the panel: the reference every path
// must equal, and the path for tuples with values that are not finite.
template <class Real>
void PlainTuple(const WinnerJob<Real>& job, const float* tuple, int& winner, Real& sum, int& second,
                Real& secondSum)
{
  const int d = job.components;
  const int group = job.group;
  int present = d;
  if (job.missing) {
    present = 0;
    for (int c = 0; c < d; ++c)
      present += IsNan(tuple[c]) ? 0 : 1;
    if (present == 0) {
      winner = second = -1;
      sum = secondSum = static_cast<Real>(__builtin_nan(""));
      return;
    }
  }
  const Real scale = static_cast<Real>(d) / static_cast<Real>(present);
  int best = -1, next = -1;
  Real bestSum = 0, nextSum = 0;
  for (int p = 0; p < job.nodes; ++p) {
    const Real* w = job.panel + (static_cast<size_t>(p / group) * (d + 1)) * group + p % group;
    Real dist = 0;
    for (int c = 0; c < d; ++c) {
      if (job.missing && IsNan(tuple[c]))
        continue;
      const Real diff = w[static_cast<size_t>(c) * group] - static_cast<Real>(tuple[c]);
      dist += diff * diff;
    }
    if (present != d)
      dist *= scale;
    if (best < 0 || dist < bestSum) {
      // The best of the nodes so far is the best of them all but the new one.
      next = best;
      nextSum = bestSum;
      best = p;
      bestSum = dist;
    } else if (next < 0 || dist < nextSum) {
      next = p;
      nextSum = dist;
    }
  }
  winner = best;
  sum = bestSum;
  second = next;
  secondSum = nextSum;
}

// acc + square, rounded once as an addition rounds it. A file whose
// instruction set has fused multiply-adds defines AddOnMultiplier for its
// vectors as acc + square x one (`one` hidden from the compiler): the
// product by one is exact, so the sum has the bits of the addition, but
// runs on the multipliers, which the scan leaves half idle on processors
// whose adders are separate. Every other sum stays an addition.
template <class V> inline V AddOnMultiplier(V acc, V square, V)
{
  return acc + square;
}

template <class V> inline V Accumulate(int gi, V acc, V square, V one)
{
  return gi % 2 == 1 ? AddOnMultiplier(acc, square, one) : acc + square;
}

template <class Real, int L, int G, int T, bool Second> void ScanTuples(const WinnerJob<Real>& job)
{
  typedef Real V __attribute__((vector_size(sizeof(Real) * L)));
  typedef typename BitsOf<Real>::type I;
  typedef I IV __attribute__((vector_size(sizeof(Real) * L)));
  const int d = job.components;
  const int group = G * L;
  const int groups = (job.nodes + group - 1) / group;
  const Real inf = Infinity<Real>();

  // Tuples per block: their values stay in the first cache level while
  // every group of nodes passes over them.
  int block = 32768 / (d > 0 ? d : 1);
  if (block > 256)
    block = 256;
  block = block / T * T;
  if (block < T)
    block = T;

  const size_t values = static_cast<size_t>(block) * static_cast<size_t>(d);
  const size_t lanes = static_cast<size_t>(block) * L;
  char* memory = static_cast<char*>(
      std::malloc(values * (sizeof(Real) + sizeof(I)) + lanes * 4 * sizeof(Real) +
                  block * (sizeof(Real) + 3 * sizeof(int) + 2) +
                  (static_cast<size_t>(d) + 2) * sizeof(int) + 8 * 64));
  if (!memory)
    throw 0; // caught and turned into std::bad_alloc by the caller's file
  char* at = memory;
  auto carve = [&at](size_t bytes) {
    char* p = at;
    at += (bytes + 63) / 64 * 64;
    return p;
  };
  // Per tuple its present values in order, then zeros, and where each
  // value's component row starts in a group of the panel (the zero row for
  // the zeros).
  Real* x = reinterpret_cast<Real*>(carve(values * sizeof(Real)));
  I* row = reinterpret_cast<I*>(carve(values * sizeof(I)));
  Real* best1 = reinterpret_cast<Real*>(carve(lanes * 4 * sizeof(Real)));
  Real* index1 = best1 + lanes;
  Real* best2 = index1 + lanes;
  Real* index2 = best2 + lanes;
  Real* scale = reinterpret_cast<Real*>(carve(block * sizeof(Real)));
  // Per tuple: 1 nothing present, 2 a value that is not finite (plain scan).
  unsigned char* special = reinterpret_cast<unsigned char*>(carve(block));
  // Per tuple group: whether a component is missing, and the most present.
  unsigned char* masked = reinterpret_cast<unsigned char*>(carve(block));
  int* reach = reinterpret_cast<int*>(carve(block * sizeof(int)));
  // With missing values the block's tuples are taken in order of their
  // number of present values, so that a group of T pads few zeros; order
  // holds their places in the block.
  int* order = reinterpret_cast<int*>(carve(block * sizeof(int)));
  int* presentOf = reinterpret_cast<int*>(carve(block * sizeof(int)));
  int* start = reinterpret_cast<int*>(carve((static_cast<size_t>(d) + 2) * sizeof(int)));

  // `unit` is read at run time: no constant the compiler could fold the
  // product by one away with.
  const volatile Real unit = 1;
  V iota, one;
  for (int j = 0; j < L; ++j) {
    iota[j] = static_cast<Real>(j);
    one[j] = unit;
  }
  // Lanes past the last node never win.
  IV lastValid[G];
  const int lastBase = (groups - 1) * group;
  for (int gi = 0; gi < G; ++gi)
    for (int j = 0; j < L; ++j)
      lastValid[gi][j] = lastBase + gi * L + j < job.nodes ? I(-1) : I(0);

  for (long long b0 = 0; b0 < job.count; b0 += block) {
    const int n = job.count - b0 < block ? static_cast<int>(job.count - b0) : block;
    const int quads = (n + T - 1) / T;
    if (job.missing) {
      // Most present first, stable: a counting sort by missing values.
      for (int c = 0; c < d + 2; ++c)
        start[c] = 0;
      for (int k = 0; k < n; ++k) {
        const float* tuple = job.tuples + (b0 + k) * job.stride;
        int present = 0;
        for (int c = 0; c < d; ++c)
          present += IsNan(tuple[c]) ? 0 : 1;
        presentOf[k] = present;
        ++start[d - present + 1];
      }
      for (int c = 0; c < d; ++c)
        start[c + 1] += start[c];
      for (int k = 0; k < n; ++k)
        order[start[d - presentOf[k]]++] = k;
    } else {
      for (int k = 0; k < n; ++k)
        order[k] = k;
    }
    // The tuples of the block in Real, their present values first; the
    // last tuple fills up the last group of T.
    for (int k = 0; k < quads * T; ++k) {
      const float* tuple = job.tuples + (b0 + order[k < n ? k : n - 1]) * job.stride;
      Real* xk = x + static_cast<size_t>(k) * d;
      I* rk = row + static_cast<size_t>(k) * d;
      int present = 0;
      bool finite = true;
      for (int c = 0; c < d; ++c) {
        const float v = tuple[c];
        const bool absent = job.missing && IsNan(v);
        xk[present] = static_cast<Real>(v);
        rk[present] = static_cast<I>(c) * group;
        present += absent ? 0 : 1;
        finite = finite && (absent || IsFinite(v));
      }
      for (int j = present; j < d; ++j) {
        xk[j] = Real(0);
        rk[j] = static_cast<I>(d) * group;
      }
      special[k] = present == 0 ? 1 : (!finite || !job.finiteNodes) ? 2 : 0;
      scale[k] = present == 0 ? Real(1) : static_cast<Real>(d) / static_cast<Real>(present);
      if (k % T == 0) {
        masked[k / T] = 0;
        reach[k / T] = 0;
      }
      if (present != d)
        masked[k / T] = 1;
      if (present > reach[k / T])
        reach[k / T] = present;
    }
    // Index -1: no node yet.
    for (size_t j = 0; j < static_cast<size_t>(quads) * T * L; ++j) {
      best1[j] = best2[j] = inf;
      index1[j] = index2[j] = Real(-1);
    }

    for (int g = 0; g < groups; ++g) {
      const Real* pg = job.panel + static_cast<size_t>(g) * (d + 1) * group;
      const bool last = g == groups - 1 && job.nodes % group != 0;
      for (int q = 0; q < quads; ++q) {
        const Real* xq = x + static_cast<size_t>(q) * T * d;
        const I* rq = row + static_cast<size_t>(q) * T * d;
        V acc[T][G];
        for (int t = 0; t < T; ++t)
          for (int gi = 0; gi < G; ++gi)
            acc[t][gi] = V{};
        if (masked[q]) {
          // Each tuple its own present components in order, then zeros
          // against the zero row, which add +0 and leave the sums as they
          // are; x - w squares to the bits of w - x.
          for (int j = 0; j < reach[q]; ++j)
            for (int t = 0; t < T; ++t) {
              const Real xv = xq[static_cast<size_t>(t) * d + j];
              const Real* w = pg + rq[static_cast<size_t>(t) * d + j];
              for (int gi = 0; gi < G; ++gi) {
                V wv;
                std::memcpy(&wv, w + gi * L, sizeof(V));
                const V diff = xv - wv;
                acc[t][gi] = Accumulate(gi, acc[t][gi], diff * diff, one);
              }
            }
        } else {
          for (int c = 0; c < d; ++c) {
            V w[G];
            for (int gi = 0; gi < G; ++gi)
              std::memcpy(&w[gi], pg + static_cast<size_t>(c) * group + gi * L, sizeof(V));
            for (int t = 0; t < T; ++t) {
              const Real xv = xq[static_cast<size_t>(t) * d + c];
              for (int gi = 0; gi < G; ++gi) {
                const V diff = w[gi] - xv;
                acc[t][gi] = Accumulate(gi, acc[t][gi], diff * diff, one);
              }
            }
          }
        }
        for (int t = 0; t < T; ++t) {
          const size_t k = static_cast<size_t>(q) * T + t;
          V b1, i1, b2, i2;
          std::memcpy(&b1, best1 + k * L, sizeof(V));
          std::memcpy(&i1, index1 + k * L, sizeof(V));
          if (Second) {
            std::memcpy(&b2, best2 + k * L, sizeof(V));
            std::memcpy(&i2, index2 + k * L, sizeof(V));
          }
          for (int gi = 0; gi < G; ++gi) {
            V v = acc[t][gi];
            if (masked[q])
              v = v * scale[k];
            if (last)
              v = lastValid[gi] ? v : inf;
            const V index = iota + static_cast<Real>(g * group + gi * L);
            const IV better = (v < b1) | (i1 < Real(0));
            if (Second) {
              const IV secondBetter = (v < b2) | (i2 < Real(0));
              b2 = better ? b1 : (secondBetter ? v : b2);
              i2 = better ? i1 : (secondBetter ? index : i2);
            }
            b1 = better ? v : b1;
            i1 = better ? index : i1;
          }
          std::memcpy(best1 + k * L, &b1, sizeof(V));
          std::memcpy(index1 + k * L, &i1, sizeof(V));
          if (Second) {
            std::memcpy(best2 + k * L, &b2, sizeof(V));
            std::memcpy(index2 + k * L, &i2, sizeof(V));
          }
        }
      }
    }

    for (int k = 0; k < n; ++k) {
      const long long out = b0 + order[k];
      if (special[k]) {
        int w = -1, s = -1;
        Real ws = 0, ss = 0;
        PlainTuple(job, job.tuples + out * job.stride, w, ws, s, ss);
        job.winners[out] = w;
        job.sums[out] = ws;
        if (Second) {
          job.seconds[out] = s;
          job.secondSums[out] = ss;
        }
        continue;
      }
      const Real* b1 = best1 + static_cast<size_t>(k) * L;
      const Real* i1 = index1 + static_cast<size_t>(k) * L;
      Real bv = inf;
      int bi = -1;
      for (int j = 0; j < L; ++j) {
        const int node = static_cast<int>(i1[j]);
        if (node >= 0 && node < job.nodes && (bi < 0 || b1[j] < bv || (b1[j] == bv && node < bi))) {
          bv = b1[j];
          bi = node;
        }
      }
      job.winners[out] = bi;
      job.sums[out] = bv;
      if (Second) {
        const Real* b2 = best2 + static_cast<size_t>(k) * L;
        const Real* i2 = index2 + static_cast<size_t>(k) * L;
        Real sv = inf;
        int si = -1;
        for (int j = 0; j < 2 * L; ++j) {
          const Real v = j < L ? b1[j] : b2[j - L];
          const int node = static_cast<int>(j < L ? i1[j] : i2[j - L]);
          if (node != bi && node >= 0 && node < job.nodes &&
              (si < 0 || v < sv || (v == sv && node < si))) {
            sv = v;
            si = node;
          }
        }
        job.seconds[out] = si;
        job.secondSums[out] = si < 0 ? Real(0) : sv;
      }
    }
  }
  std::free(memory);
}

template <class Real, int L> void ScanAny(const WinnerJob<Real>& job)
{
  if (job.seconds)
    ScanTuples<Real, L, 2, 4, true>(job);
  else
    ScanTuples<Real, L, 2, 4, false>(job);
}

// One node's update, L components at a time: per component the same
// additions in the same order as one component at a time.
template <int L> void UpdateNode(const UpdateJob& job)
{
  typedef double V __attribute__((vector_size(sizeof(double) * L)));
  const int d = job.components;
  const int full = d / L * L;
  for (int q = 0; q < job.hitNodes; ++q) {
    const double weight = job.weights[q];
    if (weight == 0.0)
      continue;
    const double* sum = job.sums + static_cast<size_t>(q) * d;
    if (job.countsPerComponent) {
      const double* count = job.hits + static_cast<size_t>(q) * d;
      int c = 0;
      for (; c < full; c += L) {
        V den, cnt;
        std::memcpy(&den, job.denominator + c, sizeof(V));
        std::memcpy(&cnt, count + c, sizeof(V));
        den += weight * cnt;
        std::memcpy(job.denominator + c, &den, sizeof(V));
      }
      for (; c < d; ++c)
        job.denominator[c] += weight * count[c];
    } else {
      job.denominator[0] += weight * job.hits[q];
    }
    int c = 0;
    for (; c < full; c += L) {
      V num, s;
      std::memcpy(&num, job.numerator + c, sizeof(V));
      std::memcpy(&s, sum + c, sizeof(V));
      num += weight * s;
      std::memcpy(job.numerator + c, &num, sizeof(V));
    }
    for (; c < d; ++c)
      job.numerator[c] += weight * sum[c];
  }
}

} // namespace

// The entry points of one instruction set's file.
#define SHOALMARK_WINNER_KERNEL_ENTRIES(space, floatLanes, doubleLanes)                            \
  namespace space {                                                                                \
  int FloatGroup()                                                                                 \
  {                                                                                                \
    return 2 * (floatLanes);                                                                       \
  }                                                                                                \
  int DoubleGroup()                                                                                \
  {                                                                                                \
    return 2 * (doubleLanes);                                                                      \
  }                                                                                                \
  bool Scan(const WinnerJob<float>& job)                                                           \
  {                                                                                                \
    try {                                                                                          \
      ScanAny<float, floatLanes>(job);                                                             \
      return true;                                                                                 \
    } catch (int) {                                                                                \
      return false;                                                                                \
    }                                                                                              \
  }                                                                                                \
  bool Scan(const WinnerJob<double>& job)                                                          \
  {                                                                                                \
    try {                                                                                          \
      ScanAny<double, doubleLanes>(job);                                                           \
      return true;                                                                                 \
    } catch (int) {                                                                                \
      return false;                                                                                \
    }                                                                                              \
  }                                                                                                \
  void Update(const UpdateJob& job)                                                                \
  {                                                                                                \
    UpdateNode<doubleLanes>(job);                                                                  \
  }                                                                                                \
  }

#endif

#include "data/ParallelLoop.h"

#include "data/TrainingEngine.h"

#include "data/BlockFold.h"
#include "data/RankGroup.h"
#include "data/SomTrainer.h"
#include "data/TupleSource.h"
#include "data/WinnerKernel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include <tbb/parallel_invoke.h>

namespace {

// Calls run(tuples, count, first) for the source's tuples in order, the
// runs cut at block boundaries and at `cut`; `first` is the global index of
// the run's first tuple. Stops before `limit`.
void ForEachRun(TupleSource& source, long long cut, long long limit,
                const std::function<void(const float*, long long, long long)>& run)
{
  const int d = source.Components();
  long long at = source.FirstTuple();
  source.Rewind();
  const float* tuples = nullptr;
  for (long long count; at < limit && (count = source.Next(tuples)) > 0;) {
    while (count > 0 && at < limit) {
      long long piece = std::min(count, BlockFold::BlockTuples - at % BlockFold::BlockTuples);
      if (at < cut)
        piece = std::min(piece, cut - at);
      piece = std::min(piece, limit - at);
      run(tuples, piece, at);
      tuples += piece * d;
      count -= piece;
      at += piece;
    }
  }
}

void ForEachRun(TupleSource& source, long long cut,
                const std::function<void(const float*, long long, long long)>& run)
{
  ForEachRun(source, cut, LLONG_MAX, run);
}

BlockFold FoldFor(TupleSource& source, size_t length, RankGroup& ranks)
{
  return BlockFold(length, ranks, source.FirstTuple(), source.Tuples());
}

long long BlockOf(long long tuple)
{
  return tuple / BlockFold::BlockTuples;
}

// Winners and distance sums of a run, blocks of 256 tuples over the threads.
template <class Real>
void FindWinners(const WinnerKernel<Real>& kernel, const float* tuples, long long count, int d,
                 bool missing, std::vector<int>& winners, std::vector<Real>& sums,
                 std::vector<int>* seconds = nullptr, std::vector<Real>* secondSums = nullptr)
{
  winners.resize(static_cast<size_t>(count));
  sums.resize(static_cast<size_t>(count));
  if (seconds) {
    seconds->resize(static_cast<size_t>(count));
    secondSums->resize(static_cast<size_t>(count));
  }
  const long long blocks = (count + 255) / 256;
  ParallelFor<long long>(0, blocks, 1, [&](long long block) {
    const long long begin = block * 256;
    const long long n = std::min<long long>(256, count - begin);
    kernel.Find(tuples + begin * d, n, d, missing, winners.data() + begin, sums.data() + begin,
                seconds ? seconds->data() + begin : nullptr,
                seconds ? secondSums->data() + begin : nullptr);
  });
}

// Node (column i, row j) on the plane; odd rows of a hexagonal map shifted.
struct NodeXY
{
  double x, y;
};

NodeXY Position(int node, int width, bool hexagonal)
{
  const int i = node % width;
  const int j = node / width;
  if (!hexagonal)
    return {static_cast<double>(i), static_cast<double>(j)};
  return {i + ((j & 1) ? 0.5 : 0.0), j * std::sqrt(3.0) / 2.0};
}

// The neighbourhood weights of node p towards each hit node, as the
// straightforward exp((dx^2 + dy^2) * scale) of the two positions gives
// them. On a rectangular map the squared distance depends on the column
// and row offsets alone, so one exponential per offset serves every pair.
class Neighbourhood
{
public:
  Neighbourhood(const TrainingEngine::Map& map, double radius)
      : map(map), winnerOnly(radius < 1e-9),
        scale(winnerOnly ? 0.0 : -1.0 / (2.0 * radius * radius))
  {
    const int nodes = map.width * map.height;
    positions.resize(static_cast<size_t>(nodes));
    for (int p = 0; p < nodes; ++p)
      positions[p] = Position(p, map.width, map.hexagonal);
    if (!map.hexagonal && !winnerOnly) {
      offsets.resize(static_cast<size_t>(map.width) * map.height);
      for (int dj = 0; dj < map.height; ++dj)
        for (int di = 0; di < map.width; ++di) {
          const double dx = static_cast<double>(di), dy = static_cast<double>(dj);
          offsets[static_cast<size_t>(dj) * map.width + di] = std::exp((dx * dx + dy * dy) * scale);
        }
    }
  }

  double Weight(int p, int q) const
  {
    if (winnerOnly)
      return p == q ? 1.0 : 0.0;
    if (!map.hexagonal) {
      const int di = std::abs(p % map.width - q % map.width);
      const int dj = std::abs(p / map.width - q / map.width);
      return offsets[static_cast<size_t>(dj) * map.width + di];
    }
    const double dx = positions[p].x - positions[q].x;
    const double dy = positions[p].y - positions[q].y;
    return std::exp((dx * dx + dy * dy) * scale);
  }

private:
  TrainingEngine::Map map;
  bool winnerOnly;
  double scale;
  std::vector<NodeXY> positions;
  std::vector<double> offsets;
};

// The sums an epoch adds per block: per node the sum of the tuples it wins
// and their number, per node and component the present values' number (with
// missing values), then the sum of the winners' distances and the number of
// tuples with a winner.
struct EpochLayout
{
  size_t nodes, d;
  bool missing;
  size_t Sums() const { return 0; }
  size_t Hits() const { return nodes * d; }
  size_t Counts() const { return Hits() + nodes; }
  size_t Error() const { return Counts() + (missing ? nodes * d : 0); }
  size_t Length() const { return Error() + 2; }
};

// Adds a tuple's present values and their number per component, without
// a branch: a missing value adds +0, which leaves a sum of present values
// as it was (it starts at +0 and never becomes -0).
void AddPresent(const float* x, int d, double* sum, double* counts)
{
  typedef float F2 __attribute__((vector_size(8)));
  typedef double D2 __attribute__((vector_size(16)));
  typedef long long L2 __attribute__((vector_size(16)));
  const D2 one = {1.0, 1.0};
  int c = 0;
  for (; c + 2 <= d; c += 2) {
    F2 pair;
    std::memcpy(&pair, x + c, sizeof pair);
    const D2 v = __builtin_convertvector(pair, D2);
    const L2 present = v == v;
    D2 s, n;
    std::memcpy(&s, sum + c, sizeof s);
    std::memcpy(&n, counts + c, sizeof n);
    s += (D2)((L2)v & present);
    n += (D2)((L2)one & present);
    std::memcpy(sum + c, &s, sizeof s);
    std::memcpy(counts + c, &n, sizeof n);
  }
  for (; c < d; ++c) {
    const bool present = x[c] == x[c];
    sum[c] += present ? static_cast<double>(x[c]) : 0.0;
    counts[c] += present ? 1.0 : 0.0;
  }
}

// Adds a run's tuples to the block sums: per node in tuple order (the
// nodes over the threads), the distances in tuple order beside them.
void Accumulate(const float* tuples, long long count, const EpochLayout& layout, const int* winners,
                const float* sums, std::vector<double>& block)
{
  const int nodes = static_cast<int>(layout.nodes);
  const int d = static_cast<int>(layout.d);
  std::vector<long long> start(static_cast<size_t>(nodes) + 1, 0);
  for (long long k = 0; k < count; ++k)
    if (winners[k] >= 0)
      ++start[static_cast<size_t>(winners[k]) + 1];
  for (int p = 0; p < nodes; ++p)
    start[p + 1] += start[p];
  std::vector<long long> order(static_cast<size_t>(start[nodes]));
  {
    std::vector<long long> next(start.begin(), start.end() - 1);
    for (long long k = 0; k < count; ++k)
      if (winners[k] >= 0)
        order[static_cast<size_t>(next[winners[k]]++)] = k;
  }
  double* out = block.data();
  const bool missing = layout.missing;
  constexpr long long ahead = 8;
  tbb::parallel_invoke(
      [&] {
        ParallelFor(0, nodes, 8, [&](int p) {
          if (start[p] == start[p + 1])
            return;
          // The node's sums gather in a buffer of this thread and are stored
          // once: written in place, a line shared with the sums of a node on
          // another thread (the hits of the last nodes beside the counts of
          // the first) would pass between the cores on every tuple.
          thread_local std::vector<double> local;
          local.resize(2 * static_cast<size_t>(d));
          double* sum = local.data();
          double* counts = sum + d;
          double* const sumOut = out + layout.Sums() + static_cast<size_t>(p) * d;
          double* const countsOut = out + layout.Counts() + static_cast<size_t>(p) * d;
          std::copy(sumOut, sumOut + d, sum);
          if (missing)
            std::copy(countsOut, countsOut + d, counts);
          double hits = out[layout.Hits() + p];
          for (long long i = start[p]; i < start[p + 1]; ++i) {
            const float* x = tuples + order[static_cast<size_t>(i)] * d;
            // The node's tuples lie anywhere in the run: ask for one ahead.
            if (i + ahead < start[p + 1]) {
              const float* later = tuples + order[static_cast<size_t>(i + ahead)] * d;
              for (int c = 0; c < d; c += 16)
                __builtin_prefetch(later + c);
              __builtin_prefetch(later + d - 1);
            }
            hits += 1.0;
            if (missing) {
              AddPresent(x, d, sum, counts);
            } else {
              for (int c = 0; c < d; ++c)
                sum[c] += x[c];
            }
          }
          std::copy(sum, sum + d, sumOut);
          if (missing)
            std::copy(counts, counts + d, countsOut);
          out[layout.Hits() + p] = hits;
        });
      },
      [&] {
        double error = out[layout.Error()];
        double withWinner = out[layout.Error() + 1];
        for (long long k = 0; k < count; ++k)
          if (winners[k] >= 0) {
            error += std::sqrt(static_cast<double>(std::max(sums[k], 0.0f)));
            withWinner += 1.0;
          }
        out[layout.Error()] = error;
        out[layout.Error() + 1] = withWinner;
      });
}

// Each node becomes the neighbourhood-weighted mean of the nodes' tuple
// sums; a node (or with missing values a component) no tuple reaches keeps
// its place.
void Update(const std::vector<double>& total, const EpochLayout& layout,
            const TrainingEngine::Map& map, double radius, std::vector<float>& codebook)
{
  const int nodes = static_cast<int>(layout.nodes);
  const int d = static_cast<int>(layout.d);
  std::vector<int> hitNodes;
  for (int p = 0; p < nodes; ++p)
    if (total[layout.Hits() + p] > 0.0)
      hitNodes.push_back(p);
  const int hit = static_cast<int>(hitNodes.size());
  std::vector<double> sums(static_cast<size_t>(hit) * d);
  std::vector<double> counts(static_cast<size_t>(hit) * (layout.missing ? d : 1));
  for (int h = 0; h < hit; ++h) {
    const int q = hitNodes[h];
    std::memcpy(&sums[static_cast<size_t>(h) * d],
                &total[layout.Sums() + static_cast<size_t>(q) * d], sizeof(double) * d);
    if (layout.missing)
      std::memcpy(&counts[static_cast<size_t>(h) * d],
                  &total[layout.Counts() + static_cast<size_t>(q) * d], sizeof(double) * d);
    else
      counts[h] = total[layout.Hits() + q];
  }
  const Neighbourhood neighbourhood(map, radius);
  const VectorPath path = vector_path::Best();
  ParallelFor(0, nodes, 4, [&](int p) {
    std::vector<double> weights(static_cast<size_t>(hit));
    for (int h = 0; h < hit; ++h)
      weights[h] = neighbourhood.Weight(p, hitNodes[h]);
    std::vector<double> numerator(static_cast<size_t>(d), 0.0);
    std::vector<double> denominator(static_cast<size_t>(layout.missing ? d : 1), 0.0);
    const UpdateJob job{weights.data(), sums.data(),      counts.data(),     hit, d,
                        layout.missing, numerator.data(), denominator.data()};
    UpdateNodeSums(job, path);
    float* node = codebook.data() + static_cast<size_t>(p) * d;
    for (int c = 0; c < d; ++c) {
      const double den = denominator[layout.missing ? c : 0];
      if (den > 0.0)
        node[c] = static_cast<float>(numerator[c] / den);
    }
  });
}

} // namespace

TrainingEngine::Statistics TrainingEngine::Scan(TupleSource& source, RankGroup& ranks)
{
  const int d = source.Components();
  const bool missing = source.HoldsMissing();
  Statistics stats;
  // Per block: the present values' sums and numbers per component.
  BlockFold fold = FoldFor(source, static_cast<size_t>(2 * d), ranks);
  long long counts[2] = {source.Tuples(), 0};
  long long firstBad = LLONG_MAX;
  auto add = [&](const float* tuples, long long count, std::vector<double>& block) {
    double* sum = block.data();
    double* present = sum + d;
    for (long long k = 0; k < count; ++k) {
      const float* x = tuples + k * d;
      for (int c = 0; c < d; ++c) {
        if (missing && std::isnan(x[c]))
          continue;
        sum[c] += x[c];
        present[c] += 1.0;
      }
    }
  };
  ForEachRun(source, fold.HeadEnd(), [&](const float* tuples, long long count, long long first) {
    if (first >= fold.HeadEnd())
      add(tuples, count, fold.Block(BlockOf(first)));
    for (long long k = 0; k < count; ++k) {
      bool any = !missing;
      for (int c = 0; c < d && !any; ++c)
        any = !std::isnan(tuples[k * d + c]);
      counts[1] += any ? 0 : 1;
    }
    if (firstBad == LLONG_MAX)
      for (long long n = 0; n < count * d; ++n)
        if (!std::isfinite(tuples[n]) && !(missing && std::isnan(tuples[n]))) {
          firstBad = (first + n / d) * d + n % d;
          break;
        }
  });
  const bool holder = fold.Finish([&](std::vector<double>& head) {
    ForEachRun(source, fold.HeadEnd(), fold.HeadEnd(),
               [&](const float* tuples, long long count, long long) { add(tuples, count, head); });
  });
  std::vector<double> total(static_cast<size_t>(2 * d));
  if (holder)
    total = fold.Total();
  ranks.Broadcast(total.data(), total.size() * sizeof(double), ranks.Size() - 1);
  ranks.SumAll(counts, 2);
  ranks.MinAll(&firstBad, 1);
  stats.tuples = counts[0];
  stats.emptyTuples = counts[1];
  stats.firstNotFinite = firstBad == LLONG_MAX ? -1 : firstBad;
  stats.mean.resize(static_cast<size_t>(d));
  for (int c = 0; c < d; ++c)
    stats.mean[c] = total[d + c] > 0.0 ? total[c] / total[d + c] : 0.0;
  return stats;
}

std::vector<double> TrainingEngine::Covariance(TupleSource& source, const std::vector<double>& mean,
                                               long long tuples, RankGroup& ranks)
{
  const int d = source.Components();
  BlockFold fold = FoldFor(source, static_cast<size_t>(d) * d, ranks);
  // The values less the mean, a missing one (NaN) as zero, a piece of the
  // run at a time. A tuple adds cr * cc to row r; where either is missing
  // that is a zero, which leaves the row as it was (the values are finite,
  // and a row starts at +0 and never becomes -0).
  const long long piece = std::max<long long>(1, 262144 / d);
  std::vector<double> centred;
  auto add = [&](const float* x, long long count, std::vector<double>& block) {
    double* cov = block.data();
    for (long long from = 0; from < count; from += piece) {
      const long long n = std::min(piece, count - from);
      centred.resize(static_cast<size_t>(n) * d);
      ParallelFor<long long>(0, n, 256, [&](long long k) {
        const float* t = x + (from + k) * d;
        double* out = centred.data() + k * d;
        for (int c = 0; c < d; ++c) {
          const double v = t[c] - mean[c];
          unsigned long long bits;
          std::memcpy(&bits, &v, sizeof bits);
          bits &= v == v ? ~0ull : 0ull;
          std::memcpy(out + c, &bits, sizeof bits);
        }
      });
      // Each row of the matrix on its own over the piece, in tuple order.
      ParallelFor(0, d, 1, [&](int r) {
        double* row = cov + static_cast<size_t>(r) * d;
        for (long long k = 0; k < n; ++k) {
          const double* t = centred.data() + k * d;
          const double cr = t[r];
          for (int c = r; c < d; ++c)
            row[c] += cr * t[c];
        }
      });
    }
  };
  ForEachRun(source, fold.HeadEnd(), [&](const float* x, long long count, long long first) {
    if (first >= fold.HeadEnd())
      add(x, count, fold.Block(BlockOf(first)));
  });
  std::vector<double> cov(static_cast<size_t>(d) * d);
  if (fold.Finish([&](std::vector<double>& head) {
        ForEachRun(source, fold.HeadEnd(), fold.HeadEnd(),
                   [&](const float* x, long long count, long long) { add(x, count, head); });
      }))
    cov = fold.Total();
  ranks.Broadcast(cov.data(), cov.size() * sizeof(double), ranks.Size() - 1);
  for (int r = 0; r < d; ++r)
    for (int c = r; c < d; ++c) {
      const double value = cov[static_cast<size_t>(r) * d + c] / static_cast<double>(tuples);
      cov[static_cast<size_t>(r) * d + c] = value;
      cov[static_cast<size_t>(c) * d + r] = value;
    }
  return cov;
}

std::vector<float> TrainingEngine::Pick(TupleSource& source, const std::vector<long long>& indices,
                                        const std::vector<double>& mean, RankGroup& ranks)
{
  const int d = source.Components();
  std::vector<size_t> order(indices.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return indices[a] < indices[b]; });
  std::vector<float> picked(indices.size() * static_cast<size_t>(d), 0.0f);
  size_t next = 0;
  ForEachRun(source, LLONG_MIN, [&](const float* x, long long count, long long first) {
    while (next < order.size() && indices[order[next]] < first)
      ++next;
    for (; next < order.size() && indices[order[next]] < first + count; ++next)
      std::memcpy(&picked[order[next] * d], x + (indices[order[next]] - first) * d,
                  sizeof(float) * d);
  });
  // Each tuple comes from the one rank that holds it, the others give zero bits.
  static_assert(sizeof(float) == sizeof(unsigned), "floats travel as their bits");
  ranks.OrAll(reinterpret_cast<unsigned*>(picked.data()), picked.size());
  if (source.HoldsMissing())
    for (size_t n = 0; n < picked.size(); ++n)
      if (std::isnan(picked[n]))
        picked[n] = static_cast<float>(mean[n % d]);
  return picked;
}

double TrainingEngine::Epoch(TupleSource& source, const Map& map, double radius,
                             std::vector<float>& codebook, RankGroup& ranks)
{
  const int d = source.Components();
  const int nodes = map.width * map.height;
  const EpochLayout layout{static_cast<size_t>(nodes), static_cast<size_t>(d),
                           source.HoldsMissing()};
  const WinnerKernel<float> kernel(codebook.data(), nodes, d, d);
  BlockFold fold = FoldFor(source, layout.Length(), ranks);
  const long long first = source.FirstTuple();
  // The head's winners wait for the sums of the rank before.
  std::vector<int> headWinners(static_cast<size_t>(fold.HeadEnd() - first));
  std::vector<float> headSums(headWinners.size());
  std::vector<int> winners;
  std::vector<float> sums;
  ForEachRun(source, fold.HeadEnd(), [&](const float* tuples, long long count, long long at) {
    FindWinners(kernel, tuples, count, d, layout.missing, winners, sums);
    if (at < fold.HeadEnd()) {
      std::copy(winners.begin(), winners.begin() + count, headWinners.begin() + (at - first));
      std::copy(sums.begin(), sums.begin() + count, headSums.begin() + (at - first));
    } else {
      Accumulate(tuples, count, layout, winners.data(), sums.data(), fold.Block(BlockOf(at)));
    }
  });
  const bool holder = fold.Finish([&](std::vector<double>& head) {
    ForEachRun(source, fold.HeadEnd(), fold.HeadEnd(),
               [&](const float* tuples, long long count, long long at) {
                 Accumulate(tuples, count, layout, headWinners.data() + (at - first),
                            headSums.data() + (at - first), head);
               });
  });
  double error = 0.0;
  if (holder) {
    const std::vector<double>& total = fold.Total();
    const double withWinner = total[layout.Error() + 1];
    error = withWinner > 0.0 ? total[layout.Error()] / withWinner : 0.0;
    Update(total, layout, map, radius, codebook);
  }
  ranks.Broadcast(codebook.data(), codebook.size() * sizeof(float), ranks.Size() - 1);
  ranks.Broadcast(&error, sizeof error, ranks.Size() - 1);
  return error;
}

TrainingEngine::Errors TrainingEngine::MapErrors(TupleSource& source, const Map& map,
                                                 const std::vector<float>& codebook,
                                                 bool topographic, RankGroup& ranks)
{
  const int d = source.Components();
  const int nodes = map.width * map.height;
  const bool missing = source.HoldsMissing();
  const WinnerKernel<float> kernel(codebook.data(), nodes, d, d);
  BlockFold fold = FoldFor(source, 2, ranks);
  const long long first = source.FirstTuple();
  long long apart = 0;
  std::vector<int> winners, seconds;
  std::vector<float> sums, secondSums;
  std::vector<int> headWinners(static_cast<size_t>(fold.HeadEnd() - first));
  std::vector<float> headSums(headWinners.size());
  auto add = [](const int* winners, const float* sums, long long count,
                std::vector<double>& block) {
    for (long long k = 0; k < count; ++k)
      if (winners[k] >= 0) {
        block[0] += std::sqrt(static_cast<double>(std::max(sums[k], 0.0f)));
        block[1] += 1.0;
      }
  };
  ForEachRun(source, fold.HeadEnd(), [&](const float* tuples, long long count, long long at) {
    FindWinners(kernel, tuples, count, d, missing, winners, sums, topographic ? &seconds : nullptr,
                topographic ? &secondSums : nullptr);
    if (at < fold.HeadEnd()) {
      std::copy(winners.begin(), winners.begin() + count, headWinners.begin() + (at - first));
      std::copy(sums.begin(), sums.begin() + count, headSums.begin() + (at - first));
    } else {
      add(winners.data(), sums.data(), count, fold.Block(BlockOf(at)));
    }
    if (topographic)
      for (long long k = 0; k < count; ++k)
        if (winners[k] >= 0 && seconds[k] >= 0 &&
            SomTrainer::NodeDistance(winners[k], seconds[k], map.width, map.hexagonal) > 1.0 + 1e-9)
          ++apart;
  });
  const bool holder = fold.Finish([&](std::vector<double>& head) {
    add(headWinners.data(), headSums.data(), static_cast<long long>(headWinners.size()), head);
  });
  double total[2] = {0.0, 0.0};
  if (holder) {
    total[0] = fold.Total()[0];
    total[1] = fold.Total()[1];
  }
  ranks.Broadcast(total, sizeof total, ranks.Size() - 1);
  ranks.SumAll(&apart, 1);
  Errors errors;
  if (total[1] > 0.0) {
    errors.quantisation = total[0] / total[1];
    errors.topographic = static_cast<double>(apart) / total[1];
  }
  return errors;
}

#ifndef SHOALMARK_DATA_RANKGROUP_H
#define SHOALMARK_DATA_RANKGROUP_H

#include <cstddef>

// The processes that share a training or a winner scan, each holding a
// share of the tuples in order (rank 0 the first). This base is the single
// process, where every exchange is nothing; the batch program's MPI group
// (batch/MpiRanks) passes the data between processes.
class RankGroup
{
public:
  virtual ~RankGroup() = default;

  virtual int Rank() const { return 0; }
  virtual int Size() const { return 1; }

  // Point to point, in rank order.
  virtual void ReceiveFromPrevious(void*, size_t) {}
  virtual void SendToNext(const void*, size_t) {}
  virtual void Send(int, const void*, size_t) {}
  virtual void Receive(int, void*, size_t) {}
  // `bytes` of `root` to every rank.
  virtual void Broadcast(void*, size_t, int) {}
  // Exact integer sums, minima and bitwise ORs over the ranks, on every rank.
  virtual void SumAll(long long*, int) {}
  virtual void MinAll(long long*, int) {}
  virtual void OrAll(unsigned*, size_t) {}
  // Every rank's `count` integers, rank after rank, on every rank.
  virtual void GatherAll(const long long* mine, int count, long long* all)
  {
    for (int i = 0; i < count; ++i)
      all[i] = mine[i];
  }

  bool First() const { return Rank() == 0; }
  bool Last() const { return Rank() == Size() - 1; }
};

#endif

#ifndef SHOALMARK_BATCH_MPIRANKS_H
#define SHOALMARK_BATCH_MPIRANKS_H

#include "data/RankGroup.h"

// The processes mpirun started, as a rank group over MPI_COMM_WORLD. Built
// only with MPI (SHOALMARK_WITH_MPI); the program starts MPI only when an
// MPI launcher started it, so that it runs without one as a single process.
class MpiRanks : public RankGroup
{
public:
  // Whether an MPI launcher (mpirun, mpiexec, srun) started this process.
  static bool Launched();

  // MPI_Init; MPI_Finalize when it goes.
  MpiRanks(int* argc, char*** argv);
  ~MpiRanks() override;
  MpiRanks(const MpiRanks&) = delete;
  MpiRanks& operator=(const MpiRanks&) = delete;

  int Rank() const override { return rank; }
  int Size() const override { return size; }
  void ReceiveFromPrevious(void* data, size_t bytes) override;
  void SendToNext(const void* data, size_t bytes) override;
  void Send(int to, const void* data, size_t bytes) override;
  void Receive(int from, void* data, size_t bytes) override;
  void Broadcast(void* data, size_t bytes, int root) override;
  void SumAll(long long* values, int count) override;
  void MinAll(long long* values, int count) override;
  void OrAll(unsigned* words, size_t count) override;
  void GatherAll(const long long* mine, int count, long long* all) override;

private:
  int rank = 0;
  int size = 1;
};

#endif

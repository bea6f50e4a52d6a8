/*
 * Moves bytes and combines integers between processes with blocking MPI calls on MPI_COMM_WORLD.
 * Both ends of a message must give the same byte count, since each cuts it into pieces by itself.
 * The collective calls need every rank to take part, in the same order and with the same counts.
 * The object must outlive all of this, as its destructor ends MPI.
 */
#include "batch/MpiRanks.h"

#include <mpi.h>

#include <climits>
#include <cstdlib>

namespace {
// Messages go in pieces MPI's int counts can hold.
constexpr size_t piece = size_t(1) << 30;

// The loop runs at least once, so an empty message is still sent and meets its receive. 2.5 GiB
// goes as pieces of 1, 1 and 0.5 GiB.
void SendBytes(const void* data, size_t bytes, int to)
{
  const char* at = static_cast<const char*>(data);
  do {
    const size_t n = bytes < piece ? bytes : piece;
    MPI_Send(at, static_cast<int>(n), MPI_BYTE, to, 0, MPI_COMM_WORLD);
    at += n;
    bytes -= n;
  } while (bytes > 0);
}

void ReceiveBytes(void* data, size_t bytes, int from)
{
  char* at = static_cast<char*>(data);
  do {
    const size_t n = bytes < piece ? bytes : piece;
    MPI_Recv(at, static_cast<int>(n), MPI_BYTE, from, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    at += n;
    bytes -= n;
  } while (bytes > 0);
}
} // namespace

bool MpiRanks::Launched()
{
  // One variable is enough, and its value is not read.
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK", "MPI_LOCALNRANKS"})
    if (std::getenv(name))
      return true;
  return false;
}

MpiRanks::MpiRanks(int* argc, char*** argv)
{
  MPI_Init(argc, argv);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
}

MpiRanks::~MpiRanks()
{
  MPI_Finalize();
}

// Not for rank 0, which has no previous rank.
void MpiRanks::ReceiveFromPrevious(void* data, size_t bytes)
{
  ReceiveBytes(data, bytes, rank - 1);
}

// Not for the last rank, which has no next one.
void MpiRanks::SendToNext(const void* data, size_t bytes)
{
  SendBytes(data, bytes, rank + 1);
}

void MpiRanks::Send(int to, const void* data, size_t bytes)
{
  SendBytes(data, bytes, to);
}

void MpiRanks::Receive(int from, void* data, size_t bytes)
{
  ReceiveBytes(data, bytes, from);
}

void MpiRanks::Broadcast(void* data, size_t bytes, int root)
{
  char* at = static_cast<char*>(data);
  do {
    const size_t n = bytes < piece ? bytes : piece;
    MPI_Bcast(at, static_cast<int>(n), MPI_BYTE, root, MPI_COMM_WORLD);
    at += n;
    bytes -= n;
  } while (bytes > 0);
}

void MpiRanks::SumAll(long long* values, int count)
{
  MPI_Allreduce(MPI_IN_PLACE, values, count, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD);
}

void MpiRanks::MinAll(long long* values, int count)
{
  MPI_Allreduce(MPI_IN_PLACE, values, count, MPI_LONG_LONG, MPI_MIN, MPI_COMM_WORLD);
}

// Pieces count words here, not bytes, and a count of zero makes no MPI call.
void MpiRanks::OrAll(unsigned* words, size_t count)
{
  while (count > 0) {
    const size_t n = count < piece ? count : piece;
    MPI_Allreduce(MPI_IN_PLACE, words, static_cast<int>(n), MPI_UNSIGNED, MPI_BOR, MPI_COMM_WORLD);
    words += n;
    count -= n;
  }
}

// `all` needs room for count values per rank; those of rank r start at r * count.
void MpiRanks::GatherAll(const long long* mine, int count, long long* all)
{
  MPI_Allgather(mine, count, MPI_LONG_LONG, all, count, MPI_LONG_LONG, MPI_COMM_WORLD);
}

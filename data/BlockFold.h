#ifndef SHOALMARK_DATA_BLOCKFOLD_H
#define SHOALMARK_DATA_BLOCKFOLD_H

#include <cstddef>
#include <vector>

class RankGroup;

// Sums over tuples taken in a fixed order, whatever the threads, chunks or
// processes: the tuples fall into blocks of BlockTuples (block b holds
// tuples b * BlockTuples ...), each block's sums are added in tuple order
// from zero, and the blocks' sums are added into the total in block order.
// Each block lies wholly with one rank; the ranks pass the running total
// on, rank after rank, and the last holds it. With one block (data of up to
// BlockTuples tuples) the total is the plain sum in tuple order.
class BlockFold
{
public:
  static constexpr long long BlockTuples = 1 << 20;

  BlockFold(std::size_t length, RankGroup& ranks);

  // The sums of global block `block`, zero at first; blocks come in
  // increasing order.
  std::vector<double>& Block(long long block);
  // Adds up every rank's blocks; true on the rank that holds the total.
  bool Finish();
  const std::vector<double>& Total() const { return total; }

private:
  void Close();

  std::size_t length;
  RankGroup& ranks;
  long long current = -1;
  std::vector<double> open;
  // Closed blocks a rank after the first keeps until the total reaches it.
  std::vector<std::vector<double>> closed;
  std::vector<double> total;
};

#endif

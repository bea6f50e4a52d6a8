#ifndef SHOALMARK_DATA_BLOCKFOLD_H
#define SHOALMARK_DATA_BLOCKFOLD_H

#include <cstddef>
#include <functional>
#include <vector>

class RankGroup;

// Sums over tuples taken in a fixed order, whatever the threads, chunks or
// processes: the tuples fall into blocks of BlockTuples (block b holds
// tuples b * BlockTuples ...), each block's sums are added in tuple order
// from zero, and the blocks' sums are added into the total in block order.
// With one block (data of up to BlockTuples tuples) the total is the plain
// sum in tuple order.
//
// Each rank holds the tuples [first, first + count) and passes the running
// total on to the next rank, with the sums of a block it holds only the
// start of. A rank whose tuples start inside a block (its head, up to the
// next block boundary) adds them to those sums once it has them: Finish
// calls back for that. The last rank holds the total.
class BlockFold
{
public:
  static constexpr long long BlockTuples = 1 << 20;

  BlockFold(std::size_t length, RankGroup& ranks, long long first, long long count);

  // Global index of the first tuple after the head (`first` without one).
  long long HeadEnd() const { return headEnd; }
  // The sums of global block `block` past the head, zero at first; blocks
  // come in increasing order.
  std::vector<double>& Block(long long block);
  // Adds up every rank's blocks; `addHead` adds the head's tuples to the
  // sums it is given. True on the rank that holds the total.
  bool Finish(const std::function<void(std::vector<double>&)>& addHead = {});
  const std::vector<double>& Total() const { return total; }

private:
  void Close();

  std::size_t length;
  RankGroup& ranks;
  long long first, end, headEnd;
  long long current = -1;
  std::vector<double> open;
  // Blocks that end within the rank, kept until the total reaches it
  // (the first rank adds them at once).
  std::vector<std::vector<double>> closed;
  // The block the rank's tuples end inside, if any: passed on.
  long long tailBlock = -1;
  std::vector<double> tail;
  std::vector<double> total;
};

#endif

#include "data/BlockFold.h"

#include "data/RankGroup.h"

#include <algorithm>

BlockFold::BlockFold(std::size_t length, RankGroup& ranks, long long first, long long count)
    : length(length), ranks(ranks), first(first), end(first + count),
      headEnd(first % BlockTuples == 0 ? first
                                       : std::min(end, (first / BlockTuples + 1) * BlockTuples)),
      total(length, 0.0)
{
}

std::vector<double>& BlockFold::Block(long long block)
{
  if (block != current) {
    Close();
    current = block;
    open.assign(length, 0.0);
  }
  return open;
}

void BlockFold::Close()
{
  if (current < 0)
    return;
  if ((current + 1) * BlockTuples > end) {
    // The rank's tuples end inside the block: the next rank goes on with it.
    tailBlock = current;
    tail = std::move(open);
  } else if (ranks.First()) {
    for (std::size_t i = 0; i < length; ++i)
      total[i] += open[i];
  } else {
    closed.push_back(std::move(open));
  }
  open.clear();
  current = -1;
}

bool BlockFold::Finish(const std::function<void(std::vector<double>&)>& addHead)
{
  Close();
  // What travels: the total, the sums of an unfinished block and its index.
  std::vector<double> message(2 * length + 1, 0.0);
  if (!ranks.First()) {
    ranks.ReceiveFromPrevious(message.data(), message.size() * sizeof(double));
    std::copy(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(length),
              total.begin());
    const long long openBlock = static_cast<long long>(message[2 * length]);
    std::vector<double> going(message.begin() + static_cast<std::ptrdiff_t>(length),
                              message.end() - 1);
    if (headEnd > first && openBlock == first / BlockTuples) {
      if (addHead)
        addHead(going);
      if (headEnd % BlockTuples == 0) {
        for (std::size_t i = 0; i < length; ++i)
          total[i] += going[i];
      } else {
        // The whole share lies inside the block: it goes on to the next rank.
        tailBlock = openBlock;
        tail = std::move(going);
      }
    } else if (openBlock >= 0) {
      // No tuples of that block here (an empty share): pass it on.
      tailBlock = openBlock;
      tail = std::move(going);
    }
    for (const std::vector<double>& block : closed)
      for (std::size_t i = 0; i < length; ++i)
        total[i] += block[i];
    closed.clear();
  }
  if (ranks.Last()) {
    if (tailBlock >= 0)
      for (std::size_t i = 0; i < length; ++i)
        total[i] += tail[i];
    return true;
  }
  std::copy(total.begin(), total.end(), message.begin());
  if (tailBlock >= 0)
    std::copy(tail.begin(), tail.end(), message.begin() + static_cast<std::ptrdiff_t>(length));
  else
    std::fill(message.begin() + static_cast<std::ptrdiff_t>(length), message.end(), 0.0);
  message[2 * length] = static_cast<double>(tailBlock);
  ranks.SendToNext(message.data(), message.size() * sizeof(double));
  return false;
}

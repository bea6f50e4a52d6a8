#include "data/BlockFold.h"

#include "data/RankGroup.h"

BlockFold::BlockFold(size_t length, RankGroup& ranks)
    : length(length), ranks(ranks), total(length, 0.0)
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
  if (ranks.First()) {
    for (size_t i = 0; i < length; ++i)
      total[i] += open[i];
  } else {
    closed.push_back(std::move(open));
  }
  open.clear();
  current = -1;
}

bool BlockFold::Finish()
{
  Close();
  if (!ranks.First()) {
    ranks.ReceiveFromPrevious(total.data(), length * sizeof(double));
    for (const std::vector<double>& block : closed)
      for (size_t i = 0; i < length; ++i)
        total[i] += block[i];
    closed.clear();
  }
  if (!ranks.Last())
    ranks.SendToNext(total.data(), length * sizeof(double));
  return ranks.Last();
}

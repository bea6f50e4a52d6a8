/*
 * Files each point's id in one list, a cell's or the far one, and records its key and index so
 * that removal needs no search.
 */
#include "glyph/PlacementGrid.h"

bool PlacementGrid::Reset(float largestReach, int count)
{
  cells.clear();
  far.clear();
  keyOf.assign(count, kNone);
  slotOf.assign(count, -1);
  reach = static_cast<double>(largestReach);
  width = 2.0 * reach;
  return std::isfinite(largestReach) && largestReach > 0.0f;
}

bool PlacementGrid::CellOf(float x, float y, float z, std::int64_t c[3]) const
{
  return CellIndex(x, c[0]) && CellIndex(y, c[1]) && CellIndex(z, c[2]);
}

// Within the limit a shifted coordinate is 1 to 2^21 - 1 and fits 21 bits (-1 gives 1048575); bit
// 63 stays clear, so no key equals kFar or kNone.
std::uint64_t PlacementGrid::Key(std::int64_t i, std::int64_t j, std::int64_t k)
{
  const std::uint64_t mask = (std::uint64_t(1) << 21) - 1;
  return ((static_cast<std::uint64_t>(i + kLimit) & mask) << 42) |
         ((static_cast<std::uint64_t>(j + kLimit) & mask) << 21) |
         (static_cast<std::uint64_t>(k + kLimit) & mask);
}

void PlacementGrid::Insert(int id, float x, float y, float z)
{
  std::int64_t c[3];
  std::vector<int>* list = &far;
  std::uint64_t key = kFar;
  if (CellOf(x, y, z, c)) {
    key = Key(c[0], c[1], c[2]);
    list = &cells[key];
  }
  keyOf[id] = key;
  slotOf[id] = static_cast<int>(list->size());
  list->push_back(id);
}

void PlacementGrid::Remove(int id)
{
  const std::uint64_t key = keyOf[id];
  // Lets Move serve as a first insert.
  if (key == kNone)
    return;
  std::vector<int>& list = key == kFar ? far : cells[key];
  const int slot = slotOf[id];
  const int last = list.back();
  list[slot] = last;
  // If id is itself the last entry, this sets its own slot, so the reset to -1 must follow.
  slotOf[last] = slot;
  list.pop_back();
  if (list.empty() && key != kFar)
    cells.erase(key);
  keyOf[id] = kNone;
  slotOf[id] = -1;
}

void PlacementGrid::Move(int id, float x, float y, float z)
{
  Remove(id);
  Insert(id, x, y, z);
}

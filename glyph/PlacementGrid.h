#ifndef SHOALMARK_GLYPH_PLACEMENTGRID_H
#define SHOALMARK_GLYPH_PLACEMENTGRID_H

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Points (fish offsets) hashed into cubes twice as wide as the largest reach
// of a collision test, so that a test near a point looks at the points of the
// (at most 8) cubes within reach instead of all of them. Which points a test accepts is
// the caller's: the answer is the same as testing every point, as long as no
// accepted point lies farther than `reach` from the query along any axis.
class PlacementGrid
{
public:
  // Empties the grid for points 0..count-1; false (and the grid unusable) for
  // a reach that is not a positive finite number.
  bool Reset(float largestReach, int count);
  void Insert(int id, float x, float y, float z);
  void Move(int id, float x, float y, float z);

  // Whether `hit(id)` holds for some point near (x, y, z); every point that
  // could lie within reach is offered.
  template <typename Hit> bool Any(float x, float y, float z, Hit&& hit) const
  {
    for (int id : far)
      if (hit(id))
        return true;
    // The cells of the box the reach spans around the point (two a side at
    // most), with a margin for the rounding of the caller's test.
    std::int64_t lo[3], hi[3];
    const float p[3] = {x, y, z};
    bool inside = true;
    for (int a = 0; a < 3 && inside; ++a) {
      const double margin = reach + (std::fabs(double(p[a])) + reach) * 0x1p-20;
      inside = CellIndex(p[a] - margin, lo[a]) && CellIndex(p[a] + margin, hi[a]);
    }
    if (!inside) {
      for (const auto& cell : cells)
        for (int id : cell.second)
          if (hit(id))
            return true;
      return false;
    }
    for (std::int64_t i = lo[0]; i <= hi[0]; ++i)
      for (std::int64_t j = lo[1]; j <= hi[1]; ++j)
        for (std::int64_t k = lo[2]; k <= hi[2]; ++k) {
          const auto it = cells.find(Key(i, j, k));
          if (it == cells.end())
            continue;
          for (int id : it->second)
            if (hit(id))
              return true;
        }
    return false;
  }

private:
  // Cell coordinates within +-2^20 (false beyond, or for a non-finite point).
  bool CellOf(float x, float y, float z, std::int64_t c[3]) const;
  bool CellIndex(double v, std::int64_t& c) const
  {
    const double q = std::floor(v / width);
    if (!(q > -kLimit && q < kLimit))
      return false;
    c = static_cast<std::int64_t>(q);
    return true;
  }
  static std::uint64_t Key(std::int64_t i, std::int64_t j, std::int64_t k);
  void Remove(int id);

  double reach = 0.0;
  double width = 0.0;
  std::unordered_map<std::uint64_t, std::vector<int>> cells;
  // Points too far out (or not finite) for a cell: offered to every test.
  std::vector<int> far;
  // Where each point is: its cell's key (or kFar) and its index there.
  std::vector<std::uint64_t> keyOf;
  std::vector<int> slotOf;
  static constexpr std::uint64_t kFar = ~std::uint64_t(0);
  static constexpr std::uint64_t kNone = kFar - 1;
  static constexpr std::int64_t kLimit = std::int64_t(1) << 20;
};

#endif

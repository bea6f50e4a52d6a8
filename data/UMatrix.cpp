#include "data/UMatrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

namespace {

// Euclidean distance of two prototypes, the squares summed in single
// precision. Prototypes whose differences pass about 1e19 overflow that sum;
// theirs is taken in double, so the terrain's heights stay finite (a
// distance beyond the float range is held at its largest value).
float Distance(const float* a, const float* b, int dim)
{
  float sum = 0.0f;
  for (int k = 0; k < dim; ++k) {
    const float d = a[k] - b[k];
    sum += d * d;
  }
  if (std::isfinite(sum))
    return std::sqrt(sum);
  double wide = 0.0;
  for (int k = 0; k < dim; ++k) {
    const double d = static_cast<double>(a[k]) - static_cast<double>(b[k]);
    wide += d * d;
  }
  return static_cast<float>(std::min(std::sqrt(wide), static_cast<double>(FLT_MAX)));
}

// The mean of up to four distances, in double where their float sum overflows.
float MeanDistance(float sum, double wide, int count)
{
  if (std::isfinite(sum))
    return sum / static_cast<float>(count);
  return static_cast<float>(std::min(wide / count, static_cast<double>(FLT_MAX)));
}

} // namespace

std::vector<float> UMatrix::Values(const float* proto, int width, int height, int dim,
                                   MapTopology topology)
{
  if (!proto || width < 1 || height < 1 || dim < 1)
    return {};
  const size_t nodes = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<float> out(nodes, 0.0f);
  auto node = [&](int i, int j) {
    return proto + (static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)) *
                       static_cast<size_t>(dim);
  };
  if (topology == MapTopology::Hexagonal) {
    for (int j = 0; j < height; ++j) {
      // Odd rows lie half a node right: their neighbours on the rows next to
      // them are the columns i and i + 1, those of even rows i - 1 and i.
      const int first = j % 2 == 1 ? 0 : -1;
      for (int i = 0; i < width; ++i) {
        // Left, above left, above right, right, below left, below right.
        const int neighbours[6][2] = {{i - 1, j}, {i + first, j - 1}, {i + first + 1, j - 1},
                                      {i + 1, j}, {i + first, j + 1}, {i + first + 1, j + 1}};
        float sum = 0.0f;
        int count = 0;
        for (const auto& n : neighbours) {
          if (n[0] < 0 || n[0] >= width || n[1] < 0 || n[1] >= height)
            continue;
          sum += Distance(node(i, j), node(n[0], n[1]), dim);
          ++count;
        }
        out[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)] =
            count > 0 ? sum / static_cast<float>(count) : 0.0f;
      }
    }
    return out;
  }
  // Each distance between neighbours serves both nodes: work it out once.
  std::vector<float> right(nodes, 0.0f);
  std::vector<float> below(nodes, 0.0f);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const size_t n = static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i);
      if (i + 1 < width)
        right[n] = Distance(node(i, j), node(i + 1, j), dim);
      if (j + 1 < height)
        below[n] = Distance(node(i, j), node(i, j + 1), dim);
    }
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const size_t n = static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i);
      // Left, above, right, below: the order of the sum matters to the last bit.
      float sum = 0.0f;
      double wide = 0.0;
      int count = 0;
      auto add = [&](float d) {
        sum += d;
        wide += d;
        ++count;
      };
      if (i > 0)
        add(right[n - 1]);
      if (j > 0)
        add(below[n - static_cast<size_t>(width)]);
      if (i + 1 < width)
        add(right[n]);
      if (j + 1 < height)
        add(below[n]);
      // A single node has no neighbour and so no distance to them.
      out[n] = count > 0 ? MeanDistance(sum, wide, count) : 0.0f;
    }
  return out;
}

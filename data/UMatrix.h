#ifndef SHOALMARK_DATA_UMATRIX_H
#define SHOALMARK_DATA_UMATRIX_H

#include <vector>

#include "data/MapTopology.h"

// The U-matrix of a map: per node, the mean Euclidean distance of its
// prototype to those of its neighbours (four on a rectangular map, six on a
// hexagonal one, odd rows shifted right by half a node), before any scaling.
// The terrain, the pick panel and the Python module show these values.
class UMatrix
{
public:
  // `proto` holds width x height prototypes of `dim` values, row after row.
  // Distances are summed in single precision in a fixed order (left, above,
  // right, below; hexagonal: left, above left, above right, right, below
  // left, below right), in double only where the float sum overflows.
  static std::vector<float> Values(const float* proto, int width, int height, int dim,
                                   MapTopology topology);
};

#endif

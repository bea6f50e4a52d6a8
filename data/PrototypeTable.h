#ifndef SHOALMARK_DATA_PROTOTYPETABLE_H
#define SHOALMARK_DATA_PROTOTYPETABLE_H

#include "data/MapTopology.h"

#include <stdexcept>
#include <string>

#include <vtkSmartPointer.h>

class vtkFloatArray;

// A map made from a table of prototype vectors, one row per node, as R's
// kohonen gives them (write.csv(som$codes[[1]], "codes.csv")) or as any
// program writes a codebook: the table's rows become the map's nodes in the
// store's order (node (column i, row j) = j * width + i, row 0 at the top,
// odd rows of a hexagonal map shifted right by half a node).
//
// kohonen numbers its units from the bottom row, x fastest, and shifts the
// odd-numbered rows (its 1st, 3rd, ... from the bottom) of a hexagonal grid.
// Its unit u (0-based) is node (x, height - 1 - y) for x = u % width, y = u
// / width: the picture kohonen draws. On a hexagonal grid of an odd number
// of rows kohonen's top row is shifted, which the store's row 0 never is, so
// there the map is turned by 180 degrees instead: node (width - 1 - x, y).
// Either way every node keeps its neighbours, so that the winners are
// kohonen's unit.classif and the terrain's neighbour distances its
// dist.neighbours.
class PrototypeTable
{
public:
  class BadTableException : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };

  enum class NodeOrder
  {
    SomPak,
    Kohonen
  };

  // "SOM_PAK order (row 0 at the top, odd rows shifted)", "kohonen order
  // (units numbered from the bottom row, as R's kohonen numbers them)".
  static const char* OrderName(NodeOrder order);

  // The node of the store's order that row `row` of a table in `order` is.
  static int NodeOf(int row, int width, int height, MapTopology topology, NodeOrder order);

  // The map's prototypes from the table's rows: a new array, named and with
  // the component names of `table`. Throws BadTableException when the table
  // does not have width x height rows or holds a value that is no finite number.
  static vtkSmartPointer<vtkFloatArray> MakeMap(vtkFloatArray* table, int width, int height,
                                                MapTopology topology, NodeOrder order);

  // The same from a CSV file (a header of component names; R's row names
  // are left out), named after the file. Throws BadTableException, also
  // for a file that cannot be read or holds label columns.
  static vtkSmartPointer<vtkFloatArray> ReadFile(const std::string& path, int width, int height,
                                                 MapTopology topology, NodeOrder order);
};

#endif

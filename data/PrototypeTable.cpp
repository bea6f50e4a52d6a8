/*
 * Turns a table with one prototype per row into the array of a map, moving each row to the tuple
 * of its node. ReadFile parses a CSV file into such a table and passes it to MakeMap. MakeMap
 * checks the shape and the values, then copies row by row to the index that NodeOf computes. A CSV
 * format error is rethrown as BadTableException, the type the checks here throw too.
 */
#include "data/PrototypeTable.h"

#include "data/CsvReader.h"
#include "data/MissingValues.h"

#include <vtkFloatArray.h>

#include <cmath>
#include <filesystem>

const char* PrototypeTable::OrderName(NodeOrder order)
{
  return order == NodeOrder::Kohonen
             ? "kohonen order (units numbered from the bottom row, as R's kohonen numbers them)"
             : "SOM_PAK order (row 0 at the top, odd rows shifted)";
}

// On a 3 x 2 kohonen map row 0 becomes node 3 and row 4 becomes node 1. On a hexagonal 3 x 3 map
// row 0 becomes node 2. The early return also keeps a width of 0 out of the modulo and the
// division.
int PrototypeTable::NodeOf(int row, int width, int height, MapTopology topology, NodeOrder order)
{
  if (order == NodeOrder::SomPak || width < 1 || height < 1)
    return row;
  const int x = row % width;
  const int y = row / width;
  if (topology == MapTopology::Hexagonal && height % 2 == 1)
    return y * width + (width - 1 - x);
  return (height - 1 - y) * width + x;
}

vtkSmartPointer<vtkFloatArray> PrototypeTable::MakeMap(vtkFloatArray* table, int width, int height,
                                                       MapTopology topology, NodeOrder order)
{
  if (width < 1 || height < 1)
    throw BadTableException("a map has at least one node in each direction");
  // Widened first, as the product of two ints can overflow an int.
  const long long nodes = (long long)width * height;
  if (!table || table->GetNumberOfTuples() != nodes)
    throw BadTableException("the table has " +
                            std::to_string(table ? table->GetNumberOfTuples() : 0) +
                            " rows for the " + std::to_string(width) + " x " +
                            std::to_string(height) + " = " + std::to_string(nodes) + " nodes");
  const int d = table->GetNumberOfComponents();
  const float* in = table->GetPointer(0);
  // Positions are reported from 1: with 3 components, n = 7 is row 3, column 2.
  for (long long n = 0; n < nodes * d; ++n)
    if (!std::isfinite(in[n]))
      throw BadTableException("row " + std::to_string(n / d + 1) + ", column " +
                              std::to_string(n % d + 1) +
                              ": a prototype's value is missing or no finite number");
  auto map = vtkSmartPointer<vtkFloatArray>::New();
  map->SetNumberOfComponents(d);
  map->SetNumberOfTuples(nodes);
  map->CopyComponentNames(table);
  map->SetName(table->GetName());
  float* out = map->GetPointer(0);
  // NodeOf maps the rows one to one onto the nodes, so each tuple of the new, unfilled array is
  // written exactly once.
  for (int row = 0; row < nodes; ++row) {
    const int node = NodeOf(row, width, height, topology, order);
    std::copy(in + (long long)row * d, in + (long long)(row + 1) * d, out + (long long)node * d);
  }
  return map;
}

vtkSmartPointer<vtkFloatArray> PrototypeTable::ReadFile(const std::string& path, int width,
                                                        int height, MapTopology topology,
                                                        NodeOrder order)
{
  CsvReader::Table table;
  try {
    table = CsvReader::ReadFile(path);
  } catch (const CsvReader::FormatException& e) {
    throw BadTableException(e.what());
  }
  if (!table.labels.empty())
    throw BadTableException("column '" + table.labels[0].name +
                            "' holds texts; a table of prototypes holds one number per component");
  if (!table.values)
    throw BadTableException("the table holds no numbers");
  table.values->SetName(std::filesystem::path(path).stem().string().c_str());
  return MakeMap(table.values, width, height, topology, order);
}

#ifndef SHOALMARK_DATA_WINNERSTABLE_H
#define SHOALMARK_DATA_WINNERSTABLE_H

#include <iosfwd>
#include <string>
#include <vector>

class vtkFloatArray;

// The winning node of every tuple of a data set on a map, as CSV: one row
// per tuple ("tuple,node column,node row,node index,distance", the distance
// Euclidean over the map's components), or one row per node with the number
// of tuples it wins ("node column,node row,node index,hits"). On data with
// missing values (MissingValues) the distance takes the present components,
// scaled by components / present components; a tuple with nothing present
// has empty node and distance fields and counts for no node.
class WinnersTable
{
public:
  // `som` is a map `width` nodes wide; `data` has at least its components.
  // `found`, when given, gets the winner of every tuple.
  static std::string Csv(vtkFloatArray* som, int width, vtkFloatArray* data, bool hits,
                         std::vector<int>* found = nullptr);
  // The table's pieces, for tables written a part at a time.
  static const char* Header(bool hits);
  // Tuple k's row (winner -1: none) or node n's row.
  static void TupleRow(std::ostream& csv, long long k, int winner, int width, double distance);
  static void NodeRow(std::ostream& csv, long long n, int width, long long hits);
  // Writes the text so that a failed write leaves an existing file as it
  // was; false when it could not be written.
  static bool Write(const std::string& path, const std::string& text);
};

#endif

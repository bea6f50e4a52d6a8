/*
 * Turns the winners of a data set into CSV text, by tuple or by node, and writes such text to a
 * file. Csv gets the winners from WinnerScan, then either counts them per node or works out each
 * tuple's distance, and builds the rows with the same Header, TupleRow and NodeRow that callers
 * can use on their own. Csv only returns the text; saving it is a separate call to Write.
 */
#include "data/WinnersTable.h"

#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

#include <vtkFloatArray.h>

#include "data/MissingValues.h"
#include "data/ReplacingFile.h"
#include "data/WinnerScan.h"

std::string WinnersTable::Csv(vtkFloatArray* som, int width, vtkFloatArray* data, bool hits,
                              std::vector<int>* found)
{
  const int components = som->GetNumberOfComponents();
  const std::vector<int> winners = WinnerScan::Find(som, data, components, true);
  if (found)
    *found = winners;
  const bool missing = MissingValues::Marked(data);
  std::ostringstream csv;
  csv << std::setprecision(9);
  if (hits) {
    // Sized by the map, so nodes that win nothing still get a row with 0 hits.
    std::vector<long long> counts(static_cast<size_t>(som->GetNumberOfTuples()), 0);
    for (int w : winners)
      if (w >= 0)
        ++counts[static_cast<size_t>(w)];
    csv << Header(true);
    for (size_t n = 0; n < counts.size(); ++n)
      NodeRow(csv, static_cast<long long>(n), width, counts[n]);
    return csv.str();
  }
  csv << Header(false);
  const float* s = som->GetPointer(0);
  const float* d = data->GetPointer(0);
  const size_t dw = static_cast<size_t>(data->GetNumberOfComponents());
  for (size_t k = 0; k < winners.size(); ++k) {
    const int w = winners[k];
    if (w < 0) {
      TupleRow(csv, static_cast<long long>(k), w, width, 0.0);
      continue;
    }
    // The scan returns node indices only, so the distance to the winner is summed again here, in
    // double precision.
    double sum = 0;
    int present = 0;
    for (int c = 0; c < components; ++c) {
      if (missing && std::isnan(d[k * dw + c]))
        continue;
      const double diff =
          static_cast<double>(d[k * dw + c]) - s[static_cast<size_t>(w) * components + c];
      sum += diff * diff;
      ++present;
    }
    // With 2 of 3 components present, a sum of 6 becomes 9 and the distance 3.
    if (present != components)
      sum *= static_cast<double>(components) / static_cast<double>(present);
    TupleRow(csv, static_cast<long long>(k), w, width, std::sqrt(sum));
  }
  return csv.str();
}

const char* WinnersTable::Header(bool hits)
{
  return hits ? "node column,node row,node index,hits\n"
              : "tuple,node column,node row,node index,distance\n";
}

void WinnersTable::TupleRow(std::ostream& csv, long long k, int winner, int width, double distance)
{
  if (winner < 0) {
    // No value present: no node, no distance.
    csv << k << ",,,,\n";
    return;
  }
  // Nodes are numbered row by row: on a map 3 wide, node 7 is column 1, row 2.
  csv << k << ',' << winner % width << ',' << winner / width << ',' << winner << ',' << distance
      << '\n';
}

void WinnersTable::NodeRow(std::ostream& csv, long long n, int width, long long hits)
{
  csv << n % width << ',' << n / width << ',' << n << ',' << hits << '\n';
}

bool WinnersTable::Write(const std::string& path, const std::string& text)
{
  ReplacingFile file(path);
  // The order matters: Commit is reached only once the whole text has been written.
  return file.IsOpen() && file.Write(text.data(), text.size()) && file.Commit();
}

#ifndef SHOALMARK_DATA_NODESTATISTICS_H
#define SHOALMARK_DATA_NODESTATISTICS_H

#include <string>
#include <utility>
#include <vector>

class vtkFloatArray;

// What the tuples of a data set say about each node of a map: the tuples it
// wins (its hits), their mean Euclidean distance to its prototype (the node
// error) and, for a labels set of the data, how many of them carry each
// label and which label most of them carry.
class NodeStatistics
{
public:
  // The data or the labels do not fit; reason() is one line.
  class BadInputException
  {
  public:
    explicit BadInputException(std::string why) : why(std::move(why)) {}
    const std::string& reason() const { return why; }

  private:
    std::string why;
  };

  // Winners as `shoalmark-batch winners` finds them: WinnerScan over the
  // map's components, summed in double precision. The data needs at least
  // the map's components. On data marked as holding missing values
  // (MissingValues) the distances are those of the winner scan: over the
  // present components, scaled by components / present components; a tuple
  // without values has no winner (-1) and counts nowhere.
  NodeStatistics(vtkFloatArray* som, vtkFloatArray* data);
  // With the winners already found, one node index (or -1) per tuple of `data`.
  NodeStatistics(vtkFloatArray* som, vtkFloatArray* data, std::vector<int> winners);

  int Nodes() const { return static_cast<int>(hits.size()); }
  const std::vector<int>& Winners() const { return winners; }
  // The number of tuples each node wins.
  const std::vector<long long>& Hits() const { return hits; }
  // The mean distance of each node's tuples to its prototype; NaN for a node
  // that wins no tuple.
  const std::vector<double>& NodeError() const { return nodeError; }

  // The labels of the tuples per node, from a labels set (LabelSet) with one
  // value per tuple: label indices are those of the set's texts, in order of
  // first appearance in the data.
  struct Labels
  {
    std::vector<std::string> texts;
    // Per node, (label, tuples) for every label its tuples carry, in label order.
    std::vector<std::vector<std::pair<int, long long>>> counts;
    // Per node, the label most of its tuples carry; a tie goes to the label
    // first in order of appearance. -1 for a node without labelled tuples.
    std::vector<int> majority;
    // Per node, whether another label has as many tuples as the majority.
    std::vector<bool> mixed;
  };
  // Throws BadInputException unless `labels` has texts and one value per
  // tuple of the data. A value that names no label counts for no label.
  Labels CountLabels(vtkFloatArray* labels) const;

  // A node's labels for the pick panel, the most frequent first (equal
  // counts in label order): "Grignolino 12, Barolo 2 of 14 tuples";
  // "no tuples" for a node that wins none.
  static std::string CountsText(const Labels& labels, int node, long long hits);

private:
  void Count(vtkFloatArray* som, vtkFloatArray* data);

  std::vector<int> winners;
  std::vector<long long> hits;
  std::vector<double> nodeError;
};

#endif

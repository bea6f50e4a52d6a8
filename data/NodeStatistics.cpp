/*
 * Turns the winning node of each tuple into per-node hit counts and mean distances, and joins
 * those winners with a labels set to tell which labels each node attracts. Both constructors check
 * the inputs, settle the winners and then run the same counting pass, so hits and errors follow
 * one rule whoever found the winners. Label counting reads the stored winners and hits but changes
 * neither, so it can be repeated with other labels sets. The text for one node is built from such
 * a label result and a hit count passed in by the caller.
 */
#include "data/NodeStatistics.h"

#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/WinnerScan.h"

#include <vtkFloatArray.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Data wider than the map passes: Count steps through tuples by the data's own width and reads
// just the leading components.
void CheckFit(vtkFloatArray* som, vtkFloatArray* data)
{
  if (!som || !data)
    throw NodeStatistics::BadInputException("a map and a data set are needed");
  if (data->GetNumberOfComponents() < som->GetNumberOfComponents())
    throw NodeStatistics::BadInputException(
        "the data set has " + std::to_string(data->GetNumberOfComponents()) +
        " components, fewer than the " + std::to_string(som->GetNumberOfComponents()) +
        " of the map");
}

} // namespace

NodeStatistics::NodeStatistics(vtkFloatArray* som, vtkFloatArray* data)
{
  CheckFit(som, data);
  winners = WinnerScan::Find(som, data, som->GetNumberOfComponents(), true);
  Count(som, data);
}

NodeStatistics::NodeStatistics(vtkFloatArray* som, vtkFloatArray* data, std::vector<int> given)
    : winners(std::move(given))
{
  // Must come first, since the checks below dereference both arrays.
  CheckFit(som, data);
  if (winners.size() != static_cast<size_t>(data->GetNumberOfTuples()))
    throw BadInputException("the winners are not one per tuple of the data set");
  // -1: a tuple whose values are all missing has no winner.
  for (const int w : winners)
    if (w < -1 || w >= som->GetNumberOfTuples())
      throw BadInputException("a winner is no node of the map");
  Count(som, data);
}

void NodeStatistics::Count(vtkFloatArray* som, vtkFloatArray* data)
{
  const size_t nodes = static_cast<size_t>(som->GetNumberOfTuples());
  const size_t components = static_cast<size_t>(som->GetNumberOfComponents());
  const size_t dataWidth = static_cast<size_t>(data->GetNumberOfComponents());
  hits.assign(nodes, 0);
  std::vector<double> sums(nodes, 0.0);
  const float* prototypes = som->GetPointer(0);
  const float* tuples = data->GetPointer(0);
  // The distance the winners were found by: over the present components,
  // scaled by components / present components.
  const bool missing = MissingValues::Marked(data);
  for (size_t t = 0; t < winners.size(); ++t) {
    if (winners[t] < 0)
      continue;
    const size_t node = static_cast<size_t>(winners[t]);
    const float* p = prototypes + node * components;
    const float* x = tuples + t * dataWidth;
    double sum = 0.0;
    size_t present = 0;
    for (size_t c = 0; c < components; ++c) {
      // NaN is skipped only on data marked as holding missing values; on unmarked data it enters
      // the sum and makes the node's error NaN.
      if (missing && std::isnan(x[c]))
        continue;
      const double diff = static_cast<double>(x[c]) - p[c];
      sum += diff * diff;
      ++present;
    }
    // With 4 components of which 3 are present and a squared sum of 6, this gives 6 * 4 / 3 = 8.
    if (present != components)
      sum *= static_cast<double>(components) / static_cast<double>(present);
    // The root is taken per tuple, so the error is a mean of distances: squared sums 9 and 16 give
    // (3 + 4) / 2 = 3.5.
    sums[node] += std::sqrt(sum);
    ++hits[node];
  }
  nodeError.assign(nodes, std::numeric_limits<double>::quiet_NaN());
  for (size_t n = 0; n < nodes; ++n)
    if (hits[n] > 0)
      nodeError[n] = sums[n] / double(hits[n]);
}

NodeStatistics::Labels NodeStatistics::CountLabels(vtkFloatArray* labels) const
{
  Labels out;
  if (!labels || !LabelTexts::Has(labels) || labels->GetNumberOfComponents() != 1)
    throw BadInputException("not a labels set (one value per tuple with label texts)");
  if (static_cast<size_t>(labels->GetNumberOfTuples()) != winners.size())
    throw BadInputException("the labels set holds " + std::to_string(labels->GetNumberOfTuples()) +
                            " values for " + std::to_string(winners.size()) + " tuples");
  out.texts = LabelTexts::Get(labels);
  const std::vector<int> index = LabelSet::Indices(labels);
  // Sorting (node, label) pairs keeps the memory to the number of tuples,
  // however many labels there are.
  std::vector<std::pair<int, int>> pairs;
  pairs.reserve(winners.size());
  for (size_t t = 0; t < winners.size(); ++t)
    if (index[t] >= 0 && winners[t] >= 0)
      pairs.emplace_back(winners[t], index[t]);
  // Brings equal pairs together for the run scan below and puts each node's labels in ascending
  // order, on which the tie rule relies. For node 0, labels 2, 1, 2 become the counts (1, 1), (2,
  // 2).
  std::sort(pairs.begin(), pairs.end());
  out.counts.assign(hits.size(), {});
  for (size_t at = 0; at < pairs.size();) {
    size_t end = at;
    while (end < pairs.size() && pairs[end] == pairs[at])
      ++end;
    out.counts[static_cast<size_t>(pairs[at].first)].emplace_back(pairs[at].second,
                                                                  static_cast<long long>(end - at));
    at = end;
  }
  out.majority.assign(hits.size(), -1);
  out.mixed.assign(hits.size(), false);
  for (size_t n = 0; n < hits.size(); ++n) {
    long long most = 0;
    for (const auto& [label, count] : out.counts[n]) {
      // Labels come in order of appearance: only a larger count replaces.
      if (count > most) {
        most = count;
        out.majority[n] = label;
        // A new maximum cancels an earlier tie: counts 3, 3, 5 set the flag at the second label
        // and clear it at the third.
        out.mixed[n] = false;
      } else if (count == most)
        out.mixed[n] = true;
    }
  }
  return out;
}

std::string NodeStatistics::CountsText(const Labels& labels, int node, long long hits)
{
  if (hits <= 0)
    return "no tuples";
  std::vector<std::pair<int, long long>> counts = labels.counts[static_cast<size_t>(node)];
  // Stability keeps equal counts in label order.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& x, const auto& y) { return x.second > y.second; });
  std::string text;
  for (const auto& [label, count] : counts) {
    if (!text.empty())
      text += ", ";
    text += labels.texts[static_cast<size_t>(label)] + " " + std::to_string(count);
  }
  // Reached when the node wins tuples but none carries a label, giving for example "no labels of 3
  // tuples".
  if (text.empty())
    text = "no labels";
  return text + " of " + std::to_string(hits) + (hits == 1 ? " tuple" : " tuples");
}

/*
 * Passes on what MapFit finds about a map and its data: differing component names stop the
 * command, while notes and crowded nodes are only said. Check throws before it prints a note, so a
 * refused pair gives the refusal alone. An empty text means no crowded node.
 */
#include "batch/BatchFit.h"

#include "batch/BatchRefusal.h"

#include <iostream>

MapFit::Report BatchFit::Check(vtkFloatArray* som, vtkFloatArray* data, const std::string& dataPath)
{
  const MapFit::Report fit = MapFit::Check(som, data);
  if (fit.NamesDiffer())
    throw BatchRefusal(dataPath + ": " + fit.NamesText());
  for (const std::string& note : fit.Notes())
    std::cerr << "shoalmark-batch: " << note << std::endl;
  return fit;
}

void BatchFit::SayCrowded(const std::vector<int>& winners, int width, int nodes)
{
  const std::string crowded = MapFit::CrowdedNode(winners, width, nodes);
  if (!crowded.empty())
    std::cerr << "shoalmark-batch: " << crowded << std::endl;
}

void BatchFit::SayCrowdedHits(const std::vector<long long>& hits, int width)
{
  const std::string crowded = MapFit::CrowdedHits(hits, width);
  if (!crowded.empty())
    std::cerr << "shoalmark-batch: " << crowded << std::endl;
}

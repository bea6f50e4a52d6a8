/*
 * Compares a map with a data set by component count, component names and recorded transforms, and
 * words the findings for the user. Check gathers them in a Report, from which ScanData picks the
 * array to search for winners and the Report's own methods make their texts. ShouldAsk runs Check
 * by itself. The crowding texts need no Report: they work on winners already found, and an empty
 * string means there is nothing to say.
 */
#include "data/MapFit.h"

#include "data/ComponentNames.h"

#include <vtkFloatArray.h>

#include <algorithm>

namespace {
// Below this a crowded node may be chance: a 2 x 2 map of two clusters.
constexpr int crowdedFromNodes = 9;
} // namespace

std::string MapFit::Report::NarrowerText() const
{
  return "the data set has " + std::to_string(dataComponents) + " components, fewer than the " +
         std::to_string(mapComponents) + " of the map";
}

std::string MapFit::Report::NamesText() const
{
  return "component " + std::to_string(differing) + " is \"" + mapName + "\" in the map and \"" +
         dataName + "\" in the data";
}

std::vector<std::string> MapFit::Report::Notes() const
{
  std::vector<std::string> notes;
  if (transformed) {
    DataTransform applied;
    // Only the steps still to be applied are named: with two steps in the map's transform and
    // fromStep 1, the verb covers the second alone.
    applied.steps.assign(transform.steps.begin() + std::ptrdiff_t(fromStep), transform.steps.end());
    notes.push_back("data " + applied.Verb() + " as the map was trained");
  }
  if (otherTransform)
    notes.push_back("data transformed otherwise than the map was trained: winners on the data "
                    "as loaded");
  if (Wider())
    notes.push_back("winners from the first " + std::to_string(mapComponents) + " of " +
                    std::to_string(dataComponents) + " components");
  return notes;
}

MapFit::Report MapFit::Check(vtkFloatArray* map, vtkFloatArray* data)
{
  Report r;
  r.mapComponents = map->GetNumberOfComponents();
  r.dataComponents = data->GetNumberOfComponents();
  // The loop stops at the shorter component count, so extra components of a wider data set are
  // never a difference. An empty name on either side is skipped as unknown.
  if (ComponentNames::HasNames(map) && ComponentNames::HasNames(data))
    for (int c = 0; c < std::min(r.mapComponents, r.dataComponents); ++c) {
      const std::string m = ComponentNames::Name(map, c);
      const std::string d = ComponentNames::Name(data, c);
      if (!m.empty() && !d.empty() && m != d) {
        r.differing = c;
        r.mapName = m;
        r.dataName = d;
        break;
      }
    }
  const DataTransform mapTransform = DataTransform::Get(map);
  const DataTransform dataTransform = DataTransform::Get(data);
  // These cases leave both transform flags false. Too few components or differing names end the
  // check before transforms are compared, and a map without a transform ends it even when the data
  // have one.
  if (!mapTransform.Changes() || r.Narrower() || r.NamesDiffer() ||
      dataTransform.SameSteps(mapTransform))
    return r;
  if (dataTransform.PrefixOf(mapTransform)) {
    r.transformed = true;
    r.transform = mapTransform;
    // The number of steps the data already carry is also the index of the first one to apply. Data
    // without steps give 0, so the whole transform runs.
    r.fromStep = dataTransform.steps.size();
  } else {
    r.otherTransform = true;
  }
  return r;
}

vtkSmartPointer<vtkFloatArray> MapFit::ScanData(const Report& report, vtkFloatArray* data)
{
  // Without a transform to apply, the result is the caller's own array and not a copy, so writing
  // to it would change the data shown.
  if (!report.transformed)
    return data;
  return report.transform.Apply(data, report.fromStep);
}

std::string MapFit::CrowdedNode(const std::vector<int>& winners, int width, int nodes)
{
  // The node limit also rejects a negative count before it is converted to the size of the vector.
  if (nodes < crowdedFromNodes || width < 1)
    return std::string();
  std::vector<long long> counts(static_cast<std::size_t>(nodes), 0);
  // Indices outside the map, such as -1, are dropped here and so are missing from the total: the
  // share is of tuples with a winner.
  for (int w : winners)
    if (w >= 0 && w < nodes)
      ++counts[static_cast<std::size_t>(w)];
  return CrowdedHits(counts, width);
}

std::string MapFit::CrowdedHits(const std::vector<long long>& hits, int width)
{
  if (hits.size() < std::size_t(crowdedFromNodes) || width < 1)
    return std::string();
  long long total = 0;
  for (long long h : hits)
    total += h;
  const auto most = std::max_element(hits.begin(), hits.end());
  // Exactly half is not crowded: 50 hits of 100 give no text, 51 do. More than half also means
  // that no other node can tie for the maximum.
  if (total == 0 || *most * 2 <= total)
    return std::string();
  const int node = static_cast<int>(most - hits.begin());
  // Integer division rounds down, so 925 of 1000 reads 92 %. Node 79 on a map 10 wide is shown as
  // (9, 7), column first.
  const long long percent = *most * 100 / total;
  return std::to_string(percent) + " % of tuples win node (" + std::to_string(node % width) + ", " +
         std::to_string(node / width) + "): are the map and the data in the same units?";
}

std::string MapFit::EmptyTuples(long long count, const std::string& consequence)
{
  if (count <= 0)
    return std::string();
  return std::to_string(count) + (count == 1 ? " tuple has" : " tuples have") +
         " no values: " + consequence;
}

bool MapFit::ShouldAsk(vtkFloatArray* map, vtkFloatArray* data, std::string& question)
{
  // Cleared first, so that a return of false never leaves an earlier question in the caller's
  // string.
  question.clear();
  if (!map || !data)
    return false;
  const Report r = Check(map, data);
  if (!r.NamesDiffer())
    return false;
  std::string text = r.NamesText();
  // NamesText starts with the word "component", so replacing the first character only capitalizes
  // it.
  text[0] = 'C';
  question = text + ": the winners compare different quantities. Render anyway?";
  return true;
}

std::string MapFit::TrainedOn(vtkFloatArray* map)
{
  return DataTransform::Get(map).trainedOn;
}

/*
 * Decides whether a set of cluster values belongs to a map's nodes or to a data set's tuples, and
 * words the refusal when it can't be shown on a map. Fit is judged by shape alone: one component
 * and equal tuple counts. The refusal by names looks the arrays up in the store, searches there
 * for data the set would fit instead, and passes plain counts to the other overload, which builds
 * the text.
 */
#include "data/ClusterSetFit.h"

#include "data/DSContainer.h"
#include "data/LabelSet.h"

#include <vtkFloatArray.h>

namespace {

std::string Quoted(const std::string& name)
{
  return "\"" + name + "\"";
}

std::string Counted(long long count, const char* one, const char* many)
{
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

// A null array fits nothing, so callers may pass a failed lookup straight in.
bool ClusterSetFit::FitsMap(vtkFloatArray* set, vtkFloatArray* som)
{
  return set && som && set->GetNumberOfComponents() == 1 &&
         set->GetNumberOfTuples() == som->GetNumberOfTuples();
}

bool ClusterSetFit::FitsData(vtkFloatArray* set, vtkFloatArray* data)
{
  return set && data && set->GetNumberOfComponents() == 1 &&
         set->GetNumberOfTuples() == data->GetNumberOfTuples();
}

// An empty string means the set fits. Components are checked first, since a set with several could
// still match the node count. A non-empty dataName turns the message into advice on where the set
// can be shown.
std::string ClusterSetFit::MapRefusal(const std::string& setName, long long values, int components,
                                      const std::string& dataName, const std::string& mapName,
                                      long long nodes)
{
  const std::string map =
      "the map " + Quoted(mapName) + " has " + Counted(nodes, "node", "nodes") + ".";
  if (components != 1)
    return "The cluster set " + Quoted(setName) + " has " +
           Counted(components, "component", "components") + ", not one value per node; " + map;
  if (values == nodes)
    return std::string();
  if (!dataName.empty())
    return "The cluster set " + Quoted(setName) + " holds " + Counted(values, "value", "values") +
           ", one per tuple of " + Quoted(dataName) + "; " + map +
           " Show it as labels of the data (Fish colour) or as the majority label per node "
           "(terrain Labels).";
  return "The cluster set " + Quoted(setName) + " holds " + Counted(values, "value", "values") +
         "; " + map + " A cluster set shows one value per node.";
}

std::string ClusterSetFit::MapRefusal(DSContainer* store, const std::string& setName,
                                      const std::string& mapName)
{
  vtkFloatArray* set = store->GetDS(setName);
  vtkFloatArray* som = store->GetDS(mapName);
  // When both are absent, the message names the cluster set.
  if (!set || !som)
    return "No data set " + Quoted(set ? mapName : setName) + " is loaded.";
  // The search for matching data is skipped for several components, as that refusal doesn't use
  // the name.
  return MapRefusal(setName, set->GetNumberOfTuples(), set->GetNumberOfComponents(),
                    set->GetNumberOfComponents() == 1 ? DataOf(store, setName) : std::string(),
                    mapName, som->GetNumberOfTuples());
}

// Several data sets may have the same tuple count, so one whose label name is setName wins
// wherever it stands; otherwise the first that fits in store order is returned, or an empty
// string.
std::string ClusterSetFit::DataOf(DSContainer* store, const std::string& setName)
{
  vtkFloatArray* set = store->GetDS(setName);
  if (!set)
    return std::string();
  std::string first;
  for (int p = 0; p < store->GetNumberOfArrays(); ++p) {
    if (store->GetDSType(p) != DATA || !FitsData(set, store->GetDS(p)))
      continue;
    const std::string name = store->GetDSName(p);
    if (LabelSet::NameFor(name) == setName)
      return name;
    if (first.empty())
      first = name;
  }
  return first;
}

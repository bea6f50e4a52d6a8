#include "scene/SceneChecks.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <vtkFloatArray.h>

#include "data/ClusterSetFit.h"
#include "data/DSContainer.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "glyph/GlyphWrapper.h"
#include "scene/RenderTypes.h"
#include "state/Settings.h"

const char* const SceneChecks::noDataset = "no dataset";

namespace {

std::string Quoted(const std::string& name)
{
  return "\"" + name + "\"";
}

vtkFloatArray* StoredOrRefuse(const std::string& role, const std::string& name)
{
  vtkFloatArray* array = DSContainer::GetMe()->GetDS(name);
  if (!array)
    throw IncompatibleDataException("the " + role + " data set " + Quoted(name) + " is not stored");
  return array;
}

// Every entry is -1 or a component of the array the mapping indexes.
void CheckMapping(const int* mapping, int entries, vtkFloatArray* indexed, const std::string& name)
{
  const int components = indexed->GetNumberOfComponents();
  for (int j = 0; j < entries; ++j) {
    const int c = mapping[j];
    if (c == -1 || (c >= 0 && c < components))
      continue;
    std::ostringstream why;
    why << "glyph parameter " << j << " is mapped to component " << c << ", but " << Quoted(name)
        << " has components 0 to " << components - 1;
    throw IncompatibleDataException(why.str());
  }
}

// Components [0, components) of the first `tuples` tuples must be finite: a
// NaN or infinity there would leave holes in the terrain, fish without a
// place or a plane in the lookup table's NaN colour. `unit` names a tuple.
// On a data set with missing values (MissingValues) a NaN is a missing
// value, which the winner scan leaves out.
void CheckFinite(vtkFloatArray* array, vtkIdType tuples, int components, const std::string& what,
                 const char* unit, bool missing = false)
{
  const float* v = array->GetPointer(0);
  const int width = array->GetNumberOfComponents();
  components = std::min(components, width);
  tuples = std::min(tuples, array->GetNumberOfTuples());
  for (vtkIdType k = 0; k < tuples; ++k)
    for (int c = 0; c < components; ++c) {
      const float x = v[k * width + c];
      if (std::isfinite(x) || (missing && std::isnan(x)))
        continue;
      std::ostringstream why;
      why << what << " has a value that is not a finite number (" << x << ") at " << unit << " "
          << k << ", component " << c;
      throw IncompatibleDataException(why.str());
    }
}

// The components the mapping feeds into fish, each once.
std::vector<int> MappedComponents(const int* mapping, int entries)
{
  std::vector<int> used;
  for (int j = 0; j < entries; ++j)
    if (mapping[j] >= 0 && std::find(used.begin(), used.end(), mapping[j]) == used.end())
      used.push_back(mapping[j]);
  return used;
}

// Tuples of a data set with missing values that hold none in the first
// `components`: no node wins them, no fish shows them. Empty for a data
// set without.
std::vector<bool> WithoutValues(vtkFloatArray* data, int components)
{
  std::vector<bool> none;
  if (!MissingValues::Marked(data) || MissingValues::EmptyTuples(data, components) == 0)
    return none;
  const float* v = data->GetPointer(0);
  const int width = data->GetNumberOfComponents();
  none.resize(static_cast<size_t>(data->GetNumberOfTuples()));
  for (vtkIdType k = 0; k < data->GetNumberOfTuples(); ++k)
    none[static_cast<size_t>(k)] =
        std::all_of(v + k * width, v + k * width + components, [](float x) { return x != x; });
  return none;
}

bool Drawn(const std::vector<bool>& withoutValues, vtkIdType k)
{
  return withoutValues.empty() || !withoutValues[static_cast<size_t>(k)];
}

// Values of tuples [0, tuples) of `array` in the mapped components below
// `limit` must lie in [0, 1]; NaN fails the test as well, but for a missing
// value (a NaN of an array marked as holding them), which a fish shows at
// the parameter's middle.
void CheckRange(vtkFloatArray* array, vtkIdType tuples, const std::vector<int>& used, int limit,
                const std::vector<bool>& withoutValues)
{
  const bool missing = MissingValues::Marked(array);
  const float* v = array->GetPointer(0);
  const int width = array->GetNumberOfComponents();
  for (vtkIdType k = 0; k < tuples; ++k)
    for (int c : used) {
      if (!Drawn(withoutValues, k))
        break;
      if (c >= limit)
        continue;
      const float x = v[k * width + c];
      if (missing && std::isnan(x))
        continue;
      if (!(x >= 0.0f && x <= 1.0f))
        throw ValuesOutOfRangeException();
    }
}

// With display scaling any finite value is fine: the mapped components of
// the first `tuples` tuples below `limit` must be finite, or missing.
void CheckMappedFinite(vtkFloatArray* array, vtkIdType tuples, const std::vector<int>& used,
                       int limit, const std::string& what, const std::vector<bool>& withoutValues)
{
  const bool missing = MissingValues::Marked(array);
  const float* v = array->GetPointer(0);
  const int width = array->GetNumberOfComponents();
  tuples = std::min(tuples, array->GetNumberOfTuples());
  for (vtkIdType k = 0; k < tuples; ++k)
    for (int c : used) {
      if (!Drawn(withoutValues, k))
        break;
      if (c >= limit || c >= width || std::isfinite(v[k * width + c]) ||
          (missing && std::isnan(v[k * width + c])))
        continue;
      std::ostringstream why;
      why << what << " has a value that is not a finite number (" << v[k * width + c]
          << ") at tuple " << k << ", component " << c;
      throw IncompatibleDataException(why.str());
    }
}

// The terrain's and the fish colour's data sets: a cluster set with one
// value per node for the cluster plane, a labels set with one value per
// tuple of the data for the labels, data above the map for hits and node
// error. Each refusal names what is missing and where to choose it.
void CheckTerrainAndLabels(Settings* set, DSContainer* store, const std::string& somName)
{
  const int type = set->getVisType();
  const int terrain = set->getGridType();
  const std::string map = Quoted(somName);
  if (terrain < 0 || terrain >= Settings::terrainTypes) {
    std::ostringstream why;
    why << "the terrain type " << terrain << " is not one of 0 to " << Settings::terrainTypes - 1;
    throw IncompatibleDataException(why.str());
  }
  if (terrain == Settings::ClusterPlane) {
    const std::string cluster = set->getClusterDS();
    if (cluster == SceneChecks::noDataset)
      throw IncompatibleDataException(
          "the terrain \"Cluster\" needs a cluster set with one value per node of the map " + map +
          ", and none is chosen: choose one as \"Cluster Data used for Ground Coloring\" (or "
          "--cluster), or another terrain");
    StoredOrRefuse("cluster", cluster);
    const std::string refusal = ClusterSetFit::MapRefusal(store, cluster, somName);
    if (!refusal.empty())
      throw IncompatibleDataException(refusal);
  }
  const std::string labels = set->getLabelsDS();
  const bool withLabels = labels != SceneChecks::noDataset;
  const bool aboveMap = type == 1 || type == 2;
  if (withLabels && aboveMap) {
    vtkFloatArray* data = StoredOrRefuse("data", set->getDataset());
    vtkFloatArray* array = StoredOrRefuse("labels", labels);
    if (!ClusterSetFit::FitsData(array, data)) {
      std::ostringstream why;
      why << "the labels set " << Quoted(labels) << " holds " << array->GetNumberOfTuples()
          << " values of " << array->GetNumberOfComponents() << " component(s), but the data set "
          << Quoted(set->getDataset()) << " has " << data->GetNumberOfTuples()
          << " tuples: labels have one value per tuple";
      throw IncompatibleDataException(why.str());
    }
    if (!LabelTexts::Has(array))
      throw IncompatibleDataException("the labels set " + Quoted(labels) +
                                      " carries no label texts: labels name each tuple's class");
  }
  const bool needLabels =
      terrain == Settings::LabelsTerrain || set->getFishColour() == Settings::ColourByLabels;
  if (needLabels && !aboveMap)
    throw IncompatibleDataException(
        std::string(terrain == Settings::LabelsTerrain ? "the terrain \"Labels\""
                                                       : "the fish colour by labels") +
        " needs data above the map (\"data above SOM\"), whose tuples carry the labels");
  if (needLabels && !withLabels)
    throw IncompatibleDataException(
        std::string(terrain == Settings::LabelsTerrain ? "the terrain \"Labels\""
                                                       : "the fish colour by labels") +
        " needs a labels set of the data set " + Quoted(set->getDataset()) +
        " (one value per tuple), and none is chosen: choose one as \"Fish colour\" (or "
        "--labels)");
  if ((terrain == Settings::HitsTerrain || terrain == Settings::NodeErrorTerrain) && !aboveMap)
    throw IncompatibleDataException(
        std::string("the terrain \"") + (terrain == Settings::HitsTerrain ? "Hits" : "Node error") +
        "\" needs data above the map (\"data above SOM\"): it counts the tuples each node wins");
}

} // namespace

void SceneChecks::CheckRecord(Settings* set)
{
  const int type = set->getVisType();
  if (type < 0 || type > 2)
    return;

  DSContainer* store = DSContainer::GetMe();
  const std::string somName = set->getSomDS();
  vtkFloatArray* som = StoredOrRefuse("SOM", somName);
  const int w = store->GetSOMwidth(somName);
  const int h = store->GetSOMheight(somName);
  if (w <= 0 || h <= 0 || som->GetNumberOfTuples() != static_cast<vtkIdType>(w) * h) {
    std::ostringstream why;
    why << "the SOM " << Quoted(somName) << " has " << som->GetNumberOfTuples()
        << " tuples for a map of " << w << " x " << h << " nodes";
    throw IncompatibleDataException(why.str());
  }
  const int somComponents = som->GetNumberOfComponents();
  // The terrain takes every component of every node.
  CheckFinite(som, som->GetNumberOfTuples(), somComponents, "the SOM " + Quoted(somName), "node");

  CheckTerrainAndLabels(set, store, somName);
  if (set->getGridType() == 2 && set->getClusterDS() != noDataset) {
    vtkFloatArray* cluster = StoredOrRefuse("cluster", set->getClusterDS());
    CheckFinite(cluster, static_cast<vtkIdType>(w) * h, cluster->GetNumberOfComponents(),
                "the cluster data set " + Quoted(set->getClusterDS()), "node");
  }

  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  const int entries = gtype == FISH ? GlyphWrapper::GetNumberOfParameters(gtype) : 0;
  if (set->getMapDim() < entries) {
    std::ostringstream why;
    why << "the mapping has " << set->getMapDim() << " entries for " << entries
        << " glyph parameters";
    throw IncompatibleDataException(why.str());
  }
  const int* mapping = set->getMapping();

  vtkFloatArray* data = nullptr;
  std::string dataName;
  if (type >= 1) {
    dataName = set->getDataset();
    data = StoredOrRefuse("data", dataName);
    if (data->GetNumberOfComponents() < somComponents) {
      std::ostringstream why;
      why << "the data set " << Quoted(dataName) << " has " << data->GetNumberOfComponents()
          << " components, fewer than the " << somComponents << " of the SOM " << Quoted(somName);
      throw IncompatibleDataException(why.str());
    }
    // The fish's places come from the components the data shares with the SOM.
    CheckFinite(data, data->GetNumberOfTuples(), somComponents, "the data set " + Quoted(dataName),
                "tuple", MissingValues::Marked(data));
  }
  // Tuples with no values are drawn nowhere: their fish values do not count.
  const std::vector<bool> withoutValues =
      type >= 1 ? WithoutValues(data, somComponents) : std::vector<bool>();

  const std::vector<int> used = MappedComponents(mapping, entries);
  // Scaled for display, values in any units reach the fish in [0, 1].
  const bool scaled = set->getDisplayScaling();
  auto checkValues = [&](vtkFloatArray* array, vtkIdType tuples, int limit, const std::string& what,
                         const std::vector<bool>& skipped = {}) {
    if (scaled)
      CheckMappedFinite(array, tuples, used, limit, what, skipped);
    else
      CheckRange(array, tuples, used, limit, skipped);
  };
  if (type == 0) {
    CheckMapping(mapping, entries, som, somName);
    checkValues(som, som->GetNumberOfTuples(), somComponents, "the SOM " + Quoted(somName));
  } else if (type == 1) {
    CheckMapping(mapping, entries, data, dataName);
    checkValues(data, data->GetNumberOfTuples(), data->GetNumberOfComponents(),
                "the data set " + Quoted(dataName), withoutValues);
    // The prototype fish take the SOM's components; the rest are not data.
    checkValues(som, som->GetNumberOfTuples(), somComponents, "the SOM " + Quoted(somName));
  } else {
    const std::string extraName = set->getMappingDataset();
    vtkFloatArray* extra = StoredOrRefuse("extra", extraName);
    if (extra->GetNumberOfTuples() < data->GetNumberOfTuples()) {
      std::ostringstream why;
      why << "the extra data set " << Quoted(extraName) << " has " << extra->GetNumberOfTuples()
          << " tuples, fewer than the " << data->GetNumberOfTuples() << " of the data set "
          << Quoted(dataName);
      throw IncompatibleDataException(why.str());
    }
    CheckMapping(mapping, entries, extra, extraName);
    checkValues(extra, data->GetNumberOfTuples(), extra->GetNumberOfComponents(),
                "the extra data set " + Quoted(extraName), withoutValues);
  }
}

/*
 * Turns a pick into lines of text for a fish, a terrain point or nothing. Describe chooses the
 * branch and trims the result, while the helpers append to one shared string stream. Which tuple,
 * node and mapping apply comes from the pick and the SceneContents, but component values, names
 * and labels are looked up in DSContainer at the time of the call. A data set may therefore have
 * gone or shrunk since the scene was built, so lookups are checked and a lost tuple gives a
 * message instead of values.
 */
#include "scene/PickReport.h"

#include "scene/CountText.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include <vtkFloatArray.h>

#include "data/ComponentNames.h"
#include "data/DSContainer.h"
#include "data/LabelTexts.h"
#include "data/DataTransform.h"
#include "data/MissingValues.h"
#include "data/TupleNames.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Grid.h"
#include "scene/SceneContents.h"
#include "scene/ScenePicker.h"

namespace {

// Six significant digits, with an exponent for large or small values: 1234567 becomes 1.23457e+06.
// The longest such text fits easily in the 32 characters.
std::string Number(double v)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Node(const ScenePick& pick)
{
  std::ostringstream out;
  out << "node (" << pick.column << ", " << pick.row << "), node " << pick.node;
  return out.str();
}

// Every component of tuple `tuple` of `array` as "label: value"; with
// `mapping`, the components it shows are marked with their parameters.
void Components(std::ostringstream& out, vtkFloatArray* array, vtkIdType tuple,
                const SceneContents* marked)
{
  const int components = array->GetNumberOfComponents();
  // NaN reads as "missing" only in an array marked as having missing values; in others it is
  // printed as the number it is.
  const bool missing = MissingValues::Marked(array);
  for (int c = 0; c < components; ++c) {
    const double v = array->GetComponent(tuple, c);
    out << ComponentNames::Label(array, c) << ": "
        << (missing && std::isnan(v) ? "missing" : Number(v));
    // Entry j of the mapping holds the component that fish parameter j shows. Several parameters
    // may share a component: if entries 0 and 3 are both 2, component 2 lists parameters 0 and 3,
    // separated by a comma.
    if (marked) {
      std::string shown;
      for (size_t j = 0; j < marked->mapping.size(); ++j)
        if (marked->mapping[j] == c)
          shown += (shown.empty() ? "" : ", ") + std::to_string(j) + " " +
                   GlyphWrapper::GetParameterName(FISH, static_cast<int>(j), marked->hsi);
      if (!shown.empty())
        out << "   [" << shown << "]";
    }
    out << "\n";
  }
}

// The stored data set `name` if it still has tuple `tuple`; null otherwise,
// with a line saying so.
vtkFloatArray* Stored(std::ostringstream& out, const std::string& name, vtkIdType tuple)
{
  vtkFloatArray* array = DSContainer::GetMe()->GetDS(name);
  // The tuple index dates from when the scene was built, so it is checked against the array's
  // present length.
  if (!array || tuple < 0 || tuple >= array->GetNumberOfTuples()) {
    out << "(\"" << name << "\" no longer holds this tuple)\n";
    return nullptr;
  }
  return array;
}

// Euclidean distance over the SOM's components from tuple `tuple` of
// `data` (in the map's units when the scene found its winners so) to
// prototype `node`, over the present components scaled by components /
// present components as the winners were found; negative when either is
// missing or nothing is present.
double Distance(vtkFloatArray* data, vtkIdType tuple, const std::string& somName, int node,
                const SceneContents& scene)
{
  vtkFloatArray* som = DSContainer::GetMe()->GetDS(somName);
  // Data wider than the SOM is fine, as only the SOM's components are compared. The tuple index is
  // not checked here: callers pass an array from Stored, which is null if the tuple is gone.
  if (!data || !som || node < 0 || node >= som->GetNumberOfTuples() ||
      data->GetNumberOfComponents() < som->GetNumberOfComponents())
    return -1;
  const int width = data->GetNumberOfComponents();
  // The whole row is copied, not just the SOM's components, because the transform steps below take
  // the full width. They change this copy and leave the stored data as it is.
  std::vector<float> values(static_cast<size_t>(width));
  for (int c = 0; c < width; ++c)
    values[static_cast<size_t>(c)] = static_cast<float>(data->GetComponent(tuple, c));
  // Steps before scanFromStep are left out; the rest run in order on this single row.
  if (scene.scanTransform)
    for (size_t s = scene.scanFromStep; s < scene.scanTransform->steps.size(); ++s)
      DataTransform::ApplyStep(scene.scanTransform->steps[s], values.data(), 1, width);
  const bool missing = MissingValues::Marked(data);
  const int components = som->GetNumberOfComponents();
  double sum = 0;
  int present = 0;
  for (int c = 0; c < components; ++c) {
    if (missing && std::isnan(values[static_cast<size_t>(c)]))
      continue;
    const double d = double(values[static_cast<size_t>(c)]) - som->GetComponent(node, c);
    sum += d * d;
    ++present;
  }
  // Without a present component the scaling below would divide by zero.
  if (present == 0)
    return -1;
  // With 4 components, one of them missing, and squares adding up to 3, this gives sqrt(3 * 4 / 3)
  // = 2. With none missing the factor is 1 and this is the plain distance.
  return std::sqrt(sum * components / present);
}

// How many of the tuples the node and the scene stand for their fish show.
void Shown(std::ostringstream& out, const SceneContents& scene, int node)
{
  out << "node: showing " << CountText(scene.TuplesShownAt(node)) << " of "
      << CountText(scene.TuplesWon(node)) << " tuples\n";
  out << "scene: showing " << CountText(scene.TuplesShown()) << " of "
      << CountText(scene.TuplesWonInAll()) << " tuples\n";
}

// Works for fish made from the SOM and from the data; the label, name and distance lines are for
// data fish only. The order of calls shapes the text: Stored writes its message just after the
// node line, and its null result then suppresses the distance and the values.
void DescribeFish(std::ostringstream& out, const ScenePick& pick, const SceneContents& scene)
{
  const FishRef& fish = pick.fish;
  const bool fromSom = fish.kind != FishRef::DataFish;
  const std::string name = fromSom ? scene.som : scene.data;
  out << (fish.kind == FishRef::NodeGlyph  ? "A SOM node's glyph"
          : fish.kind == FishRef::DataFish ? "A data tuple's fish"
                                           : "A node's prototype fish")
      << "\n";
  out << "data set: " << name << "\n";
  out << "tuple " << fish.tuple << "\n";
  if (!fromSom && !scene.labels.empty()) {
    // The tuple's class, from the data's labels set.
    vtkFloatArray* labels = DSContainer::GetMe()->GetDS(scene.labels);
    std::string text;
    // The labels set is matched by tuple index. If it is gone or too short, or the value has no
    // text, the label reads "none".
    if (labels && fish.tuple >= 0 && fish.tuple < labels->GetNumberOfTuples())
      text = LabelTexts::TextOf(labels, labels->GetValue(fish.tuple));
    out << "label: " << (text.empty() ? "none" : text) << "\n";
  }
  vtkFloatArray* array = DSContainer::GetMe()->GetDS(name);
  // R's row names, pandas' index: the tuple's name in the file.
  if (!fromSom && array && fish.tuple < array->GetNumberOfTuples() && TupleNames::Has(array))
    out << "name: " << TupleNames::Name(array, fish.tuple) << "\n";
  out << Node(pick) << "\n";
  array = Stored(out, name, fish.tuple);
  if (!fromSom) {
    const double d = Distance(array, fish.tuple, scene.som, pick.node, scene);
    // This drops the -1 of a distance that could not be computed, and NaN too, since NaN fails the
    // comparison.
    if (d >= 0)
      out << "distance to the node's prototype: " << Number(d) << "\n";
  }
  if (scene.visType == 1 || scene.visType == 2)
    Shown(out, scene, pick.node);
  out << "\n";
  // With visType 2 the mapping refers to components of the extra data set, so the tuple's own
  // values are listed without marks and the extra ones with them.
  if (scene.visType == 2) {
    // The fish shows the extra data set's tuple of the same index.
    if (array) {
      out << "tuple " << fish.tuple << " of " << name << ":\n";
      Components(out, array, fish.tuple, nullptr);
      out << "\n";
    }
    out << "the fish shows tuple " << fish.tuple << " of " << scene.extra << ":\n";
    if (vtkFloatArray* extra = Stored(out, scene.extra, fish.tuple))
      Components(out, extra, fish.tuple, &scene);
  } else if (array) {
    Components(out, array, fish.tuple, &scene);
  }
}

// Describes the node nearest to the picked point, so every figure belongs to that node and not to
// the exact spot. The grid may be null, which leaves out only the quantity line.
void DescribeTerrain(std::ostringstream& out, const ScenePick& pick, const SceneContents& scene,
                     const Grid* grid)
{
  out << "The terrain\n";
  out << "nearest " << Node(pick) << "\n";
  double value = 0;
  std::string text;
  // A node's text takes precedence over its number; if the grid has neither, no quantity line is
  // written.
  if (grid && grid->GetNodeText(pick.column, pick.row, text))
    out << grid->GetQuantityName() << ": " << text << "\n";
  else if (grid && grid->GetNodeQuantity(pick.column, pick.row, value))
    out << grid->GetQuantityName() << ": " << Number(value) << "\n";
  const size_t node = static_cast<size_t>(pick.node);
  const NodeStatistics::Labels& labels = scene.nodeLabels;
  // A negative node turns into a huge index in the cast above, so the sign is tested on the
  // original value before any indexing.
  if (!labels.texts.empty() && pick.node >= 0 && node < labels.counts.size()) {
    // A node beyond the end of nodeHits counts as having no hits.
    const long long hits = node < scene.nodeHits.size() ? scene.nodeHits[node] : 0;
    out << "labels: " << NodeStatistics::CountsText(labels, pick.node, hits) << "\n";
    // On a mixed node, majority still holds the index of one label, the one whose colour the
    // terrain takes.
    if (labels.mixed[node])
      out << "mixed: no single label wins; the terrain shows "
          << labels.texts[static_cast<size_t>(labels.majority[node])]
          << ", the first in order of appearance\n";
  }
  if (scene.visType == 1 || scene.visType == 2) {
    out << "wins " << scene.TuplesWon(pick.node) << " of the tuples of " << scene.data << "\n";
    Shown(out, scene, pick.node);
  } else
    out << "wins no tuples: the scene shows the SOM alone\n";
}

} // namespace

std::string PickReport::Describe(const ScenePick& pick, const SceneContents& scene,
                                 const Grid* grid)
{
  std::ostringstream out;
  if (pick.what == ScenePick::Fish)
    DescribeFish(out, pick, scene);
  else if (pick.what == ScenePick::Terrain)
    DescribeTerrain(out, pick, scene, grid);
  else
    out << Hint();
  std::string text = out.str();
  // The branches end their lines, and sometimes a whole section, with line ends. Without this a
  // lost tuple's report would finish in blank lines.
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

const char* PickReport::Hint()
{
  // A string literal, so the pointer stays valid for the whole run and must not be freed.
  return "Click a fish or the terrain to see its values.";
}

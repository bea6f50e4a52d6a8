#include "scene/SceneLegend.h"

#include "scene/CountText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <vtkActor.h>
#include <vtkAlgorithm.h>
#include <vtkCoordinate.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include "data/ComponentNames.h"
#include "data/DSContainer.h"
#include "scene/DisplayScaling.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Grid.h"
#include "state/Settings.h"

namespace {

const double textColour[3] = {0.95, 0.95, 0.95};
// The colour bar's place in the view, as fractions of its width.
const double barLeft = 0.5;
const double barWidth = 0.4;

void StyleText(vtkTextProperty* text, int points)
{
  text->SetFontFamilyToArial();
  text->SetFontSize(points);
  text->SetColor(textColour[0], textColour[1], textColour[2]);
  text->SetShadow(1);
  text->BoldOff();
  text->ItalicOff();
}

// The terrain's value for each node, as its mapper colours them: the point
// scalars of the surface the pipeline starts from (one point per node).
vtkDataArray* NodeScalars(vtkActor* terrain, vtkIdType nodes)
{
  vtkMapper* mapper = terrain ? terrain->GetMapper() : nullptr;
  if (!mapper)
    return nullptr;
  vtkAlgorithm* filter = mapper;
  for (int depth = 0; depth < 32; ++depth) {
    if (filter->GetNumberOfInputPorts() < 1 || filter->GetNumberOfInputConnections(0) < 1)
      return nullptr;
    auto* input = vtkDataSet::SafeDownCast(filter->GetInputDataObject(0, 0));
    if (input && input->GetNumberOfPoints() == nodes) {
      vtkDataArray* scalars = input->GetPointData()->GetScalars();
      return scalars && scalars->GetNumberOfTuples() == nodes ? scalars : nullptr;
    }
    vtkAlgorithm* up = filter->GetInputAlgorithm(0, 0);
    if (!up || up->GetNumberOfInputPorts() < 1)
      return nullptr;
    filter = up;
  }
  return nullptr;
}

// The value the lookup table colours for tuple n.
double LookedUp(vtkLookupTable* table, vtkDataArray* scalars, vtkIdType n)
{
  const int components = scalars->GetNumberOfComponents();
  if (components > 1 && table->GetVectorMode() == vtkScalarsToColors::MAGNITUDE) {
    double sum = 0.0;
    for (int c = 0; c < components; ++c)
      sum += scalars->GetComponent(n, c) * scalars->GetComponent(n, c);
    return std::sqrt(sum);
  }
  const int c = std::min(std::max(table->GetVectorComponent(), 0), components - 1);
  return scalars->GetComponent(n, c);
}

std::string Number(int v)
{
  return std::to_string(v);
}

// As the colour bar labels its values.
std::string Value(float v)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", static_cast<double>(v));
  return text;
}

} // namespace

SceneLegend::SceneLegend()
    : overlay(vtkSmartPointer<vtkRenderer>::New()), key(vtkSmartPointer<vtkTextActor>::New()),
      bar(vtkSmartPointer<vtkScalarBarActor>::New()), title(vtkSmartPointer<vtkTextActor>::New()),
      barTable(vtkSmartPointer<vtkLookupTable>::New())
{
  StyleText(key->GetTextProperty(), 14);
  key->GetTextProperty()->SetJustificationToLeft();
  key->GetTextProperty()->SetVerticalJustificationToTop();
  key->GetTextProperty()->SetBackgroundColor(0.0, 0.0, 0.0);
  key->GetTextProperty()->SetBackgroundOpacity(0.35);
  key->GetTextProperty()->SetFrame(0);
  key->SetTextScaleModeToNone();
  key->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
  key->SetPosition(0.015, 0.985);
  key->SetPickable(false);

  bar->SetLookupTable(barTable);
  bar->SetOrientationToHorizontal();
  bar->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
  // Room at the right for half of the last label.
  bar->SetPosition(barLeft, 0.015);
  bar->SetWidth(barWidth);
  bar->SetHeight(0.11);
  bar->SetNumberOfLabels(3);
  bar->SetLabelFormat("%.4g");
  bar->UnconstrainedFontSizeOn();
  bar->SetBarRatio(0.3);
  bar->SetTextPositionToPrecedeScalarBar();
  bar->SetMaximumNumberOfColors(256);
  StyleText(bar->GetTitleTextProperty(), 14);
  bar->SetTitle("");
  StyleText(title->GetTextProperty(), 14);
  title->GetTextProperty()->SetJustificationToCentered();
  title->GetTextProperty()->SetVerticalJustificationToBottom();
  title->SetTextScaleModeToNone();
  title->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
  title->SetPosition(barLeft + barWidth / 2, 0.015 + 0.11);
  title->SetPickable(false);
  StyleText(bar->GetLabelTextProperty(), 12);
  bar->GetAnnotationTextProperty()->ShallowCopy(bar->GetLabelTextProperty());
  bar->SetPickable(false);

  for (auto& mark : marks) {
    mark = vtkSmartPointer<vtkTextActor>::New();
    StyleText(mark->GetTextProperty(), 13);
    mark->GetTextProperty()->SetJustificationToCentered();
    mark->GetTextProperty()->SetVerticalJustificationToCentered();
    mark->GetTextProperty()->BoldOn();
    mark->SetTextScaleModeToNone();
    mark->GetPositionCoordinate()->SetCoordinateSystemToWorld();
    mark->SetPickable(false);
  }
  overlay->SetLayer(1);
  overlay->InteractiveOff();
  overlay->AddViewProp(key);
  overlay->AddViewProp(bar);
  overlay->AddViewProp(title);
  for (auto& mark : marks)
    overlay->AddViewProp(mark);
  Clear();
}

SceneLegend::~SceneLegend() = default;

void SceneLegend::Attach(vtkRenderWindow* window, vtkRenderer* sceneRenderer)
{
  scene = sceneRenderer;
  if (window->GetNumberOfLayers() < 2)
    window->SetNumberOfLayers(2);
  overlay->SetActiveCamera(scene->GetActiveCamera());
  window->AddRenderer(overlay);
}

vtkRenderer* SceneLegend::GetOverlay() const
{
  return overlay;
}

vtkLookupTable* SceneLegend::GetBarTable() const
{
  return barTable;
}

vtkScalarBarActor* SceneLegend::GetColourBar() const
{
  return bar;
}

vtkTextActor* SceneLegend::GetKey() const
{
  return key;
}

std::vector<std::string> SceneLegend::KeyLines(Settings* set)
{
  return KeyLines(set, nullptr);
}

std::vector<std::string> SceneLegend::KeyLines(Settings* set, const DisplayScaling* scaling)
{
  std::vector<std::string> lines;
  if (!set || set->getVisType() < 0 || set->getVisType() > 2)
    return lines;
  const std::string names[3] = {set->getSomDS(), set->getDataset(), set->getMappingDataset()};
  vtkFloatArray* indexed = DSContainer::GetMe()->GetDS(names[set->getVisType()]);
  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  const int entries = std::min(set->getMapDim(), GlyphWrapper::GetNumberOfParameters(gtype));
  const bool hsi = gtype == FISH && set->getHSI();
  for (int j = 0; j < entries; ++j) {
    const int c = set->getMapping(j);
    if (c < 0)
      continue;
    lines.push_back(GlyphWrapper::GetParameterName(gtype, j, hsi) + " " + Number(j) + " <- " +
                    ComponentNames::Label(indexed, c));
    float lo = 0.0f, hi = 0.0f;
    if (scaling && scaling->Range(c, lo, hi))
      lines.back() += ": " + Value(lo) + " to " + Value(hi);
  }
  // The colour parameters, mapped or at their defaults, read another way.
  if (hsi)
    lines.push_back("fish colours: hue/saturation/intensity");
  return lines;
}

void SceneLegend::Clear()
{
  keyLines.clear();
  barTitle.clear();
  key->SetInput("");
  barShown = false;
  marksShown = false;
  ApplyVisibility();
}

void SceneLegend::Refresh(Settings* set, Grid* grid, vtkActor* terrain,
                          const DisplayScaling* scaling)
{
  Clear();
  if (scene)
    overlay->SetActiveCamera(scene->GetActiveCamera());
  keyLines = KeyLines(set, scaling);
  std::string text;
  for (const std::string& line : keyLines)
    text += (text.empty() ? "" : "\n") + line;
  key->SetInput(text.c_str());

  double range[2];
  if (grid && grid->GetQuantityRange(range)) {
    barTitle = grid->GetQuantityName();
    title->SetInput(barTitle.c_str());
    BuildBarTable(grid, terrain);
    barShown = true;

    const int last[2] = {grid->GetColumns() - 1, grid->GetRows() - 1};
    const int corner[3][2] = {{0, 0}, {last[0], 0}, {0, last[1]}};
    const std::string texts[3] = {"(0, 0)", "column " + Number(last[0]), "row " + Number(last[1])};
    // A little outside the corner, so that the fish there stay visible and
    // the text stays in view with the terrain.
    const double d = std::max(grid->GetNodeDist(), 1.0f) * 0.25;
    const double away[3][2] = {{-d, -d}, {d, -d}, {-d, d}};
    for (int m = 0; m < 3; ++m) {
      double xyz[3];
      grid->GetNodePosition(corner[m][0], corner[m][1], xyz);
      marks[m]->SetInput(texts[m].c_str());
      marks[m]->GetPositionCoordinate()->SetValue(xyz[0] + away[m][0], xyz[1], xyz[2] + away[m][1]);
    }
    marksShown = true;
  }

  ApplyVisibility();
}

void SceneLegend::SetShownTuples(long long shown, long long total)
{
  if (shown >= total)
    return;
  keyLines.push_back("showing " + CountText(shown) + " of " + CountText(total) + " tuples");
  std::string text;
  for (const std::string& line : keyLines)
    text += (text.empty() ? "" : "\n") + line;
  key->SetInput(text.c_str());
  ApplyVisibility();
}

void SceneLegend::AddNotes(const std::vector<std::string>& notes)
{
  if (notes.empty())
    return;
  keyLines.insert(keyLines.end(), notes.begin(), notes.end());
  std::string text;
  for (const std::string& line : keyLines)
    text += (text.empty() ? "" : "\n") + line;
  key->SetInput(text.c_str());
  ApplyVisibility();
}

void SceneLegend::BuildBarTable(Grid* grid, vtkActor* terrain)
{
  vtkLookupTable* source = grid->GetLookupTable();
  indexedBar = false;
  bar->SetTitle("");
  double range[2] = {0.0, 1.0};
  grid->GetQuantityRange(range);
  if (!source) {
    barTable->SetRange(range[0], std::max(range[1], range[0] + 1e-9));
    barTable->Build();
    return;
  }
  source->Build();
  barTable->DeepCopy(source);
  // A categorical palette names its colours itself, by annotations above
  // the swatches; the bar then lays out its own title, below them.
  indexedBar = source->GetIndexedLookup() != 0;
  bar->SetTitle(indexedBar ? barTitle.c_str() : "");
  if (indexedBar)
    return;

  // The bar runs over the quantity's range; its colours are those the
  // terrain's mapper gives the scalars found at the lowest and highest node
  // (and linearly between, as scalars and quantity are related linearly).
  const int columns = grid->GetColumns();
  const int rows = grid->GetRows();
  vtkDataArray* scalars = NodeScalars(terrain, static_cast<vtkIdType>(columns) * rows);
  vtkMapper* mapper = terrain ? terrain->GetMapper() : nullptr;
  if (scalars && mapper) {
    vtkIdType low = 0, high = 0;
    double lowValue = 0.0, highValue = 0.0;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        double q = 0.0;
        if (!grid->GetNodeQuantity(i, j, q))
          continue;
        const vtkIdType n = static_cast<vtkIdType>(j) * columns + i;
        if (n == 0 || q < lowValue) {
          low = n;
          lowValue = q;
        }
        if (n == 0 || q > highValue) {
          high = n;
          highValue = q;
        }
      }
    vtkNew<vtkLookupTable> shown;
    shown->DeepCopy(source);
    const double* mapped =
        mapper->GetUseLookupTableScalarRange() ? source->GetRange() : mapper->GetScalarRange();
    shown->SetRange(mapped[0], mapped[1]);
    const double s0 = LookedUp(shown, scalars, low);
    const double s1 = LookedUp(shown, scalars, high);
    const int colours = 256;
    barTable->SetNumberOfTableValues(colours);
    for (int k = 0; k < colours; ++k) {
      double rgba[4];
      shown->GetColor(s0 + (s1 - s0) * k / (colours - 1), rgba);
      rgba[3] = shown->GetOpacity(s0 + (s1 - s0) * k / (colours - 1));
      barTable->SetTableValue(k, rgba);
    }
  }
  barTable->SetScaleToLinear();
  // A flat quantity still gets a bar; both ends then read the one value.
  const double span = std::max(std::abs(range[0]), std::abs(range[1])) * 1e-6 + 1e-12;
  barTable->SetRange(range[0], range[1] > range[0] ? range[1] : range[0] + span);
}

void SceneLegend::SetVisible(bool on)
{
  visible = on;
  ApplyVisibility();
}

void SceneLegend::ApplyVisibility()
{
  key->SetVisibility(visible && !keyLines.empty());
  bar->SetVisibility(visible && barShown);
  title->SetVisibility(visible && barShown && !indexedBar);
  for (auto& mark : marks)
    mark->SetVisibility(visible && marksShown);
}

std::vector<std::string> SceneLegend::GetMarkTexts() const
{
  std::vector<std::string> texts;
  if (!marksShown)
    return texts;
  for (const auto& mark : marks)
    texts.push_back(mark->GetInput() ? mark->GetInput() : "");
  return texts;
}

std::vector<double> SceneLegend::GetMarkPositions() const
{
  std::vector<double> xyz;
  if (!marksShown)
    return xyz;
  for (const auto& mark : marks) {
    const double* p = mark->GetPositionCoordinate()->GetValue();
    xyz.insert(xyz.end(), p, p + 3);
  }
  return xyz;
}

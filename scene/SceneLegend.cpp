/*
 * Draws the legend over the scene in a renderer of its own on layer 1: the key of the mapping, the
 * terrain's colour bar, the fish labels with their swatches, and marks at map corners. Refresh
 * empties it and refills key, bar and marks for a record; SetShownTuples, AddNotes and
 * SetFishLabels add to that, so they must come after it. They leave flags and lists that
 * ApplyVisibility turns into visible actors. When the overlay starts a frame, Arrange measures the
 * texts in pixels, shrinks the type where boxes meet and leaves out marks without room.
 */
#include "scene/SceneLegend.h"

#include "scene/CountText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkAlgorithm.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCommand.h>
#include <vtkCoordinate.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>
#include <vtkVariant.h>

#include "data/ComponentNames.h"
#include "data/DSContainer.h"
#include "scene/DisplayScaling.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Grid.h"
#include "scene/LabelPalette.h"
#include "state/Settings.h"

namespace {

const double textColour[3] = {0.95, 0.95, 0.95};
// The colour bar's place in the view, as fractions of its width.
const double barLeft = 0.5;
// With barLeft this spans 0.5 to 0.9 of the width. The constructor places the bar by these numbers
// and Arrange works out its box from them, so both follow a change here.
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
  // Climbs from the mapper along the first input of each filter, past surfaces whose point count
  // differs from the node count. The 32 steps bound the climb.
  for (int depth = 0; depth < 32; ++depth) {
    if (filter->GetNumberOfInputPorts() < 1 || filter->GetNumberOfInputConnections(0) < 1)
      return nullptr;
    auto* input = vtkDataSet::SafeDownCast(filter->GetInputDataObject(0, 0));
    // The first data set with one point per node decides: if its scalars are missing or of another
    // length the answer is null, without looking further up.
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
  // In magnitude mode a tuple (3, 4) gives 5. Otherwise one component counts, clamped to those
  // there are: component 5 of a three-component array reads component 2, and -1 reads component 0.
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

// The font sizes of the key and the label entries, before they shrink to fit.
const int keyPoints = 14;

// The box a text takes as it is drawn now.
SceneLegend::Box TextBox(vtkTextActor* text, vtkViewport* view)
{
  SceneLegend::Box box;
  // A hidden or empty text takes no room; callers recognise its box by Empty().
  if (!text->GetVisibility() || !text->GetInput() || !*text->GetInput())
    return box;
  // The box around the text's anchor, which stands where its position is.
  double b[4];
  text->GetBoundingBox(view, b);
  const double* at = text->GetPositionCoordinate()->GetComputedDoubleDisplayValue(view);
  box.x0 = at[0] + b[0];
  box.x1 = at[0] + b[1];
  box.y0 = at[1] + b[2];
  box.y1 = at[1] + b[3];
  return box;
}

SceneLegend::Box Unite(SceneLegend::Box a, const SceneLegend::Box& b)
{
  // An empty box must not lend its coordinates, or the union would stretch to a place where
  // nothing is drawn.
  if (a.Empty())
    return b;
  if (b.Empty())
    return a;
  a.x0 = std::min(a.x0, b.x0);
  a.y0 = std::min(a.y0, b.y0);
  a.x1 = std::max(a.x1, b.x1);
  a.y1 = std::max(a.y1, b.y1);
  return a;
}

// As the colour bar labels its values.
std::string Value(float v)
{
  // Four significant digits: 0.123456 reads 0.1235 and 12345.6 reads 1.235e+04, so 32 characters
  // hold any float.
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
  // Without text scaling the font size set is the size drawn, which the shrinking in Arrange
  // relies on.
  key->SetTextScaleModeToNone();
  key->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
  // Anchored by its top left corner, so that further lines grow downwards into the window.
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
  // The bar's own title stays empty unless the palette is indexed; the separate title actor names
  // the quantity otherwise.
  bar->SetTitle("");
  StyleText(title->GetTextProperty(), 14);
  title->GetTextProperty()->SetJustificationToCentered();
  title->GetTextProperty()->SetVerticalJustificationToBottom();
  title->SetTextScaleModeToNone();
  title->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
  // Centred over the bar at 0.5 + 0.4 / 2 = 0.7 of the width, its bottom on the bar's top edge at
  // 0.125 of the height.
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
    // World coordinates keep the marks at the map's corners while the camera moves; this needs the
    // overlay to share the scene's camera.
    mark->GetPositionCoordinate()->SetCoordinateSystemToWorld();
    mark->SetPickable(false);
  }
  swatchShapes = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPolyDataMapper2D> swatchMapper;
  swatchMapper->SetInputData(swatchShapes);
  // One colour per square, not per corner: Arrange stores an RGB tuple for each cell.
  swatchMapper->SetScalarModeToUseCellData();
  swatches = vtkSmartPointer<vtkActor2D>::New();
  swatches->SetMapper(swatchMapper);
  swatches->SetPickable(false);
  overlay->AddViewProp(swatches);

  overlay->SetLayer(1);
  // Keeps interaction with the scene's renderer, although the overlay covers it.
  overlay->InteractiveOff();
  overlay->AddViewProp(key);
  overlay->AddViewProp(bar);
  overlay->AddViewProp(title);
  for (auto& mark : marks)
    overlay->AddViewProp(mark);
  // Comes last, since Clear ends in ApplyVisibility, which touches the actors made above.
  Clear();
}

SceneLegend::~SceneLegend() = default;

void SceneLegend::Attach(vtkRenderWindow* window, vtkRenderer* sceneRenderer)
{
  scene = sceneRenderer;
  // Raises the number of layers but never lowers it, so a window with more keeps them.
  if (window->GetNumberOfLayers() < 2)
    window->SetNumberOfLayers(2);
  // With the same camera, the marks' world positions project onto the same pixels as the terrain.
  overlay->SetActiveCamera(scene->GetActiveCamera());
  window->AddRenderer(overlay);
  // Laid out for the frame about to be drawn, with the camera it is drawn from.
  vtkNew<vtkCallbackCommand> arrange;
  // The observer keeps a plain pointer to this legend, which must therefore stay at its address
  // for as long as the overlay may be drawn.
  arrange->SetClientData(this);
  arrange->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
    static_cast<SceneLegend*>(self)->Arrange();
  });
  overlay->AddObserver(vtkCommand::StartEvent, arrange);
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
  // The type picks the array whose components the mapping numbers: 0 the SOM, 1 the data, 2 the
  // extra data set.
  const std::string names[3] = {set->getSomDS(), set->getDataset(), set->getMappingDataset()};
  vtkFloatArray* indexed = DSContainer::GetMe()->GetDS(names[set->getVisType()]);
  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  // The smaller count keeps the loop within both the mapping and the glyph's parameters.
  const int entries = std::min(set->getMapDim(), GlyphWrapper::GetNumberOfParameters(gtype));
  // Fish coloured by label: their colour parameters show no component.
  const bool byLabels = set->getFishColour() == Settings::ColourByLabels &&
                        set->getLabelsDS() != "no dataset" && set->getVisType() >= 1;
  const bool hsi = gtype == FISH && set->getHSI() && !byLabels;
  for (int j = 0; j < entries; ++j) {
    // Parameters 12 to 14 share one line, written at 12; whatever components they are mapped to go
    // unmentioned.
    if (byLabels && j >= 12 && j <= 14) {
      if (j == 12)
        lines.push_back("colour <- labels " + set->getLabelsDS());
      continue;
    }
    const int c = set->getMapping(j);
    if (c < 0)
      continue;
    lines.push_back(GlyphWrapper::GetParameterName(gtype, j, hsi) + " " + Number(j) + " <- " +
                    ComponentNames::Label(indexed, c));
    // A line gains its range, as in ": 0.2 to 7.5", only with a scaling that knows the component;
    // otherwise it ends at the component's name.
    float lo = 0.0f, hi = 0.0f;
    if (scaling && scaling->Range(c, lo, hi))
      lines.back() += ": " + Value(lo) + " to " + Value(hi);
  }
  // The colour parameters, mapped or at their defaults, read another way.
  if (hsi)
    lines.push_back("fish colours: hue/saturation/intensity");
  return lines;
}

// Empties the content but leaves `visible` alone, so a legend switched off stays off through the
// next Refresh.
void SceneLegend::Clear()
{
  keyLines.clear();
  labelLines.clear();
  // The label texts are made anew for each set of labels, so the overlay has to let go of them
  // before the list does; otherwise it would go on drawing them.
  for (auto& text : labelTexts)
    overlay->RemoveViewProp(text);
  labelTexts.clear();
  labelColours.clear();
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
  // The renderer may have been given another camera since Attach.
  if (scene)
    overlay->SetActiveCamera(scene->GetActiveCamera());
  keyLines = KeyLines(set, scaling);
  std::string text;
  for (const std::string& line : keyLines)
    text += (text.empty() ? "" : "\n") + line;
  key->SetInput(text.c_str());

  double range[2];
  // Without a grid or a quantity range there is neither bar nor marks, and the key stands alone.
  if (grid && grid->GetQuantityRange(range)) {
    barTitle = grid->GetQuantityName();
    title->SetInput(barTitle.c_str());
    // Needs barTitle set already, as an indexed bar takes it for its own title.
    BuildBarTable(grid, terrain);
    barShown = true;

    const int last[2] = {grid->GetColumns() - 1, grid->GetRows() - 1};
    // Three corners suffice to show where node (0, 0) lies and which way columns and rows run; the
    // fourth has no mark.
    const int corner[3][2] = {{0, 0}, {last[0], 0}, {0, last[1]}};
    const std::string texts[3] = {"(0, 0)", "column " + Number(last[0]), "row " + Number(last[1])};
    // Just outside the corner node's cell (a square or hexagon reaching half
    // a node distance), the text turned away from the map (Arrange).
    const double d = std::max(grid->GetNodeDist(), 1.0f) * 0.6;
    // Offsets in x and z, away from the map at each corner. With a node distance of 10, d is 6,
    // one unit beyond the cell's edge at 5; distances below 1 count as 1.
    const double away[3][2] = {{-d, -d}, {d, -d}, {-d, d}};
    for (int m = 0; m < 3; ++m) {
      double xyz[3];
      grid->GetNodePosition(corner[m][0], corner[m][1], xyz);
      marks[m]->SetInput(texts[m].c_str());
      markAnchor[m][0] = xyz[0] + away[m][0];
      markAnchor[m][1] = xyz[1];
      markAnchor[m][2] = xyz[2] + away[m][1];
      marks[m]->GetPositionCoordinate()->SetValue(markAnchor[m]);
    }
    // The middle between the first and the last node is the map's centre, from which Arrange tells
    // the outer side of each mark.
    double firstNode[3], lastNode[3];
    grid->GetNodePosition(0, 0, firstNode);
    grid->GetNodePosition(last[0], last[1], lastNode);
    for (int k = 0; k < 3; ++k)
      mapCentre[k] = (firstNode[k] + lastNode[k]) / 2.0;
    marksShown = true;
  }

  ApplyVisibility();
}

void SceneLegend::SetShownTuples(long long shown, long long total)
{
  // Says nothing when every tuple is shown; the line is for samples.
  if (shown >= total)
    return;
  // Joins keyLines rather than only the text, because the key's text is rebuilt whole from the
  // list and its visibility depends on the list.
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
  // Notes go below the lines already there, so the order of the calls is the order on the screen.
  keyLines.insert(keyLines.end(), notes.begin(), notes.end());
  std::string text;
  for (const std::string& line : keyLines)
    text += (text.empty() ? "" : "\n") + line;
  key->SetInput(text.c_str());
  ApplyVisibility();
}

// Gives the bar a table of its own in one of three ways: a plain ramp when the grid has no table,
// a copy with its categories for an indexed palette, or 256 colours sampled as the terrain's
// mapper would show them.
void SceneLegend::BuildBarTable(Grid* grid, vtkActor* terrain)
{
  vtkLookupTable* source = grid->GetLookupTable();
  indexedBar = false;
  bar->SetTitle("");
  double range[2] = {0.0, 1.0};
  grid->GetQuantityRange(range);
  if (!source) {
    // The least width of 1e-9 keeps a flat quantity from giving a range of zero width.
    barTable->SetRange(range[0], std::max(range[1], range[0] + 1e-9));
    barTable->Build();
    return;
  }
  source->Build();
  // A deep copy, since range, colours and annotations are changed below for the bar and the
  // terrain's table must not follow.
  barTable->DeepCopy(source);
  // Nodes without a value (no tuples) have their own grey swatch.
  bar->SetDrawNanAnnotation(grid->HasNodesWithoutValue());
  bar->SetNanAnnotation("no tuples");
  // The bar actor is reused from scene to scene, so tick labels switched off below for a quantity
  // with texts are switched on again here.
  bar->DrawTickLabelsOn();
  // A categorical palette names its colours itself, by annotations above
  // the swatches; the bar then lays out its own title, below them.
  indexedBar = source->GetIndexedLookup() != 0;
  bar->SetTitle(indexedBar ? barTitle.c_str() : "");
  if (indexedBar) {
    if (grid->HasNodesWithoutValue())
      AddNoTuplesSwatch();
    return;
  }

  // The bar runs over the quantity's range; its colours are those the
  // terrain's mapper gives the scalars found at the lowest and highest node
  // (and linearly between, as scalars and quantity are related linearly).
  const int columns = grid->GetColumns();
  const int rows = grid->GetRows();
  // One factor is widened before multiplying, so the product is formed as a vtkIdType.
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
        // Nodes are numbered row by row: with 10 columns, node (3, 2) is tuple 23.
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
    // The mapper colours by its own scalar range unless told to use the table's. The sampling
    // table takes whichever applies, or the bar would show other colours than the terrain.
    const double* mapped =
        mapper->GetUseLookupTableScalarRange() ? source->GetRange() : mapper->GetScalarRange();
    shown->SetRange(mapped[0], mapped[1]);
    // Scalars and quantity may be in different units, so the sampling runs between the scalars of
    // the two extreme nodes. If s1 is below s0, it simply walks the table backwards.
    const double s0 = LookedUp(shown, scalars, low);
    const double s1 = LookedUp(shown, scalars, high);
    const int colours = 256;
    barTable->SetNumberOfTableValues(colours);
    for (int k = 0; k < colours; ++k) {
      double rgba[4];
      // Entry 0 is the colour at s0, entry 255 that at s1, and entry 51 lies a fifth of the way
      // between.
      shown->GetColor(s0 + (s1 - s0) * k / (colours - 1), rgba);
      // GetColor fills in red, green and blue only, so the opacity is asked for separately.
      rgba[3] = shown->GetOpacity(s0 + (s1 - s0) * k / (colours - 1));
      barTable->SetTableValue(k, rgba);
    }
  }
  // The copied table may have a logarithmic scale, while the samples are evenly spaced over the
  // bar.
  barTable->SetScaleToLinear();
  // A flat quantity still gets a bar; both ends then read the one value.
  const double span = std::max(std::abs(range[0]), std::abs(range[1])) * 1e-6 + 1e-12;
  // The margin is small enough not to show in four digits: a flat 5 gets a range to about
  // 5.000005, read as 5 at both ends. Its constant part keeps the range open for a flat 0.
  barTable->SetRange(range[0], range[1] > range[0] ? range[1] : range[0] + span);
  // Values with texts are read by their texts, never by the numbers that
  // stand for them.
  const std::vector<std::string>& texts = grid->GetQuantityTexts();
  if (!texts.empty()) {
    barTable->ResetAnnotations();
    // Spreads the texts evenly from 0 to 1: three stand at 0, 0.5 and 1, and a single one at 0.
    const double count = static_cast<double>(texts.size());
    for (size_t k = 0; k < texts.size(); ++k)
      barTable->SetAnnotation(vtkVariant(count > 1 ? k / (count - 1) : 0.0), texts[k]);
    bar->DrawTickLabelsOff();
  }
}

void SceneLegend::AddNoTuplesSwatch()
{
  // The bar lays out the NaN swatch's text apart from the categories' texts,
  // so next to the last category the two ran into each other: "no tuples"
  // becomes one more category, laid out with the others.
  const vtkIdType annotated = barTable->GetNumberOfAnnotatedValues();
  const vtkIdType colours = barTable->GetNumberOfTableValues();
  if (colours < 1)
    return;
  // One entry per category and one more for the nodes without tuples. The colours are gathered
  // here before the table is resized, as resizing changes what the indices mean.
  std::vector<std::array<double, 4>> table(static_cast<size_t>(annotated) + 1);
  // Categories beyond the table's size reuse its colours from the start: five categories on three
  // colours take entries 0, 1, 2, 0, 1. Written out in full, they keep these colours in the longer
  // table.
  for (vtkIdType k = 0; k < annotated; ++k)
    barTable->GetTableValue(k % colours, table[static_cast<size_t>(k)].data());
  barTable->GetNanColor(table.back().data());
  barTable->SetNumberOfTableValues(annotated + 1);
  for (vtkIdType k = 0; k <= annotated; ++k)
    barTable->SetTableValue(k, table[static_cast<size_t>(k)].data());
  // Added last, the annotation gets the index of the last entry, which holds the NaN colour. Its
  // value is a text, so it does not coincide with a category's number.
  barTable->SetAnnotation(vtkVariant("no tuples"), "no tuples");
  // Otherwise the grey swatch would appear twice.
  bar->SetDrawNanAnnotation(false);
}

void SceneLegend::SetVisible(bool on)
{
  visible = on;
  ApplyVisibility();
}

// Derives visibility from `visible` and what there is to show, so whatever changes either must
// call it afterwards.
void SceneLegend::ApplyVisibility()
{
  for (auto& text : labelTexts)
    text->SetVisibility(visible);
  swatches->SetVisibility(visible && !labelTexts.empty());
  key->SetVisibility(visible && !keyLines.empty());
  bar->SetVisibility(visible && barShown);
  // An indexed bar draws its own title, so this one would repeat it.
  title->SetVisibility(visible && barShown && !indexedBar);
  // Provisional for the marks: Arrange decides again for each frame which of them have room.
  for (auto& mark : marks)
    mark->SetVisibility(visible && marksShown);
}

// Lists the marks of the map even when Arrange left one out of the frame or the legend is switched
// off.
std::vector<std::string> SceneLegend::GetMarkTexts() const
{
  std::vector<std::string> texts;
  if (!marksShown)
    return texts;
  for (const auto& mark : marks)
    texts.push_back(mark->GetInput() ? mark->GetInput() : "");
  return texts;
}

// Three numbers x, y, z per mark, in the order of GetMarkTexts.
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

bool SceneLegend::Box::Meets(const Box& other) const
{
  // Boxes that merely share an edge do not meet: 0 to 10 and 10 to 20 may stand side by side.
  return !Empty() && !other.Empty() && x0 < other.x1 && other.x0 < x1 && y0 < other.y1 &&
         other.y0 < y1;
}

// Replaces the entries of an earlier call. labelTexts, labelLines and labelColours grow together
// in `add`, because Arrange finds an entry's colour by the index of its text.
void SceneLegend::SetFishLabels(const std::vector<std::string>& texts,
                                const std::vector<long long>& counts, long long without,
                                long long prototypes)
{
  for (auto& text : labelTexts)
    overlay->RemoveViewProp(text);
  labelTexts.clear();
  labelLines.clear();
  labelColours.clear();
  const int count = static_cast<int>(texts.size());
  auto add = [this](const std::string& line, const LabelPalette::Rgb& colour) {
    labelLines.push_back(line);
    auto text = vtkSmartPointer<vtkTextActor>::New();
    StyleText(text->GetTextProperty(), keyPoints);
    text->GetTextProperty()->SetJustificationToLeft();
    text->GetTextProperty()->SetVerticalJustificationToTop();
    text->SetTextScaleModeToNone();
    // In pixels, since Arrange sets the place from the measured sizes.
    text->GetPositionCoordinate()->SetCoordinateSystemToDisplay();
    text->SetPickable(false);
    text->SetInput(line.c_str());
    overlay->AddViewProp(text);
    labelTexts.push_back(text);
    labelColours.push_back({colour[0], colour[1], colour[2]});
  };
  // A label without a count reads 0. The palette is told the number of labels, so the same index
  // may get another colour in a set of another size.
  for (int k = 0; k < count; ++k)
    add(texts[static_cast<size_t>(k)] + " " +
            CountText(k < static_cast<int>(counts.size()) ? counts[static_cast<size_t>(k)] : 0),
        LabelPalette::Colour(k, count));
  if (without > 0)
    add("no label " + CountText(without), LabelPalette::Unlabelled());
  if (prototypes > 0)
    add("node prototypes " + CountText(prototypes), LabelPalette::Unlabelled());
  ApplyVisibility();
}

// Lays the legend out for the window's present size and returns the boxes of key, labels and bar
// that are not empty. The boxes of the marks drawn go to markBoxes and the largest mark's size to
// markSize.
std::vector<SceneLegend::Box> SceneLegend::Arrange()
{
  std::vector<Box> taken;
  // Cleared before the early returns, so that no boxes of an earlier frame remain.
  markBoxes.clear();
  vtkRenderWindow* window = overlay->GetRenderWindow();
  if (!window)
    return taken;
  const int* size = window->GetSize();
  const double width = size[0], height = size[1];
  if (width < 1 || height < 1)
    return taken;
  // In pixels: a window of 1000 x 500 gets a margin of 6, one of 200 x 200 the least of 4.
  const double margin = std::max(4.0, 0.012 * std::min(width, height));

  // The colour bar, bottom right, and its title above it.
  Box barBox;
  // The bar's box follows from its fractions: 500 to 900 in a window 1000 wide. A hidden title has
  // an empty box and adds nothing.
  if (bar->GetVisibility()) {
    barBox.x0 = barLeft * width;
    barBox.x1 = (barLeft + barWidth) * width;
    barBox.y0 = 0.015 * height;
    barBox.y1 = (0.015 + 0.11) * height;
    barBox = Unite(barBox, TextBox(title, overlay));
  }

  // The key top left and the label entries top right, in smaller type
  // where they would meet each other or the bar.
  Box keyBox, labelsBox;
  std::vector<Box> entries(labelTexts.size());
  // Starts from the full size in every frame, so the type grows back when the window does. At 7
  // points the loop ends even if boxes still meet.
  for (int points = keyPoints; points >= 7; --points) {
    key->GetTextProperty()->SetFontSize(points);
    keyBox = TextBox(key, overlay);
    labelsBox = Box();
    double top = height - margin;
    double widest = 0;
    std::vector<double> heights(labelTexts.size());
    for (size_t k = 0; k < labelTexts.size(); ++k) {
      labelTexts[k]->GetTextProperty()->SetFontSize(points);
      // A first pass only measures, because the common left edge depends on the widest text.
      labelTexts[k]->SetPosition(0, 0);
      const Box b = TextBox(labelTexts[k], overlay);
      widest = std::max(widest, b.x1 - b.x0);
      heights[k] = b.y1 - b.y0;
    }
    const double swatch = points * 1.0;
    // Room for swatch, gap and text: width 1000, margin 6, widest text 100 and 14 points put the
    // swatches at 874 and the texts at 894.
    const double left = width - margin - widest - swatch - 6;
    for (size_t k = 0; k < labelTexts.size(); ++k) {
      labelTexts[k]->SetPosition(left + swatch + 6, top);
      entries[k] = TextBox(labelTexts[k], overlay);
      Box withSwatch = entries[k];
      withSwatch.x0 = left;
      labelsBox = Unite(labelsBox, withSwatch);
      // The next entry starts 3 pixels below the taller of text and swatch, so neither overlaps.
      top -= std::max(heights[k], swatch) + 3;
    }
    if (!keyBox.Meets(barBox) && !keyBox.Meets(labelsBox) && !labelsBox.Meets(barBox))
      break;
  }

  // A square of each entry's colour beside its text.
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> squares;
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetNumberOfComponents(3);
  for (size_t k = 0; k < labelTexts.size(); ++k) {
    const Box& b = entries[k];
    if (b.Empty())
      continue;
    // Four fifths of the text's height, so 12 pixels for a text of 15. The square is centred on
    // the text and ends 6 pixels to its left.
    const double side = std::max(4.0, (b.y1 - b.y0) * 0.8);
    const double x1 = b.x0 - 6, x0 = x1 - side;
    const double y0 = (b.y0 + b.y1) / 2 - side / 2;
    const vtkIdType first = points->GetNumberOfPoints();
    points->InsertNextPoint(x0, y0, 0);
    points->InsertNextPoint(x1, y0, 0);
    points->InsertNextPoint(x1, y0 + side, 0);
    points->InsertNextPoint(x0, y0 + side, 0);
    const vtkIdType ids[4] = {first, first + 1, first + 2, first + 3};
    squares->InsertNextCell(4, ids);
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128 and 1 becomes 255.
    const unsigned char rgb[3] = {static_cast<unsigned char>(labelColours[k][0] * 255 + 0.5),
                                  static_cast<unsigned char>(labelColours[k][1] * 255 + 0.5),
                                  static_cast<unsigned char>(labelColours[k][2] * 255 + 0.5)};
    colours->InsertNextTypedTuple(rgb);
  }
  // The mapper holds on to this one data object, so last frame's squares are emptied out of it and
  // it is filled again.
  swatchShapes->Initialize();
  swatchShapes->SetPoints(points);
  swatchShapes->SetPolys(squares);
  swatchShapes->GetCellData()->SetScalars(colours);
  swatchShapes->Modified();

  for (const Box& b : {keyBox, labelsBox, barBox})
    if (!b.Empty())
      taken.push_back(b);

  // The marks: each text turned away from the map's centre, so that it
  // stands beside the corner cell rather than over it; one that would meet
  // the legend or another mark is left out of this frame.
  markSize[0] = markSize[1] = 0;
  if (!marksShown || !visible)
    return taken;
  // Projects through the scene's renderer to pixels, the units of the boxes.
  auto toDisplay = [this](const double* world, double out[2]) {
    scene->SetWorldPoint(world[0], world[1], world[2], 1.0);
    scene->WorldToDisplay();
    const double* d = scene->GetDisplayPoint();
    out[0] = d[0];
    out[1] = d[1];
  };
  double centre[2] = {0, 0};
  if (scene)
    toDisplay(mapCentre, centre);
  for (auto& mark : marks) {
    // The mark's place in the array is also the index of its anchor.
    const int m = static_cast<int>(&mark - marks);
    vtkTextProperty* text = mark->GetTextProperty();
    if (scene) {
      double at[2];
      toDisplay(markAnchor[m], at);
      // A mark left of the centre ends at its anchor and one to the right begins there, so both
      // grow outwards; above and below work alike. Decided per frame, as turning the camera swaps
      // the sides.
      if (at[0] < centre[0])
        text->SetJustificationToRight();
      else
        text->SetJustificationToLeft();
      if (at[1] > centre[1])
        text->SetVerticalJustificationToBottom();
      else
        text->SetVerticalJustificationToTop();
    }
    // Must come before measuring: a mark left out of the last frame is still hidden, and TextBox
    // would find it empty.
    mark->SetVisibility(true);
    const Box b = TextBox(mark, overlay);
    // Counts marks that are then left out too, so the size does not depend on which of them fit.
    markSize[0] = std::max(markSize[0], b.x1 - b.x0);
    markSize[1] = std::max(markSize[1], b.y1 - b.y0);
    bool meets = false;
    for (const Box& other : taken)
      meets = meets || b.Meets(other);
    for (const Box& other : markBoxes)
      meets = meets || b.Meets(other);
    // Earlier marks have precedence: a later one that meets them gives way.
    mark->SetVisibility(!meets);
    if (!meets)
      markBoxes.push_back(b);
  }
  return taken;
}

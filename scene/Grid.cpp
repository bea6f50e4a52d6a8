/*
 * Turns per-node SOM data into VTK actors: a relief or flat ground, and a flat map drawn from the
 * same colours. The setters only store inputs; Build() checks them, fills the node quantities and
 * the shared lookup table, then hands the finished terrain actor to BuildMapActors(), which copies
 * its table and range. SetDim() has to come before Build(), because it allocates the height rows
 * that Build() writes into. The getters answer from what the last Build() left behind, so a
 * changed input shows up in them only after another build. Node order is row after row throughout,
 * and cell n of the flat polygons relies on it.
 */
#include "scene/Grid.h"

#include <algorithm>
#include <utility>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <sstream>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkButterflySubdivisionFilter.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkColorSeries.h>
#include <vtkColorTransferFunction.h>
#include <vtkDataSetMapper.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkTextureMapToPlane.h>
#include <vtkTriangleFilter.h>
#include <vtkVariant.h>

#include "data/ComponentNames.h"
#include "data/GroupBoundaries.h"
#include "data/LabelTexts.h"
#include "data/Normalizer.h"
#include "data/UMatrix.h"
#include "glyph/Fish.h"
#include "scene/LabelPalette.h"

namespace
{

// Viridis (perceptually uniform, readable in grey and by most colour-blind
// viewers) at 33 even steps from 0 to 1; linear in between it stays within
// 2.5/255 of the full 256-entry map.
const double kViridis[33][3] = {
  { 0.2670, 0.0049, 0.3294 }, { 0.2770, 0.0503, 0.3757 }, { 0.2823, 0.0950, 0.4173 },
  { 0.2829, 0.1359, 0.4534 }, { 0.2788, 0.1755, 0.4834 }, { 0.2706, 0.2141, 0.5071 },
  { 0.2590, 0.2515, 0.5247 }, { 0.2450, 0.2877, 0.5373 }, { 0.2297, 0.3224, 0.5457 },
  { 0.2143, 0.3556, 0.5512 }, { 0.1994, 0.3876, 0.5546 }, { 0.1856, 0.4186, 0.5568 },
  { 0.1727, 0.4488, 0.5579 }, { 0.1607, 0.4785, 0.5581 }, { 0.1490, 0.5081, 0.5573 },
  { 0.1378, 0.5375, 0.5549 }, { 0.1276, 0.5669, 0.5506 }, { 0.1206, 0.5964, 0.5436 },
  { 0.1206, 0.6258, 0.5335 }, { 0.1323, 0.6550, 0.5197 }, { 0.1579, 0.6838, 0.5017 },
  { 0.1966, 0.7118, 0.4792 }, { 0.2461, 0.7389, 0.4520 }, { 0.3041, 0.7647, 0.4199 },
  { 0.3692, 0.7889, 0.3829 }, { 0.4401, 0.8111, 0.3410 }, { 0.5160, 0.8312, 0.2943 },
  { 0.5958, 0.8487, 0.2433 }, { 0.6785, 0.8637, 0.1895 }, { 0.7624, 0.8764, 0.1371 },
  { 0.8456, 0.8873, 0.0997 }, { 0.9261, 0.8973, 0.1041 }, { 0.9932, 0.9062, 0.1439 },
};

// ColorBrewer's "Paired", dark members first, so that the first six clusters
// differ in hue and only later ones repeat a hue in a lighter shade.
const int kPairedOrder[12] = { 1, 3, 5, 7, 9, 11, 0, 2, 4, 6, 8, 10 };

// Resamples the 33 control points to 256 table entries. SetTableValue also marks the table as
// filled by hand, so VTK's lazy build does not replace the entries with a hue ramp.
void FillViridis(vtkLookupTable* lut)
{
  vtkNew<vtkColorTransferFunction> ramp;
  ramp->SetColorSpaceToRGB();
  for (int k = 0; k < 33; ++k)
    ramp->AddRGBPoint(k / 32.0, kViridis[k][0], kViridis[k][1], kViridis[k][2]);
  const int entries = 256;
  lut->SetNumberOfTableValues(entries);
  double rgb[3];
  for (int i = 0; i < entries; ++i)
  {
    // Dividing by 255 rather than 256 makes the last entry land exactly on 1.0. Entry 128 asks for
    // 0.50196, which is about 6% of the way from control point 16 to control point 17.
    ramp->GetColor(i / static_cast<double>(entries - 1), rgb);
    lut->SetTableValue(i, rgb[0], rgb[1], rgb[2], 1.0);
  }
}

} // namespace

// Has to equal the length of kPairedOrder: ColourTable() takes the cluster's position modulo this
// number as an index into that array.
int Grid::GetCategoricalPaletteSize()
{
  return 12;
}

// The dimensions start at -1, which SurfaceDefined() and Umat() both reject, so a Build() before
// SetDim() ends in the empty actor. The large mindist is a starting value that the first smaller
// distance replaces.
Grid::Grid()
  : component(0)
  , mode(0)
  , node_dist(1.0f)
  , height(1.0f)
  , xnum(-1)
  , znum(-1)
  , maxdist(0.0f)
  , mindist(100000.0f)
  , hue_min(0.5f)
  , hue_max(0.65f)
  , pLUT(vtkSmartPointer<vtkLookupTable>::New())
  , gridActorCollection(vtkSmartPointer<vtkActorCollection>::New())
  , mapActorCollection(vtkSmartPointer<vtkActorCollection>::New())
{
}

Grid::~Grid() = default;

// Goes member by member, since a QObject can be neither copied nor moved. A member added to the
// class needs its line here, or it would stay behind and no longer match the rest of the exchanged
// state. Raw pointers fetched earlier, such as the lookup table's, belong to the other object
// afterwards.
void Grid::Swap(Grid& other)
{
  using std::swap;
  swap(cluster, other.cluster);
  swap(clusterOriginal, other.clusterOriginal);
  swap(nodeQuantity, other.nodeQuantity);
  swap(quantityName, other.quantityName);
  swap(component, other.component);
  swap(mode, other.mode);
  swap(topology, other.topology);
  swap(node_dist, other.node_dist);
  swap(height, other.height);
  swap(xnum, other.xnum);
  swap(znum, other.znum);
  swap(maxdist, other.maxdist);
  swap(mindist, other.mindist);
  swap(hue_min, other.hue_min);
  swap(hue_max, other.hue_max);
  // The row pointers point into heightValues, whose storage moves with it.
  swap(heightValues, other.heightValues);
  swap(heights, other.heights);
  swap(pLUT, other.pLUT);
  swap(som, other.som);
  swap(gridActorCollection, other.gridActorCollection);
  swap(colourMap, other.colourMap);
  swap(appliedColourMap, other.appliedColourMap);
  swap(nodeValues, other.nodeValues);
  swap(nodeValuesName, other.nodeValuesName);
  swap(nodeValueTexts, other.nodeValueTexts);
  swap(boundariesWanted, other.boundariesWanted);
  swap(nodeScalars, other.nodeScalars);
  swap(quantityTexts, other.quantityTexts);
  swap(mapActorCollection, other.mapActorCollection);
  swap(mapCells, other.mapCells);
  swap(boundaries, other.boundaries);
  swap(boundarySegments, other.boundarySegments);
  swap(groundTint, other.groundTint);
}

// Takes the vectors over without checking them. Whether there is one value per node is decided in
// SurfaceDefined() at the next Build(), so this may be called before or after SetDim().
void Grid::SetNodeValues(std::vector<double> values, std::string name,
                         std::vector<std::string> texts)
{
  nodeValues = std::move(values);
  nodeValuesName = std::move(name);
  nodeValueTexts = std::move(texts);
}

void Grid::SetDim(int x, int z)
{
  xnum = x;
  znum = z;
  // Negative dimensions give an empty table, while xnum and znum keep the numbers as passed for
  // the later checks.
  const int columns = std::max(x, 0);
  const int rows = std::max(z, 0);
  // Assigning may move the storage, so the row pointers are worked out again each time. With 4
  // columns and 3 rows there are 12 zeros, and row 2 starts at offset 8. The factors are widened
  // before multiplying so that the product cannot overflow an int.
  heightValues.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0.0f);
  heights.resize(static_cast<size_t>(rows));
  for (int j = 0; j < rows; ++j)
    heights[j] = heightValues.data() + static_cast<size_t>(j) * static_cast<size_t>(columns);
}

// Shares the array instead of copying it: values changed in it later are seen by the next Build().
void Grid::SetSOM(vtkFloatArray* s)
{
  som = s;
}

// Keeps two views of the same data: the original for quantities, texts and categorical colours,
// and the scaled copy for the continuous colour maps. Null drops both, after which mode 2 has no
// surface.
void Grid::setCluster(vtkFloatArray* c)
{
  clusterOriginal = c;
  if (!c)
  {
    cluster = nullptr;
    return;
  }
  auto copy = vtkSmartPointer<vtkFloatArray>::New();
  // The last component is 1 when there are at least two, and 0 when there is only one, so a
  // single-column array is not read past its end.
  Normalizer::normAll(c, copy, 0, std::min(1, c->GetNumberOfComponents() - 1), 0.0f, 1.0f);
  cluster = copy;
}

vtkLookupTable* Grid::GetLookupTable() const
{
  return pLUT;
}

float** Grid::getHeights()
{
  return heights.data();
}

// The value arrives in hundredths, so 50 becomes a hue of 0.5. It is set on the table itself,
// which the mappers share, so no new geometry is needed for it.
void Grid::SetHueRangeMin(int v)
{
  hue_min = v / 100.0f;
  pLUT->SetHueRange(hue_min, hue_max);
  std::cout << hue_min << std::endl;
}

void Grid::SetHueRangeMax(int v)
{
  hue_max = v / 100.0f;
  pLUT->SetHueRange(hue_min, hue_max);
  std::cout << hue_max << std::endl;
}

// Besides returning the scaled array, this stores the unscaled distances in nodeQuantity and their
// extremes in mindist and maxdist. If the SOM does not fit the map, the extremes stay at their
// starting values and nothing is put into the raw array.
vtkFloatArray* Grid::Umat()
{
  maxdist = 0.0f;
  mindist = 100000.0f;
  auto raw = vtkSmartPointer<vtkFloatArray>::New();
  raw->SetNumberOfComponents(1);

  if (som && xnum > 0 && znum > 0 &&
    som->GetNumberOfTuples() == static_cast<vtkIdType>(xnum) * static_cast<vtkIdType>(znum))
  {
    const std::vector<float> values =
      UMatrix::Values(som->GetPointer(0), xnum, znum, som->GetNumberOfComponents(), topology);
    raw->SetNumberOfTuples(static_cast<vtkIdType>(values.size()));
    // Taken before the scaling below, so that GetNodeQuantity() reports real distances and not
    // numbers between 0 and 1.
    nodeQuantity.assign(values.begin(), values.end());
    std::copy(values.begin(), values.end(), raw->GetPointer(0));
    for (const float value : values)
    {
      maxdist = std::max(maxdist, value);
      mindist = std::min(mindist, value);
    }
  }

  vtkFloatArray* normalised = vtkFloatArray::New();
  Normalizer::normAll(raw, normalised, 0, 0, 0.0f, 1.0f);
  return normalised;
}

// Every x position of a node goes through this, so the surface, the cells and GetNodePosition()
// agree. With a node distance of 2, row 3 of a hexagonal map moves by 1 and row 4 by 0.
float Grid::RowShift(int row) const
{
  return topology == MapTopology::Hexagonal && row % 2 == 1 ? node_dist / 2.0f : 0.0f;
}

// The gate that lets the rest of Build() index its inputs without further checks. `reason` is
// written only when the answer is false. The SOM and the node values must match the node count
// exactly, whereas cluster data may have extra tuples, which Build() cuts off.
bool Grid::SurfaceDefined(const char*& reason) const
{
  const vtkIdType nodes = static_cast<vtkIdType>(xnum) * static_cast<vtkIdType>(znum);
  if (xnum < 2 || znum < 2)
    reason = "the map needs at least two rows and two columns";
  else if (mode == 0 || mode == 1)
  {
    if (!som || som->GetNumberOfTuples() != nodes || som->GetNumberOfComponents() < 1)
      reason = "the SOM does not have one prototype per node";
    else if (mode == 1 && (component < 0 || component >= som->GetNumberOfComponents()))
      reason = "the SOM has no such component";
    else
      return true;
  }
  else if (mode == 2)
  {
    if (!cluster || cluster->GetNumberOfTuples() < nodes || cluster->GetNumberOfComponents() < 1)
      reason = "no cluster data for every node";
    else
      return true;
  }
  else if (mode >= 3 && mode <= 5)
  {
    if (static_cast<vtkIdType>(nodeValues.size()) != nodes)
      reason = "no value for every node";
    else
      return true;
  }
  else
    reason = "unknown mode";
  return false;
}

// Runs in a fixed order: settle the colour map, clear the last results, check the inputs, then
// take one of three routes: flat value cells (modes 3 to 5), flat cluster regions (categorical),
// or the smoothed relief. The routes with a surface end in BuildMapActors(), which needs the
// finished terrain mapper.
vtkActorCollection* Grid::Build()
{
  const float shift = Fish::GetMinSize() / 2.0f;
  // The same collection is emptied and refilled, so a pointer to it outlives the build. The flat
  // map's collection is replaced by a new one further down, so it has to be fetched again after
  // each build.
  gridActorCollection->RemoveAllItems();
  std::cout << "inside Build method" << std::endl;

  const vtkIdType nodes =
    xnum > 0 && znum > 0 ? static_cast<vtkIdType>(xnum) * static_cast<vtkIdType>(znum) : 0;
  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(nodes);
  vtkNew<vtkPolyData> poly;
  vtkNew<vtkDataSetMapper> mapper;
  vtkNew<vtkActor> actor;
  vtkNew<vtkCellArray> strips;

  pLUT->SetHueRange(0.5, 0.65);
  std::cout << "mode: " << mode << std::endl;

  // An indexed table from a categorical build must not linger into the next.
  pLUT->IndexedLookupOff();
  pLUT->ResetAnnotations();
  // Any number that is not a known map falls back to the hue ramp. The requested colourMap is left
  // alone; only the applied one changes, so the request is honoured again once the mode allows it.
  appliedColourMap = colourMap == Viridis || colourMap == Categorical ? colourMap : HueRamp;
  if (appliedColourMap == Categorical && mode != 2 && mode != 3)
  {
    std::cout << "categorical terrain colours need the cluster plane: using the hue ramp"
              << std::endl;
    appliedColourMap = HueRamp;
  }

  // Cleared before the inputs are checked: if the check fails, the getters then report no quantity
  // instead of that of the previous surface.
  nodeQuantity.clear();
  quantityName.clear();
  nodeScalars.clear();
  quantityTexts.clear();
  mapActorCollection = vtkSmartPointer<vtkActorCollection>::New();
  mapCells = nullptr;
  boundaries = nullptr;
  boundarySegments = 0;
  // The values of mode 3 are class indices with no meaning in between, so they take the
  // categorical table whatever map was asked for.
  if (mode == 3)
    appliedColourMap = Categorical;
  else if (mode > 3 && appliedColourMap == Categorical)
    appliedColourMap = HueRamp;
  const char* reason = nullptr;
  if (!SurfaceDefined(reason))
  {
    std::cout << "no terrain surface: " << reason << std::endl;
    // Nothing to tell apart by category: the table shows the hue ramp or viridis.
    if (appliedColourMap == Categorical)
      appliedColourMap = HueRamp;
    ColourTable();
    // The heights of an earlier build would otherwise still be returned by getHeights() and
    // GetNodePosition().
    std::fill(heightValues.begin(), heightValues.end(), 0.0f);
    mapper->SetInputData(poly);
    mapper->SetLookupTable(pLUT);
    actor->SetMapper(mapper);
    gridActorCollection->AddItem(actor);
    return gridActorCollection;
  }

  // SurfaceDefined() has already ruled out modes above 5. The cells lie at height 0, so the height
  // table is cleared to match what is drawn.
  if (mode >= 3)
  {
    std::fill(heightValues.begin(), heightValues.end(), 0.0f);
    BuildNodeValueCells(shift, actor);
    gridActorCollection->AddItem(actor);
    BuildMapActors(shift, actor);
    return gridActorCollection;
  }

  vtkSmartPointer<vtkFloatArray> scalars;
  if (mode == 0)
  {
    // Umat() returns an array that the caller owns. Take() adopts that reference; a plain
    // assignment would add a second one and the array would never be freed.
    scalars = vtkSmartPointer<vtkFloatArray>::Take(Umat());
    quantityName = "U-matrix distance";
  }
  else if (mode == 1)
  {
    scalars = vtkSmartPointer<vtkFloatArray>::New();
    scalars->SetNumberOfComponents(1);
    scalars->SetNumberOfTuples(nodes);
    nodeQuantity.resize(static_cast<size_t>(nodes));
    for (vtkIdType n = 0; n < nodes; ++n)
      nodeQuantity[static_cast<size_t>(n)] = som->GetComponent(n, component);
    // Heights and colours over the component's own range, as the U-matrix
    // plane takes its own: a component in its units (1.1 to 6.66, say)
    // would otherwise be one saturated colour and rise far above the map.
    const auto bounds = std::minmax_element(nodeQuantity.begin(), nodeQuantity.end());
    const double lo = *bounds.first;
    const double span = *bounds.second - lo;
    // A component that differs only in its last digits is flat: its rounding
    // would otherwise take the whole relief and every colour.
    const bool flat =
      !(span > 1e-6 * std::max(std::abs(lo), std::abs(*bounds.second))) || !std::isfinite(span);
    for (vtkIdType n = 0; n < nodes; ++n)
    {
      const double q = nodeQuantity[static_cast<size_t>(n)];
      // With the range 1.1 to 6.66 a value of 3.88 becomes 0.5. A flat component gets 0
      // everywhere, which the height formula below turns into a level plane at full height.
      scalars->SetValue(n, flat ? 0.0f : static_cast<float>((q - lo) / span));
    }
    quantityName = "component " + ComponentNames::Label(som, component);
  }
  else
  {
    quantityName = "cluster";
    quantityTexts = LabelTexts::Get(clusterOriginal);
    nodeQuantity.resize(static_cast<size_t>(nodes));
    // Reads the data as given, because the categorical table and the class texts are looked up by
    // the cluster's own value, not by its scaled one.
    for (vtkIdType n = 0; n < nodes; ++n)
      nodeQuantity[static_cast<size_t>(n)] = clusterOriginal->GetComponent(n, 0);
    pLUT->SetTableRange(cluster->GetRange(0));
    scalars = cluster;
    // The surface carries one value per node; further tuples have no node.
    if (cluster->GetNumberOfTuples() > nodes)
    {
      scalars = vtkSmartPointer<vtkFloatArray>::New();
      scalars->SetNumberOfComponents(cluster->GetNumberOfComponents());
      scalars->SetNumberOfTuples(nodes);
      // Tuples lie one after another in the array, so copying the first nodes times components
      // values keeps exactly the tuples that have a node.
      std::copy(cluster->GetPointer(0), cluster->GetPointer(0) + scalars->GetNumberOfValues(),
        scalars->GetPointer(0));
    }
  }

  for (int j = 0; j < znum; ++j)
    for (int i = 0; i < xnum; ++i)
    {
      const vtkIdType n = static_cast<vtkIdType>(j) * xnum + i;
      // The scale is turned over: with a height of 2, scalar 0.25 stands at 1.5, and scalar 1 lies
      // at 0. Clusters have no such order of high and low, so their plane stays flat.
      const float h = mode == 2 ? 0.0f : (1.0f - scalars->GetValue(n)) * height;
      heights[j][i] = h;
      // GetNodePosition() repeats this formula from the stored height; a change to one has to be
      // made in the other, or things placed on nodes drift off the surface.
      points->SetPoint(n, i * node_dist + RowShift(j) + shift, h, j * node_dist);
    }

  poly->SetPoints(points);
  std::cout << "now adding mesh" << std::endl;

  // One strip of four points for each square between nodes: a map of 4 by 3 nodes has 6 strips and
  // 24 point ids.
  strips->AllocateExact(static_cast<vtkIdType>(xnum - 1) * (znum - 1), 4 * static_cast<vtkIdType>(xnum - 1) * (znum - 1));
  for (int j = 0; j < znum - 1; ++j)
    for (int i = 0; i < xnum - 1; ++i)
    {
      // Upper left, upper right, lower left, lower right, which a strip reads as two triangles.
      // For column 1 of row 0 on a map 4 nodes wide these are 1, 2, 5 and 6.
      const vtkIdType ids[4] = { static_cast<vtkIdType>(j) * xnum + i,
        static_cast<vtkIdType>(j) * xnum + i + 1, static_cast<vtkIdType>(j + 1) * xnum + i,
        static_cast<vtkIdType>(j + 1) * xnum + i + 1 };
      if (topology == MapTopology::Hexagonal && j % 2 == 1)
      {
        // The row below lies half a node left of this one: (i, j + 1), (i, j),
        // (i + 1, j + 1), (i + 1, j) gives the triangles between nearest
        // neighbours, turned the same way as the others.
        const vtkIdType shifted[4] = { ids[2], ids[0], ids[3], ids[1] };
        strips->InsertNextCell(4, shifted);
      }
      else
        strips->InsertNextCell(4, ids);
    }
  poly->SetStrips(strips);

  poly->GetPointData()->SetScalars(scalars);
  // Records what the terrain's mapper looks up, so that the flat map can use the same table: the
  // cluster's own value for an indexed table, the scaled scalar for a continuous one.
  nodeScalars.resize(static_cast<size_t>(nodes));
  for (vtkIdType n = 0; n < nodes; ++n)
    nodeScalars[static_cast<size_t>(n)] =
        appliedColourMap == Categorical ? nodeQuantity[static_cast<size_t>(n)] : scalars->GetComponent(n, 0);
  const double* range = pLUT->GetTableRange();
  std::cout << "value range: " << range[0] << " to " << range[1] << std::endl;
  const double* hues = pLUT->GetHueRange();
  std::cout << "hue range: " << hues[0] << " to " << hues[1] << std::endl;

  pLUT->SetNumberOfColors(1536);
  std::cout << " numbers of colors " << pLUT->GetNumberOfColors() << std::endl;
  // Has to follow the filling of nodeQuantity, from which a categorical table takes its entries.
  // Viridis and the categorical map then replace the 1536 entries with their own number.
  ColourTable();
  if (appliedColourMap == Categorical)
  {
    // Flat regions, no interpolation: a colour never blends into the next cluster's.
    mapper->SetInputData(ClusterRegions(shift));
    mapper->SetScalarModeToUseCellData();
    mapper->SetLookupTable(pLUT);
    actor->SetMapper(mapper);
    gridActorCollection->AddItem(actor);
    BuildMapActors(shift, actor);
    return gridActorCollection;
  }

  // Butterfly subdivision accepts triangles only, so the strips are split first. It splits each
  // triangle into four and keeps the original points in place, so the node positions still lie on
  // the smoothed surface. Normals are computed after it, from the finer mesh, and edges sharper
  // than 70 degrees stay creased.
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputData(poly);
  triangles->ReleaseDataFlagOn();
  vtkNew<vtkButterflySubdivisionFilter> smooth;
  smooth->SetInputConnection(triangles->GetOutputPort());
  smooth->SetNumberOfSubdivisions(1);
  smooth->ReleaseDataFlagOn();
  vtkNew<vtkPolyDataNormals> normals;
  normals->SetInputConnection(smooth->GetOutputPort());
  normals->SplittingOn();
  normals->SetFeatureAngle(70.0);
  vtkNew<vtkTextureMapToPlane> texture;
  texture->SetInputConnection(normals->GetOutputPort());
  mapper->SetInputConnection(texture->GetOutputPort());
  mapper->SetLookupTable(pLUT);
  actor->SetMapper(mapper);
  actor->GetProperty()->SetInterpolationToPhong();

  gridActorCollection->AddItem(actor);
  BuildMapActors(shift, actor);
  return gridActorCollection;
}

// Works on the applied map, never the requested one, so Build() must have settled it. The
// categorical part switches the table to indexed lookup, where a value finds its colour through an
// equal annotation and the table range plays no part.
void Grid::ColourTable()
{
  if (appliedColourMap == Viridis)
  {
    FillViridis(pLUT);
    return;
  }
  if (appliedColourMap == HueRamp)
  {
    // The table may hold another map's entries, which a lazy build would keep.
    pLUT->ForceBuild();
    return;
  }
  const LabelPalette::Rgb neutral = LabelPalette::Neutral();
  pLUT->SetNanColor(neutral[0], neutral[1], neutral[2], 1.0);
  pLUT->IndexedLookupOn();
  if (mode == 3)
  {
    // One entry per label, in the labels' order and colours, lighter than
    // the fish of those labels; a node without tuples (NaN) takes the
    // table's neutral NaN colour.
    const int count = static_cast<int>(nodeValueTexts.size());
    // Keeps at least one entry, even when there are no labels.
    pLUT->SetNumberOfTableValues(std::max(1, count));
    for (int k = 0; k < count; ++k)
    {
      const LabelPalette::Rgb c = LabelPalette::Tint(LabelPalette::Colour(k, count));
      pLUT->SetTableValue(k, c[0], c[1], c[2], 1.0);
      // The key is the class index as a double, the same form in which the node values hold it;
      // the text is what a legend can show for it.
      pLUT->SetAnnotation(vtkVariant(static_cast<double>(k)), nodeValueTexts[static_cast<size_t>(k)]);
    }
    return;
  }
  // One entry per distinct cluster value, in increasing order, each
  // annotated with the value itself, or with its text where the set has
  // texts. Lighter under fish coloured by label, which are of another palette.
  std::vector<double> values(nodeQuantity);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  const std::vector<std::string> texts = LabelTexts::Get(clusterOriginal);
  vtkNew<vtkColorSeries> series;
  series->SetColorScheme(vtkColorSeries::BREWER_QUALITATIVE_PAIRED);
  const int palette = GetCategoricalPaletteSize();
  pLUT->SetNumberOfTableValues(std::max<vtkIdType>(1, static_cast<vtkIdType>(values.size())));
  for (size_t k = 0; k < values.size(); ++k)
  {
    // Wraps after twelve: the thirteenth value (k = 12) gets the colour of the first again.
    const vtkColor3ub c = series->GetColor(kPairedOrder[k % static_cast<size_t>(palette)]);
    LabelPalette::Rgb rgb = {c.GetRed() / 255.0, c.GetGreen() / 255.0, c.GetBlue() / 255.0};
    if (groundTint)
      rgb = LabelPalette::Tint(rgb);
    pLUT->SetTableValue(static_cast<vtkIdType>(k), rgb[0], rgb[1], rgb[2], 1.0);
    // -1 means that there are no texts at all; a negative index makes the annotation fall back to
    // the number itself.
    const int text = texts.empty() ? -1
                                   : LabelTexts::IndexOf(static_cast<float>(values[k]),
                                                         static_cast<int>(texts.size()));
    std::ostringstream label;
    label << values[k];
    pLUT->SetAnnotation(vtkVariant(values[k]),
                        text >= 0 ? texts[static_cast<size_t>(text)] : label.str());
  }
}

// Used in place of the smoothed surface for categorical colours. Each node owns one quad whose
// cell value is the unscaled cluster value, which has to equal an annotation in the lookup table.
vtkSmartPointer<vtkPolyData> Grid::ClusterRegions(float shift) const
{
  // Region borders: halfway between neighbouring nodes, and at the outer
  // nodes themselves, so the plane covers what the other maps cover.
  auto borders = [this](int count) {
    std::vector<double> at(static_cast<size_t>(count) + 1);
    // Four nodes at distance 2 give the borders 0, 1, 3, 5 and 6: inner regions are a full node
    // distance wide, the outer two only half.
    at[0] = 0.0;
    for (int k = 1; k < count; ++k)
      at[static_cast<size_t>(k)] = (k - 0.5) * node_dist;
    at[static_cast<size_t>(count)] = (count - 1) * static_cast<double>(node_dist);
    return at;
  };
  const std::vector<double> xs = borders(xnum);
  const std::vector<double> zs = borders(znum);
  const vtkIdType across = xnum + 1;
  // On a hexagonal map each row's regions move with its nodes, so rows
  // share no border points: two lines of points per row.
  const bool hexagonal = topology == MapTopology::Hexagonal;
  const int lines = hexagonal ? 2 * znum : znum + 1;

  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(across * lines);
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(points->GetNumberOfPoints());
  for (int b = 0; b < lines; ++b)
    for (int a = 0; a <= xnum; ++a)
    {
      const vtkIdType id = b * across + a;
      const int row = hexagonal ? b / 2 : b;
      const int border = hexagonal ? row + b % 2 : b;
      points->SetPoint(id, xs[static_cast<size_t>(a)] + (hexagonal ? RowShift(row) : 0.0f) + shift,
        0.0, zs[static_cast<size_t>(border)]);
      normals->SetTuple3(id, 0.0, 1.0, 0.0);
    }

  vtkNew<vtkCellArray> quads;
  vtkNew<vtkDoubleArray> values;
  values->SetName("cluster");
  values->SetNumberOfTuples(static_cast<vtkIdType>(xnum) * znum);
  for (int j = 0; j < znum; ++j)
    for (int i = 0; i < xnum; ++i)
    {
      // Node (i, j) is cell j * xnum + i; this order faces up (+y).
      const vtkIdType top = hexagonal ? 2 * j : j;
      const vtkIdType ids[4] = { top * across + i, (top + 1) * across + i,
        (top + 1) * across + i + 1, top * across + i + 1 };
      quads->InsertNextCell(4, ids);
      const size_t n = static_cast<size_t>(j) * static_cast<size_t>(xnum) + static_cast<size_t>(i);
      values->SetValue(static_cast<vtkIdType>(n), nodeQuantity[n]);
    }

  auto regions = vtkSmartPointer<vtkPolyData>::New();
  regions->SetPoints(points);
  regions->SetPolys(quads);
  regions->GetPointData()->SetNormals(normals);
  regions->GetCellData()->SetScalars(values);
  return regions;
}

std::string Grid::GetQuantityName() const
{
  return quantityName;
}

// The size check matters when the map has dimensions but the last build gave no surface:
// nodeQuantity is then empty. On false `value` is left untouched. A node without a value still
// returns true, with NaN.
bool Grid::GetNodeQuantity(int column, int row, double& value) const
{
  if (column < 0 || row < 0 || column >= xnum || row >= znum)
    return false;
  const size_t n = static_cast<size_t>(row) * static_cast<size_t>(xnum) + static_cast<size_t>(column);
  if (n >= nodeQuantity.size())
    return false;
  value = nodeQuantity[n];
  return true;
}

// The first real number sets both ends, so no starting limits are needed, and NaN never gets into
// a comparison. On false `range` keeps what the caller put there, so callers have to test the
// result.
bool Grid::GetQuantityRange(double range[2]) const
{
  bool any = false;
  for (double q : nodeQuantity)
  {
    if (std::isnan(q))
      continue;
    range[0] = any ? std::min(range[0], q) : q;
    range[1] = any ? std::max(range[1], q) : q;
    any = true;
  }
  if (!any && !nodeQuantity.empty() && mode == 3)
  {
    // Labels, none of them won: the bar still names every label.
    range[0] = 0.0;
    // Three labels give 0 to 2, the first and last class index.
    range[1] = std::max<double>(0.0, static_cast<double>(nodeValueTexts.size()) - 1.0);
    return true;
  }
  return any;
}

bool Grid::HasNodesWithoutValue() const
{
  return std::any_of(nodeQuantity.begin(), nodeQuantity.end(), [](double q) { return std::isnan(q); });
}

bool Grid::GetNodeText(int column, int row, std::string& text) const
{
  double value = 0.0;
  if (!GetNodeQuantity(column, row, value))
    return false;
  // Tested before the mode, so that NaN never reaches the rounding below, whose result would be
  // unspecified.
  if (std::isnan(value))
  {
    text = "no tuples";
    return true;
  }
  if (mode == 3)
  {
    // Class indices are stored as doubles; the bounds check keeps an index without a text from
    // reading past the list.
    const long k = std::lround(value);
    if (k < 0 || k >= static_cast<long>(nodeValueTexts.size()))
      return false;
    text = nodeValueTexts[static_cast<size_t>(k)];
    return true;
  }
  if (mode == 2 && clusterOriginal && LabelTexts::Has(clusterOriginal))
  {
    text = LabelTexts::TextOf(clusterOriginal, static_cast<float>(value));
    return !text.empty();
  }
  return false;
}

// Without a surface this still answers for nodes inside the map, with height 0. It does not depend
// on nodeQuantity, only on the dimensions and the height table.
bool Grid::GetNodePosition(int column, int row, double xyz[3]) const
{
  if (column < 0 || row < 0 || column >= xnum || row >= znum ||
    static_cast<size_t>(row) >= heights.size())
    return false;
  xyz[0] = column * node_dist + RowShift(row) + Fish::GetMinSize() / 2.0f;
  xyz[1] = heights[static_cast<size_t>(row)][column];
  xyz[2] = row * node_dist;
  return true;
}

// Cells share no points, so each carries its own corners and can be coloured on its own. Rows run
// outside and columns inside, which makes cell n node n; callers attach their cell data by that
// order.
vtkSmartPointer<vtkPolyData> Grid::NodeCells(float shift, double lift, bool outlines) const
{
  // Each node's cell reaches halfway to its neighbours: a square, or on a
  // hexagonal map (rows one node distance apart) the hexagon of the points
  // nearer to the node than to any other. Corners in node distances, turned
  // so that the cell faces up (+y); the same cells GroupBoundaries divides.
  const double top = (0.25 + 1.0) / 2.0, side = (1.0 - 0.25) / 2.0;
  const double square[4][2] = {{-0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}};
  const double hexagon[6][2] = {{0.0, -top}, {-0.5, -side}, {-0.5, side},
                                {0.0, top},  {0.5, side},   {0.5, -side}};
  const bool hexagonal = topology == MapTopology::Hexagonal;
  const int corners = hexagonal ? 6 : 4;
  const double(*corner)[2] = hexagonal ? hexagon : square;
  const double d = node_dist;
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  vtkNew<vtkCellArray> cells;
  for (int j = 0; j < znum; ++j)
    for (int i = 0; i < xnum; ++i)
    {
      const double x = i * d + RowShift(j) + shift, z = j * static_cast<double>(d);
      const vtkIdType first = points->GetNumberOfPoints();
      for (int k = 0; k < corners; ++k)
      {
        points->InsertNextPoint(x + corner[k][0] * d, lift, z + corner[k][1] * d);
        normals->InsertNextTuple3(0.0, 1.0, 0.0);
      }
      // The count announced here must equal the number of points inserted next. An outline has one
      // more, the first corner again, as a polyline does not close by itself.
      cells->InsertNextCell(outlines ? corners + 1 : corners);
      for (int k = 0; k < corners; ++k)
        cells->InsertCellPoint(first + k);
      if (outlines)
        cells->InsertCellPoint(first);
    }
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  poly->SetPoints(points);
  if (outlines)
    poly->SetLines(cells);
  else
  {
    poly->SetPolys(cells);
    poly->GetPointData()->SetNormals(normals);
  }
  return poly;
}

// Relies on SurfaceDefined() having matched the number of values to the nodes. The values are
// coloured in their own units, so the table's range is set to theirs instead of scaling them to
// 0..1.
void Grid::BuildNodeValueCells(float shift, vtkActor* actor)
{
  nodeQuantity = nodeValues;
  nodeScalars = nodeValues;
  quantityName = nodeValuesName;
  if (mode == 3)
    quantityTexts = nodeValueTexts;
  double range[2] = {0.0, 1.0};
  if (!GetQuantityRange(range))
    range[0] = 0.0, range[1] = 1.0;
  // A range of no width cannot spread colours, so it is opened slightly: if all nodes hold 5 it
  // becomes 5 to 5.000005, and if all hold 0 it ends at 1e-12.
  if (!(range[1] > range[0]))
    range[1] = range[0] + std::max(std::abs(range[0]) * 1e-6, 1e-12);
  pLUT->SetNumberOfColors(1536);
  pLUT->SetTableRange(range);
  ColourTable();
  const LabelPalette::Rgb neutral = LabelPalette::Neutral();
  // Set here as well, because ColourTable() gives the table a NaN colour only on its categorical
  // path, and hits or errors may also lack a value.
  pLUT->SetNanColor(neutral[0], neutral[1], neutral[2], 1.0);

  vtkSmartPointer<vtkPolyData> cells = NodeCells(shift, 0.0, false);
  vtkNew<vtkDoubleArray> values;
  values->SetName("node values");
  values->SetNumberOfTuples(static_cast<vtkIdType>(nodeQuantity.size()));
  for (size_t n = 0; n < nodeQuantity.size(); ++n)
    values->SetValue(static_cast<vtkIdType>(n), nodeQuantity[n]);
  cells->GetCellData()->SetScalars(values);
  vtkNew<vtkDataSetMapper> mapper;
  mapper->SetInputData(cells);
  mapper->SetScalarModeToUseCellData();
  mapper->SetLookupTable(pLUT);
  // Without this the mapper would put its own scalar range on the table and undo the one set
  // above.
  mapper->UseLookupTableScalarRangeOn();
  actor->SetMapper(mapper);
  // Flat and unlit: each cell shows its colour exactly, from any side.
  actor->GetProperty()->LightingOff();
}

// Fills the new, empty collection that Build() made. If the terrain has no mapper or the scalars
// do not match the nodes, it returns early and the collection stays empty, with no cells and no
// boundaries.
void Grid::BuildMapActors(float shift, vtkActor* terrain)
{
  const size_t nodes = static_cast<size_t>(std::max(xnum, 0)) * static_cast<size_t>(std::max(znum, 0));
  vtkMapper* source = terrain ? terrain->GetMapper() : nullptr;
  if (!source || nodes == 0 || nodeScalars.size() != nodes)
    return;
  vtkSmartPointer<vtkPolyData> cells = NodeCells(shift, 0.0, false);
  vtkNew<vtkDoubleArray> values;
  values->SetName("node values");
  values->SetNumberOfTuples(static_cast<vtkIdType>(nodes));
  for (size_t n = 0; n < nodes; ++n)
    values->SetValue(static_cast<vtkIdType>(n), nodeScalars[n]);
  cells->GetCellData()->SetScalars(values);
  // The terrain's own table and range: each cell has its node's colour.
  vtkNew<vtkPolyDataMapper> cellMapper;
  cellMapper->SetInputData(cells);
  cellMapper->SetScalarModeToUseCellData();
  // The table is shared, not copied, so a changed hue range reaches the terrain and the flat map
  // alike. The range and its flag are copied, as they stand at this moment.
  cellMapper->SetLookupTable(source->GetLookupTable());
  cellMapper->SetScalarRange(source->GetScalarRange());
  cellMapper->SetUseLookupTableScalarRange(source->GetUseLookupTableScalarRange());
  cellMapper->ScalarVisibilityOn();
  mapCells = vtkSmartPointer<vtkActor>::New();
  mapCells->SetMapper(cellMapper);
  mapCells->GetProperty()->LightingOff();
  mapCells->VisibilityOff();
  mapActorCollection->AddItem(mapCells);

  // Kept above zero so that the lifts below stay positive. Cells lie at 0, outlines at 0.01 and
  // boundaries at 0.02 node distances; in one plane the lines would flicker against the cells.
  const double d = std::max(node_dist, 1e-6f);
  vtkNew<vtkPolyDataMapper> outlineMapper;
  outlineMapper->SetInputData(NodeCells(shift, 0.01 * d, true));
  outlineMapper->ScalarVisibilityOff();
  vtkNew<vtkActor> outlines;
  outlines->SetMapper(outlineMapper);
  outlines->GetProperty()->LightingOff();
  outlines->GetProperty()->SetColor(0.12, 0.12, 0.12);
  outlines->GetProperty()->SetLineWidth(1.0f);
  // Picking passes through the lines and meets the cells, whose index is the node.
  outlines->PickableOff();
  outlines->VisibilityOff();
  mapActorCollection->AddItem(outlines);

  if (!boundariesWanted || (mode != 2 && mode != 3))
    return;
  // Classes of the node values: equal values one class, no value one class.
  std::vector<int> classes(nodes);
  std::vector<double> seen;
  for (size_t n = 0; n < nodes; ++n)
  {
    const double q = nodeQuantity[n];
    auto at = std::find_if(seen.begin(), seen.end(), [q](double v) {
      return v == q || (std::isnan(v) && std::isnan(q));
    });
    classes[n] = static_cast<int>(at - seen.begin());
    if (at == seen.end())
      seen.push_back(q);
  }
  // Asked for at a node distance of 1, then scaled by d and moved by the same shift as the cells
  // when the points are inserted.
  const std::vector<GroupBoundaries::Segment> segments =
      GroupBoundaries::Find(classes, xnum, znum, topology, 1.0);
  boundarySegments = static_cast<int>(segments.size());
  if (segments.empty())
    return;
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> lines;
  const double lift = 0.02 * d;
  for (const GroupBoundaries::Segment& segment : segments)
  {
    const vtkIdType ends[2] = {
        points->InsertNextPoint(segment.x0 * d + shift, lift, segment.y0 * d),
        points->InsertNextPoint(segment.x1 * d + shift, lift, segment.y1 * d)};
    lines->InsertNextCell(2, ends);
  }
  vtkNew<vtkPolyData> poly;
  poly->SetPoints(points);
  poly->SetLines(lines);
  vtkNew<vtkPolyDataMapper> lineMapper;
  lineMapper->SetInputData(poly);
  lineMapper->ScalarVisibilityOff();
  // Created only when there are segments, so a null pointer means that there is nothing to draw.
  // Unlike the cells and outlines it is not hidden here, since the terrain shows it too.
  boundaries = vtkSmartPointer<vtkActor>::New();
  boundaries->SetMapper(lineMapper);
  boundaries->GetProperty()->LightingOff();
  boundaries->GetProperty()->SetColor(0.0, 0.0, 0.0);
  boundaries->GetProperty()->SetLineWidth(3.0f);
  boundaries->PickableOff();
  mapActorCollection->AddItem(boundaries);
}

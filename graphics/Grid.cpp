/*
 * Builds the terrain under the fish: a map of xnum by znum nodes, coloured by neighbour distance
 * (mode 0), one SOM component (mode 1) or cluster (mode 2). SetDim and the data setters come
 * first; Build then checks the input, works out one scalar and one height per node, and passes the
 * mesh through a smoothing pipeline to an actor. Nodes are numbered row by row, n = row * xnum +
 * column, in all arrays. The node queries at the end answer from the heights and unscaled
 * quantities that Build leaves behind.
 */
#include "graphics/Grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkButterflySubdivisionFilter.h>
#include <vtkCellArray.h>
#include <vtkDataSetMapper.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkTextureMapToPlane.h>
#include <vtkTriangleFilter.h>

#include "data/ComponentNames.h"
#include "data/Normalizer.h"
#include "graphics/Fish.h"

namespace
{

// Euclidean distance of two prototypes, the squares summed in single
// precision. Prototypes whose differences pass about 1e19 overflow that sum;
// theirs is taken in double, so the terrain's heights stay finite (a
// distance beyond the float range is held at its largest value).
float Distance(const float* a, const float* b, int dim)
{
  float sum = 0.0f;
  for (int k = 0; k < dim; ++k)
  {
    const float d = a[k] - b[k];
    sum += d * d;
  }
  if (std::isfinite(sum))
    return std::sqrt(sum);
  double wide = 0.0;
  for (int k = 0; k < dim; ++k)
  {
    // Widened before subtracting, as the difference itself can pass the float range: 3e38 minus
    // -3e38 is 6e38.
    const double d = static_cast<double>(a[k]) - static_cast<double>(b[k]);
    wide += d * d;
  }
  // Held at the limit while still a double, because converting a larger value to float is
  // undefined.
  return static_cast<float>(std::min(std::sqrt(wide), static_cast<double>(FLT_MAX)));
}

// The mean of up to four distances, in double where their float sum overflows.
float MeanDistance(float sum, double wide, int count)
{
  // Two distances of 3e38 add up to infinity in float, but `wide` holds 6e38 and gives the mean
  // 3e38.
  if (std::isfinite(sum))
    return sum / static_cast<float>(count);
  return static_cast<float>(std::min(wide / count, static_cast<double>(FLT_MAX)));
}

} // namespace

// Sizes of -1 mean that no map is set: SurfaceDefined refuses them and the node queries return
// false until SetDim is called.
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
{
}

Grid::~Grid() = default;

// Sizes the height storage and sets it to zero. `heights` holds one pointer per row into
// `heightValues`, so both must be rebuilt together; with 3 columns, row 1 starts at value 3.
// Negative sizes give empty storage.
void Grid::SetDim(int x, int z)
{
  xnum = x;
  znum = z;
  const int columns = std::max(x, 0);
  const int rows = std::max(z, 0);
  heightValues.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0.0f);
  heights.resize(static_cast<size_t>(rows));
  for (int j = 0; j < rows; ++j)
    heights[j] = heightValues.data() + static_cast<size_t>(j) * static_cast<size_t>(columns);
}

void Grid::SetSOM(vtkFloatArray* s)
{
  som = s;
}

// Keeps the caller's array for the reported quantity and a scaled copy for the surface's colours.
// Passing null drops both, and mode 2 then has no surface.
void Grid::setCluster(vtkFloatArray* c)
{
  clusterOriginal = c;
  if (!c)
  {
    cluster = nullptr;
    return;
  }
  auto copy = vtkSmartPointer<vtkFloatArray>::New();
  // The upper component index is capped, so an array with a single component passes 0 and not 1.
  Normalizer::normAll(c, copy, 0, std::min(1, c->GetNumberOfComponents() - 1), 0.0f, 1.0f);
  cluster = copy;
}

vtkLookupTable* Grid::GetLookupTable() const
{
  return pLUT;
}

// Indexed as [row][column]. The pointers hold only until the next SetDim, which may move the
// storage.
float** Grid::getHeights()
{
  return heights.data();
}

// Takes hundredths: 50 becomes a hue of 0.5. The table is shared with the mapper, so the change
// needs no new Build.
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

// Gives each node the mean distance to its direct neighbours, scaled to the range 0 to 1. The
// unscaled means go to `nodeQuantity`, their extremes to `mindist` and `maxdist`. The caller owns
// the returned array and must release it. If the SOM does not fit the map, no distances are worked
// out.
vtkFloatArray* Grid::Umat()
{
  maxdist = 0.0f;
  mindist = 100000.0f;
  auto raw = vtkSmartPointer<vtkFloatArray>::New();
  raw->SetNumberOfComponents(1);

  if (som && xnum > 0 && znum > 0 &&
    som->GetNumberOfTuples() == static_cast<vtkIdType>(xnum) * static_cast<vtkIdType>(znum))
  {
    const int dim = som->GetNumberOfComponents();
    const float* proto = som->GetPointer(0);
    auto node = [&](int i, int j) {
      return proto + (static_cast<size_t>(j) * static_cast<size_t>(xnum) + static_cast<size_t>(i)) *
        static_cast<size_t>(dim);
    };
    // Each distance between neighbours serves both nodes: work it out once.
    std::vector<float> right(static_cast<size_t>(xnum) * static_cast<size_t>(znum), 0.0f);
    std::vector<float> below(right.size(), 0.0f);
    for (int j = 0; j < znum; ++j)
      for (int i = 0; i < xnum; ++i)
      {
        const size_t n = static_cast<size_t>(j) * static_cast<size_t>(xnum) + static_cast<size_t>(i);
        if (i + 1 < xnum)
          right[n] = Distance(node(i, j), node(i + 1, j), dim);
        if (j + 1 < znum)
          below[n] = Distance(node(i, j), node(i, j + 1), dim);
      }

    raw->SetNumberOfTuples(static_cast<vtkIdType>(right.size()));
    nodeQuantity.assign(right.size(), 0.0);
    float* out = raw->GetPointer(0);
    for (int j = 0; j < znum; ++j)
      for (int i = 0; i < xnum; ++i)
      {
        const size_t n = static_cast<size_t>(j) * static_cast<size_t>(xnum) + static_cast<size_t>(i);
        // Left, above, right, below: the order of the sum matters to the last bit.
        float sum = 0.0f;
        double wide = 0.0;
        int count = 0;
        auto add = [&](float d) {
          sum += d;
          wide += d;
          ++count;
        };
        // With 3 columns and 2 rows, node 4 (column 1, row 1) adds right[3], below[1] and
        // right[4]; it has no row below, so its count is 3.
        if (i > 0)
          add(right[n - 1]);
        if (j > 0)
          add(below[n - static_cast<size_t>(xnum)]);
        if (i + 1 < xnum)
          add(right[n]);
        if (j + 1 < znum)
          add(below[n]);
        // A single node has no neighbour and so no distance to them.
        const float value = count > 0 ? MeanDistance(sum, wide, count) : 0.0f;
        out[n] = value;
        nodeQuantity[n] = value;
        maxdist = std::max(maxdist, value);
        mindist = std::min(mindist, value);
      }
  }

  vtkFloatArray* normalised = vtkFloatArray::New();
  Normalizer::normAll(raw, normalised, 0, 0, 0.0f, 1.0f);
  return normalised;
}

// Tells whether the current mode has the data it needs. `reason` is set only when the answer is
// false. The SOM must match the node count exactly, while cluster data may have more tuples, which
// Build cuts off.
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
  else
    reason = "unknown mode";
  return false;
}

// Refills the grid's own collection with exactly one actor and returns it; the collection is
// reused, so the next call replaces its content. Without a definable surface the actor is still
// there but draws empty data, and all heights are zero.
vtkActorCollection* Grid::Build()
{
  // Moves the nodes along x only. GetNodePosition repeats this offset and the spacing, so the two
  // must change together.
  const float shift = Fish::GetMinSize() / 2.0f;
  gridActorCollection->RemoveAllItems();
  std::cout << "inside Build method" << std::endl;

  // Both sizes are tested first, since a product of negative sizes could be negative or, for -1
  // times -1, look like one node.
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

  // Emptied before the check, so a Build that fails does not leave the previous surface's values
  // to the queries.
  nodeQuantity.clear();
  quantityName.clear();
  const char* reason = nullptr;
  if (!SurfaceDefined(reason))
  {
    std::cout << "no terrain surface: " << reason << std::endl;
    std::fill(heightValues.begin(), heightValues.end(), 0.0f);
    mapper->SetInputData(poly);
    mapper->SetLookupTable(pLUT);
    actor->SetMapper(mapper);
    gridActorCollection->AddItem(actor);
    return gridActorCollection;
  }

  vtkSmartPointer<vtkFloatArray> scalars;
  if (mode == 0)
  {
    // Take adopts the reference Umat hands over; an ordinary assignment would add a second one and
    // leak the array.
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
    {
      scalars->SetValue(n, som->GetComponent(n, component));
      nodeQuantity[static_cast<size_t>(n)] = som->GetComponent(n, component);
    }
    quantityName = "component " + ComponentNames::Label(som, component);
  }
  else
  {
    quantityName = "cluster";
    nodeQuantity.resize(static_cast<size_t>(nodes));
    // Reports the cluster values as they were given, while the colours below use the scaled copy.
    for (vtkIdType n = 0; n < nodes; ++n)
      nodeQuantity[static_cast<size_t>(n)] = clusterOriginal->GetComponent(n, 0);
    pLUT->SetTableRange(cluster->GetRange(0));
    scalars = cluster;
    // The surface carries one value per node; further tuples have no node.
    if (cluster->GetNumberOfTuples() > nodes)
    {
      // A new array, so that `cluster` keeps its further tuples for a later, larger map. Whole
      // tuples are copied: 6 nodes with 2 components take 12 values.
      scalars = vtkSmartPointer<vtkFloatArray>::New();
      scalars->SetNumberOfComponents(cluster->GetNumberOfComponents());
      scalars->SetNumberOfTuples(nodes);
      std::copy(cluster->GetPointer(0), cluster->GetPointer(0) + scalars->GetNumberOfValues(),
        scalars->GetPointer(0));
    }
  }

  for (int j = 0; j < znum; ++j)
    for (int i = 0; i < xnum; ++i)
    {
      const vtkIdType n = static_cast<vtkIdType>(j) * xnum + i;
      // High scalars lie low: with a height of 2, a scalar of 0.25 gives 1.5 and a scalar of 1
      // gives 0. Cluster maps are flat.
      const float h = mode == 2 ? 0.0f : (1.0f - scalars->GetValue(n)) * height;
      heights[j][i] = h;
      points->SetPoint(n, i * node_dist + shift, h, j * node_dist);
    }

  poly->SetPoints(points);
  std::cout << "now adding mesh" << std::endl;

  strips->AllocateExact(static_cast<vtkIdType>(xnum - 1) * (znum - 1), 4 * static_cast<vtkIdType>(xnum - 1) * (znum - 1));
  for (int j = 0; j < znum - 1; ++j)
    for (int i = 0; i < xnum - 1; ++i)
    {
      // Each square is a strip of its own, its corners in zigzag order. With 3 columns the first
      // is 0, 1, 3, 4, cut into triangles on 0, 1, 3 and 1, 3, 4; going round the square instead
      // would make them overlap.
      const vtkIdType ids[4] = { static_cast<vtkIdType>(j) * xnum + i,
        static_cast<vtkIdType>(j) * xnum + i + 1, static_cast<vtkIdType>(j + 1) * xnum + i,
        static_cast<vtkIdType>(j + 1) * xnum + i + 1 };
      strips->InsertNextCell(4, ids);
    }
  poly->SetStrips(strips);

  poly->GetPointData()->SetScalars(scalars);
  const double* range = pLUT->GetTableRange();
  std::cout << "value range: " << range[0] << " to " << range[1] << std::endl;
  const double* hues = pLUT->GetHueRange();
  std::cout << "hue range: " << hues[0] << " to " << hues[1] << std::endl;

  pLUT->SetNumberOfColors(1536);
  std::cout << " numbers of colors " << pLUT->GetNumberOfColors() << std::endl;

  // The butterfly filter accepts only triangles, so the strips are cut up first. One subdivision
  // turns each triangle into four and leaves the original points in place, so nodes stay on the
  // surface. The connections keep these local filters alive after Build returns.
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputData(poly);
  triangles->ReleaseDataFlagOn();
  vtkNew<vtkButterflySubdivisionFilter> smooth;
  smooth->SetInputConnection(triangles->GetOutputPort());
  smooth->SetNumberOfSubdivisions(1);
  smooth->ReleaseDataFlagOn();
  vtkNew<vtkPolyDataNormals> normals;
  normals->SetInputConnection(smooth->GetOutputPort());
  // Points on edges sharper than the feature angle are duplicated, so that each side keeps its own
  // normal and the crease stays visible.
  normals->SplittingOn();
  normals->SetFeatureAngle(70.0);
  vtkNew<vtkTextureMapToPlane> texture;
  texture->SetInputConnection(normals->GetOutputPort());
  mapper->SetInputConnection(texture->GetOutputPort());
  mapper->SetLookupTable(pLUT);
  actor->SetMapper(mapper);
  actor->GetProperty()->SetInterpolationToPhong();

  gridActorCollection->AddItem(actor);
  return gridActorCollection;
}

std::string Grid::GetQuantityName() const
{
  return quantityName;
}

// Gives the unscaled value of one node. On false, `value` is left untouched.
bool Grid::GetNodeQuantity(int column, int row, double& value) const
{
  if (column < 0 || row < 0 || column >= xnum || row >= znum)
    return false;
  const size_t n = static_cast<size_t>(row) * static_cast<size_t>(xnum) + static_cast<size_t>(column);
  // The sizes can be valid while no quantities exist, as before the first Build or after one
  // without a surface.
  if (n >= nodeQuantity.size())
    return false;
  value = nodeQuantity[n];
  return true;
}

bool Grid::GetQuantityRange(double range[2]) const
{
  if (nodeQuantity.empty())
    return false;
  const auto bounds = std::minmax_element(nodeQuantity.begin(), nodeQuantity.end());
  range[0] = *bounds.first;
  range[1] = *bounds.second;
  return true;
}

// Gives the node's place in the terrain's coordinates, with the height from the last Build, or
// zero after SetDim alone.
bool Grid::GetNodePosition(int column, int row, double xyz[3]) const
{
  if (column < 0 || row < 0 || column >= xnum || row >= znum ||
    static_cast<size_t>(row) >= heights.size())
    return false;
  xyz[0] = column * node_dist + Fish::GetMinSize() / 2.0f;
  xyz[1] = heights[static_cast<size_t>(row)][column];
  xyz[2] = row * node_dist;
  return true;
}

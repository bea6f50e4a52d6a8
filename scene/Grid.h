#ifndef SHOALMARK_SCENE_GRID_H
#define SHOALMARK_SCENE_GRID_H

#include <QObject>

#include "data/MapTopology.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkActor;
class vtkActorCollection;
class vtkFloatArray;
class vtkLookupTable;
class vtkPolyData;

// The ground of the scene, made from the SOM grid: one vertex per node, its
// height and colour from the U-matrix (mode 0), one prototype component
// (mode 1) or the cluster values (mode 2, flat); or values per node that the
// scene works out from its data (SetNodeValues): the majority label (mode 3),
// the hits (mode 4) or the node error (mode 5), each drawn as one flat cell
// per node, a node without a value in neutral grey. The U-matrix and the
// component are scaled over their own range: the lowest node value stands
// `height` above the highest, which stands at 0, and the colours run over
// the whole table, whatever the data's units.
//
// Beside the terrain it builds the flat map (GetMapActors): one cell per
// node (a square, or a hexagon on a hexagonal map) in the terrain's colours
// with a thin outline each, and, on a terrain of classes per node (modes 2
// and 3), the boundaries between neighbouring nodes of different classes.
//
// Node (column i, row j) is SOM tuple j * xnum + i and lies at
// x = i * node_dist + Fish::GetMinSize() / 2, y = its height, z = j * node_dist.
// On a hexagonal map odd rows lie half a node distance further right, and a
// node's U-matrix value takes its six neighbours.
//
// A map without a surface (fewer than two rows or columns, a SOM that does
// not have xnum * znum tuples, a component the SOM lacks, mode 2 without
// cluster data for every node, an unknown mode) gives one actor with
// no cells, and every height is 0.
class Grid : public QObject
{
  Q_OBJECT

public:
  Grid();
  ~Grid() override;
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  // A new height table of z rows of x zeros.
  void SetDim(int x, int z);
  void SetMode(int m) { mode = m; }
  void SetComponent(int c) { component = c; }
  void SetNodeDist(float d) { node_dist = d; }
  void SetHeight(float h) { height = h; }
  void SetSOM(vtkFloatArray* s);
  void SetTopology(MapTopology t) { topology = t; }
  MapTopology GetTopology() const { return topology; }
  // How far right of column * node distance a node of this row lies.
  float RowShift(int row) const;
  // Keeps a copy of c with components 0 and 1 scaled together onto 0..1.
  void setCluster(vtkFloatArray* c);
  // Modes 3 to 5: one value per node (NaN for a node without one), what
  // they are ("hits") and, for classes (mode 3), the text of each class:
  // the values are then class indices.
  void SetNodeValues(std::vector<double> values, std::string name,
                     std::vector<std::string> texts = {});
  // The cluster plane's categorical colours lighter, for fish coloured by
  // label above it (a palette of their own); off at the start.
  void SetGroundTint(bool on) { groundTint = on; }
  // Boundaries between nodes of different classes (modes 2 and 3); on at the start.
  void SetGroupBoundaries(bool on) { boundariesWanted = on; }

  // A new surface each call; the collection holds its one actor.
  vtkActorCollection* Build();
  // Exchanges everything set and built with `other`, the actor collections
  // and lookup tables included: a terrain can be built beside the one shown
  // and then take its place in this object.
  void Swap(Grid& other);
  // Indexed [row][column]; valid after Build, until the next SetDim.
  float** getHeights();
  // The flat map of the last Build(), hidden until shown: its cells, their
  // outlines and the boundaries (when drawn); empty without a surface.
  vtkActorCollection* GetMapActors() const { return mapActorCollection; }
  vtkActor* GetMapCells() const { return mapCells; }
  // The boundary lines of the last Build() (drawn on the terrain and on the
  // flat map), null when there are none; and how many segments they hold.
  vtkActor* GetBoundaries() const { return boundaries; }
  int GetNumberOfBoundarySegments() const { return boundarySegments; }
  // The class texts of the terrain (the cluster set's texts in mode 2, the
  // labels in mode 3); empty when its values have none.
  const std::vector<std::string>& GetQuantityTexts() const { return quantityTexts; }
  // The value at node (column, row) as words: the class text where the
  // values have texts, "no tuples" for a node without a value; false
  // otherwise (the number says it).
  bool GetNodeText(int column, int row, std::string& text) const;
  // Some node has no value and is drawn in neutral grey.
  bool HasNodesWithoutValue() const;

  // What the terrain shows, in the data's own terms, as of the last Build():
  // "U-matrix distance", "component 4 magnesium" or "cluster"; empty without
  // a surface.
  std::string GetQuantityName() const;
  // The shown quantity at node (column, row) before any scaling for height
  // or colour: the mean distance to the neighbours' prototypes, the
  // prototype's component, or the node's cluster value (component 0). False
  // without a surface or outside the map.
  bool GetNodeQuantity(int column, int row, double& value) const;
  // Smallest and largest node quantity (nodes without a value aside);
  // false without a surface.
  bool GetQuantityRange(double range[2]) const;
  // World position of node (column, row) on the surface (height included);
  // valid after Build, false outside the map.
  bool GetNodePosition(int column, int row, double xyz[3]) const;
  int GetColumns() const { return xnum; }
  int GetRows() const { return znum; }
  float GetNodeDist() const { return node_dist; }

  // How the terrain's values become colours. Categorical gives each cluster
  // value one colour over its nodes' whole regions (an indexed lookup table
  // annotated with the values), so it belongs to the cluster plane; in the
  // other modes the hue ramp stands in for it.
  enum ColourMap
  {
    HueRamp = 0,
    Viridis = 1,
    Categorical = 2
  };
  void SetColourMap(int map) { colourMap = map; }
  int GetColourMap() const { return colourMap; }
  // The colour map the last Build() drew with.
  int GetAppliedColourMap() const { return appliedColourMap; }
  // Distinct colours of the categorical palette; further clusters repeat them.
  static int GetCategoricalPaletteSize();

  float GetMaxDist() const { return maxdist; }
  float GetMinDist() const { return mindist; }
  vtkLookupTable* GetLookupTable() const;

public slots:
  void SetHueRangeMin(int v);
  void SetHueRangeMax(int v);

protected:
  // The normalised U-matrix, one value per node; the caller owns it.
  vtkFloatArray* Umat();

private:
  bool SurfaceDefined(const char*& reason) const;
  // Fills pLUT for the applied colour map (after the scalars are known).
  void ColourTable();
  // The cluster plane cut into one flat rectangle per node, halfway to its
  // neighbours, carrying the node's cluster value as cell data.
  vtkSmartPointer<vtkPolyData> ClusterRegions(float shift) const;
  // One flat polygon per node at height `lift` (its cell, halfway to its
  // neighbours), as polygons or as their outlines; cell n is node n.
  vtkSmartPointer<vtkPolyData> NodeCells(float shift, double lift, bool outlines) const;
  // Modes 3 to 5: the flat cells in pLUT's colours.
  void BuildNodeValueCells(float shift, vtkActor* actor);
  // The flat map and the boundaries, coloured as `terrain` colours the nodes.
  void BuildMapActors(float shift, vtkActor* terrain);

  vtkSmartPointer<vtkFloatArray> cluster;
  // The cluster data as given, for the quantities in its own values.
  vtkSmartPointer<vtkFloatArray> clusterOriginal;
  // One value per node (row after row) of the last Build(); empty without a surface.
  std::vector<double> nodeQuantity;
  std::string quantityName;
  int component;
  int mode;
  MapTopology topology = MapTopology::Rectangular;
  float node_dist;
  float height;
  int xnum;
  int znum;
  float maxdist;
  float mindist;
  float hue_min;
  float hue_max;
  std::vector<float> heightValues;
  std::vector<float*> heights;
  vtkSmartPointer<vtkLookupTable> pLUT;
  vtkSmartPointer<vtkFloatArray> som;
  vtkSmartPointer<vtkActorCollection> gridActorCollection;
  int colourMap = HueRamp;
  int appliedColourMap = HueRamp;
  // Modes 3 to 5.
  std::vector<double> nodeValues;
  std::string nodeValuesName;
  std::vector<std::string> nodeValueTexts;
  bool boundariesWanted = true;
  bool groundTint = false;
  // The value the terrain's mapper colours at each node, of the last Build().
  std::vector<double> nodeScalars;
  std::vector<std::string> quantityTexts;
  vtkSmartPointer<vtkActorCollection> mapActorCollection;
  vtkSmartPointer<vtkActor> mapCells;
  vtkSmartPointer<vtkActor> boundaries;
  int boundarySegments = 0;
};

#endif

#ifndef SHOALMARK_DATA_MAPFIT_H
#define SHOALMARK_DATA_MAPFIT_H

#include "data/DataTransform.h"

#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class vtkFloatArray;

// Whether a map and a data set meet as the analyst meant: the same
// components, in the same units. The scene, the batch program and the
// window ask it before the winners are found, and say what it finds where
// the user looks (legend, console, standard error, a question).
class MapFit
{
public:
  struct Report
  {
    int mapComponents = 0;
    int dataComponents = 0;
    // The first component both name, differently; -1 when none is (or one
    // of them names no components).
    int differing = -1;
    std::string mapName, dataName;
    // The map's transform, brought onto the data for the winners: the data
    // have the same component names as the map but not its transform, and
    // theirs is where the map's began (none, or its first steps).
    bool transformed = false;
    DataTransform transform;
    std::size_t fromStep = 0;
    // Both were transformed, in different ways: winners on the data as they are.
    bool otherTransform = false;

    // The data have fewer components than the map: nothing to find winners by.
    bool Narrower() const { return dataComponents < mapComponents; }
    bool Wider() const { return dataComponents > mapComponents; }
    bool NamesDiffer() const { return differing >= 0; }

    // "the data set has 5 components, fewer than the 13 of the map"
    std::string NarrowerText() const;
    // "component 3 is "ash" in the map and "magnesium" in the data"
    std::string NamesText() const;
    // What the user is told beside the picture or on the console, in order:
    // "data standardized as the map was trained", "data transformed
    // otherwise than the map was trained: winners on the data as loaded",
    // "winners from the first 13 of 30 components".
    std::vector<std::string> Notes() const;
  };

  // The report on finding winners of `data` on `map` (neither null).
  static Report Check(vtkFloatArray* map, vtkFloatArray* data);

  // The data the winners are found on: `data` itself, or a copy in the
  // map's units when the report says so (the values shown stay `data`'s).
  static vtkSmartPointer<vtkFloatArray> ScanData(const Report& report, vtkFloatArray* data);

  // "92 % of tuples win node (9, 7): are the map and the data in the same
  // units?" when one node of a map of 9 nodes or more wins more than half of
  // the tuples that have a winner (-1: none); empty otherwise.
  static std::string CrowdedNode(const std::vector<int>& winners, int width, int nodes);
  // The same from the number of tuples each node wins.
  static std::string CrowdedHits(const std::vector<long long>& hits, int width);

  // "3 tuples have no values: not drawn" (`consequence` "not drawn", "no
  // winner", ...); empty for 0.
  static std::string EmptyTuples(long long count, const std::string& consequence);

  // Whether the window asks before rendering `data` on `map` (their
  // components are named differently), and the question it asks, e.g.
  // "Component 3 is "ash" in the map and "magnesium" in the data: the
  // winners compare different quantities. Render anyway?" (default Cancel).
  static bool ShouldAsk(vtkFloatArray* map, vtkFloatArray* data, std::string& question);

  // The data set the map was trained on, as its transform records it;
  // empty when it does not say.
  static std::string TrainedOn(vtkFloatArray* map);
};

#endif

#ifndef SHOALMARK_SCENE_SCENECONTENTS_H
#define SHOALMARK_SCENE_SCENECONTENTS_H

#include <vtkType.h>

#include <memory>
#include <string>
#include <vector>

#include "data/NodeStatistics.h"
#include "data/DataTransform.h"

#include "scene/ScenePickMap.h"

// What the current scene shows, as far as telling a picked fish or
// terrain point apart needs it: the record's type and data sets, the
// mapping, and which data tuples each node's cloud shows.
struct SceneContents
{
  // 0 single glyphs on SOM nodes, 1 data above SOM, 2 with extra data for
  // mapping; anything else: no scene.
  int visType = 3;
  std::string som;
  std::string data;
  std::string extra;
  // Per glyph parameter the component it shows, or -1.
  std::vector<int> mapping;
  bool hsi = false;
  // Per node, the data tuples its cloud shows, in data order (types 1 and
  // 2): every tuple it wins, or a sample of them (TupleSample).
  std::vector<std::vector<vtkIdType>> nodeTuples;
  // Per node, how many data tuples it wins (types 1 and 2).
  std::vector<vtkIdType> nodeWon;
  // The labels set of the data ("" without one) and, per node, the labels
  // of the tuples it wins (NodeStatistics, as `winners` finds them).
  std::string labels;
  NodeStatistics::Labels nodeLabels;
  // Per node its hits and node error (NaN without tuples), when the scene
  // has data above the map and counted them (labels or those terrains).
  std::vector<long long> nodeHits;
  std::vector<double> nodeError;
  // The fish are coloured by their tuples' labels; per label the fish of
  // the scene that carry it, the tuples' fish that carry none, and the
  // nodes' prototype fish (type 1), which are no tuples and so have no label.
  bool fishByLabels = false;
  std::vector<long long> fishPerLabel;
  long long fishWithoutLabel = 0;
  long long prototypeFish = 0;
  // What the winners were found on when that is not the data as loaded
  // (the map's transform brought onto raw data), for the distances a pick
  // tells; null otherwise.
  std::shared_ptr<const DataTransform> scanTransform;
  std::size_t scanFromStep = 0;
  // How map and data met, one line each, as the legend and the console say
  // it: "data standardized as the map was trained", "winners from the first
  // 13 of 30 components", "92 % of tuples win node (9, 7): are the map and
  // the data in the same units?", "3 tuples have no values: not drawn".
  std::vector<std::string> fitNotes;
  // Data tuples with no values (missing values only): no node wins them,
  // no cloud shows them.
  vtkIdType withoutValues = 0;

  void Clear() { *this = SceneContents(); }
  // Fish `fish` of the cloud of node `node`; false when there is none.
  bool FishOf(int node, int fish, FishRef& ref) const;
  // How many tuples of the scene's data set node `node` wins.
  vtkIdType TuplesWon(int node) const;
  // How many of them its cloud shows.
  vtkIdType TuplesShownAt(int node) const;
  // The same for the whole scene.
  vtkIdType TuplesWonInAll() const;
  vtkIdType TuplesShown() const;
};

#endif

// data/: data sets and maps, without Qt and without drawing: the store, the
// file formats and their companions, normalisation, training, the winner scan
// and grouping. This is the store every other folder reads its data sets from.
#ifndef SHOALMARK_DATA_DSCONTAINER_H
#define SHOALMARK_DATA_DSCONTAINER_H

#include "data/DataReader.h"
#include "data/MapTopology.h"

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <string>
#include <vector>

// The process-wide store of loaded data sets. A data set's ID is its current
// position (0..255); removing one moves every later one down by one.
// The store holds one reference to each array it keeps.
class DSContainer
{
public:
  class MaxDataSetNumberReachedException {};

  static constexpr int maxDataSets = 256;

  static DSContainer* GetMe();
  static void Delete();

  // Appends the array, or replaces the stored array of the same name in place.
  void AddDS(vtkFloatArray* array, int width, int height, format type);
  void AddDS(vtkFloatArray* array, format type);
  // A SOM whose nodes lie on the given grid; the other forms store a rectangular one.
  void AddDS(vtkFloatArray* array, int width, int height, format type, MapTopology topology);
  void RemoveDS(std::string name);
  void RemoveDS(int position);

  int GetNumberOfArrays();
  vtkFloatArray* GetDS(std::string name);
  vtkFloatArray* GetDS(int position);
  std::string GetDSName(int position);
  int GetDSID(std::string name);
  format GetDSType(std::string name);
  format GetDSType(int position);
  int GetSOMwidth(std::string name);
  int GetSOMwidth(int position);
  int GetSOMheight(std::string name);
  int GetSOMheight(int position);
  // Rectangular for anything but a SOM stored as hexagonal, and for unknown names.
  MapTopology GetSOMtopology(std::string name);
  MapTopology GetSOMtopology(int position);
  std::string GetDSTypeAsString(std::string name);

  void PrintDS(int position);
  void PrintDS(std::string name);

  // The file a data set was read from, as it was then (size in bytes,
  // modification time in milliseconds since the epoch; -1 when unknown).
  // Empty for a data set made inside the program; adding and replacing a
  // data set leave it empty.
  struct SourceFile
  {
    std::string path;
    long long size = -1;
    long long modified = -1;
  };
  void SetSource(int position, const SourceFile& source);
  SourceFile GetSource(int position);

private:
  DSContainer();
  ~DSContainer();
  DSContainer(const DSContainer&) = delete;
  DSContainer& operator=(const DSContainer&) = delete;

  bool holds(int position);
  void removeAt(int position);

  static DSContainer* me;

  // One reference per stored array, in position order.
  std::vector<vtkSmartPointer<vtkFloatArray>> alldata;
  format* alltypes;
  int* widths;
  int* heights;
  std::vector<MapTopology> topologies;
  std::vector<SourceFile> sources;
};

#endif

#ifndef SHOALMARK_DATA_CLUSTERSETFIT_H
#define SHOALMARK_DATA_CLUSTERSETFIT_H

#include <string>

class DSContainer;
class vtkFloatArray;

// Whether a CLUSTER set can be shown as the cluster plane of a map (exactly
// one value per node) or as the labels of a data set (one value per tuple),
// and the message that refuses it as a cluster plane, shared by the window
// and the batch program.
class ClusterSetFit
{
public:
  static bool FitsMap(vtkFloatArray* set, vtkFloatArray* som);
  static bool FitsData(vtkFloatArray* set, vtkFloatArray* data);

  // Why the set cannot be the cluster plane of the map; empty when it can.
  // `dataName`: a data set with one tuple per value of the set, if any.
  //   The cluster set "wine labels" holds 178 values, one per tuple of
  //   "wine"; the map "wine som 10x8" has 80 nodes. Show it as labels of the
  //   data (Fish colour) or as the majority label per node (terrain Labels).
  static std::string MapRefusal(const std::string& setName, long long values, int components,
                                const std::string& dataName, const std::string& mapName,
                                long long nodes);
  // The same for sets of the store, naming the data set the values belong to
  // (DataOf).
  static std::string MapRefusal(DSContainer* store, const std::string& setName,
                                const std::string& mapName);

  // The DATA set of the store that the set can label: with one tuple per
  // value, the one the set is named after ("<data> labels") first, else the
  // first in store order; empty when there is none.
  static std::string DataOf(DSContainer* store, const std::string& setName);
};

#endif

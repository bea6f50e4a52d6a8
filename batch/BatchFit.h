#ifndef SHOALMARK_BATCH_BATCHFIT_H
#define SHOALMARK_BATCH_BATCHFIT_H

#include <string>
#include <vector>

#include "data/MapFit.h"

class vtkFloatArray;

// The fit checks of `winners` and `render`: data that name a component
// otherwise than the map are refused (BatchRefusal, exit status 2), the rest
// of what MapFit finds goes to standard error, one line each.
class BatchFit
{
public:
  // `dataPath` names the data in the refusal.
  static MapFit::Report Check(vtkFloatArray* som, vtkFloatArray* data, const std::string& dataPath);
  // A node that wins more than half the tuples, said on standard error.
  static void SayCrowded(const std::vector<int>& winners, int width, int nodes);
  static void SayCrowdedHits(const std::vector<long long>& hits, int width);
};

#endif

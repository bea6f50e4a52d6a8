#ifndef SHOALMARK_PYTHON_MAPMEETING_H
#define SHOALMARK_PYTHON_MAPMEETING_H

#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "data/MapFit.h"
#include "python/NumpyTuples.h"

// A map and a data set as the winners meet them, as `shoalmark-batch
// winners` meets them (MapFit): data narrower than the map, or naming a
// component otherwise, are refused; raw data on a map of transformed data
// are brought into the map's units (kohonen's predict rule).
class MapMeeting
{
public:
  // With the interpreter's lock: lends the map (a SOM data set) and the
  // data; ValueError for data that do not fit, naming the data set.
  MapMeeting(const py::handle& som, const py::handle& data);

  // Without the lock: marks the data's missing values and finds the values
  // the winners are found on (the data, or their copy in the map's units).
  void Prepare();
  vtkFloatArray* Map() const { return som.array; }
  vtkFloatArray* Data() const { return data.array; }
  // After Prepare.
  vtkFloatArray* Scanned() const { return scanned; }
  int Width() const { return som.width; }
  int Nodes() const { return static_cast<int>(som.array->GetNumberOfTuples()); }
  // What the batch program says on standard error about how they met:
  // "data standardized as the map was trained", "winners from the first 4 of
  // 6 components".
  std::vector<std::string> Notes() const { return fit.Notes(); }

private:
  NumpyTuples::Set som, data;
  MapFit::Report fit;
  vtkSmartPointer<vtkFloatArray> scanned;
};

#endif

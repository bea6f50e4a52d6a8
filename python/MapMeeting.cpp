/*
 * Brings a map and a data set together in two steps. The constructor reads the Python objects and
 * refuses data that do not fit; Prepare then works on the lent arrays alone.
 */
#include "python/MapMeeting.h"

#include <vtkFloatArray.h>

MapMeeting::MapMeeting(const py::handle& map, const py::handle& dataSet)
    : som(NumpyTuples::FromDataSet(map)), data(NumpyTuples::FromDataSet(dataSet))
{
  const int components = som.array->GetNumberOfComponents();
  if (data.array->GetNumberOfComponents() < components)
    throw py::value_error(std::to_string(data.array->GetNumberOfComponents()) +
                          " components, fewer than the " + std::to_string(components) +
                          " of the SOM");
  fit = MapFit::Check(som.array, data.array);
  if (fit.NamesDiffer())
    throw py::value_error(data.name + ": " + fit.NamesText());
}

void MapMeeting::Prepare()
{
  // Marked before the scan, which reads the same array.
  NumpyTuples::MarkMissing(data.array);
  scanned = MapFit::ScanData(fit, data.array);
}

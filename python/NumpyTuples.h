#ifndef SHOALMARK_PYTHON_NUMPYTUPLES_H
#define SHOALMARK_PYTHON_NUMPYTUPLES_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <string>

#include "data/DataReader.h"
#include "data/MapTopology.h"

namespace py = pybind11;

// The tuples of a data set between numpy and the libraries' float arrays,
// without copies: a C-contiguous float32 array (tuples x components) is
// lent to a vtkFloatArray, and a vtkFloatArray is shown to Python as such an
// array that keeps it alive.
class NumpyTuples
{
public:
  // A data set as the Python class shoalmark.DataSet holds it: `values`, a
  // C-contiguous float32 array of tuples x components, and its description.
  struct Set
  {
    // Keeps the lent memory alive while `array` uses it.
    py::array values;
    // Lends the values; the libraries only read them.
    vtkSmartPointer<vtkFloatArray> array;
    format type = DATA;
    std::string name;
    int width = -1;
    int height = -1;
    MapTopology topology = MapTopology::Rectangular;
  };

  // The values of `values` (2-D, or 1-D for one component) as a
  // vtkFloatArray borrowing their memory; ValueError unless they are
  // C-contiguous float32 (the Python layer converts everything else).
  static Set Lend(const py::handle& values);
  // A shoalmark.DataSet (read by its attributes values, type, name, names,
  // texts, width, height, topology, neighbourhood, transform, row_names)
  // lent the same way, with its component names, label texts, SOM_PAK
  // neighbourhood, transform and row names on the array.
  static Set FromDataSet(const py::handle& dataSet);

  // A transform's text onto the array (DataTransform); ValueError when it
  // does not read.
  static void SetTransform(vtkFloatArray* array, const std::string& text);
  // The array's transform as its text; None without one.
  static py::object TransformText(vtkFloatArray* array);
  // The array's row names (TupleNames): None, a range for numbered names,
  // else a list of texts.
  static py::object RowNames(vtkFloatArray* array);

  // The tuples of `array` as a float32 numpy array sharing its memory.
  static py::array View(vtkFloatArray* array);

  // Marks the array as holding missing values (MissingValues) when any of
  // its values is NaN: NaN in an array from Python is a missing value.
  // Runs without the interpreter.
  static void MarkMissing(vtkFloatArray* array);

  static const char* TypeName(format type);
  static format TypeOf(const std::string& name);
};

#endif

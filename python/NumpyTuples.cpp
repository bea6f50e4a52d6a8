/*
 * Lends numpy arrays to VTK float arrays and shows VTK float arrays to numpy on the same memory.
 * FromDataSet builds on Lend, then reads the Python object's other attributes and puts names,
 * texts, neighbourhood, transform and row names on the lent array, where TransformText and
 * RowNames find them again. References keep the memory alive: a Set holds the numpy array, and a
 * view holds the VTK array. Methods that take or return Python objects need the interpreter's
 * lock; MarkMissing reads floats only.
 */
#include "python/NumpyTuples.h"

#include <algorithm>
#include <vector>

#include "data/ComponentNames.h"
#include "data/DataTransform.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/SomPakFile.h"
#include "data/TupleNames.h"

#include <vtkInformation.h>
#include <vtkInformationIntegerKey.h>
#include <vtkInformationStringKey.h>

NumpyTuples::Set NumpyTuples::Lend(const py::handle& values)
{
  if (!py::isinstance<py::array>(values))
    throw py::type_error("the values must be a numpy array");
  py::array a = py::reinterpret_borrow<py::array>(values);
  // Nothing is converted here: a float64 array is refused, since a converted copy would no longer
  // share the caller's memory.
  if (!a.dtype().is(py::dtype::of<float>()) || !(a.flags() & py::array::c_style) ||
      (a.ndim() != 1 && a.ndim() != 2))
    throw py::value_error("the values must be a C-contiguous float32 array of tuples x "
                          "components");
  const py::ssize_t tuples = a.shape(0);
  const py::ssize_t components = a.ndim() == 2 ? a.shape(1) : 1;
  // Shape (5, 0) ends here, while (0, 3) passes as a set of three components without tuples.
  if (components < 1)
    throw py::value_error("the values have no components");
  Set set;
  set.values = a;
  set.array = vtkSmartPointer<vtkFloatArray>::New();
  // The components are set on their own because SetArray counts single values, not tuples: 100
  // tuples of 4 components are lent as 400 values.
  set.array->SetNumberOfComponents(static_cast<int>(components));
  // Lent, not copied: save = 1 keeps VTK from freeing numpy's memory.
  set.array->SetArray(const_cast<float*>(static_cast<const float*>(a.data())),
                      static_cast<vtkIdType>(tuples * components), 1);
  return set;
}

NumpyTuples::Set NumpyTuples::FromDataSet(const py::handle& dataSet)
{
  Set set = Lend(dataSet.attr("values"));
  set.type = TypeOf(py::str(dataSet.attr("type")));
  set.name = py::str(dataSet.attr("name"));
  set.array->SetName(set.name.c_str());
  const py::object width = dataSet.attr("width"), height = dataSet.attr("height");
  // The sizes count only as a pair: if either is None, both stay -1.
  if (!width.is_none() && !height.is_none()) {
    set.width = width.cast<int>();
    set.height = height.cast<int>();
  }
  set.topology = std::string(py::str(dataSet.attr("topology"))) == "hexa"
                     ? MapTopology::Hexagonal
                     : MapTopology::Rectangular;
  const py::object names = dataSet.attr("names");
  if (!names.is_none()) {
    int c = 0;
    // Names beyond the last component are ignored. An empty name leaves its component unnamed but
    // uses up its place, so ("a", "", "c") names components 0 and 2.
    for (const py::handle name : names) {
      if (c >= set.array->GetNumberOfComponents())
        break;
      const std::string text = py::str(name);
      if (!text.empty())
        set.array->SetComponentName(c, text.c_str());
      ++c;
    }
  }
  const py::object texts = dataSet.attr("texts");
  if (!texts.is_none()) {
    std::vector<std::string> all;
    for (const py::handle text : texts)
      all.push_back(py::str(text));
    LabelTexts::Set(set.array, all);
  }
  const py::object neighbourhood = dataSet.attr("neighbourhood");
  if (!neighbourhood.is_none())
    SomPakFile::NEIGHBOURHOOD()->Set(set.array->GetInformation(),
                                     std::string(py::str(neighbourhood)).c_str());
  // The object may lack transform and row_names, which then count as None; the attributes read
  // above must exist.
  const py::object transform = py::getattr(dataSet, "transform", py::none());
  if (!transform.is_none())
    SetTransform(set.array, py::str(transform.attr("text")));
  const py::object rowNames = py::getattr(dataSet, "row_names", py::none());
  if (py::isinstance(rowNames, py::module_::import("builtins").attr("range"))) {
    // 1..N as R numbers its rows: kept as the first number, not N texts.
    TupleNames::SetNumbered(set.array, rowNames.attr("start").cast<int>());
  } else if (!rowNames.is_none()) {
    std::vector<std::string> names;
    for (const py::handle name : rowNames)
      names.push_back(py::str(name));
    TupleNames::SetTexts(set.array, names);
  }
  return set;
}

void NumpyTuples::SetTransform(vtkFloatArray* array, const std::string& text)
{
  try {
    DataTransform::Set(array, DataTransform::Parse(text));
  } catch (const DataTransform::FormatException& e) {
    throw py::value_error(std::string("the transform does not read: ") + e.what());
  }
}

py::object NumpyTuples::TransformText(vtkFloatArray* array)
{
  if (!DataTransform::Has(array))
    return py::none();
  return py::str(DataTransform::Get(array).Text());
}

py::object NumpyTuples::RowNames(vtkFloatArray* array)
{
  if (!TupleNames::Has(array))
    return py::none();
  vtkInformation* info = array->GetInformation();
  // Only the first number is stored, so the length comes from the array: first 1 with 150 tuples
  // gives range(1, 151).
  if (info->Has(TupleNames::FIRST())) {
    const long long first = info->Get(TupleNames::FIRST());
    return py::module_::import("builtins")
        .attr("range")(first, first + static_cast<long long>(array->GetNumberOfTuples()));
  }
  py::list names;
  for (vtkIdType k = 0; k < array->GetNumberOfTuples(); ++k)
    names.append(py::str(TupleNames::Name(array, k)));
  return std::move(names);
}

py::array NumpyTuples::View(vtkFloatArray* array)
{
  const py::ssize_t tuples = array->GetNumberOfTuples();
  const py::ssize_t components = array->GetNumberOfComponents();
  // With no tuples there is no memory to share; a fresh array still tells the number of components
  // by its shape.
  if (tuples == 0)
    return py::array_t<float>(std::vector<py::ssize_t>{0, components});
  // The view gets a reference of its own, which the capsule gives back when numpy lets go of the
  // memory. The caller may therefore drop the array while views of it are in use.
  array->Register(nullptr);
  py::capsule owner(array, [](void* p) { static_cast<vtkFloatArray*>(p)->UnRegister(nullptr); });
  // Strides are in bytes: with 4 components, tuples lie 16 bytes apart and components 4.
  return py::array_t<float>({tuples, components},
                            {components * static_cast<py::ssize_t>(sizeof(float)),
                             static_cast<py::ssize_t>(sizeof(float))},
                            array->GetPointer(0), owner);
}

void NumpyTuples::MarkMissing(vtkFloatArray* array)
{
  const float* v = array->GetPointer(0);
  const vtkIdType n = array->GetNumberOfValues();
  // In runs without an early exit, which the compiler turns into vector code.
  for (vtkIdType start = 0; start < n; start += 4096) {
    // The last run may be shorter: 5000 values make runs of 4096 and 904.
    const vtkIdType stop = std::min<vtkIdType>(n, start + 4096);
    bool nan = false;
    // NaN is the one value that differs from itself.
    for (vtkIdType i = start; i < stop; ++i)
      nan |= v[i] != v[i];
    if (nan) {
      MissingValues::Mark(array);
      return;
    }
  }
}

const char* NumpyTuples::TypeName(format type)
{
  switch (type) {
  case SOM:
    return "SOM";
  case CLUSTER:
    return "CLUSTER";
  default:
    return "DATA";
  }
}

format NumpyTuples::TypeOf(const std::string& name)
{
  if (name == "SOM")
    return SOM;
  if (name == "CLUSTER")
    return CLUSTER;
  if (name == "DATA")
    return DATA;
  throw py::value_error("a data set's type is SOM, DATA or CLUSTER, not '" + name + "'");
}

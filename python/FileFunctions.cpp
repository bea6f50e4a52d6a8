#include "python/FileFunctions.h"

#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "data/ComponentNames.h"
#include "data/DataSetIO.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/SomPakFile.h"
#include "python/QuietConsole.h"

#include "python/NumpyTuples.h"
#include "python/PythonErrors.h"
#include "python/StoredSets.h"
#include <vtkInformation.h>
#include <vtkInformationStringKey.h>

namespace {

// A set as the Python class shoalmark.DataSet takes it.
py::dict Described(const DataSetFiles::Set& set)
{
  py::dict d;
  d["values"] = NumpyTuples::View(set.array);
  d["type"] = NumpyTuples::TypeName(set.type);
  d["name"] = std::string(set.array->GetName() ? set.array->GetName() : "");
  std::vector<std::string> names;
  for (int c = 0; c < set.array->GetNumberOfComponents(); ++c)
    names.push_back(ComponentNames::Name(set.array, c));
  d["names"] = names;
  if (LabelTexts::Has(set.array))
    d["texts"] = LabelTexts::Get(set.array);
  else
    d["texts"] = py::none();
  const bool map = set.type == SOM && set.width > 0 && set.height > 0;
  d["width"] = map ? py::int_(set.width) : py::object(py::none());
  d["height"] = map ? py::int_(set.height) : py::object(py::none());
  d["topology"] = set.topology == MapTopology::Hexagonal ? "hexa" : "rect";
  const char* neighbourhood = SomPakFile::NEIGHBOURHOOD()->Get(set.array->GetInformation());
  d["neighbourhood"] = neighbourhood ? py::object(py::str(neighbourhood)) : py::object(py::none());
  d["missing"] = MissingValues::Marked(set.array);
  return d;
}

py::list Read(const std::string& path)
{
  std::vector<DataSetFiles::Set> sets;
  std::string refusal, said;
  int error = 0;
  {
    py::gil_scoped_release release;
    QuietConsole console;
    try {
      sets = DataSetIO::Read(path);
    } catch (const DataSetIO::Refusal& r) {
      refusal = r.what();
      error = r.Error();
    }
    said = console.Warnings();
  }
  if (!refusal.empty())
    PythonErrors::RaiseRefusal(refusal, error);
  PythonErrors::Warn(said);
  py::list out;
  for (const DataSetFiles::Set& set : sets)
    out.append(Described(set));
  return out;
}

void Write(const std::string& path, const py::handle& dataSet, bool inPlace)
{
  QuietConsole console;
  NumpyTuples::Set set = NumpyTuples::FromDataSet(dataSet);
  // SOM_PAK files carry the labels of the set's labels set "<name> labels".
  std::vector<NumpyTuples::Set> labels;
  for (const py::handle l : dataSet.attr("label_sets"))
    labels.push_back(NumpyTuples::FromDataSet(l));
  StoredSets stored;
  const std::string name = stored.Add(set);
  if (!labels.empty())
    stored.AddAs(labels.front(), name + " labels");
  std::string refusal;
  int error = 0;
  {
    py::gil_scoped_release release;
    try {
      DataSetIO::CheckWritable(path, inPlace);
      DataSetIO::Save(name, path, inPlace);
    } catch (const DataSetIO::Refusal& r) {
      refusal = r.what();
      error = r.Error();
    }
  }
  if (!refusal.empty())
    PythonErrors::RaiseRefusal(refusal, error);
  PythonErrors::Warn(console.Warnings());
}

// A labels set as the program makes one from a label per tuple (LabelSet).
py::dict MakeLabels(const std::string& name, const std::vector<std::string>& labels)
{
  QuietConsole console;
  auto set = LabelSet::Make(name, labels);
  return Described({set, CLUSTER, -1, -1, MapTopology::Rectangular});
}

// The label index of each value of a labels set, -1 for one that names none.
py::array_t<int> LabelIndices(const py::handle& values, const std::vector<std::string>& texts)
{
  NumpyTuples::Set set = NumpyTuples::Lend(values);
  LabelTexts::Set(set.array, texts);
  const std::vector<int> indices = LabelSet::Indices(set.array);
  return py::array_t<int>(static_cast<py::ssize_t>(indices.size()), indices.data());
}

// Where the libraries see the values of a data set: the address of the
// numpy array's own memory when it was lent without a copy.
std::uintptr_t LentAddress(const py::handle& dataSet)
{
  const NumpyTuples::Set set = NumpyTuples::FromDataSet(dataSet);
  return reinterpret_cast<std::uintptr_t>(set.array->GetPointer(0));
}

} // namespace

void FileFunctions::Bind(py::module_& m)
{
  m.def("read", &Read, py::arg("path"));
  m.def("write", &Write, py::arg("path"), py::arg("data"), py::arg("in_place"));
  m.def("make_labels", &MakeLabels, py::arg("name"), py::arg("labels"));
  m.def("label_indices", &LabelIndices, py::arg("values"), py::arg("texts"));
  m.def("lent_address", &LentAddress, py::arg("data"),
        "The address at which the libraries read a data set's values (for tests and "
        "benchmarks of the hand-over).");
}

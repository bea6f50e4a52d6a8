/*
 * Gives Python the reading, writing and describing of data set files, labels sets and transforms.
 * Python objects are turned into native structures while the interpreter's lock is held, the file
 * and transform work runs with it released, and data sets and layouts go back as dicts built by
 * Described. Errors met without the lock are carried out of the block as text and raised once the
 * lock is back. Read and Write hand on what QuietConsole collected as Python warnings. LayoutOf
 * takes the same fields that Described gives for a layout, so a detected layout can be changed in
 * Python and passed to Read.
 */
#include "python/FileFunctions.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "data/ComponentNames.h"
#include "data/CsvReader.h"
#include "data/DataSetIO.h"
#include "data/DataTransform.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/SomPakFile.h"
#include "python/NumpyTuples.h"
#include "python/PythonErrors.h"
#include "python/QuietConsole.h"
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
  // GetName() may be null, and a std::string must not be built from a null pointer, so an unnamed
  // array gets an empty name.
  d["name"] = std::string(set.array->GetName() ? set.array->GetName() : "");
  std::vector<std::string> names;
  for (int c = 0; c < set.array->GetNumberOfComponents(); ++c)
    names.push_back(ComponentNames::Name(set.array, c));
  d["names"] = names;
  if (LabelTexts::Has(set.array))
    d["texts"] = LabelTexts::Get(set.array);
  else
    d["texts"] = py::none();
  // Only a SOM with both sides positive has a shape to tell. Any other set, such as the labels set
  // MakeLabels passes with -1 by -1, gets None for width and height.
  const bool map = set.type == SOM && set.width > 0 && set.height > 0;
  d["width"] = map ? py::int_(set.width) : py::object(py::none());
  d["height"] = map ? py::int_(set.height) : py::object(py::none());
  d["topology"] = set.topology == MapTopology::Hexagonal ? "hexa" : "rect";
  // The array's information holds this string only if something put it there; without it Get
  // returns null, which becomes None.
  const char* neighbourhood = SomPakFile::NEIGHBOURHOOD()->Get(set.array->GetInformation());
  d["neighbourhood"] = neighbourhood ? py::object(py::str(neighbourhood)) : py::object(py::none());
  d["missing"] = MissingValues::Marked(set.array);
  d["transform"] = NumpyTuples::TransformText(set.array);
  d["row_names"] = NumpyTuples::RowNames(set.array);
  return d;
}

// The inverse of CsvLayout::RoleName: each role's own name is compared with the word, so whatever
// Described writes for a column reads back as the same role. The match is exact, case included.
CsvLayout::Role RoleOf(const std::string& word)
{
  for (const CsvLayout::Role role :
       {CsvLayout::Role::Number, CsvLayout::Role::Label, CsvLayout::Role::RowNames})
    if (word == CsvLayout::RoleName(role))
      return role;
  throw py::value_error("a column's role is 'number', 'label' or 'row names', not '" + word + "'");
}

// The size is counted in bytes of UTF-8, so an empty string is refused and so is a character
// outside ASCII: "é" is two bytes. A tab passes as one.
char OneCharacter(const py::handle& value, const char* what)
{
  const std::string text = py::str(value);
  if (text.size() != 1)
    throw py::value_error(std::string("the layout's ") + what + " is one character, not '" + text +
                          "'");
  return text[0];
}

// A shoalmark.CsvLayout as the reader takes it.
CsvLayout LayoutOf(const py::handle& layout)
{
  // Reads attributes by name, so it needs the interpreter's lock, and a missing attribute comes
  // out as Python's own AttributeError. The columns keep their order; firstRows is not read back.
  CsvLayout out;
  out.delimiter = OneCharacter(layout.attr("delimiter"), "delimiter");
  out.decimal = OneCharacter(layout.attr("decimal"), "decimal mark");
  out.header = layout.attr("header").cast<bool>();
  for (const py::handle c : layout.attr("columns")) {
    CsvLayout::Column column;
    column.name = py::str(c.attr("name"));
    column.detected = RoleOf(py::str(c.attr("detected")));
    column.role = RoleOf(py::str(c.attr("role")));
    column.leftOut = c.attr("left_out").cast<bool>();
    out.columns.push_back(column);
  }
  return out;
}

// The counterpart of LayoutOf, with two extras that only inform the caller: the first rows and the
// summary. Both role fields are given, so Python can tell what was detected from what was chosen.
py::dict Described(const CsvLayout& layout)
{
  py::dict d;
  d["delimiter"] = std::string(1, layout.delimiter);
  d["decimal"] = std::string(1, layout.decimal);
  d["header"] = layout.header;
  py::list columns;
  for (const CsvLayout::Column& c : layout.columns) {
    py::dict column;
    column["name"] = c.name;
    column["detected"] = CsvLayout::RoleName(c.detected);
    column["role"] = CsvLayout::RoleName(c.role);
    column["left_out"] = c.leftOut;
    columns.append(column);
  }
  d["columns"] = columns;
  d["first_rows"] = layout.firstRows;
  d["summary"] = layout.Summary();
  return d;
}

// How a CSV file is read: delimiter, decimal mark, header, each column's role.
py::dict DetectLayout(const std::string& path)
{
  if (access(path.c_str(), R_OK) != 0) {
    // errno is copied at once, because building the message may call functions that overwrite it.
    const int error = errno;
    PythonErrors::RaiseRefusal(path + ": " + std::strerror(error), error);
  }
  CsvLayout layout;
  std::string refusal;
  {
    // The lock is released before the console is made, so on leaving the block the console goes
    // first and the lock comes back last. No Python object may be touched in between, which is why
    // a refusal is only stored as text here.
    py::gil_scoped_release release;
    QuietConsole console;
    try {
      // A file that cannot be read is refused as reading it would refuse it.
      if (DataSetFiles::Detect(path) != DataSetFiles::Delimited)
        refusal = path + ": not a CSV file: columns, labels, row_names and layout choose the "
                         "columns of a CSV file";
      else
        layout = CsvReader::Detect(path);
    } catch (const CsvReader::FormatException& e) {
      refusal = path + ": read as delimited text: " + e.what();
    }
  }
  if (!refusal.empty())
    throw py::value_error(refusal);
  return Described(layout);
}

// With None as layout, DataSetIO::Read gets a null pointer and no column choice. With a layout,
// the file has to be delimited text, since columns mean nothing to the other formats.
py::list Read(const std::string& path, const py::object& layoutObject)
{
  std::vector<DataSetFiles::Set> sets;
  std::string refusal, said;
  int error = 0;
  CsvLayout layout;
  const bool laidOut = !layoutObject.is_none();
  if (laidOut) {
    // The layout is converted before the lock is released, as it reads Python attributes.
    layout = LayoutOf(layoutObject);
    if (DataSetFiles::Detect(path) != DataSetFiles::Delimited)
      throw py::value_error(path + ": not a CSV file: columns, labels, row_names and layout "
                                   "choose the columns of a CSV file");
  }
  {
    py::gil_scoped_release release;
    QuietConsole console;
    try {
      sets = DataSetIO::Read(path, laidOut ? &layout : nullptr);
    } catch (const DataSetIO::Refusal& r) {
      refusal = r.what();
      error = r.Error();
    }
    // Taken while the console still exists, but turned into Python warnings only after the block,
    // where the lock is held again.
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

// DataSetIO::Save finds its sets by name, so the data set and its labels sets are first put into
// StoredSets and then saved under the names they got there.
void Write(const std::string& path, const py::handle& dataSet, bool inPlace)
{
  QuietConsole console;
  NumpyTuples::Set set = NumpyTuples::FromDataSet(dataSet);
  // As `convert` keeps them: the first labels set is "<name> labels" (the
  // .labels companion, the labels of a .dat file), and every labels set is
  // a label column of CSV output.
  std::vector<NumpyTuples::Set> labels;
  for (const py::handle l : dataSet.attr("label_sets"))
    labels.push_back(NumpyTuples::FromDataSet(l));
  // The name that Add returns is used from here on, not the set's own. `stored` has to outlive the
  // call to Save, which looks the names up.
  StoredSets stored;
  const std::string name = stored.Add(set);
  std::vector<std::string> labelSets;
  // The position decides the name: of three labels sets on a data set stored as "iris", the first
  // is stored as LabelSet::NameFor("iris") whatever it was called, and the other two under the
  // names Add returns. `labelSets` keeps the order of the Python list.
  for (std::size_t l = 0; l < labels.size(); ++l) {
    if (l == 0) {
      stored.AddAs(labels[l], LabelSet::NameFor(name));
      labelSets.push_back(LabelSet::NameFor(name));
    } else
      labelSets.push_back(stored.Add(labels[l]));
  }
  std::string refusal;
  int error = 0;
  {
    py::gil_scoped_release release;
    // NaN from Python is a missing value: CSV and .dat keep it, native refuses it.
    NumpyTuples::MarkMissing(set.array);
    try {
      // Whether the path may be written is asked before Save starts; both report through the same
      // Refusal, with its error number.
      DataSetIO::CheckWritable(path, inPlace);
      DataSetIO::Save(name, path, inPlace, labelSets);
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
  // The width and height of -1 say that this set is no map, so Described gives None for them.
  return Described({set, CLUSTER, -1, -1, MapTopology::Rectangular});
}

// The label index of each value of a labels set, -1 for one that names none.
py::array_t<int> LabelIndices(const py::handle& values, const std::vector<std::string>& texts)
{
  // The texts are attached to the lent array first, because LabelSet::Indices takes only the array
  // and finds them there.
  NumpyTuples::Set set = NumpyTuples::Lend(values);
  LabelTexts::Set(set.array, texts);
  const std::vector<int> indices = LabelSet::Indices(set.array);
  // Without a base object, the numpy array copies the numbers, so the local vector may go out of
  // scope.
  return py::array_t<int>(static_cast<py::ssize_t>(indices.size()), indices.data());
}

// Where the libraries see the values of a data set: the address of the
// numpy array's own memory when it was lent without a copy.
std::uintptr_t LentAddress(const py::handle& dataSet)
{
  // The set ends with this function, so the result is a number to compare with another address,
  // not one to read through.
  const NumpyTuples::Set set = NumpyTuples::FromDataSet(dataSet);
  return reinterpret_cast<std::uintptr_t>(set.array->GetPointer(0));
}

// What a transform's text says, for shoalmark.Transform.
py::dict TransformInfo(const std::string& text)
{
  DataTransform transform;
  try {
    // Parse's own exception is turned into a ValueError here, with its reason kept in the message.
    transform = DataTransform::Parse(text);
  } catch (const DataTransform::FormatException& e) {
    throw py::value_error(std::string("the transform does not read: ") + e.what());
  }
  py::list steps;
  // The steps stay in the order of the transform, which matters because each one works on the
  // result of the one before.
  for (const DataTransform::Step& step : transform.steps) {
    py::dict d;
    d["method"] = DataTransform::MethodName(step.method);
    d["first"] = step.first;
    d["last"] = step.last;
    d["range"] = py::make_tuple(step.minValue, step.maxValue);
    d["a"] = step.a;
    d["b"] = step.b;
    d["source"] = step.source;
    d["statistics_of"] = step.statisticsOf;
    steps.append(d);
  }
  py::dict out;
  out["text"] = transform.Text();
  out["steps"] = steps;
  out["trained_on"] = transform.trainedOn;
  out["verb"] = transform.Verb();
  return out;
}

// A data set taken through a transform's steps (DataTransform::Apply): a
// new set that records them, as a set made by normalising or standardising.
py::dict ApplyTransform(const std::string& text, const py::handle& dataSet)
{
  NumpyTuples::Set set = NumpyTuples::FromDataSet(dataSet);
  DataTransform transform;
  try {
    transform = DataTransform::Parse(text);
  } catch (const DataTransform::FormatException& e) {
    throw py::value_error(std::string("the transform does not read: ") + e.what());
  }
  // Declared outside the block so that the array outlives it: Described builds Python objects and
  // has to wait for the lock.
  vtkSmartPointer<vtkFloatArray> made;
  {
    py::gil_scoped_release release;
    // Missing values are marked before the steps run, so that Apply meets an array which already
    // says it has them.
    NumpyTuples::MarkMissing(set.array);
    made = transform.Apply(set.array);
  }
  // Type, shape and topology are taken over from the input: a 10 x 8 SOM is still a 10 x 8 SOM
  // after the transform.
  return Described({made, set.type, set.width, set.height, set.topology});
}

} // namespace

// No argument has a default, so the Python side passes each one explicitly, the layout of "read"
// as None when there is none. The names in py::arg are the keywords Python callers use; changing
// one breaks them.
void FileFunctions::Bind(py::module_& m)
{
  m.def("read", &Read, py::arg("path"), py::arg("layout"));
  m.def("csv_layout", &DetectLayout, py::arg("path"));
  m.def("transform_info", &TransformInfo, py::arg("text"));
  m.def("apply_transform", &ApplyTransform, py::arg("text"), py::arg("data"));
  m.def("write", &Write, py::arg("path"), py::arg("data"), py::arg("in_place"));
  m.def("make_labels", &MakeLabels, py::arg("name"), py::arg("labels"));
  m.def("label_indices", &LabelIndices, py::arg("values"), py::arg("texts"));
  m.def("lent_address", &LentAddress, py::arg("data"),
        "The address at which the libraries read a data set's values (for tests and "
        "benchmarks of the hand-over).");
}

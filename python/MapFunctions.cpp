/*
 * Gives Python the work on self-organising maps: training, winners, figures per node, map errors,
 * the U-matrix, grouping of nodes and maps made from prototype tables. The functions check their
 * arguments and take hold of the arrays with the interpreter's lock held, and most then release it
 * for the computation. Functions that compare data with a map go through MapMeeting, whose
 * Prepare() is called before Scanned() is read. Bad input is noted as text inside the unlocked
 * block and raised as ValueError after it. Train and Winners also use a LongCall, which reports
 * progress and lets Ctrl+C stop them.
 */
#include "data/ParallelLoop.h"

#include "python/MapFunctions.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "data/ComponentNames.h"
#include "data/LabelTexts.h"
#include "data/MapFit.h"
#include "data/MapGrouping.h"
#include "data/MissingValues.h"
#include "data/NodeStatistics.h"
#include "data/Normalizer.h"
#include "data/PrototypeTable.h"
#include "data/SomTrainer.h"
#include "data/WinnerScan.h"
#include "python/LongCall.h"
#include "python/MapMeeting.h"
#include "python/NumpyTuples.h"
#include "python/PythonErrors.h"
#include "python/QuietConsole.h"
#include "scene/Grid.h"

namespace {

// The non-empty lines among `lines`, for PythonErrors::Warn.
std::string Lines(const std::vector<std::string>& lines)
{
  // Messages that may be empty can be passed without a test: "a", "" and "b" give "a\nb\n", and a
  // list of empty ones gives an empty string.
  std::string out;
  for (const std::string& line : lines)
    if (!line.empty())
      out += line + "\n";
  return out;
}

// Python passes the topology as a bool; the libraries take the enum.
MapTopology TopologyOf(bool hexagonal)
{
  return hexagonal ? MapTopology::Hexagonal : MapTopology::Rectangular;
}

// A codebook of width x height prototypes.
NumpyTuples::Set Codebook(const py::handle& values, int width, int height)
{
  // The check ties the flat list of prototypes to the shape the caller names: 10 x 8 needs exactly
  // 80 rows. The functions behind it index nodes by row and column and rely on this.
  NumpyTuples::Set som = NumpyTuples::Lend(values);
  // The width is widened before the multiplication, so that the product is computed in vtkIdType
  // and not in int.
  if (som.array->GetNumberOfTuples() != static_cast<vtkIdType>(width) * height)
    throw py::value_error("the codebook holds " + std::to_string(som.array->GetNumberOfTuples()) +
                          " prototypes, not the " + std::to_string(width) + " x " +
                          std::to_string(height) + " of the map");
  return som;
}

// Trains as `shoalmark-batch train` does; `transform` "standardize" or
// "normalize" trains on the data so transformed (--standardize,
// --normalize), the map keeping the transform.
py::dict Train(const py::handle& dataSet, int width, int height, bool hexagonal, int epochs,
               unsigned seed, bool randomStart, double startRadius, double endRadius, int threads,
               const std::string& transform, py::object progress)
{
  // Runs in three stages: arguments are converted and checked with the lock, the training runs
  // without it, and the outcome is raised or returned with the lock back. An empty `transform`
  // means training on the data as they are.
  NumpyTuples::Set data = NumpyTuples::FromDataSet(dataSet);
  if (!transform.empty() && transform != "standardize" && transform != "normalize")
    throw py::value_error("the transform is 'standardize' or 'normalize', not '" + transform + "'");
  SomTrainer::Options options;
  options.width = width;
  options.height = height;
  options.hexagonal = hexagonal;
  options.epochs = epochs;
  options.seed = seed;
  options.threads = threads;
  options.startRadius = startRadius;
  options.endRadius = endRadius;
  // Otherwise the start that SomTrainer::Options has by default stays in place.
  if (randomStart)
    options.initialisation = SomTrainer::RandomTuples;
  // Made while the lock is held, as it takes over a Python object, and outside the block, so that
  // the exception which stopped the training is still there for RaiseStop.
  LongCall call(std::move(progress));
  SomTrainer::Result result;
  std::string bad, said, trainedOn = data.name;
  bool stopped = false;
  {
    py::gil_scoped_release release;
    QuietConsole console;
    // Marked before the transform and the training, so that both see which values are missing.
    NumpyTuples::MarkMissing(data.array);
    // Without a transform this is the caller's array itself; with one it is replaced by a new
    // array, and the caller's values are not overwritten.
    vtkSmartPointer<vtkFloatArray> trained = data.array;
    if (!transform.empty()) {
      // The copy the map is trained on is named as the batch program names it.
      trained = vtkSmartPointer<vtkFloatArray>::New();
      // The range of components includes its last index: 4 components are 0 to 3.
      const int last = data.array->GetNumberOfComponents() - 1;
      if (transform == "standardize")
        Normalizer::standardize(data.array, trained, 0, last);
      else
        Normalizer::allElements(data.array, trained, 0, last, 0.0f, 1.0f);
      // The name is set on the array before training and also returned as "trained_on": data
      // called "iris" become "iris standardized" or "iris normalized".
      trainedOn = data.name + (transform == "standardize" ? " standardized" : " normalized");
      trained->SetName(trainedOn.c_str());
    }
    try {
      // `always` is true, so every epoch the trainer announces is reported, even when epochs take
      // less than the 50 ms between ordinary reports. Report returns false once Ctrl+C or the
      // progress callback has raised, and that asks the trainer to stop.
      result = SomTrainer::Train(trained, options, [&call](int done, int total, double) {
        return call.Report("epoch", done, total, true);
      });
    } catch (const SomTrainer::CancelledException&) {
      stopped = true;
    } catch (const SomTrainer::BadInputException& e) {
      bad = e.reason();
    }
    said = console.Warnings();
  }
  // Looked at first, because a stopped training leaves no result. RaiseStop does not return; it
  // raises the KeyboardInterrupt or callback exception that Report kept.
  if (stopped)
    call.RaiseStop();
  if (!bad.empty())
    throw py::value_error(bad);
  PythonErrors::Warn(said);
  py::dict out;
  out["codebook"] = NumpyTuples::View(result.codebook);
  out["quantization_error"] = result.quantisationError;
  out["topographic_error"] = result.topographicError;
  out["epoch_errors"] = result.epochErrors;
  out["empty_tuples"] = result.emptyTuples;
  out["trained_on"] = trainedOn;
  // The text is read from the codebook, so it tells what the map itself carries and not merely
  // what was asked for.
  out["transform"] = NumpyTuples::TransformText(result.codebook);
  return out;
}

// The winner of every tuple and its distance, as `shoalmark-batch winners`
// writes them (WinnersTable): the distance over the map's components in
// double precision, on data with missing values over the present ones,
// scaled by components / present components. Found on the data in the
// map's units; what the batch program says on standard error comes as
// warnings when `say` (not for a single tuple's winner).
py::tuple Winners(const py::handle& som, const py::handle& dataSet, int threads,
                  py::object progress, bool say)
{
  QuietConsole console;
  MapMeeting meeting(som, dataSet);
  vtkFloatArray* map = meeting.Map();
  const int components = map->GetNumberOfComponents();
  // The notes on how map and data fit together are given before the scan, so they also reach a
  // caller who then stops it.
  if (say)
    PythonErrors::Warn(Lines(meeting.Notes()));
  const vtkIdType tuples = meeting.Data()->GetNumberOfTuples();
  // Numpy arrays can only be made with the lock held. They are allocated here and filled through
  // the plain pointers `w` and `distance` once the lock is gone.
  py::array_t<int> winners(tuples);
  py::array_t<double> distances(tuples);
  int* w = winners.mutable_data();
  double* distance = distances.mutable_data();
  LongCall call(std::move(progress));
  long long empty = 0;
  bool stopped = false;
  std::vector<int> found;
  {
    py::gil_scoped_release release;
    meeting.Prepare();
    vtkFloatArray* data = meeting.Scanned();
    try {
      // The callback has no return value, so Stop is thrown to leave the scan. `done == total`
      // forces the last report through even if it comes within 50 ms of the one before.
      found = WinnerScan::Find(map, data, components, true, threads, [&call](int done, int total) {
        if (!call.Report("winners", done, total, done == total))
          throw LongCall::Stop();
      });
    } catch (const LongCall::Stop&) {
      stopped = true;
    }
    if (!stopped) {
      // Asked once for the whole array: data not marked as having missing values skip the NaN test
      // for each value.
      const bool missing = MissingValues::Marked(data);
      const float* s = map->GetPointer(0);
      const float* d = data->GetPointer(0);
      // Rows are stepped by the data's own number of components, while the sum runs over the
      // map's. With 5 components in the data and 3 in the map, tuple 2 would start at value 10 and
      // use three values from there.
      const size_t dw = static_cast<size_t>(data->GetNumberOfComponents());
      // Each tuple writes only its own places in `w` and `distance`, so the threads need no lock
      // among themselves. No Python object may be used in this loop.
      ParallelFor<vtkIdType>(0, tuples, 4096, [&](vtkIdType k) {
        w[k] = found[k];
        // A negative index means that no winner was found. There is no prototype to measure
        // against, so the distance is NaN and the index is passed on as it is.
        if (found[k] < 0) {
          distance[k] = std::nan("");
          return;
        }
        double sum = 0;
        int present = 0;
        for (int c = 0; c < components; ++c) {
          if (missing && std::isnan(d[k * dw + c]))
            continue;
          // One side is converted before the subtraction, so that the difference is taken in
          // double and not rounded to float first.
          const double diff = static_cast<double>(d[k * dw + c]) -
                              s[static_cast<size_t>(found[k]) * components + c];
          sum += diff * diff;
          ++present;
        }
        // Makes up for the components left out, so that distances stay comparable: with 3 of 4
        // present and a sum of 6, the sum becomes 6 * 4 / 3 = 8 and the distance about 2.83.
        if (present != components)
          sum *= static_cast<double>(components) / static_cast<double>(present);
        distance[k] = std::sqrt(sum);
      });
      for (const int winner : found)
        empty += winner < 0 ? 1 : 0;
    }
  }
  // Nothing computed is returned after a stop, so the arrays, not filled in that case, never reach
  // Python.
  if (stopped)
    call.RaiseStop();
  // The winners are judged as a whole here: tuples without one, and a node that draws too many.
  // Lines drops a message that is empty.
  if (say)
    PythonErrors::Warn(Lines({MapFit::EmptyTuples(empty, "no winner"),
                              MapFit::CrowdedNode(found, meeting.Width(), meeting.Nodes())}));
  // The count of tuples without a winner is returned even when `say` is false, so a caller that
  // wants no warnings can still see it.
  return py::make_tuple(winners, distances, empty);
}

// Hits, node error and, with a labels set of the tuples, their labels per
// node (NodeStatistics), from the winners found as Winners finds them.
py::dict NodeFigures(const py::handle& som, const py::handle& dataSet, const py::object& labelSet)
{
  // The statistics find the winners themselves and everything returned comes from that one pass,
  // so hits, errors and labels agree with each other.
  QuietConsole console;
  MapMeeting meeting(som, dataSet);
  // Stays without an array when no labels set is given; `labels.array` is what the later steps
  // test.
  NumpyTuples::Set labels;
  if (!labelSet.is_none())
    labels = NumpyTuples::FromDataSet(labelSet);
  PythonErrors::Warn(Lines(meeting.Notes()));
  std::string bad;
  std::vector<long long> hits;
  std::vector<double> error;
  NodeStatistics::Labels perNode;
  std::vector<int> winners;
  {
    py::gil_scoped_release release;
    meeting.Prepare();
    try {
      // Building the statistics and counting the labels share one try block, so input that either
      // of them refuses ends in the same ValueError.
      const NodeStatistics statistics(meeting.Map(), meeting.Scanned());
      hits = statistics.Hits();
      error = statistics.NodeError();
      winners = statistics.Winners();
      if (labels.array)
        perNode = statistics.CountLabels(labels.array);
    } catch (const NodeStatistics::BadInputException& e) {
      bad = e.reason();
    }
  }
  if (!bad.empty())
    throw py::value_error(bad);
  long long empty = 0;
  for (const int w : winners)
    empty += w < 0 ? 1 : 0;
  PythonErrors::Warn(Lines({MapFit::EmptyTuples(empty, "no winner"),
                            MapFit::CrowdedNode(winners, meeting.Width(), meeting.Nodes())}));
  py::dict out;
  out["hits"] = py::array_t<long long>(static_cast<py::ssize_t>(hits.size()), hits.data());
  out["error"] = py::array_t<double>(static_cast<py::ssize_t>(error.size()), error.data());
  // The four label entries exist only when a labels set was given, so a caller has to look for
  // them before use.
  if (labels.array) {
    out["texts"] = perNode.texts;
    out["majority"] = py::array_t<int>(static_cast<py::ssize_t>(perNode.majority.size()),
                                       perNode.majority.data());
    // Copied into a vector of bool, which pybind11 turns into a Python list of True and False.
    out["mixed"] = std::vector<bool>(perNode.mixed.begin(), perNode.mixed.end());
    out["counts"] = perNode.counts;
  }
  return out;
}

// Unlike Winners, this insists on equal numbers of components and raises ValueError before any
// work is done on the data.
double QuantizationError(const py::handle& som, const py::handle& dataSet, int threads)
{
  QuietConsole console;
  MapMeeting meeting(som, dataSet);
  if (meeting.Data()->GetNumberOfComponents() != meeting.Map()->GetNumberOfComponents())
    throw py::value_error(std::to_string(meeting.Data()->GetNumberOfComponents()) +
                          " components, not the " +
                          std::to_string(meeting.Map()->GetNumberOfComponents()) + " of the SOM");
  // Released until the function returns. As it is declared after `console` and `meeting`, it ends
  // before them, and the lock is held again when they are destroyed.
  py::gil_scoped_release release;
  meeting.Prepare();
  return SomTrainer::QuantisationError(meeting.Map(), meeting.Scanned(), threads);
}

// The map array is only a list of prototypes, so the shape and topology have to come from the
// caller: they decide which nodes are neighbours. The numbers of components must match, as for
// QuantizationError.
double TopographicError(const py::handle& som, int width, int height, bool hexagonal,
                        const py::handle& dataSet, int threads)
{
  QuietConsole console;
  MapMeeting meeting(som, dataSet);
  if (meeting.Data()->GetNumberOfComponents() != meeting.Map()->GetNumberOfComponents())
    throw py::value_error(std::to_string(meeting.Data()->GetNumberOfComponents()) +
                          " components, not the " +
                          std::to_string(meeting.Map()->GetNumberOfComponents()) + " of the SOM");
  py::gil_scoped_release release;
  meeting.Prepare();
  return SomTrainer::TopographicError(meeting.Map(), width, height, hexagonal, meeting.Scanned(),
                                      threads);
}

// The terrain's U-matrix values before any scaling: the mean distance of a
// node's prototype to those of its neighbours.
py::array_t<double> Umatrix(const py::handle& codebook, int width, int height, bool hexagonal)
{
  NumpyTuples::Set som = Codebook(codebook, width, height);
  // With a single row or column the nodes span no surface, so such maps are turned away before a
  // Grid is made.
  if (width < 2 || height < 2)
    throw py::value_error("the U-matrix terrain needs a map of at least 2 x 2 nodes");
  // Rows come first, as numpy stores them: on a map 5 nodes wide, column 2 of row 1 is value 1 * 5
  // + 2 = 7.
  py::array_t<double> out({height, width});
  double* value = out.mutable_data();
  bool surface = true;
  {
    QuietConsole console;
    Grid grid;
    // The size, prototypes, topology and mode are all set before Build, which makes the terrain
    // from them; the values can be read only after it.
    grid.SetDim(width, height);
    grid.SetSOM(som.array);
    grid.SetTopology(TopologyOf(hexagonal));
    grid.SetMode(0);
    grid.Build();
    // Both loops end at the first node without a value. The partly filled array is then dropped in
    // favour of the ValueError.
    for (int row = 0; row < height && surface; ++row)
      for (int column = 0; column < width && surface; ++column)
        surface = grid.GetNodeQuantity(column, row, value[row * width + column]);
  }
  if (!surface)
    throw py::value_error("the map has no U-matrix terrain (are its values finite?)");
  return out;
}

py::dict Group(const py::handle& codebook, int width, int height, bool hexagonal,
               const std::string& somName, int groups, const std::string& method, bool contiguous,
               unsigned seed)
{
  QuietConsole console;
  NumpyTuples::Set som = Codebook(codebook, width, height);
  MapGrouping::Options options;
  // "ward" sets nothing and leaves the method that the options start with; a word that is neither
  // of the two is refused rather than taken for the default.
  if (method == "kmeans")
    options.method = MapGrouping::Method::KMeans;
  else if (method != "ward")
    throw py::value_error("method takes 'ward' or 'kmeans', not '" + method + "'");
  options.contiguous = contiguous;
  // Checked here so that an unsupported combination is refused before the lock is released and any
  // grouping starts.
  if (options.contiguous && options.method != MapGrouping::Method::Ward)
    throw py::value_error("contiguous=True works with method='ward' only");
  options.seed = seed;
  std::vector<int> group;
  double silhouette = 0.0, sumOfSquares = 0.0;
  std::string bad;
  {
    py::gil_scoped_release release;
    try {
      // One MapGrouping serves all three calls, so the silhouette and the sum of squares describe
      // exactly the groups that are returned.
      const MapGrouping grouping(som.array, width, height, TopologyOf(hexagonal));
      group = grouping.Groups(groups, options);
      silhouette = grouping.Silhouette(group);
      sumOfSquares = grouping.WithinSumOfSquares(group);
    } catch (const MapGrouping::BadInputException& e) {
      bad = e.reason();
    }
  }
  if (!bad.empty())
    throw py::value_error(bad);
  // The same groups go back in two forms: "groups" as a plain index per node, and "values" with
  // "texts" and "name" as a labels set that Python can keep as a data set.
  auto set = MapGrouping::MakeSet(somName, group);
  py::dict out;
  out["groups"] = py::array_t<int>(static_cast<py::ssize_t>(group.size()), group.data());
  out["silhouette"] = silhouette;
  out["sum_of_squares"] = sumOfSquares;
  out["values"] = NumpyTuples::View(set);
  out["texts"] = LabelTexts::Get(set);
  out["name"] = std::string(set->GetName() ? set->GetName() : "");
  return out;
}

// A map from a table of prototype vectors, one row per node in `order`
// ("sompak" or "kohonen"), as `shoalmark-batch convert --som` makes it:
// from a CSV file (`path`) or from a data set (`table`).
py::tuple Prototypes(const py::object& path, const py::object& table, int width, int height,
                     bool hexagonal, const std::string& order)
{
  if (order != "kohonen" && order != "sompak")
    throw py::value_error("order takes 'kohonen' or 'sompak', not '" + order + "'");
  // The order has been checked, so whatever is not "kohonen" can only be "sompak".
  const PrototypeTable::NodeOrder nodeOrder =
      order == "kohonen" ? PrototypeTable::NodeOrder::Kohonen : PrototypeTable::NodeOrder::SomPak;
  QuietConsole console;
  NumpyTuples::Set lent;
  std::string file;
  // A path takes precedence: the table is looked at only when the path is None. `file` then stays
  // empty, and that is what chooses between MakeMap and ReadFile below.
  if (!path.is_none()) {
    file = py::str(path);
    if (access(file.c_str(), R_OK) != 0) {
      // Copied before the message is put together, since that may change errno.
      const int error = errno;
      PythonErrors::RaiseRefusal(file + ": " + std::strerror(error), error);
    }
  } else
    lent = NumpyTuples::FromDataSet(table);
  vtkSmartPointer<vtkFloatArray> map;
  std::string bad;
  {
    py::gil_scoped_release release;
    try {
      map =
          file.empty()
              ? PrototypeTable::MakeMap(lent.array, width, height, TopologyOf(hexagonal), nodeOrder)
              : PrototypeTable::ReadFile(file, width, height, TopologyOf(hexagonal), nodeOrder);
    } catch (const PrototypeTable::BadTableException& e) {
      // The message starts with its source, the file or the table's name, so the user can tell
      // which input was refused.
      bad = (file.empty() ? lent.name : file) + ": " + e.what();
    }
  }
  if (!bad.empty())
    throw py::value_error(bad);
  // Names are asked for one component at a time from the finished map, so there is one for each
  // column of the returned values.
  std::vector<std::string> names;
  for (int c = 0; c < map->GetNumberOfComponents(); ++c)
    names.push_back(ComponentNames::Name(map, c));
  return py::make_tuple(NumpyTuples::View(map), names,
                        std::string(map->GetName() ? map->GetName() : ""));
}

} // namespace

// As no argument has a default, the Python side decides every setting, and passes None for a
// `progress`, `labels`, `path` or `table` that is not used. The order of the py::arg names must
// follow the C++ parameters: pybind11 pairs them by position, and a swap of two ints would go
// unnoticed.
void MapFunctions::Bind(py::module_& m)
{
  m.def("available_threads", &AvailableThreads,
        "The threads this process may run on (its CPU affinity mask).");
  m.def("train", &Train, py::arg("data"), py::arg("width"), py::arg("height"), py::arg("hexagonal"),
        py::arg("epochs"), py::arg("seed"), py::arg("random_start"), py::arg("start_radius"),
        py::arg("end_radius"), py::arg("threads"), py::arg("transform"), py::arg("progress"));
  m.def("winners", &Winners, py::arg("som"), py::arg("data"), py::arg("threads"),
        py::arg("progress"), py::arg("say"));
  m.def("node_figures", &NodeFigures, py::arg("som"), py::arg("data"), py::arg("labels"));
  m.def("quantization_error", &QuantizationError, py::arg("som"), py::arg("data"),
        py::arg("threads"));
  m.def("topographic_error", &TopographicError, py::arg("som"), py::arg("width"), py::arg("height"),
        py::arg("hexagonal"), py::arg("data"), py::arg("threads"));
  m.def("prototypes", &Prototypes, py::arg("path"), py::arg("table"), py::arg("width"),
        py::arg("height"), py::arg("hexagonal"), py::arg("order"));
  m.def("umatrix", &Umatrix, py::arg("codebook"), py::arg("width"), py::arg("height"),
        py::arg("hexagonal"));
  // Python's keyword for the number of groups is "k", while the C++ parameter is `groups`.
  m.def("group", &Group, py::arg("codebook"), py::arg("width"), py::arg("height"),
        py::arg("hexagonal"), py::arg("som_name"), py::arg("k"), py::arg("method"),
        py::arg("contiguous"), py::arg("seed"));
}

#include "data/ParallelLoop.h"

#include "python/MapFunctions.h"

#include <cmath>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "data/LabelTexts.h"
#include "data/MapGrouping.h"
#include "data/MissingValues.h"
#include "data/SomTrainer.h"
#include "data/WinnerScan.h"
#include "python/LongCall.h"
#include "python/NumpyTuples.h"
#include "python/PythonErrors.h"
#include "python/QuietConsole.h"
#include "scene/Grid.h"

namespace {

MapTopology TopologyOf(bool hexagonal)
{
  return hexagonal ? MapTopology::Hexagonal : MapTopology::Rectangular;
}

// A codebook of width x height prototypes.
NumpyTuples::Set Codebook(const py::handle& values, int width, int height)
{
  NumpyTuples::Set som = NumpyTuples::Lend(values);
  if (som.array->GetNumberOfTuples() != static_cast<vtkIdType>(width) * height)
    throw py::value_error("the codebook holds " + std::to_string(som.array->GetNumberOfTuples()) +
                          " prototypes, not the " + std::to_string(width) + " x " +
                          std::to_string(height) + " of the map");
  return som;
}

py::dict Train(const py::handle& dataSet, int width, int height, bool hexagonal, int epochs,
               unsigned seed, bool randomStart, double startRadius, double endRadius, int threads,
               py::object progress)
{
  NumpyTuples::Set data = NumpyTuples::FromDataSet(dataSet);
  SomTrainer::Options options;
  options.width = width;
  options.height = height;
  options.hexagonal = hexagonal;
  options.epochs = epochs;
  options.seed = seed;
  options.threads = threads;
  options.startRadius = startRadius;
  options.endRadius = endRadius;
  if (randomStart)
    options.initialisation = SomTrainer::RandomTuples;
  LongCall call(std::move(progress));
  SomTrainer::Result result;
  std::string bad, said;
  bool stopped = false;
  {
    py::gil_scoped_release release;
    QuietConsole console;
    NumpyTuples::MarkMissing(data.array);
    try {
      result = SomTrainer::Train(data.array, options, [&call](int done, int total, double) {
        return call.Report("epoch", done, total, true);
      });
    } catch (const SomTrainer::CancelledException&) {
      stopped = true;
    } catch (const SomTrainer::BadInputException& e) {
      bad = e.reason();
    }
    said = console.Warnings();
  }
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
  return out;
}

// The winner of every tuple and its distance, as `shoalmark-batch winners`
// writes them (WinnersTable): the distance over the map's components in
// double precision, on data with missing values over the present ones,
// scaled by components / present components.
py::tuple Winners(const py::handle& codebook, const py::handle& dataSet, int threads,
                  py::object progress)
{
  QuietConsole console;
  NumpyTuples::Set som = NumpyTuples::Lend(codebook);
  NumpyTuples::Set data = NumpyTuples::FromDataSet(dataSet);
  const int components = som.array->GetNumberOfComponents();
  if (data.array->GetNumberOfComponents() < components)
    throw py::value_error(std::to_string(data.array->GetNumberOfComponents()) +
                          " components, fewer than the " + std::to_string(components) +
                          " of the SOM");
  const vtkIdType tuples = data.array->GetNumberOfTuples();
  py::array_t<int> winners(tuples);
  py::array_t<double> distances(tuples);
  int* w = winners.mutable_data();
  double* distance = distances.mutable_data();
  LongCall call(std::move(progress));
  long long empty = 0;
  bool stopped = false;
  {
    py::gil_scoped_release release;
    NumpyTuples::MarkMissing(data.array);
    std::vector<int> found;
    try {
      found = WinnerScan::Find(som.array, data.array, components, true, threads,
                               [&call](int done, int total) {
                                 if (!call.Report("winners", done, total, done == total))
                                   throw LongCall::Stop();
                               });
    } catch (const LongCall::Stop&) {
      stopped = true;
    }
    if (!stopped) {
      const bool missing = MissingValues::Marked(data.array);
      const float* s = som.array->GetPointer(0);
      const float* d = data.array->GetPointer(0);
      const size_t dw = static_cast<size_t>(data.array->GetNumberOfComponents());
      ParallelFor<vtkIdType>(0, tuples, 4096, [&](vtkIdType k) {
        w[k] = found[k];
        if (found[k] < 0) {
          distance[k] = std::nan("");
          return;
        }
        double sum = 0;
        int present = 0;
        for (int c = 0; c < components; ++c) {
          if (missing && std::isnan(d[k * dw + c]))
            continue;
          const double diff = static_cast<double>(d[k * dw + c]) -
                              s[static_cast<size_t>(found[k]) * components + c];
          sum += diff * diff;
          ++present;
        }
        if (present != components)
          sum *= static_cast<double>(components) / static_cast<double>(present);
        distance[k] = std::sqrt(sum);
      });
      for (const int winner : found)
        empty += winner < 0 ? 1 : 0;
    }
  }
  if (stopped)
    call.RaiseStop();
  return py::make_tuple(winners, distances, empty);
}

double QuantizationError(const py::handle& codebook, const py::handle& dataSet, int threads)
{
  QuietConsole console;
  NumpyTuples::Set som = NumpyTuples::Lend(codebook);
  NumpyTuples::Set data = NumpyTuples::FromDataSet(dataSet);
  if (data.array->GetNumberOfComponents() != som.array->GetNumberOfComponents())
    throw py::value_error(std::to_string(data.array->GetNumberOfComponents()) +
                          " components, not the " +
                          std::to_string(som.array->GetNumberOfComponents()) + " of the SOM");
  py::gil_scoped_release release;
  NumpyTuples::MarkMissing(data.array);
  return SomTrainer::QuantisationError(som.array, data.array, threads);
}

double TopographicError(const py::handle& codebook, int width, int height, bool hexagonal,
                        const py::handle& dataSet, int threads)
{
  QuietConsole console;
  NumpyTuples::Set som = Codebook(codebook, width, height);
  NumpyTuples::Set data = NumpyTuples::FromDataSet(dataSet);
  if (data.array->GetNumberOfComponents() != som.array->GetNumberOfComponents())
    throw py::value_error(std::to_string(data.array->GetNumberOfComponents()) +
                          " components, not the " +
                          std::to_string(som.array->GetNumberOfComponents()) + " of the SOM");
  py::gil_scoped_release release;
  NumpyTuples::MarkMissing(data.array);
  return SomTrainer::TopographicError(som.array, width, height, hexagonal, data.array, threads);
}

// The terrain's U-matrix values before any scaling: the mean distance of a
// node's prototype to those of its neighbours.
py::array_t<double> Umatrix(const py::handle& codebook, int width, int height, bool hexagonal)
{
  NumpyTuples::Set som = Codebook(codebook, width, height);
  if (width < 2 || height < 2)
    throw py::value_error("the U-matrix terrain needs a map of at least 2 x 2 nodes");
  py::array_t<double> out({height, width});
  double* value = out.mutable_data();
  bool surface = true;
  {
    QuietConsole console;
    Grid grid;
    grid.SetDim(width, height);
    grid.SetSOM(som.array);
    grid.SetTopology(TopologyOf(hexagonal));
    grid.SetMode(0);
    grid.Build();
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
  if (method == "kmeans")
    options.method = MapGrouping::Method::KMeans;
  else if (method != "ward")
    throw py::value_error("method takes 'ward' or 'kmeans', not '" + method + "'");
  options.contiguous = contiguous;
  if (options.contiguous && options.method != MapGrouping::Method::Ward)
    throw py::value_error("contiguous=True works with method='ward' only");
  options.seed = seed;
  std::vector<int> group;
  double silhouette = 0.0, sumOfSquares = 0.0;
  std::string bad;
  {
    py::gil_scoped_release release;
    try {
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

} // namespace

void MapFunctions::Bind(py::module_& m)
{
  m.def("available_threads", &AvailableThreads,
        "The threads this process may run on (its CPU affinity mask).");
  m.def("train", &Train, py::arg("data"), py::arg("width"), py::arg("height"), py::arg("hexagonal"),
        py::arg("epochs"), py::arg("seed"), py::arg("random_start"), py::arg("start_radius"),
        py::arg("end_radius"), py::arg("threads"), py::arg("progress"));
  m.def("winners", &Winners, py::arg("codebook"), py::arg("data"), py::arg("threads"),
        py::arg("progress"));
  m.def("quantization_error", &QuantizationError, py::arg("codebook"), py::arg("data"),
        py::arg("threads"));
  m.def("topographic_error", &TopographicError, py::arg("codebook"), py::arg("width"),
        py::arg("height"), py::arg("hexagonal"), py::arg("data"), py::arg("threads"));
  m.def("umatrix", &Umatrix, py::arg("codebook"), py::arg("width"), py::arg("height"),
        py::arg("hexagonal"));
  m.def("group", &Group, py::arg("codebook"), py::arg("width"), py::arg("height"),
        py::arg("hexagonal"), py::arg("som_name"), py::arg("k"), py::arg("method"),
        py::arg("contiguous"), py::arg("seed"));
}

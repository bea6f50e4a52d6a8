/*
 * Turns tuples into a trained codebook in stages that build on each other: scan for means and
 * unusable values, settle the two radii, place the nodes, run the epochs, then measure the
 * finished map. TrainingEngine makes the passes over the tuples and combines them over the ranks,
 * while this code checks the options, sets the schedule and packs the result. One vector of node
 * values is handed from stage to stage and changed in place by each epoch. The array overload
 * wraps its data as a source and adds the transform afterwards. The two error functions measure an
 * existing codebook through the same engine call that ends a training.
 */
#include "data/SomTrainer.h"

#include "data/DataTransform.h"

#include "data/ParallelLoop.h"

#include "data/RankGroup.h"
#include "data/SomPakFile.h"
#include "data/TrainingEngine.h"
#include "data/TupleSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

#include <tbb/task_arena.h>

#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationStringKey.h>

namespace {

struct NodeXY
{
  double x, y;
};

// Node 7 on a map 5 wide is column 2, row 1: (2, 1) on a rectangular map, (2.5, 0.866) on a
// hexagonal one.
NodeXY Position(int node, int width, bool hexagonal)
{
  const int i = node % width;
  const int j = node / width;
  if (!hexagonal)
    return {static_cast<double>(i), static_cast<double>(j)};
  return {i + ((j & 1) ? 0.5 : 0.0), j * std::sqrt(3.0) / 2.0};
}

// The eigenvector of the symmetric matrix `m` (dim x dim) with the largest
// eigenvalue, by power iteration from a fixed start; the eigenvalue goes to
// `value`.
std::vector<double> LeadingEigenvector(const std::vector<double>& m, int dim, double& value)
{
  std::vector<double> v(static_cast<size_t>(dim)), w(static_cast<size_t>(dim));
  // The slight slope keeps the start from being orthogonal to directions such as (1, -1). For the
  // matrix {1, -1; -1, 1} equal components would give a zero product at once, while (1, 1.01)
  // leads to the eigenvalue 2.
  for (int c = 0; c < dim; ++c)
    v[c] = 1.0 + 0.01 * c;
  value = 0.0;
  for (int iteration = 0; iteration < 500; ++iteration) {
    double norm = 0.0;
    for (int r = 0; r < dim; ++r) {
      double sum = 0.0;
      for (int c = 0; c < dim; ++c)
        sum += m[static_cast<size_t>(r) * dim + c] * v[c];
      w[r] = sum;
      norm += sum * sum;
    }
    norm = std::sqrt(norm);
    // A zero product leaves nothing to normalise. For a zero matrix this returns the start vector
    // unnormalised with `value` 0, so callers must scale the vector by the eigenvalue, as
    // PrincipalComponentStart does.
    if (norm == 0.0)
      break;
    double change = 0.0;
    for (int c = 0; c < dim; ++c) {
      const double next = w[c] / norm;
      change = std::max(change, std::fabs(next - v[c]));
      v[c] = next;
    }
    // Once v has unit length, the length of m * v tends to the size of the eigenvalue. The sign is
    // lost, which does not matter for a covariance matrix, whose eigenvalues are not negative.
    value = norm;
    if (change < 1e-12)
      break;
  }
  return v;
}

// Nodes spread over the plane of the first two principal components.
std::vector<float> PrincipalComponentStart(const std::vector<double>& mean, std::vector<double> cov,
                                           int dim, int width, int height)
{
  double first = 0.0, second = 0.0;
  const std::vector<double> e1 = LeadingEigenvector(cov, dim, first);
  // Deflate, then the next direction.
  for (int r = 0; r < dim; ++r)
    for (int c = 0; c < dim; ++c)
      cov[static_cast<size_t>(r) * dim + c] -= first * e1[r] * e1[c];
  // Removing first * e1 * e1^T turns the eigenvalue of e1 into zero, so the same iteration now
  // finds the second component. `cov` is taken by value because this overwrites it.
  std::vector<double> e2 = LeadingEigenvector(cov, dim, second);
  // With one component there is no second direction; what deflation leaves is at most rounding
  // noise.
  if (dim < 2)
    second = 0.0;
  // The root of an eigenvalue is the standard deviation along its component, so the map spans one
  // deviation to either side of the mean.
  const double s1 = std::sqrt(std::max(first, 0.0));
  const double s2 = std::sqrt(std::max(second, 0.0));

  std::vector<float> codebook(static_cast<size_t>(width) * height * dim);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      // The longer side of the map along the first component.
      const double a = width > 1 ? 2.0 * i / (width - 1) - 1.0 : 0.0;
      // Columns and rows are mapped to -1..1: five rows give -1, -0.5, 0, 0.5, 1. A side of one
      // node sits at 0, which also avoids dividing by zero.
      const double b = height > 1 ? 2.0 * j / (height - 1) - 1.0 : 0.0;
      const double along1 = width >= height ? a : b;
      const double along2 = width >= height ? b : a;
      float* node = codebook.data() + (static_cast<size_t>(j) * width + i) * dim;
      for (int c = 0; c < dim; ++c)
        node[c] = static_cast<float>(mean[c] + along1 * s1 * e1[c] + along2 * s2 * e2[c]);
    }
  return codebook;
}

} // namespace

// Direct neighbours are 1 apart: on a hexagonal map 5 wide, nodes 0 and 5 lie at (0, 0) and (0.5,
// 0.866). Diagonal nodes of a rectangular map are 1.41 apart, so MapErrors does not count them as
// neighbours.
double SomTrainer::NodeDistance(int a, int b, int width, bool hexagonal)
{
  const NodeXY p = Position(a, width, hexagonal);
  const NodeXY q = Position(b, width, hexagonal);
  return std::hypot(p.x - q.x, p.y - q.y);
}

double SomTrainer::DefaultStartRadius(int width, int height, bool hexagonal)
{
  const long long nodes = static_cast<long long>(width) * height;
  if (nodes < 2)
    return 0.0;
  // Every pair on maps up to 2,500 nodes, an even sample of the pairs beyond.
  const long long pairs = nodes * nodes;
  // 50 x 50 nodes make 6,250,000 pairs and a step of 1; 100 x 100 make 100,000,000 and a step of
  // 16, which bounds memory and time.
  const long long step = std::max<long long>(1, pairs / 6250000);
  std::vector<float> distances;
  distances.reserve(static_cast<size_t>(pairs / step + 1));
  for (long long n = 0; n < pairs; n += step)
    distances.push_back(static_cast<float>(
        NodeDistance(static_cast<int>(n / nodes), static_cast<int>(n % nodes), width, hexagonal)));
  // Pairs are ordered and include each node with itself, so zeros count too. A 2 x 1 map gives 0,
  // 1, 1, 0; index floor(3 * 2 / 3) = 2 of the sorted values is 1. nth_element puts that one value
  // in place without a full sort.
  const size_t at = static_cast<size_t>(std::floor((distances.size() - 1) * 2.0 / 3.0));
  std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(at),
                   distances.end());
  return distances[at];
}

double SomTrainer::DefaultEndRadius(double startRadius, int epochs)
{
  return epochs > 0 ? startRadius / epochs : startRadius;
}

SomTrainer::Result SomTrainer::Train(vtkFloatArray* data, const Options& options,
                                     const Progress& progress)
{
  if (!data || data->GetNumberOfTuples() < 1 || data->GetNumberOfComponents() < 1)
    throw BadInputException("the data set holds no tuples");
  ArrayTupleSource source(data);
  RankGroup one;
  Result result = Train(source, options, progress, one);
  // The map is in the units of its data: it carries their transform and
  // the name of the set it was trained on.
  DataTransform made = DataTransform::Get(data);
  made.trainedOn = data->GetName() ? data->GetName() : "";
  DataTransform::Set(result.codebook, made);
  return result;
}

SomTrainer::Result SomTrainer::Train(TupleSource& data, const Options& options,
                                     const Progress& progress, RankGroup& ranks)
{
  // The product is taken in 64 bits, so large sides cannot wrap past the check; the limit then
  // lets `nodes` below be a plain int.
  if (options.width < 1 || options.height < 1 ||
      static_cast<long long>(options.width) * options.height > 1000000)
    throw BadInputException("the map needs between 1 and 1,000,000 nodes");
  if (options.epochs < 1)
    throw BadInputException("training needs at least one epoch");
  // NaN fails every comparison, so the `< 0` tests below would not replace it with a default and
  // it would reach the weights.
  if (std::isnan(options.endRadius) || std::isnan(options.startRadius))
    throw BadInputException("the neighbourhood radius is not a number");
  const int dim = data.Components();
  if (dim < 1)
    throw BadInputException("the data set holds no tuples");

  Result result;
  tbb::task_arena arena(ThreadCount(options.threads));
  // The parallel loops inside use this arena's threads. An exception thrown in the body leaves
  // through execute() to the caller, and `result` is then dropped.
  arena.execute([&] {
    const TrainingEngine::Statistics stats = TrainingEngine::Scan(data, ranks);
    if (stats.tuples < 1)
      throw BadInputException("the data set holds no tuples");
    // The index counts single values, not tuples: with 3 components, 7 is tuple 2, component 1,
    // both from zero. Missing values that the source declares are not reported here.
    if (stats.firstNotFinite >= 0) {
      std::ostringstream why;
      why << "tuple " << stats.firstNotFinite / dim << ", component " << stats.firstNotFinite % dim
          << " is not a finite number";
      throw BadInputException(why.str());
    }
    if (stats.emptyTuples == stats.tuples)
      throw BadInputException("the data set holds no values");
    result.emptyTuples = stats.emptyTuples;

    const int nodes = options.width * options.height;
    const double startRadius =
        options.startRadius < 0
            ? DefaultStartRadius(options.width, options.height, options.hexagonal)
            : options.startRadius;
    // The default follows the start radius settled above, not the option, which may still be
    // negative.
    const double endRadius =
        options.endRadius < 0 ? DefaultEndRadius(startRadius, options.epochs) : options.endRadius;
    std::vector<float> codebook;
    if (options.initialisation == RandomTuples) {
      // Every rank must draw the same global indices, which the shared seed ensures; Pick then
      // gathers the tuples from the ranks that hold them. An index can be drawn twice, and missing
      // values are filled from the mean.
      std::mt19937 generator(options.seed);
      std::uniform_int_distribution<size_t> pick(0, static_cast<size_t>(stats.tuples) - 1);
      std::vector<long long> indices(static_cast<size_t>(nodes));
      for (long long& index : indices)
        index = static_cast<long long>(pick(generator));
      codebook = TrainingEngine::Pick(data, indices, stats.mean, ranks);
    } else {
      codebook = PrincipalComponentStart(
          stats.mean, TrainingEngine::Covariance(data, stats.mean, stats.tuples, ranks), dim,
          options.width, options.height);
    }

    const TrainingEngine::Map map{options.width, options.height, options.hexagonal};
    for (int epoch = 0; epoch < options.epochs; ++epoch) {
      // Start 5 over 5 epochs has the default end 1 and runs 5, 4, 3, 2, 1. A single epoch takes
      // the end radius, which by default equals the start and avoids dividing by zero.
      const double radius =
          options.epochs > 1 ? startRadius + (endRadius - startRadius) * epoch / (options.epochs - 1)
                             : endRadius;
      // The error belongs to the codebook as it was before this call's update, so the finished map
      // needs the separate pass below.
      const double error = TrainingEngine::Epoch(data, map, radius, codebook, ranks);
      result.epochErrors.push_back(error);
      if (progress && !progress(epoch + 1, options.epochs, error))
        throw CancelledException();
    }

    // A map of one node has no second-best node, so its topographic error stays 0.
    const TrainingEngine::Errors errors =
        TrainingEngine::MapErrors(data, map, codebook, nodes >= 2, ranks);
    result.quantisationError = errors.quantisation;
    result.topographicError = errors.topographic;

    auto out = vtkSmartPointer<vtkFloatArray>::New();
    // VTK sizes the storage from the component count, so that must be set before the tuples.
    out->SetNumberOfComponents(dim);
    out->SetNumberOfTuples(nodes);
    std::copy(codebook.begin(), codebook.end(), out->GetPointer(0));
    const std::vector<std::string> names = data.ComponentNames();
    // The source may give fewer names than components; the rest stay unnamed.
    for (int c = 0; c < dim && c < static_cast<int>(names.size()); ++c)
      if (!names[c].empty())
        out->SetComponentName(c, names[c].c_str());
    // So that a SOM_PAK codebook of the map names how it was trained.
    SomPakFile::NEIGHBOURHOOD()->Set(out->GetInformation(), "gaussian");
    result.codebook = out;
  });
  return result;
}

namespace {
// Both errors of a codebook on data in memory, with the threads asked for.
TrainingEngine::Errors ErrorsOf(vtkFloatArray* codebook, int width, int height, bool hexagonal,
                                vtkFloatArray* data, bool topographic, int threads)
{
  ArrayTupleSource source(data);
  RankGroup one;
  std::vector<float> values(codebook->GetPointer(0),
                            codebook->GetPointer(0) + codebook->GetNumberOfValues());
  TrainingEngine::Errors errors;
  tbb::task_arena arena(ThreadCount(threads));
  arena.execute([&] {
    errors =
        TrainingEngine::MapErrors(source, {width, height, hexagonal}, values, topographic, one);
  });
  return errors;
}
} // namespace

double SomTrainer::QuantisationError(vtkFloatArray* codebook, vtkFloatArray* data, int threads)
{
  // Unusable input gives 0, the same value as a perfect fit, so callers who need to tell them
  // apart must check first.
  if (!codebook || !data || codebook->GetNumberOfTuples() < 1 || data->GetNumberOfTuples() < 1 ||
      codebook->GetNumberOfComponents() != data->GetNumberOfComponents())
    return 0.0;
  const int nodes = static_cast<int>(codebook->GetNumberOfTuples());
  // The distance to a winner does not depend on where nodes lie, so the codebook is passed as a
  // single row.
  return ErrorsOf(codebook, nodes, 1, false, data, false, threads).quantisation;
}

double SomTrainer::TopographicError(vtkFloatArray* codebook, int width, int height, bool hexagonal,
                                    vtkFloatArray* data, int threads)
{
  const int nodes = width * height;
  // The shape must match the codebook exactly, because node positions are worked out from the
  // width.
  if (!codebook || !data || nodes < 2 || codebook->GetNumberOfTuples() != nodes ||
      data->GetNumberOfTuples() < 1 ||
      codebook->GetNumberOfComponents() != data->GetNumberOfComponents())
    return 0.0;
  return ErrorsOf(codebook, width, height, hexagonal, data, true, threads).topographic;
}

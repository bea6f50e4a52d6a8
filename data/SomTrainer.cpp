#include "data/SomTrainer.h"

#include "data/NearestNodes.h"
#include "data/ParallelLoop.h"
#include "data/SomPakFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationStringKey.h>

namespace {

// Runs body(begin, end) over [0, n) on `threads` threads. The bodies write
// disjoint results, so the split does not change them.
template <class Body> void ParallelRanges(size_t n, int threads, const Body& body)
{
  if (n == 0)
    return;
  if (threads <= 1) {
    body(size_t(0), n);
    return;
  }
  tbb::task_arena arena(threads);
  arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 64),
                      [&](const tbb::blocked_range<size_t>& r) { body(r.begin(), r.end()); });
  });
}

struct NodeXY
{
  double x, y;
};

NodeXY Position(int node, int width, bool hexagonal)
{
  const int i = node % width;
  const int j = node / width;
  if (!hexagonal)
    return {static_cast<double>(i), static_cast<double>(j)};
  return {i + ((j & 1) ? 0.5 : 0.0), j * std::sqrt(3.0) / 2.0};
}

// Winning node and its distance (not squared) for every tuple.
void FindWinners(const float* codebook, int nodes, const float* data, size_t tuples, int dim,
                 int threads, std::vector<int>& winners, std::vector<double>& distances)
{
  const NearestNodes<float> scan(codebook, nodes, dim, dim);
  winners.resize(tuples);
  distances.resize(tuples);
  ParallelRanges(tuples, threads, [&](size_t begin, size_t end) {
    std::vector<float> sums;
    for (size_t k = begin; k < end; ++k) {
      scan.Distances(data + k * dim, sums);
      const int best = scan.Best(sums);
      winners[k] = best;
      distances[k] = std::sqrt(static_cast<double>(std::max(sums[best], 0.0f)));
    }
  });
}

double Mean(const std::vector<double>& values)
{
  double sum = 0.0;
  for (double v : values)
    sum += v;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

void CheckData(vtkFloatArray* data)
{
  if (!data || data->GetNumberOfTuples() < 1 || data->GetNumberOfComponents() < 1)
    throw SomTrainer::BadInputException("the data set holds no tuples");
  const int dim = data->GetNumberOfComponents();
  const float* v = data->GetPointer(0);
  const vtkIdType count = data->GetNumberOfValues();
  for (vtkIdType n = 0; n < count; ++n)
    if (!std::isfinite(v[n])) {
      std::ostringstream why;
      why << "tuple " << n / dim << ", component " << n % dim << " is not a finite number";
      throw SomTrainer::BadInputException(why.str());
    }
}

// The eigenvector of the symmetric matrix `m` (dim x dim) with the largest
// eigenvalue, by power iteration from a fixed start; the eigenvalue goes to
// `value`.
std::vector<double> LeadingEigenvector(const std::vector<double>& m, int dim, double& value)
{
  std::vector<double> v(static_cast<size_t>(dim)), w(static_cast<size_t>(dim));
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
    if (norm == 0.0)
      break;
    double change = 0.0;
    for (int c = 0; c < dim; ++c) {
      const double next = w[c] / norm;
      change = std::max(change, std::fabs(next - v[c]));
      v[c] = next;
    }
    value = norm;
    if (change < 1e-12)
      break;
  }
  return v;
}

std::vector<float> PrincipalComponentStart(const float* data, size_t tuples, int dim, int width,
                                           int height)
{
  std::vector<double> mean(static_cast<size_t>(dim), 0.0);
  for (size_t k = 0; k < tuples; ++k)
    for (int c = 0; c < dim; ++c)
      mean[c] += data[k * dim + c];
  for (double& m : mean)
    m /= static_cast<double>(tuples);
  std::vector<double> cov(static_cast<size_t>(dim) * dim, 0.0);
  std::vector<double> centred(static_cast<size_t>(dim));
  for (size_t k = 0; k < tuples; ++k) {
    for (int c = 0; c < dim; ++c)
      centred[c] = data[k * dim + c] - mean[c];
    for (int r = 0; r < dim; ++r)
      for (int c = r; c < dim; ++c)
        cov[static_cast<size_t>(r) * dim + c] += centred[r] * centred[c];
  }
  for (int r = 0; r < dim; ++r)
    for (int c = r; c < dim; ++c) {
      const double value = cov[static_cast<size_t>(r) * dim + c] / static_cast<double>(tuples);
      cov[static_cast<size_t>(r) * dim + c] = value;
      cov[static_cast<size_t>(c) * dim + r] = value;
    }
  double first = 0.0, second = 0.0;
  const std::vector<double> e1 = LeadingEigenvector(cov, dim, first);
  // Deflate, then the next direction.
  for (int r = 0; r < dim; ++r)
    for (int c = 0; c < dim; ++c)
      cov[static_cast<size_t>(r) * dim + c] -= first * e1[r] * e1[c];
  std::vector<double> e2 = LeadingEigenvector(cov, dim, second);
  if (dim < 2)
    second = 0.0;
  const double s1 = std::sqrt(std::max(first, 0.0));
  const double s2 = std::sqrt(std::max(second, 0.0));

  std::vector<float> codebook(static_cast<size_t>(width) * height * dim);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      // The longer side of the map along the first component.
      const double a = width > 1 ? 2.0 * i / (width - 1) - 1.0 : 0.0;
      const double b = height > 1 ? 2.0 * j / (height - 1) - 1.0 : 0.0;
      const double along1 = width >= height ? a : b;
      const double along2 = width >= height ? b : a;
      float* node = codebook.data() + (static_cast<size_t>(j) * width + i) * dim;
      for (int c = 0; c < dim; ++c)
        node[c] = static_cast<float>(mean[c] + along1 * s1 * e1[c] + along2 * s2 * e2[c]);
    }
  return codebook;
}

std::vector<float> RandomTupleStart(const float* data, size_t tuples, int dim, int nodes,
                                    unsigned seed)
{
  std::mt19937 generator(seed);
  std::uniform_int_distribution<size_t> pick(0, tuples - 1);
  std::vector<float> codebook(static_cast<size_t>(nodes) * dim);
  for (int p = 0; p < nodes; ++p) {
    const float* tuple = data + pick(generator) * dim;
    std::copy(tuple, tuple + dim, codebook.begin() + static_cast<size_t>(p) * dim);
  }
  return codebook;
}

} // namespace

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
  const long long step = std::max<long long>(1, pairs / 6250000);
  std::vector<float> distances;
  distances.reserve(static_cast<size_t>(pairs / step + 1));
  for (long long n = 0; n < pairs; n += step)
    distances.push_back(static_cast<float>(
        NodeDistance(static_cast<int>(n / nodes), static_cast<int>(n % nodes), width, hexagonal)));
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
  if (options.width < 1 || options.height < 1 ||
      static_cast<long long>(options.width) * options.height > 1000000)
    throw BadInputException("the map needs between 1 and 1,000,000 nodes");
  if (options.epochs < 1)
    throw BadInputException("training needs at least one epoch");
  if (std::isnan(options.endRadius) || std::isnan(options.startRadius))
    throw BadInputException("the neighbourhood radius is not a number");
  CheckData(data);

  const int width = options.width;
  const int nodes = options.width * options.height;
  const int dim = data->GetNumberOfComponents();
  const size_t tuples = static_cast<size_t>(data->GetNumberOfTuples());
  const float* values = data->GetPointer(0);
  const int threads = ThreadCount(options.threads);
  const double startRadius =
      options.startRadius < 0 ? DefaultStartRadius(options.width, options.height, options.hexagonal)
                              : options.startRadius;
  const double endRadius =
      options.endRadius < 0 ? DefaultEndRadius(startRadius, options.epochs) : options.endRadius;

  std::vector<float> codebook =
      options.initialisation == RandomTuples
          ? RandomTupleStart(values, tuples, dim, nodes, options.seed)
          : PrincipalComponentStart(values, tuples, dim, options.width, options.height);

  std::vector<NodeXY> positions(static_cast<size_t>(nodes));
  for (int p = 0; p < nodes; ++p)
    positions[p] = Position(p, width, options.hexagonal);

  Result result;
  std::vector<int> winners;
  std::vector<double> distances;
  std::vector<double> sums(static_cast<size_t>(nodes) * dim);
  std::vector<double> hits(static_cast<size_t>(nodes));
  std::vector<int> hitNodes;
  for (int epoch = 0; epoch < options.epochs; ++epoch) {
    FindWinners(codebook.data(), nodes, values, tuples, dim, threads, winners, distances);
    const double error = Mean(distances);
    result.epochErrors.push_back(error);

    // Per node, the sum and the number of the tuples it wins, in tuple order.
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(hits.begin(), hits.end(), 0.0);
    for (size_t k = 0; k < tuples; ++k) {
      const int p = winners[k];
      hits[p] += 1.0;
      double* sum = sums.data() + static_cast<size_t>(p) * dim;
      const float* tuple = values + k * dim;
      for (int c = 0; c < dim; ++c)
        sum[c] += tuple[c];
    }
    hitNodes.clear();
    for (int p = 0; p < nodes; ++p)
      if (hits[p] > 0.0)
        hitNodes.push_back(p);

    const double radius =
        options.epochs > 1 ? startRadius + (endRadius - startRadius) * epoch / (options.epochs - 1)
                           : endRadius;
    const bool winnerOnly = radius < 1e-9;
    const double scale = winnerOnly ? 0.0 : -1.0 / (2.0 * radius * radius);

    // Each node becomes the neighbourhood-weighted mean of the nodes' tuple
    // sums; a node no tuple reaches keeps its place.
    ParallelRanges(static_cast<size_t>(nodes), threads, [&](size_t begin, size_t end) {
      std::vector<double> numerator(static_cast<size_t>(dim));
      for (size_t p = begin; p < end; ++p) {
        std::fill(numerator.begin(), numerator.end(), 0.0);
        double denominator = 0.0;
        for (int q : hitNodes) {
          double weight;
          if (winnerOnly)
            weight = static_cast<size_t>(q) == p ? 1.0 : 0.0;
          else {
            const double dx = positions[p].x - positions[q].x;
            const double dy = positions[p].y - positions[q].y;
            weight = std::exp((dx * dx + dy * dy) * scale);
          }
          if (weight == 0.0)
            continue;
          denominator += weight * hits[q];
          const double* sum = sums.data() + static_cast<size_t>(q) * dim;
          for (int c = 0; c < dim; ++c)
            numerator[c] += weight * sum[c];
        }
        if (denominator > 0.0) {
          float* node = codebook.data() + p * dim;
          for (int c = 0; c < dim; ++c)
            node[c] = static_cast<float>(numerator[c] / denominator);
        }
      }
    });

    if (progress && !progress(epoch + 1, options.epochs, error))
      throw CancelledException();
  }

  auto out = vtkSmartPointer<vtkFloatArray>::New();
  out->SetNumberOfComponents(dim);
  out->SetNumberOfTuples(nodes);
  std::copy(codebook.begin(), codebook.end(), out->GetPointer(0));
  if (data->HasAComponentName())
    for (int c = 0; c < dim; ++c)
      if (const char* name = data->GetComponentName(c))
        out->SetComponentName(c, name);
  // So that a SOM_PAK codebook of the map names how it was trained.
  SomPakFile::NEIGHBOURHOOD()->Set(out->GetInformation(), "gaussian");
  result.codebook = out;
  result.quantisationError = QuantisationError(out, data, options.threads);
  result.topographicError = TopographicError(out, options.width, options.height, options.hexagonal,
                                             data, options.threads);
  return result;
}

double SomTrainer::QuantisationError(vtkFloatArray* codebook, vtkFloatArray* data, int threads)
{
  if (!codebook || !data || codebook->GetNumberOfTuples() < 1 || data->GetNumberOfTuples() < 1 ||
      codebook->GetNumberOfComponents() != data->GetNumberOfComponents())
    return 0.0;
  std::vector<int> winners;
  std::vector<double> distances;
  FindWinners(codebook->GetPointer(0), static_cast<int>(codebook->GetNumberOfTuples()),
              data->GetPointer(0), static_cast<size_t>(data->GetNumberOfTuples()),
              data->GetNumberOfComponents(), ThreadCount(threads), winners, distances);
  return Mean(distances);
}

double SomTrainer::TopographicError(vtkFloatArray* codebook, int width, int height, bool hexagonal,
                                    vtkFloatArray* data, int threads)
{
  const int nodes = width * height;
  if (!codebook || !data || nodes < 2 || codebook->GetNumberOfTuples() != nodes ||
      data->GetNumberOfTuples() < 1 ||
      codebook->GetNumberOfComponents() != data->GetNumberOfComponents())
    return 0.0;
  const int dim = data->GetNumberOfComponents();
  const NearestNodes<float> scan(codebook->GetPointer(0), nodes, dim, dim);
  const size_t tuples = static_cast<size_t>(data->GetNumberOfTuples());
  const float* values = data->GetPointer(0);
  std::vector<char> apart(tuples, 0);
  ParallelRanges(tuples, ThreadCount(threads), [&](size_t begin, size_t end) {
    std::vector<float> sums;
    for (size_t k = begin; k < end; ++k) {
      scan.Distances(values + k * dim, sums);
      const int best = scan.Best(sums);
      const int second = scan.Second(sums, best);
      apart[k] = NodeDistance(best, second, width, hexagonal) > 1.0 + 1e-9;
    }
  });
  size_t count = 0;
  for (char a : apart)
    count += a ? 1 : 0;
  return static_cast<double>(count) / static_cast<double>(tuples);
}

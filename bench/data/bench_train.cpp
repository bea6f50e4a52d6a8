// shoalmark-bench: own-main
// Training a 30 x 30 map on 100,000 tuples x 20 components for 30 epochs,
// rectangular and hexagonal, against R's kohonen package in its parallel
// batch mode on every core (som(..., mode = "pbatch")), measured in the same
// run on the same data with the same schedule (radius from the two-thirds
// quantile of the node distances falling linearly, kohonen's last epoch at
// start / epochs, as ShoalMark's default end). Both codebooks are judged by
// the same quantisation error (mean Euclidean distance of a tuple to its
// winning node) and topographic error (share of tuples whose two nearest
// nodes are not neighbours), computed by ShoalMark. kohonen comes from
// Debian's r-cran-kohonen, installed by bench/setup-baselines.sh.
//
// In the same run: the limit of the machine for the same multiply-adds
// (OpenBLAS's sgemm of the winner search, 100,000 x 20 times 20 x 900 per
// epoch, in blocks of 1,024 tuples over every core, and dgemm of the update,
// 900 x 900 times 900 x 20, for 30 epochs), the time per processor of one
// and of two threads, and training with a tenth of the values missing.
#include "data/MissingValues.h"
#include "data/ParallelLoop.h"
#include "data/SomTrainer.h"

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

#ifdef SHOALMARK_HAVE_OPENBLAS
extern "C" {
void cblas_sgemm(int order, int transA, int transB, int m, int n, int k, float alpha,
                 const float* a, int lda, const float* b, int ldb, float beta, float* c, int ldc);
void cblas_dgemm(int order, int transA, int transB, int m, int n, int k, double alpha,
                 const double* a, int lda, const double* b, int ldb, double beta, double* c,
                 int ldc);
void openblas_set_num_threads(int threads);
}
#endif

namespace {
// Trains a map on generated clusters, then hands the same values to an R script as a raw float
// file and reads the script's codebook back the same way. Our figures are printed before R starts,
// so they survive a missing baseline. Both sides use the same map size and epoch count, and
// SomTrainer's own error functions score the R codebook. The goals appear only in the printed
// text; missing them doesn't change the exit code.
constexpr int tuples = 100000;
constexpr int components = 20;
constexpr int side = 30;
constexpr int epochs = 30;

// Twelve Gaussian clusters of different spreads in 20 dimensions.
vtkSmartPointer<vtkFloatArray> MakeData()
{
  // All draws share this one generator, so reordering them changes the data set even with the same
  // seed.
  std::mt19937 random(2026);
  std::uniform_real_distribution<float> centre(-10.0f, 10.0f);
  std::uniform_real_distribution<float> spread(0.3f, 2.0f);
  std::vector<std::vector<float>> centres(12, std::vector<float>(components));
  std::vector<float> spreads(12);
  for (int k = 0; k < 12; ++k) {
    for (float& c : centres[k])
      c = centre(random);
    spreads[k] = spread(random);
  }
  std::normal_distribution<float> noise(0.0f, 1.0f);
  // Both ends are included, so this picks one of the twelve clusters, 0 to 11.
  std::uniform_int_distribution<int> which(0, 11);
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  data->SetNumberOfComponents(components);
  data->SetNumberOfTuples(tuples);
  // Values lie tuple after tuple: component 5 of tuple 3 is at 3 * 20 + 5 = 65.
  float* v = data->GetPointer(0);
  for (int t = 0; t < tuples; ++t) {
    const int k = which(random);
    for (int c = 0; c < components; ++c)
      v[static_cast<size_t>(t) * components + c] = centres[k][c] + spreads[k] * noise(random);
  }
  return data;
}

const char* const kohonenScript = R"(
args <- commandArgs(trailingOnly = TRUE)
suppressPackageStartupMessages(library(kohonen))
n <- as.integer(args[2]); d <- as.integer(args[3]); side <- as.integer(args[4])
epochs <- as.integer(args[5]); topo <- args[7]
con <- file(args[1], "rb"); x <- readBin(con, "numeric", n = n * d, size = 4); close(con)
X <- matrix(x, ncol = d, byrow = TRUE)
cores <- parallel::detectCores()
set.seed(1)
g <- somgrid(side, side, topo, neighbourhood.fct = "gaussian")
t <- system.time(s <- som(X, grid = g, rlen = epochs, mode = "pbatch", cores = cores))
con <- file(args[6], "wb"); writeBin(as.vector(t(s$codes[[1]])), con, size = 4); close(con)
cat(t[["elapsed"]], cores, "\n")
)";

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// The median of `runs` trainings.
double TimeTraining(vtkFloatArray* data, const SomTrainer::Options& options, int runs,
                    SomTrainer::Result* result = nullptr)
{
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    SomTrainer::Result r = SomTrainer::Train(data, options);
    times.push_back(Seconds(std::chrono::steady_clock::now() - start));
    if (result)
      *result = r;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

#ifdef SHOALMARK_HAVE_OPENBLAS
// The matrix products of the same multiply-adds, as fast as OpenBLAS runs them.
double Limit(vtkFloatArray* data, const std::vector<float>& codebook)
{
  openblas_set_num_threads(1);
  const int nodes = side * side;
  constexpr int block = 1024;
  const std::vector<double> weights(static_cast<size_t>(nodes) * nodes, 0.5);
  const std::vector<double> sums(static_cast<size_t>(nodes) * components, 1.0);
  std::vector<double> updated(static_cast<size_t>(nodes) * components);
  std::vector<double> best;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int epoch = 0; epoch < epochs; ++epoch) {
      ParallelFor(0, (tuples + block - 1) / block, 1, [&](int b) {
        thread_local std::vector<float> product;
        product.resize(static_cast<size_t>(block) * nodes);
        const int begin = b * block;
        cblas_sgemm(101, 111, 112, std::min(block, tuples - begin), nodes, components, 1.0f,
                    data->GetPointer(static_cast<vtkIdType>(begin) * components), components,
                    codebook.data(), components, 0.0f, product.data(), nodes);
      });
      openblas_set_num_threads(static_cast<int>(std::thread::hardware_concurrency()));
      cblas_dgemm(101, 111, 111, nodes, components, nodes, 1.0, weights.data(), nodes, sums.data(),
                  components, 0.0, updated.data(), components);
      openblas_set_num_threads(1);
    }
    best.push_back(Seconds(std::chrono::steady_clock::now() - start));
  }
  std::sort(best.begin(), best.end());
  return best[0];
}
#endif

struct Errors
{
  double quantisation = 0, topographic = 0;
};

// kohonen's hexagonal grid shifts its rows 0, 2, ... (its y = 1, 3, ...) to
// the right, ShoalMark's rows 1, 3, ...: mirrored left to right, the map has
// ShoalMark's neighbours, and both errors are those of kohonen's own grid.
void MirrorColumns(vtkFloatArray* codebook)
{
  std::vector<float> row(static_cast<size_t>(side) * components);
  for (int j = 0; j < side; ++j) {
    float* first = codebook->GetPointer(static_cast<vtkIdType>(j) * side * components);
    for (int i = 0; i < side; ++i)
      std::copy(first + (side - 1 - i) * components, first + (side - i) * components,
                row.begin() + i * components);
    std::copy(row.begin(), row.end(), first);
  }
}

} // namespace

int main()
{
  const fs::path dir =
      fs::temp_directory_path() / ("shoalmark_bench_train_" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto data = MakeData();
  const std::string dataFile = (dir / "data.f32").string();
  {
    std::ofstream out(dataFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data->GetPointer(0)),
              static_cast<std::streamsize>(sizeof(float)) * tuples * components);
  }
  const std::string script = (dir / "kohonen.R").string();
  std::ofstream(script) << kohonenScript;
  const std::string codes = (dir / "codes.f32").string();
  const std::string timing = (dir / "timing.txt").string();
  bool baseline = true;
  // SHOALMARK_BENCH_TRAIN_LAST=1 runs only the last part (the machine's
  // limit, the threads and missing values), for quick turns on those.
  const char* lastOnly = std::getenv("SHOALMARK_BENCH_TRAIN_LAST");
  const bool all = !lastOnly || !*lastOnly || std::string(lastOnly) == "0";

  for (const bool hexagonal : {false, true}) {
    if (!all)
      break;
    const char* topology = hexagonal ? "hexagonal" : "rectangular";
    SomTrainer::Options options;
    options.width = side;
    options.height = side;
    options.epochs = epochs;
    options.hexagonal = hexagonal;
    std::vector<double> ours;
    SomTrainer::Result result;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      result = SomTrainer::Train(data, options);
      ours.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    std::sort(ours.begin(), ours.end());
    std::cout << topology << ": ShoalMark batch training, " << tuples << " x " << components
              << " on " << side << " x " << side << ", " << epochs << " epochs, "
              << AvailableThreads() << " threads, radius "
              << SomTrainer::DefaultStartRadius(side, side, hexagonal) << " to "
              << SomTrainer::DefaultEndRadius(SomTrainer::DefaultStartRadius(side, side, hexagonal),
                                              epochs)
              << ": median " << ours[1] << " s (" << ours[0] << " to " << ours[2]
              << "), quantisation error " << result.quantisationError << ", topographic error "
              << result.topographicError << std::endl;
    // The schedule that ends with only the winners moving, for comparison.
    SomTrainer::Options winnersOnly = options;
    winnersOnly.endRadius = 0.0;
    const SomTrainer::Result old = SomTrainer::Train(data, winnersOnly);
    std::cout << topology << ": ShoalMark with --end-radius 0: quantisation error "
              << old.quantisationError << ", topographic error " << old.topographicError
              << std::endl;
    if (!baseline)
      continue;

    std::ostringstream command;
    command << "Rscript " << script << " " << dataFile << " " << tuples << " " << components << " "
            << side << " " << epochs << " " << codes << " " << topology << " > " << timing
            << " 2>&1";
    std::vector<double> theirs;
    Errors their;
    for (int run = 0; run < 2; ++run) {
      if (std::system(command.str().c_str()) != 0) {
        std::cout << "kohonen baseline not run (install it with bench/setup-baselines.sh):\n"
                  << std::ifstream(timing).rdbuf() << std::endl;
        baseline = false;
        break;
      }
      double elapsed = 0;
      std::ifstream(timing) >> elapsed;
      theirs.push_back(elapsed);
      auto codebook = vtkSmartPointer<vtkFloatArray>::New();
      codebook->SetNumberOfComponents(components);
      codebook->SetNumberOfTuples(side * side);
      std::ifstream in(codes, std::ios::binary);
      in.read(reinterpret_cast<char*>(codebook->GetPointer(0)),
              static_cast<std::streamsize>(sizeof(float)) * side * side * components);
      if (hexagonal)
        MirrorColumns(codebook);
      their.quantisation = SomTrainer::QuantisationError(codebook, data);
      their.topographic = SomTrainer::TopographicError(codebook, side, side, hexagonal, data);
    }
    if (!baseline)
      continue;
    std::sort(theirs.begin(), theirs.end());
    const double theirTime = theirs[0];
    std::cout << topology
              << ": kohonen som(mode = \"pbatch\", all cores, radius quantile 2/3 to 0), best of "
              << theirs.size() << ": " << theirTime << " s, quantisation error "
              << their.quantisation << ", topographic error " << their.topographic << std::endl;
    std::cout << topology << ": speed " << theirTime / ours[1]
              << "x kohonen's (goal 35x); quantisation error "
              << result.quantisationError / their.quantisation
              << " times kohonen's (goal at most 1.02), topographic error "
              << result.topographicError << " against " << their.topographic
              << " (goal at most kohonen's)" << std::endl;
  }

  // The machine's limit, the threads and missing values, on the rectangular map.
  SomTrainer::Options options;
  options.width = side;
  options.height = side;
  options.epochs = epochs;
  SomTrainer::Result result;
  const double ourTime = TimeTraining(data, options, 1, &result);
#ifdef SHOALMARK_HAVE_OPENBLAS
  const std::vector<float> codebook(result.codebook->GetPointer(0),
                                    result.codebook->GetPointer(0) +
                                        result.codebook->GetNumberOfValues());
  const double limit = Limit(data, codebook);
  std::cout << "limit (OpenBLAS sgemm of the winner search + dgemm of the update, 30 epochs): "
            << limit << " s; training / limit " << ourTime / limit << " (goal at most 2)"
            << std::endl;
#else
  std::cout << "OpenBLAS limit not measured (install it with bench/setup-baselines.sh), training "
            << ourTime << " s" << std::endl;
#endif

  SomTrainer::Options one = options, two = options;
  one.threads = 1;
  two.threads = 2;
  const double oneThread = TimeTraining(data, one, 1);
  const double twoThreads = TimeTraining(data, two, 1);
  std::cout << "one thread " << oneThread << " s, two threads " << twoThreads
            << " s: time per processor of two threads / one thread " << 2 * twoThreads / oneThread
            << " (goal at most 1.10)" << std::endl;

  auto gaps = vtkSmartPointer<vtkFloatArray>::New();
  gaps->DeepCopy(data);
  std::mt19937 random(10);
  std::bernoulli_distribution gone(0.1);
  for (vtkIdType n = 0; n < gaps->GetNumberOfValues(); ++n)
    if (gone(random))
      gaps->SetValue(n, std::nanf(""));
  MissingValues::Mark(gaps);
  // Runs taken in turns, so that a change of load on the machine falls on both.
  std::vector<double> completeRuns, gapRuns;
  for (int run = 0; run < 5; ++run) {
    completeRuns.push_back(TimeTraining(data, options, 1));
    gapRuns.push_back(TimeTraining(gaps, options, 1));
  }
  std::sort(completeRuns.begin(), completeRuns.end());
  std::sort(gapRuns.begin(), gapRuns.end());
  const double complete = completeRuns[2], withGaps = gapRuns[2];
  std::cout << "10 % of values missing " << withGaps << " s, complete " << complete
            << " s (medians of 5 in turns): missing / complete " << withGaps / complete
            << " (goal at most 1.15)" << std::endl;

  fs::remove_all(dir);
  return 0;
}

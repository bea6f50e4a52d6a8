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
#include "data/ParallelLoop.h"
#include "data/SomTrainer.h"

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <chrono>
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

namespace {
constexpr int tuples = 100000;
constexpr int components = 20;
constexpr int side = 30;
constexpr int epochs = 30;

// Twelve Gaussian clusters of different spreads in 20 dimensions.
vtkSmartPointer<vtkFloatArray> MakeData()
{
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
  std::uniform_int_distribution<int> which(0, 11);
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  data->SetNumberOfComponents(components);
  data->SetNumberOfTuples(tuples);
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

  for (const bool hexagonal : {false, true}) {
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
              << "x kohonen's (goal 5x); quantisation error "
              << result.quantisationError / their.quantisation
              << " times kohonen's (goal at most 1.02), topographic error "
              << result.topographicError << " against " << their.topographic
              << " (goal at most kohonen's)" << std::endl;
  }
  fs::remove_all(dir);
  return 0;
}

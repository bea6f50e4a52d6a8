// shoalmark-bench: own-main
// Grouping the nodes of a 40 x 40 map of 10 components: Ward's clustering
// (plain and contiguous), k-means with 10 starts, and the average silhouette
// for 2 to 12 groups, against R's hclust(dist(x), "ward.D2") + cutree and
// kmeans(x, k, nstart = 10) measured in the same run on the same prototypes.
// Also checked: Ward's groups are R's, and k-means' sum of squares against
// R's. R's stats package comes with r-base; without Rscript the baseline is
// skipped with a note.
#include "data/MapGrouping.h"
#include "data/WardClustering.h"

#include <tbb/task_arena.h>
#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// These sizes give 1600 nodes and are passed to the R script as arguments, so both sides solve the
// same problem. The group count equals the number of anchors in MakeCodebook, which is written
// there as a plain 8.
constexpr int side = 40;
constexpr int components = 10;
constexpr int groups = 8;

// A smooth codebook as training leaves one: eight anchors on the map, each
// node a blend of their prototypes by nearness, and a little noise.
vtkSmartPointer<vtkFloatArray> MakeCodebook()
{
  // The fixed seed makes repeated runs of the same build measure the same codebook.
  std::mt19937 random(2027);
  std::uniform_real_distribution<double> place(0.0, side), value(-5.0, 5.0);
  std::normal_distribution<double> noise(0.0, 0.05);
  // Each anchor has 12 numbers: the first two are its place on the map, the other ten its
  // prototype. That is why the blend below reads a[c + 2].
  std::vector<std::vector<double>> anchors(8, std::vector<double>(components + 2));
  for (auto& a : anchors)
    for (size_t c = 0; c < a.size(); ++c)
      a[c] = c < 2 ? place(random) : value(random);
  auto codebook = vtkSmartPointer<vtkFloatArray>::New();
  codebook->SetNumberOfComponents(components);
  codebook->SetNumberOfTuples(side * side);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      std::vector<double> v(components, 0.0);
      double total = 0.0;
      for (const auto& a : anchors) {
        // The weight falls with the squared distance: 1 at the anchor itself and about 0.37 at 7.7
        // nodes away, where the square is near 60. Even across the full map it stays above zero,
        // so the division by total is sound.
        const double w = std::exp(-(std::pow(i - a[0], 2) + std::pow(j - a[1], 2)) / 60.0);
        total += w;
        for (int c = 0; c < components; ++c)
          v[c] += w * a[c + 2];
      }
      // Nodes are stored row by row: column 3 of row 2 is tuple 2 * 40 + 3 = 83. Dividing by total
      // makes the blend a weighted mean, and the noise is drawn afresh for each component.
      for (int c = 0; c < components; ++c)
        codebook->SetComponent(j * side + i, c, static_cast<float>(v[c] / total + noise(random)));
    }
  return codebook;
}

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// The median of five runs, in seconds.
double Median(const std::function<void()>& run)
{
  // After sorting, index 2 is the middle of five, so one slow run does not shift the result. The
  // index and the loop count have to change together.
  std::vector<double> times;
  for (int r = 0; r < 5; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(Seconds(std::chrono::steady_clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

// Takes the codebook file, node count, component count, group count and output file, in that
// order. The values are read as 4-byte floats and laid out by row, as the tuples are stored. Its
// med takes the median of five runs like Median above, and the Ward timing includes dist. K-means
// is also run from seeds 1 to 5, since its result depends on the random starts. The groups go to
// the file, the five figures to standard output.
const char* const script = R"(
args <- commandArgs(trailingOnly = TRUE)
n <- as.integer(args[2]); d <- as.integer(args[3]); k <- as.integer(args[4])
con <- file(args[1], "rb"); x <- readBin(con, "numeric", n = n * d, size = 4); close(con)
X <- matrix(x, ncol = d, byrow = TRUE)
med <- function(f) median(sapply(1:5, function(r) system.time(f())[["elapsed"]]))
ward <- med(function() cutree(hclust(dist(X), "ward.D2"), k))
set.seed(1)
km <- med(function() kmeans(X, k, nstart = 10))
sums <- sapply(1:5, function(s) { set.seed(s); kmeans(X, k, nstart = 10)$tot.withinss })
g <- cutree(hclust(dist(X), "ward.D2"), k)
writeLines(as.character(g), args[5])
cat(ward, km, min(sums), median(sums), max(sums), "\n")
)";

} // namespace

// Times ShoalMark first and prints its figures, then runs R on the same codebook and prints the
// comparison. Without a working Rscript the first half still stands and the exit status is still
// 0.
int main()
{
  // The process id in the name keeps runs at the same time out of each other's files.
  const fs::path dir =
      fs::temp_directory_path() / ("shoalmark_bench_grouping_" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto codebook = MakeCodebook();
  const std::string codes = (dir / "codes.f32").string();
  // The stream is a temporary that closes at the end of the statement, so the 64000 bytes (1600
  // nodes x 10 floats x 4) are in the file before R reads it.
  std::ofstream(codes, std::ios::binary)
      .write(reinterpret_cast<const char*>(codebook->GetPointer(0)),
             static_cast<std::streamsize>(sizeof(float)) * side * side * components);

  MapGrouping::Options ward, contiguous, kmeans;
  contiguous.contiguous = true;
  kmeans.method = MapGrouping::Method::KMeans;
  std::vector<int> wardGroups, kmeansGroups;
  // A new grouping each run, so that no tree is kept from the run before.
  auto grouping = [&] { return MapGrouping(codebook, side, side, MapTopology::Rectangular); };
  // Each run overwrites the groups, and those of the last one are kept for the sums of squares and
  // the comparison with R.
  const double wardTime = Median([&] { wardGroups = grouping().Groups(groups, ward); });
  const double contiguousTime = Median([&] { grouping().Groups(groups, contiguous); });
  const double kmeansTime = Median([&] { kmeansGroups = grouping().Groups(groups, kmeans); });
  std::vector<double> wardSilhouettes, kmeansSilhouettes;
  // The silhouettes start from a new grouping too, so this time includes the clustering and not
  // just the averages.
  const double wardSilhouetteTime = Median([&] { wardSilhouettes = grouping().Silhouettes(ward); });
  const double kmeansSilhouetteTime =
      Median([&] { kmeansSilhouettes = grouping().Silhouettes(kmeans); });
  const MapGrouping g = grouping();
  const double kmeansSum = g.WithinSumOfSquares(kmeansGroups);

  // The silhouettes begin at 2 groups, hence the 2 added to the position of the largest: position
  // 6 means 8 groups.
  std::cout << "ShoalMark, " << side << " x " << side << " nodes of " << components
            << " components, " << groups << " groups, " << tbb::this_task_arena::max_concurrency()
            << " threads (medians of 5):\n"
            << "  Ward " << wardTime * 1e3 << " ms, contiguous Ward " << contiguousTime * 1e3
            << " ms, k-means (10 starts) " << kmeansTime * 1e3 << " ms, sum of squares "
            << kmeansSum << " (Ward's " << g.WithinSumOfSquares(wardGroups) << ")\n"
            << "  silhouettes for 2 to 12 groups: Ward " << wardSilhouetteTime * 1e3
            << " ms, k-means " << kmeansSilhouetteTime * 1e3 << " ms; best k by silhouette: Ward "
            << 2 + (std::max_element(wardSilhouettes.begin(), wardSilhouettes.end()) -
                    wardSilhouettes.begin())
            << ", k-means "
            << 2 + (std::max_element(kmeansSilhouettes.begin(), kmeansSilhouettes.end()) -
                    kmeansSilhouettes.begin())
            << std::endl;

  const std::string program = (dir / "group.R").string();
  std::ofstream(program) << script;
  const std::string rGroups = (dir / "groups.txt").string();
  const std::string said = (dir / "said.txt").string();
  std::ostringstream command;
  // Error output goes into the same file as the figures, so that the branch below can show why
  // Rscript failed.
  command << "Rscript " << program << " " << codes << " " << side * side << " " << components << " "
          << groups << " " << rGroups << " > " << said << " 2>&1";
  if (std::system(command.str().c_str()) != 0) {
    std::cout << "R baseline not run (Rscript with the stats package is needed):\n"
              << std::ifstream(said).rdbuf() << std::endl;
    fs::remove_all(dir);
    return 0;
  }
  double rWard = 0, rKmeans = 0, rMin = 0, rMedian = 0, rMax = 0;
  // The order must match the cat line that ends the script: Ward time, k-means time, then
  // smallest, median and largest sum.
  std::ifstream(said) >> rWard >> rKmeans >> rMin >> rMedian >> rMax;
  std::vector<int> theirs;
  std::ifstream groupsIn(rGroups);
  // R numbers groups from 1, and taking 1 off makes them comparable with groups counted from 0.
  // The comparison below is element by element, so it asks for the same numbering and not just the
  // same partition.
  for (int v; groupsIn >> v;)
    theirs.push_back(v - 1);
  // Speeds are R's time over ShoalMark's, so above 1 means ShoalMark is faster: 0.05 s against
  // 0.005 s gives 10x. For the sums lower is better: 1010 against a median of 1000 prints 1.000 %,
  // just at the goal.
  std::cout << "R: hclust(dist, \"ward.D2\") + cutree " << rWard * 1e3
            << " ms, kmeans(nstart = 10) " << rKmeans * 1e3
            << " ms, sum of squares over seeds 1 to 5: " << rMin << " to " << rMax << " (median "
            << rMedian << ")\n"
            << "Ward: " << rWard / wardTime << "x R's speed, groups "
            << (theirs == wardGroups ? "equal to R's" : "DIFFERENT from R's") << "\n"
            << "k-means: " << rKmeans / kmeansTime << "x R's speed, sum of squares " << std::fixed
            << std::setprecision(3) << 100.0 * (kmeansSum / rMedian - 1.0)
            << " % against R's median (goal at most +1 %)" << std::endl;
  fs::remove_all(dir);
  return 0;
}

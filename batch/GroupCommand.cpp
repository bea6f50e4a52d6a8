/*
 * Groups the nodes of a loaded map by Ward's method or k-means and saves the groups as a cluster
 * set. Run checks the options that do not depend on the map before it loads anything, then puts
 * the map into the DSContainer store. MapGrouping computes the groups and two quality figures from
 * it. The new set has to be in the store before BatchOutput saves it, because Save is given only
 * its name.
 */
#include "batch/GroupCommand.h"

#include <ostream>
#include <string>

#include <vtkFloatArray.h>

#include "batch/BatchArguments.h"
#include "batch/BatchDataSets.h"
#include "batch/BatchOutput.h"
#include "batch/BatchRefusal.h"
#include "data/DSContainer.h"
#include "data/MapGrouping.h"

const char* GroupCommand::Usage()
{
  return "  group SOM -k K -o OUT [--method ward|kmeans] [--contiguous] [--seed S]\n"
         "        [--in-place]\n"
         "      Groups the nodes of the map by their prototypes into K groups: Ward's\n"
         "      hierarchical clustering (the default; with --contiguous only groups\n"
         "      that touch on the map merge, so that each group is one region), or\n"
         "      k-means with 10 k-means++ starts (seed 1 unless --seed). Writes a\n"
         "      cluster set with one value per node, \"<SOM> groups <K>\" with texts\n"
         "      \"group 1\" ... (CSV if OUT ends in .csv); prints the average\n"
         "      silhouette and the within-group sum of squares (on standard error\n"
         "      when -o - writes the CSV to standard output).\n";
}

int GroupCommand::Run(const std::vector<std::string>& all, BatchOutput& output)
{
  const BatchArguments args(all, {"-k", "-o", "--method", "--seed"},
                            {"--contiguous", "--in-place"});
  const std::string somPath = args.Positional(1, "group SOM -k K -o OUT")[0];
  if (!args.Has("-k") || !args.Has("-o"))
    throw BatchRefusal("group needs -k K and -o OUT (see --help)");
  MapGrouping::Options options;
  const std::string method = args.Text("--method", "ward");
  if (method == "kmeans")
    options.method = MapGrouping::Method::KMeans;
  else if (method != "ward")
    throw BatchRefusal("option --method takes ward or kmeans, not '" + method + "'");
  options.contiguous = args.Has("--contiguous");
  if (options.contiguous && options.method != MapGrouping::Method::Ward)
    throw BatchRefusal("--contiguous works with --method ward only");
  if (args.Has("--seed") && options.method != MapGrouping::Method::KMeans)
    throw BatchRefusal("--seed works with --method kmeans only");
  // The upper limit keeps the seed within what the cast to unsigned can hold.
  options.seed = static_cast<unsigned>(args.Whole("--seed", 1, 0, 2147483647));

  const std::string somName = BatchDataSets::Load(somPath);
  vtkFloatArray* som = BatchDataSets::StoredOfType(somName, somPath, SOM);
  DSContainer* store = DSContainer::GetMe();
  const int width = store->GetSOMwidth(somName);
  const int height = store->GetSOMheight(somName);
  const long nodes = static_cast<long>(som->GetNumberOfTuples());
  // Two groups need two nodes; this also keeps the range given to -k below from being empty.
  if (nodes < 2)
    throw BatchRefusal(somPath + ": a map of one node has nothing to group");
  // Read only now because the limit is the node count: a map of 80 nodes takes 2 to 80.
  const int groups = static_cast<int>(args.Whole("-k", 2, 2, nodes));
  std::vector<int> group;
  double silhouette = 0.0, sumOfSquares = 0.0;
  // Construction and all three calls stand in one try, so bad input found at any of them is
  // reported with the map's path.
  try {
    const MapGrouping grouping(som, width, height, store->GetSOMtopology(somName));
    group = grouping.Groups(groups, options);
    silhouette = grouping.Silhouette(group);
    sumOfSquares = grouping.WithinSumOfSquares(group);
  } catch (const MapGrouping::BadInputException& e) {
    throw BatchRefusal(somPath + ": " + e.reason());
  }
  auto set = MapGrouping::MakeSet(somName, group);
  // The name is settled before AddDS, so that the store and Save use the same one.
  const std::string setName = BatchDataSets::FreeName(set->GetName());
  set->SetName(setName.c_str());
  store->AddDS(set, CLUSTER);
  const std::string& path = args.Text("-o");
  output.Save(setName, path, args.Has("--in-place"));
  // Figures needs the path: with -o - the CSV has standard output, and these lines must go
  // elsewhere.
  output.Figures(path) << "average silhouette: " << silhouette << std::endl;
  output.Figures(path) << "within-group sum of squares: " << sumOfSquares << std::endl;
  return 0;
}

/*
 * Turns the arguments of the train command into a saved map and two printed errors. Settings are
 * checked first, then the data comes in by one of two routes: in parts through a tuple source, or
 * whole through the data set container. Both end in SomTrainer::Train, which hands back a result
 * holding the codebook. From there the routes join: rank 0 alone names the map, records what it
 * was trained on, puts it into the container and saves it by that name. Refusals leave as
 * BatchRefusal exceptions, not as exit codes.
 */
#include "batch/TrainCommand.h"

#include "data/ParallelLoop.h"

#include <iostream>
#include <string>

#include <vtkFloatArray.h>

#include "batch/BatchArguments.h"
#include "batch/BatchDataSets.h"
#include "batch/BatchInterrupt.h"
#include "batch/BatchOutput.h"
#include "batch/BatchRefusal.h"
#include "batch/StreamedData.h"
#include "data/DSContainer.h"
#include "data/DataTransform.h"
#include "data/FileTupleSource.h"
#include "data/Normalizer.h"
#include "data/RankGroup.h"
#include "data/SomTrainer.h"

const char* TrainCommand::Usage()
{
  return "  train DATA -W WIDTH -H HEIGHT -o SOM [--hex] [--epochs N] [--seed S]\n"
         "        [--random-start] [--start-radius R] [--end-radius R] [--threads T]\n"
         "        [--in-place] [--stream] [--memory MB] [--standardize | --normalize]\n"
         "      Trains a WIDTH x HEIGHT map on the DATA set (batch algorithm, Gaussian\n"
         "      neighbourhood, 100 epochs by default, started along the first two\n"
         "      principal components; --seed or --random-start start from random\n"
         "      tuples) and writes it as SOM (a SOM_PAK codebook if it ends in .cod,\n"
         "      which keeps --hex); prints the quantisation and topographic errors.\n"
         "      Under mpirun the processes share the tuples, each reading its part\n"
         "      of DATA, and train the map one process would. --stream reads DATA\n"
         "      in parts instead of loading it whole (so does a file larger than\n"
         "      --memory, 1024 MB by default), through a cache beside it\n"
         "      (DATA.smcache) when it does not fit that memory (--memory 0: always).\n"
         "      The radius falls linearly from the start (by default the two-thirds\n"
         "      quantile of the distances between nodes) to the end (by default\n"
         "      start / epochs; --end-radius 0 moves only the winners at the end).\n"
         "      --threads is capped at the threads the process may use.\n"
         "      --standardize trains on DATA standardized (each column to mean 0 and\n"
         "      standard deviation 1, as R's scale()), --normalize on DATA normalized\n"
         "      (each column to 0..1); the map keeps that transform (SOM.transform\n"
         "      beside a native SOM, comment lines in a .cod), so that winners and\n"
         "      render bring raw data into the map's units. Every map keeps the name\n"
         "      of the data set it was trained on. SOM is a file: standard output\n"
         "      (-o -) takes no map.\n";
}

namespace {
// After each epoch: Ctrl+C cancels the training (SomTrainer::CancelledException).
bool StopOnInterrupt(int, int, double)
{
  return !BatchInterrupt::Requested();
}
} // namespace

int TrainCommand::Run(const std::vector<std::string>& all, BatchOutput& output, RankGroup& ranks)
{
  // The first list holds the options that take a value, the second the bare flags. A new option
  // has to be entered in one of them as well as read below.
  const BatchArguments args(
      all,
      {"-W", "-H", "--epochs", "--seed", "--start-radius", "--end-radius", "--threads", "-o",
       "--memory"},
      {"--hex", "--random-start", "--in-place", "--stream", "--standardize", "--normalize"});
  const std::string dataPath = args.Positional(1, "train DATA -W WIDTH -H HEIGHT -o SOM")[0];
  if (!args.Has("-W") || !args.Has("-H") || !args.Has("-o"))
    throw BatchRefusal("train needs -W WIDTH, -H HEIGHT and -o SOM (see --help)");
  SomTrainer::Options options;
  // The 10 given here and for the height never takes effect, because a missing -W or -H has been
  // refused just above.
  options.width = static_cast<int>(args.Whole("-W", 10, 1, 1000));
  options.height = static_cast<int>(args.Whole("-H", 10, 1, 1000));
  options.hexagonal = args.Has("--hex");
  options.epochs = static_cast<int>(args.Whole("--epochs", 100, 1, 1000000));
  options.seed = static_cast<unsigned>(args.Whole("--seed", 1, 0, 2147483647));
  options.threads = static_cast<int>(args.Whole("--threads", 0, 0, 4096));
  // The default 0 passes this test untouched, so only an explicit number can be capped. With 8
  // threads available, --threads 64 trains on 8 after a note, while --threads 4 stays 4.
  if (options.threads > AvailableThreads()) {
    // More threads than the process may run on only make oneTBB complain.
    std::cerr << "shoalmark-batch: --threads " << options.threads << " is more than the "
              << AvailableThreads() << " threads this process may use; training on "
              << AvailableThreads() << std::endl;
    options.threads = AvailableThreads();
  }
  // -1 stands for "not given" in both radii. Zero could not serve, because --end-radius 0 is a
  // setting of its own.
  options.startRadius = args.Real("--start-radius", -1.0);
  options.endRadius = args.Real("--end-radius", -1.0);
  // Giving --seed is enough to switch to random tuples. Without either option the seed of 1 is
  // still set, but the initialisation keeps the default from Options.
  if (args.Has("--random-start") || args.Has("--seed"))
    options.initialisation = SomTrainer::RandomTuples;
  const bool standardize = args.Has("--standardize");
  const bool normalize = args.Has("--normalize");
  if (standardize && normalize)
    throw BatchRefusal("train takes --standardize or --normalize, not both");

  // Training can take long: an output that cannot be written is refused first.
  BatchOutput::RefuseStandardOutput(args.Text("-o"), "a map (its size and topology would be lost)",
                                    "a file, SOM.sm or SOM.cod");
  BatchDataSets::CheckWritable(args.Text("-o"), args.Has("--in-place"));
  std::string dataName;
  SomTrainer::Result result;
  if (StreamedData::Wanted(args, dataPath, ranks)) {
    // Refused before the source is opened, since the Normalizer calls in the other branch work on
    // one array holding the full data set.
    if (standardize || normalize)
      throw BatchRefusal(std::string(standardize ? "--standardize" : "--normalize") +
                         " needs DATA loaded whole: not with --stream, a file larger than "
                         "--memory or mpirun");
    const auto source = StreamedData::Open(dataPath, ranks, StreamedData::MemoryBytes(args));
    dataName = StreamedData::NameOf(*source);
    // Only bad input is turned into a refusal that names the file. The exception for a cancelled
    // training is not caught here and goes on to the caller.
    try {
      result = SomTrainer::Train(*source, options, StopOnInterrupt, ranks);
    } catch (const SomTrainer::BadInputException& e) {
      throw BatchRefusal(dataPath + ": " + e.reason());
    }
  } else {
    // The container is addressed by name: Load gives the name the set was stored under, which can
    // then be looked up and extended for derived sets.
    dataName = BatchDataSets::Load(dataPath);
    vtkFloatArray* data = BatchDataSets::StoredOfType(dataName, dataPath, DATA);
    if (standardize || normalize) {
      // The map is trained on the transformed copy and keeps its steps.
      auto made = vtkSmartPointer<vtkFloatArray>::New();
      // The Normalizer calls take the first and last component, both included: 10 columns give the
      // range 0 to 9.
      const int last = data->GetNumberOfComponents() - 1;
      if (standardize)
        Normalizer::standardize(data, made, 0, last);
      else
        Normalizer::allElements(data, made, 0, last, 0.0f, 1.0f);
      // A set stored as "fish" becomes "fish standardized", or another free name if that one is
      // taken. This name, not the raw one, goes into the map's name and its trainedOn below.
      dataName =
          BatchDataSets::FreeName(dataName + (standardize ? " standardized" : " normalized"));
      made->SetName(dataName.c_str());
      // The smart pointer made ends with this block while data goes on pointing at the array, so
      // the training below relies on the container keeping it alive. Adding it is therefore more
      // than bookkeeping.
      DSContainer::GetMe()->AddDS(made, DATA);
      data = made;
    }
    try {
      result = SomTrainer::Train(data, options, StopOnInterrupt);
    } catch (const SomTrainer::BadInputException& e) {
      throw BatchRefusal(dataPath + ": " + e.reason());
    }
  }
  if (result.emptyTuples > 0)
    std::cerr << "shoalmark-batch: " << result.emptyTuples
              << " tuples have no values: left out of the training" << std::endl;
  // The return comes after the training because the other ranks have to take part in it; only the
  // naming, saving and printing belong to rank 0.
  if (!ranks.First())
    return 0;
  // For a 20 by 15 map of "fish" this asks for "fish som 20x15".
  const std::string mapName = BatchDataSets::FreeName(
      dataName + " som " + std::to_string(options.width) + "x" + std::to_string(options.height));
  result.codebook->SetName(mapName.c_str());
  // Streamed or not, the map names the set it was trained on.
  DataTransform trained = DataTransform::Get(result.codebook);
  // The transform is read, changed in one field and written back, so the steps already recorded on
  // the codebook survive. Setting a fresh DataTransform would lose them.
  trained.trainedOn = dataName;
  DataTransform::Set(result.codebook, trained);
  // Has to come before Save, which is given only the map's name and not the array.
  DSContainer::GetMe()->AddDS(result.codebook, options.width, options.height, SOM,
                              options.hexagonal ? MapTopology::Hexagonal
                                                : MapTopology::Rectangular);
  output.Save(mapName, args.Text("-o"), args.Has("--in-place"));
  output.Data() << "quantisation error: " << result.quantisationError << std::endl;
  output.Data() << "topographic error: " << result.topographicError << std::endl;
  return 0;
}

#include "batch/BatchProgram.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/SomTrainer.h"
#include "graphics/WinnersTable.h"

namespace {

// Bad arguments or bad input: one line for standard error, exit status 2.
class Refusal : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// The arguments after the command word: positional ones in order, options by name.
class Arguments
{
public:
  Arguments(const std::vector<std::string>& all, const std::vector<std::string>& withValue,
            const std::vector<std::string>& flags)
  {
    for (size_t i = 1; i < all.size(); ++i) {
      const std::string& a = all[i];
      if (a.size() > 1 && a[0] == '-') {
        if (std::find(flags.begin(), flags.end(), a) != flags.end())
          given.emplace_back(a, std::string());
        else if (std::find(withValue.begin(), withValue.end(), a) != withValue.end()) {
          if (i + 1 >= all.size())
            throw Refusal("option " + a + " needs a value");
          given.emplace_back(a, all[++i]);
        } else
          throw Refusal("unknown option " + a + " (see --help)");
      } else
        positional.push_back(a);
    }
  }

  const std::vector<std::string>& Positional(size_t count, const char* what) const
  {
    if (positional.size() != count)
      throw Refusal(std::string("expected ") + what + " (see --help)");
    return positional;
  }
  bool Has(const std::string& name) const
  {
    for (const auto& g : given)
      if (g.first == name)
        return true;
    return false;
  }
  std::string Text(const std::string& name, const std::string& otherwise = std::string()) const
  {
    for (const auto& g : given)
      if (g.first == name)
        return g.second;
    return otherwise;
  }
  long Whole(const std::string& name, long otherwise, long low, long high) const
  {
    if (!Has(name))
      return otherwise;
    const std::string text = Text(name);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || value < low || value > high)
      throw Refusal("option " + name + " takes a whole number from " + std::to_string(low) +
                    " to " + std::to_string(high) + ", not '" + text + "'");
    return value;
  }
  double Real(const std::string& name, double otherwise) const
  {
    if (!Has(name))
      return otherwise;
    const std::string text = Text(name);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(value) || value < 0)
      throw Refusal("option " + name + " takes a number of at least 0, not '" + text + "'");
    return value;
  }

private:
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> given;
};

// While it lives, what the libraries print goes to buffers instead of the
// console: their progress lines are not the batch program's output, and
// their warnings are passed on only when the command succeeds.
class LibraryConsole
{
public:
  LibraryConsole()
      : oldOut(std::cout.rdbuf(quietOut.rdbuf())), oldErr(std::cerr.rdbuf(quietErr.rdbuf()))
  {
  }
  ~LibraryConsole()
  {
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
  }
  LibraryConsole(const LibraryConsole&) = delete;
  LibraryConsole& operator=(const LibraryConsole&) = delete;
  std::string Warnings() const { return quietErr.str(); }

private:
  std::ostringstream quietOut, quietErr;
  std::streambuf* oldOut;
  std::streambuf* oldErr;
};

// A name the store does not hold yet, from `wanted`.
std::string FreeName(std::string wanted)
{
  if (wanted.empty())
    wanted = "data set";
  std::string name = wanted;
  for (int n = 2; DSContainer::GetMe()->GetDSID(name) >= 0; ++n)
    name = wanted + " " + std::to_string(n);
  return name;
}

// Reads a data set file of any format the program knows into the store;
// returns the stored name.
std::string Load(const std::string& path)
{
  if (path != "-" && access(path.c_str(), R_OK) != 0)
    throw Refusal(path + ": " + std::strerror(errno));
  DataReader reader;
  try {
    try {
      reader.Init();
      reader.OpenFile(path == "-" ? std::string("/dev/stdin") : path);
    } catch (const DataReader::WrongFormatException&) {
      reader.Init();
      reader.ReadMLFile(path);
    }
  } catch (const DataReader::FileNotOpenedException&) {
    throw Refusal(path + ": the file could not be opened");
  } catch (const DataReader::WrongMLFormatException&) {
    throw Refusal(path + ": not a data set file this program reads");
  } catch (const DataReader::UnknownDSTypeException&) {
    throw Refusal(path + ": unknown data set type (known: DATA, CLUSTER and SOM)");
  } catch (const DataReader::NotEnoughFloatsException&) {
    throw Refusal(path + ": fewer values than the header announces");
  } catch (const DataReader::NotFiniteException& e) {
    throw Refusal(path + ": " + e.reason());
  }
  vtkFloatArray* array = reader.GetDataArray();
  const std::string name = FreeName(array->GetName() ? array->GetName() : "");
  array->SetName(name.c_str());
  DSContainer::GetMe()->AddDS(array, reader.GetDimensionX(), reader.GetDimensionY(),
                              reader.GetFormat());
  return name;
}

void Save(const std::string& name, const std::string& path, bool inPlace)
{
  try {
    DataReader::SaveFile(path, name, inPlace);
  } catch (const DataReader::InPlaceOnlyException&) {
    throw Refusal(path + ": this folder takes no new files; --in-place overwrites the file in "
                         "place, without a safety copy");
  } catch (const DataReader::FileNotWrittenException&) {
    throw Refusal(path + (inPlace ? ": could not be written completely and is now incomplete"
                                  : ": could not be written completely; the file that was "
                                    "there is unchanged"));
  } catch (const DataReader::FileNotOpenedException&) {
    throw Refusal(path + ": could not be written");
  } catch (const DataReader::NotFiniteException& e) {
    throw Refusal(path + ": not written: " + e.reason());
  }
}

vtkFloatArray* StoredOfType(const std::string& name, const std::string& path, format type)
{
  DSContainer* store = DSContainer::GetMe();
  if (type == SOM && store->GetDSType(name) != SOM)
    throw Refusal(path + ": not a SOM");
  return store->GetDS(name);
}

int Convert(const std::vector<std::string>& all, std::ostream& out)
{
  const Arguments args(all, {}, {"--in-place"});
  const auto& files = args.Positional(2, "convert IN OUT");
  const std::string name = Load(files[0]);
  Save(name, files[1], args.Has("--in-place"));
  out << "wrote " << files[1] << std::endl;
  return 0;
}

int Train(const std::vector<std::string>& all, std::ostream& out)
{
  const Arguments args(
      all, {"-W", "-H", "--epochs", "--seed", "--start-radius", "--end-radius", "--threads", "-o"},
      {"--hex", "--random-start", "--in-place"});
  const std::string dataPath = args.Positional(1, "train DATA -W WIDTH -H HEIGHT -o SOM")[0];
  if (!args.Has("-W") || !args.Has("-H") || !args.Has("-o"))
    throw Refusal("train needs -W WIDTH, -H HEIGHT and -o SOM (see --help)");
  SomTrainer::Options options;
  options.width = static_cast<int>(args.Whole("-W", 10, 1, 1000));
  options.height = static_cast<int>(args.Whole("-H", 10, 1, 1000));
  options.hexagonal = args.Has("--hex");
  options.epochs = static_cast<int>(args.Whole("--epochs", 100, 1, 1000000));
  options.seed = static_cast<unsigned>(args.Whole("--seed", 1, 0, 2147483647));
  options.threads = static_cast<int>(args.Whole("--threads", 0, 0, 4096));
  options.startRadius = args.Real("--start-radius", -1.0);
  options.endRadius = args.Real("--end-radius", 0.0);
  if (args.Has("--random-start") || args.Has("--seed"))
    options.initialisation = SomTrainer::RandomTuples;

  const std::string dataName = Load(dataPath);
  vtkFloatArray* data = StoredOfType(dataName, dataPath, DATA);
  SomTrainer::Result result;
  try {
    result = SomTrainer::Train(data, options);
  } catch (const SomTrainer::BadInputException& e) {
    throw Refusal(dataPath + ": " + e.reason());
  }
  const std::string mapName = FreeName(dataName + " som " + std::to_string(options.width) + "x" +
                                       std::to_string(options.height));
  result.codebook->SetName(mapName.c_str());
  DSContainer::GetMe()->AddDS(result.codebook, options.width, options.height, SOM);
  Save(mapName, args.Text("-o"), args.Has("--in-place"));
  out << "quantisation error: " << result.quantisationError << std::endl;
  out << "topographic error: " << result.topographicError << std::endl;
  return 0;
}

int Winners(const std::vector<std::string>& all, std::ostream& out)
{
  const Arguments args(all, {"-o"}, {"--hits"});
  const auto& files = args.Positional(2, "winners SOM DATA -o winners.csv");
  if (!args.Has("-o"))
    throw Refusal("winners needs -o FILE (see --help)");
  const std::string somName = Load(files[0]);
  vtkFloatArray* som = StoredOfType(somName, files[0], SOM);
  const std::string dataName = Load(files[1]);
  vtkFloatArray* data = DSContainer::GetMe()->GetDS(dataName);
  const int components = som->GetNumberOfComponents();
  if (data->GetNumberOfComponents() < components)
    throw Refusal(files[1] + ": " + std::to_string(data->GetNumberOfComponents()) +
                  " components, fewer than the " + std::to_string(components) + " of the SOM");
  const int width = DSContainer::GetMe()->GetSOMwidth(somName);
  const std::string& path = args.Text("-o");
  if (!WinnersTable::Write(path, WinnersTable::Csv(som, width, data, args.Has("--hits"))))
    throw Refusal(path + ": could not be written");
  out << "wrote " << path << std::endl;
  return 0;
}
} // namespace

std::string BatchProgram::Usage()
{
  return "Usage: shoalmark-batch COMMAND ...\n"
         "\n"
         "  convert IN OUT [--in-place]\n"
         "      Reads a data set file of any format ShoalMark reads and writes it\n"
         "      as a native \"ShoalMark 0.1\" file.\n"
         "  train DATA -W WIDTH -H HEIGHT -o SOM [--hex] [--epochs N] [--seed S]\n"
         "        [--random-start] [--start-radius R] [--end-radius R] [--threads T]\n"
         "        [--in-place]\n"
         "      Trains a WIDTH x HEIGHT map on the DATA set (batch algorithm, Gaussian\n"
         "      neighbourhood, 100 epochs by default, started along the first two\n"
         "      principal components; --seed or --random-start start from random\n"
         "      tuples) and writes it as SOM; prints the quantisation and topographic\n"
         "      errors.\n"
         "  winners SOM DATA -o winners.csv [--hits]\n"
         "      Writes the winning node of every tuple of DATA (tuple, node column,\n"
         "      node row, node index, distance); with --hits the number of tuples\n"
         "      each node wins instead.\n"
         "  --in-place\n"
         "      Where the folder of OUT or SOM takes no new files, overwrites the\n"
         "      file in place, without a safety copy (a failure half-way leaves it\n"
         "      incomplete). Otherwise a new file replaces the old one only when it\n"
         "      was written completely.\n"
         "  --help\n"
         "      This text.\n"
         "\n"
         "Exit status: 0 on success, 2 for bad arguments or bad input (with one line\n"
         "on standard error).\n";
}

int BatchProgram::Run(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err)
{
  if (arguments.empty()) {
    err << "shoalmark-batch: no command given (see --help)" << std::endl;
    return 2;
  }
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h" || command == "help") {
    out << Usage();
    return 0;
  }
  // The commands print into a buffer, so that nothing of theirs reaches the
  // console while the libraries' own lines are held back.
  std::ostringstream said;
  try {
    int status = 2;
    std::string warnings;
    {
      LibraryConsole quiet;
      if (command == "convert")
        status = Convert(arguments, said);
      else if (command == "train")
        status = Train(arguments, said);
      else if (command == "winners")
        status = Winners(arguments, said);
      else
        throw Refusal("unknown command '" + command + "' (see --help)");
      warnings = quiet.Warnings();
    }
    err << warnings;
    out << said.str();
    return status;
  } catch (const Refusal& r) {
    err << "shoalmark-batch: " << r.what() << std::endl;
  } catch (const DSContainer::MaxDataSetNumberReachedException&) {
    err << "shoalmark-batch: too many data sets" << std::endl;
  } catch (const std::bad_alloc&) {
    err << "shoalmark-batch: not enough memory" << std::endl;
  }
  return 2;
}

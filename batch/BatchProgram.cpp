#include "batch/BatchProgram.h"

#include <algorithm>
#include <cctype>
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

#include <sys/stat.h>
#include <unistd.h>

#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include "data/DSContainer.h"
#include "data/CsvReader.h"
#include "data/DataReader.h"
#include "data/DataSetFiles.h"
#include "data/NamesFile.h"
#include "data/ReplacingFile.h"
#include "data/SomPakFile.h"
#include "data/SomTrainer.h"
#include "vtkext/OffscreenContext.h"
#include "scene/Renderer.h"
#include "state/SessionFile.h"
#include "state/Settings.h"
#include "state/SettingsRecord.h"
#include "data/WinnersTable.h"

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

// Stores the set under a name the store does not hold yet; returns that name.
std::string StoreSet(DataSetFiles::Set set)
{
  const std::string name = FreeName(set.array->GetName() ? set.array->GetName() : "");
  set.array->SetName(name.c_str());
  DSContainer::GetMe()->AddDS(set.array, set.width, set.height, set.type, set.topology);
  return name;
}

// Reads a data set file of any format the program knows into the store;
// returns the stored name of its first set (a CSV file's numbers, not its
// labels). Standard input ("-") and pipes are read as native files.
std::string Load(const std::string& path)
{
  if (path != "-" && access(path.c_str(), R_OK) != 0)
    throw Refusal(path + ": " + std::strerror(errno));
  struct stat info;
  const bool regular = path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  try {
    if (!regular) {
      DataReader reader;
      reader.Init();
      reader.OpenFile(path == "-" ? std::string("/dev/stdin") : path);
      return StoreSet({reader.GetDataArray(), reader.GetFormat(), reader.GetDimensionX(),
                       reader.GetDimensionY()});
    }
    std::vector<DataSetFiles::Set> sets;
    try {
      sets = DataSetFiles::Read(path);
    } catch (const CsvReader::FormatException& csv) {
      // Not text: perhaps the ML format, compressed or not.
      DataReader reader;
      try {
        reader.Init();
        reader.ReadMLFile(path);
      } catch (const DataReader::WrongMLFormatException&) {
        throw Refusal(path + ": neither a data set file nor delimited text (" + csv.what() + ")");
      }
      sets.push_back({reader.GetDataArray(), reader.GetFormat(), reader.GetDimensionX(),
                      reader.GetDimensionY()});
    }
    std::string first;
    for (DataSetFiles::Set& set : sets) {
      const std::string name = StoreSet(set);
      if (first.empty())
        first = name;
    }
    return first;
  } catch (const DataReader::FileNotOpenedException&) {
    throw Refusal(path + ": the file could not be opened");
  } catch (const DataReader::WrongFormatException&) {
    throw Refusal(path + ": not in \"ShoalMark 0.1\" format");
  } catch (const DataReader::WrongMLFormatException&) {
    throw Refusal(path + ": not a data set file this program reads");
  } catch (const DataReader::UnknownDSTypeException&) {
    throw Refusal(path + ": unknown data set type (known: DATA, CLUSTER and SOM)");
  } catch (const DataReader::NotEnoughFloatsException&) {
    throw Refusal(path + ": fewer values than the header announces");
  } catch (const DataReader::NotFiniteException& e) {
    throw Refusal(path + ": " + e.reason());
  } catch (const SomPakFile::FormatException& e) {
    throw Refusal(path + ": " + e.what());
  }
}

// By the file's extension: ".csv" as CSV, ".cod" as a SOM_PAK codebook (a
// SOM only), ".dat" as a SOM_PAK data file, anything else natively.
void Save(const std::string& name, const std::string& path, bool inPlace)
{
  const std::size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  try {
    if (extension == ".csv")
      DataSetFiles::SaveCsv(path, name, inPlace);
    else if (extension == ".cod")
      SomPakFile::SaveCodebook(path, name, inPlace);
    else if (extension == ".dat")
      SomPakFile::SaveData(path, name, inPlace);
    else
      DataSetFiles::SaveNative(path, name, inPlace);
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
  } catch (const SomPakFile::FormatException& e) {
    throw Refusal(path + ": " + e.what());
  } catch (const NamesFile::NotWrittenException&) {
    throw Refusal(NamesFile::PathFor(path) + ": the component names could not be written");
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
  DSContainer::GetMe()->AddDS(result.codebook, options.width, options.height, SOM,
                              options.hexagonal ? MapTopology::Hexagonal : MapTopology::Rectangular);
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

// "1600x1200" into its two numbers.
void ParseSize(const std::string& text, int& width, int& height)
{
  const size_t x = text.find('x');
  char* end = nullptr;
  bool ok = x != std::string::npos;
  if (ok) {
    width = static_cast<int>(std::strtol(text.c_str(), &end, 10));
    ok = end == text.c_str() + x;
    height = static_cast<int>(std::strtol(text.c_str() + x + 1, &end, 10));
    ok = ok && *end == '\0' && x + 1 < text.size();
  }
  if (!ok || width < 16 || height < 16 || width > 8192 || height > 8192)
    throw Refusal("option --size takes WIDTHxHEIGHT, each from 16 to 8192, not '" + text + "'");
}

// The record of a settings file, with the data sets named by the files given.
void FromSettingsFile(const std::string& path, Settings& settings)
{
  if (access(path.c_str(), R_OK) != 0)
    throw Refusal(path + ": " + std::strerror(errno));
  // The reader also says on standard error why it refused a file; the refusal says it once.
  std::ostringstream complaint;
  std::streambuf* old = std::cerr.rdbuf(complaint.rdbuf());
  try {
    settings.fromFile(path);
  } catch (const Settings::FileRefusedException& e) {
    std::cerr.rdbuf(old);
    throw Refusal("Settings::fromFile: \"" + path + "\" " + e.reason());
  }
  std::cerr.rdbuf(old);
}

int Render(const std::vector<std::string>& all, std::ostream& out)
{
  const Arguments args(all,
                       {"--session", "--som", "--data", "--extra", "--cluster", "--settings",
                        "--type", "-o", "--size", "--view", "--budget"},
                       {"--scale", "--all"});
  args.Positional(0, "render (--session S.json | --som SOM --settings SETTINGS) -o view.png");
  if (!args.Has("-o"))
    throw Refusal("render needs -o view.png (see --help)");
  if (args.Has("--session") == args.Has("--som"))
    throw Refusal("render needs either --session or --som with --settings (see --help)");
  int width = 1600, height = 1200;
  if (args.Has("--size"))
    ParseSize(args.Text("--size"), width, height);
  const std::string view = args.Text("--view", "oblique");
  if (view != "oblique" && view != "top")
    throw Refusal("option --view takes oblique or top, not '" + view + "'");

  Settings settings;
  SessionFile::Camera camera;
  if (args.Has("--session")) {
    const std::string sessionPath = args.Text("--session");
    SessionFile session;
    try {
      session = SessionFile::Load(sessionPath);
    } catch (const SessionFile::BadSessionException& e) {
      throw Refusal(sessionPath + ": " + e.reason());
    } catch (const SessionFile::NewerVersionException& e) {
      throw Refusal(sessionPath + ": written by a newer ShoalMark (session format " +
                    std::to_string(e.foundVersion()) + ")");
    }
    if (session.currentRecord < 0)
      throw Refusal(sessionPath + ": the session has no current settings record");
    for (const SessionFile::DataSet& d : session.dataSets) {
      const std::string name = Load(d.path);
      DSContainer* store = DSContainer::GetMe();
      vtkSmartPointer<vtkFloatArray> keep = store->GetDS(name);
      const int w = store->GetSOMwidth(name), h = store->GetSOMheight(name);
      const format type = store->GetDSType(name);
      // A native file does not know its map is hexagonal; the session does.
      const MapTopology topology =
          d.hexagonal ? MapTopology::Hexagonal : store->GetSOMtopology(name);
      // The session's name for it, as its records use it.
      if (name != d.name) {
        store->RemoveDS(name);
        keep->SetName(d.name.c_str());
      }
      store->AddDS(keep, w, h, type, topology);
    }
    SettingsRecord::Restore(session.records[static_cast<size_t>(session.currentRecord)], &settings);
    camera = session.camera;
  } else {
    if (!args.Has("--settings"))
      throw Refusal("render with --som needs --settings SETTINGS.txt (see --help)");
    FromSettingsFile(args.Text("--settings"), settings);
    settings.setSomDS(Load(args.Text("--som")));
    int type = 0;
    if (args.Has("--data")) {
      settings.setDataset(Load(args.Text("--data")));
      type = 1;
    }
    if (args.Has("--extra")) {
      settings.setMappingDataset(Load(args.Text("--extra")));
      type = 2;
    }
    if (args.Has("--cluster"))
      settings.setClusterDS(Load(args.Text("--cluster")));
    settings.setVisType(static_cast<int>(args.Whole("--type", type, 0, 2)));
    settings.setDisplayScaling(args.Has("--scale"));
    if (settings.getVisType() >= 1 && !args.Has("--data"))
      throw Refusal("render of type " + std::to_string(settings.getVisType()) + " needs --data");
    if (settings.getVisType() == 2 && !args.Has("--extra"))
      throw Refusal("render of type 2 needs --extra");
  }

  if (args.Has("--budget") && args.Has("--all"))
    throw Refusal("render takes either --budget or --all, not both (see --help)");
  if (args.Has("--budget"))
    settings.setFishBudget(args.Whole("--budget", Settings::defaultFishBudget, 1, 2147483647));
  const Renderer::Fishes fishes =
      args.Has("--all") ? Renderer::Fishes::All : Renderer::Fishes::Budget;

  Renderer* renderer = nullptr;
  try {
    renderer = Renderer::CreateOffscreen(width, height);
  } catch (const OffscreenContext::UnavailableException& e) {
    throw Refusal("cannot draw without a display: " + e.reason());
  }
  struct Release
  {
    ~Release() { Renderer::Delete(); }
  } release;
  try {
    renderer->Render(&settings, fishes);
  } catch (const Renderer::ValuesOutOfRangeException&) {
    throw Refusal("Value(s) out of Range: the mapped values must lie in [0, 1]");
  } catch (const Renderer::IncompatibleDataException& e) {
    throw Refusal(e.reason());
  }
  if (camera.set) {
    vtkCamera* c = renderer->GetVTKRenderer()->GetActiveCamera();
    c->SetPosition(camera.position.data());
    c->SetFocalPoint(camera.focalPoint.data());
    c->SetViewUp(camera.viewUp.data());
    c->SetViewAngle(camera.viewAngle);
    renderer->GetVTKRenderer()->ResetCameraClippingRange();
  }
  // The render starts from the oblique view; a view asked for by name wins
  // over the session's camera.
  if (args.Has("--view") && view == "top")
    renderer->TopView();
  else if (args.Has("--view"))
    renderer->ObliqueView();
  renderer->GetRenderWindow()->Render();

  const std::string& path = args.Text("-o");
  ReplacingFile file(path);
  if (!file.IsOpen())
    throw Refusal(path + ": could not be written");
  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(renderer->GetRenderWindow());
  grab->SetReadFrontBuffer(false);
  grab->Update();
  vtkNew<vtkPNGWriter> png;
  png->WriteToMemoryOn();
  png->SetInputConnection(grab->GetOutputPort());
  png->Write();
  vtkUnsignedCharArray* bytes = png->GetResult();
  if (png->GetErrorCode() != 0 || !bytes ||
      !file.Write(bytes->GetPointer(0), static_cast<size_t>(bytes->GetNumberOfValues())) ||
      !file.Commit())
    throw Refusal(path + ": could not be written");
  if (renderer->GetShownTuples() < renderer->GetTotalTuples())
    out << "showing " << renderer->GetShownTuples() << " of " << renderer->GetTotalTuples()
        << " tuples: a sample within the fish budget of " << settings.getFishBudget()
        << " (--all draws every tuple)" << std::endl;
  out << "wrote " << path << " (" << width << " x " << height << ")" << std::endl;
  return 0;
}

} // namespace

std::string BatchProgram::Usage()
{
  return "Usage: shoalmark-batch COMMAND ...\n"
         "\n"
         "  convert IN OUT [--in-place]\n"
         "      Reads a data set file of any format ShoalMark reads and writes it\n"
         "      as a native \"ShoalMark 0.1\" file, or as a SOM_PAK codebook when OUT\n"
         "      ends in .cod (a SOM) or SOM_PAK data file when it ends in .dat.\n"
         "  train DATA -W WIDTH -H HEIGHT -o SOM [--hex] [--epochs N] [--seed S]\n"
         "        [--random-start] [--start-radius R] [--end-radius R] [--threads T]\n"
         "        [--in-place]\n"
         "      Trains a WIDTH x HEIGHT map on the DATA set (batch algorithm, Gaussian\n"
         "      neighbourhood, 100 epochs by default, started along the first two\n"
         "      principal components; --seed or --random-start start from random\n"
         "      tuples) and writes it as SOM (a SOM_PAK codebook if it ends in .cod,\n"
         "      which keeps --hex); prints the quantisation and topographic errors.\n"
         "  winners SOM DATA -o winners.csv [--hits]\n"
         "      Writes the winning node of every tuple of DATA (tuple, node column,\n"
         "      node row, node index, distance); with --hits the number of tuples\n"
         "      each node wins instead.\n"
         "  render --session S.json -o view.png [--size 1600x1200] [--view oblique|top]\n"
         "  render --som SOM [--data DATA] [--extra EXTRA] [--cluster CLUSTER]\n"
         "         --settings SETTINGS.txt [--type 0|1|2] -o view.png [--size WxH]\n"
         "         [--view oblique|top] [--scale] [--budget N | --all]\n"
         "      Draws the scene without a window or display and writes it as PNG, legend\n"
         "      included. The type is 0 (single glyphs on SOM nodes), 1 (data above\n"
         "      SOM, the default with --data) or 2 (data above SOM with extra data for\n"
         "      mapping, the default with --extra); a session draws its current record\n"
         "      with its camera. --scale scales each mapped component to [0, 1] for the\n"
         "      fish only, by its range over the scene's data sets (values as loaded).\n"
         "      A scene of more tuples than the fish budget (the record's, 50000 by\n"
         "      default, or N) draws a sample of about that many, every node that wins\n"
         "      tuples keeping its share and at least one; --all draws every tuple.\n"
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
      else if (command == "render")
        status = Render(arguments, said);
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

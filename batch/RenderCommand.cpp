/*
 * Turns a session, or a map with a settings file and optional data sets, into a PNG without a
 * window. Run first checks the words of its options, then fills the DSContainer store and one
 * Settings object by either of the two routes. After that both routes share the code: options that
 * were given override the settings, and the output file is opened before the scene is drawn.
 * OffscreenPicture draws from the settings, and the PNG goes to the file or to standard output.
 * Problems found on the way are thrown as BatchRefusal, and notes on the finished picture come
 * last.
 */
#include "batch/RenderCommand.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include "batch/BatchArguments.h"
#include "batch/BatchDataSets.h"
#include "batch/BatchInterrupt.h"
#include "batch/BatchOutput.h"
#include "batch/BatchRefusal.h"
#include "data/ClusterSetFit.h"
#include "data/ComponentNames.h"
#include "data/DSContainer.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MapFit.h"
#include "data/ReplacingFile.h"
#include "scene/OffscreenPicture.h"
#include "scene/Renderer.h"
#include "state/SessionDataSets.h"
#include "state/SessionFile.h"
#include "state/Settings.h"
#include "state/SettingsRecord.h"

namespace {

// "1600x1200" into its two numbers, each checked before it becomes an int.
void ParseSize(const std::string& text, int& width, int& height)
{
  // The x must have text on both sides. Each number must then fill its side completely:
  // "1600x1200x2" fails because the second number stops at the second x.
  const size_t x = text.find('x');
  long long w = 0, h = 0;
  bool ok = x != std::string::npos && x > 0 && x + 1 < text.size();
  if (ok) {
    const char* b = text.data();
    const char* e = b + text.size();
    const auto first = std::from_chars(b, b + x, w);
    const auto second = std::from_chars(b + x + 1, e, h);
    ok = first.ec == std::errc() && first.ptr == b + x && second.ec == std::errc() &&
         second.ptr == e;
  }
  // The numbers are still long long here, so a large value is refused by the range instead of
  // being cut by the cast. A negative one parses but falls below 16.
  if (!ok || w < 16 || h < 16 || w > 8192 || h > 8192)
    throw BatchRefusal("option --size takes WIDTHxHEIGHT, each from 16 to 8192, not '" + text +
                       "'");
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

// A name or path from a file, as a refusal quotes it: escaped, on one line,
// at most 80 bytes.
std::string Quoted(const std::string& text)
{
  // The limit counts bytes of the input, not of the result: a line feed is one byte read but adds
  // the four characters \x0a.
  std::string shown;
  for (size_t i = 0; i < text.size() && i < 80; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
    } else
      shown += char(c);
  }
  return "\"" + shown + (text.size() > 80 ? "...\"" : "\"");
}

// The data sets of a session into the store, as the window loads them; a
// data set the window would leave out (gone, changed since the session was
// saved, no longer of its type or map size) refuses the whole render.
void StoreSessionDataSets(const std::string& sessionPath, const SessionFile& session)
{
  // opened[i] belongs to session.dataSets[i]. The first loop looks at all of them before the
  // second adds any, so a refusal leaves the store as it was.
  const std::vector<SessionDataSets::Opened> opened = SessionDataSets::Read(session.dataSets);
  for (size_t i = 0; i < opened.size(); ++i) {
    const SessionFile::DataSet& d = session.dataSets[i];
    if (!opened[i].problem.empty())
      throw BatchRefusal(sessionPath + ": the data set " + Quoted(d.name) + ", " + Quoted(d.path) +
                         ", " + opened[i].problem);
  }
  DSContainer* store = DSContainer::GetMe();
  for (const SessionDataSets::Opened& o : opened)
    store->AddDS(o.array, o.width, o.height, o.type, o.topology);
}

// The labels set of `--labels PATH` for the data set `dataName`: the labels
// the data's own file brought (PATH is the --data file), or a set PATH holds
// with one value per tuple of the data.
std::string LoadLabels(const std::string& path, const std::string& dataPath,
                       const std::string& dataName)
{
  // A candidate must be a cluster set, carry texts and fit the data, whichever of the two ways
  // below finds it.
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* data = store->GetDS(dataName);
  auto fits = [&](int p) {
    return store->GetDSType(p) == CLUSTER && LabelTexts::Has(store->GetDS(p)) &&
           ClusterSetFit::FitsData(store->GetDS(p), data);
  };
  // When both options give the same path, the file is already loaded and is not read again. Its
  // labels set is picked by the name LabelSet derives from the data set's name, so another fitting
  // set in the store is not taken by mistake.
  if (path == dataPath) {
    for (int p = 0; p < store->GetNumberOfArrays(); ++p)
      if (fits(p) && store->GetDSName(p) == LabelSet::NameFor(dataName))
        return store->GetDSName(p);
    throw BatchRefusal(path + ": the data file holds no labels (a column of texts) for --labels");
  }
  // The count before loading marks where the new sets begin, so sets loaded earlier, such as one
  // from --cluster, are not considered. The first new set that fits is used.
  const int before = store->GetNumberOfArrays();
  BatchDataSets::Load(path);
  for (int p = before; p < store->GetNumberOfArrays(); ++p)
    if (fits(p))
      return store->GetDSName(p);
  throw BatchRefusal(path + ": holds no labels set (texts, one value per tuple) for the " +
                     std::to_string(data ? data->GetNumberOfTuples() : 0) + " tuples of --data");
}

// --terrain's words for the grid types.
const char* const kTerrains[Settings::terrainTypes] = {"umatrix", "component", "cluster",
                                                       "labels",  "hits",      "error"};

// --terrain-colours' words for the terrain colour maps (Grid::ColourMap).
const char* const kTerrainColours[] = {"hue", "viridis", "categorical"};

// "--terrain component N": the word after "component", unless it is an
// option, is the component; it is taken out of the arguments here, so that
// the option parser sees one value.
std::string TakeTerrainComponent(std::vector<std::string>& all)
{
  // Starts at 1 to skip the command word, and needs a word after "component". "--terrain component
  // 3 -o v.png" returns "3" and leaves "--terrain component -o v.png". A following word such as
  // "-o" counts as an option and stays, while a lone "-" is taken as a component.
  for (size_t i = 1; i + 2 < all.size(); ++i)
    if (all[i] == "--terrain" && all[i + 1] == "component" &&
        !(all[i + 2].size() > 1 && all[i + 2][0] == '-')) {
      const std::string component = all[i + 2];
      all.erase(all.begin() + std::ptrdiff_t(i) + 2);
      return component;
    }
  return std::string();
}

// The component of the map that `wanted` names: its number from 0 (as the
// legend numbers them) or its name.
int ComponentOf(vtkFloatArray* som, const std::string& wanted)
{
  // Names are tried before numbers, so a component named "2" is found by its name even if it is
  // not number 2. A null map counts as having no components and ends in the refusal.
  const int components = som ? som->GetNumberOfComponents() : 0;
  for (int c = 0; c < components; ++c)
    if (ComponentNames::Name(som, c) == wanted)
      return c;
  int c = -1;
  // The whole word must be a number: "3a" is refused, not read as 3.
  const auto parsed = std::from_chars(wanted.data(), wanted.data() + wanted.size(), c);
  if (parsed.ec == std::errc() && parsed.ptr == wanted.data() + wanted.size() && c >= 0 &&
      c < components)
    return c;
  throw BatchRefusal("--terrain component " + Quoted(wanted) + ": the SOM has no such component (" +
                     std::to_string(components) + " components, numbered from 0 to " +
                     std::to_string(components - 1) + ", or their names)");
}

// --fish-size: the factor every fish is drawn at, within what the window offers.
float FishSizeOf(const std::string& text)
{
  // The empty text needs its own test, because strtod then leaves end at the terminator as it does
  // after a good number. The range is written as a negated "inside" test so that "nan", which
  // fails every comparison, is refused too.
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || !(value >= 0.25 && value <= 4.0))
    throw BatchRefusal("option --fish-size takes a factor from 0.25 to 4, not '" + text + "'");
  return static_cast<float>(value);
}

} // namespace

// The words, ranges and defaults in this text repeat those that Run, ParseSize and FishSizeOf
// check, so a change there has to be made here as well.
const char* RenderCommand::Usage()
{
  return "  render --session S.json -o view.png [--size 1600x1200] [--view oblique|top|map]\n"
         "  render --som SOM [--data DATA] [--extra EXTRA] [--cluster CLUSTER]\n"
         "         --settings SETTINGS.txt [--type 0|1|2] -o view.png [--size WxH]\n"
         "         [--view oblique|top|map] [--scale] [--budget N | --all]\n"
         "         [--labels L] [--fish-colour mapping|labels] [--fish-size F]\n"
         "         [--terrain umat|component N|cluster|labels|hits|error] [--no-boundaries]\n"
         "         [--terrain-colours hue|viridis|categorical] [--seed N]\n"
         "      Draws the scene without a window or display and writes it as PNG, legend\n"
         "      included. The type is 0 (single glyphs on SOM nodes), 1 (data above\n"
         "      SOM, the default with --data) or 2 (data above SOM with extra data for\n"
         "      mapping, the default with --extra); a session draws its current record\n"
         "      with its camera. --scale scales each mapped component to [0, 1] for the\n"
         "      fish only, by its range over the scene's data sets (values as loaded).\n"
         "      A scene of more tuples than the fish budget (the record's, 200000 by\n"
         "      default, or N) draws a sample of about that many, every node that wins\n"
         "      tuples keeping its share and at least one; --all draws every tuple.\n"
         "      [--seed N] places the fish in their clouds from seed N (0 to 4294967295;\n"
         "      the record's, 1 by default): the same inputs and seed give the same picture.\n"
         "      --cluster takes a set of one value per node of the map. --labels names the\n"
         "      labels of the data's tuples: the --data file itself when it has a column\n"
         "      of texts, or a file of one labelled value per tuple; the pick panel's\n"
         "      texts, --fish-colour labels (a colour per label, the legend counting\n"
         "      them) and --terrain labels (the majority label per node) use them.\n"
         "      --terrain overrides the settings file's grid type (umat, also umatrix:\n"
         "      the U-matrix; component N: the plane of the map's component N,\n"
         "      numbered from 0 as the legend shows them, or named; component alone\n"
         "      keeps the settings file's): hits and error (the\n"
         "      mean distance of a node's tuples to its prototype) need --data.\n"
         "      --terrain-colours colours the terrain by the hue ramp (the default),\n"
         "      viridis, or one colour per cluster (categorical, for --terrain\n"
         "      cluster). --fish-size draws every fish at F times its size (0.25 to\n"
         "      4, 1 by default), as the window's fish size slider. Lines\n"
         "      between nodes of different clusters or labels are drawn unless\n"
         "      --no-boundaries. --view map draws the flat map from above.\n"
         "      DATA naming a component otherwise than SOM is refused; raw DATA on a SOM\n"
         "      trained on standardized or normalized data find their winners in the\n"
         "      SOM's units; what the legend says of how map and data met (wider data,\n"
         "      a crowded node, tuples without values) goes to standard error too.\n"
         "      -o - writes the PNG to standard output.\n";
}

int RenderCommand::Run(const std::vector<std::string>& given, BatchOutput& output)
{
  // A copy, because taking out the component's word changes the list. That has to happen before
  // BatchArguments is built, which would otherwise meet a second value after --terrain.
  std::vector<std::string> all = given;
  const std::string terrainComponent = TakeTerrainComponent(all);
  const BatchArguments args(all,
                            {"--session", "--som", "--data", "--extra", "--cluster", "--settings",
                             "--type", "-o", "--size", "--view", "--budget", "--seed", "--labels",
                             "--fish-colour", "--terrain", "--terrain-colours", "--fish-size"},
                            {"--scale", "--all", "--no-boundaries"});
  args.Positional(0, "render (--session S.json | --som SOM --settings SETTINGS) -o view.png");
  if (!args.Has("-o"))
    throw BatchRefusal("render needs -o view.png (see --help)");
  // The two are equal when both options are given or neither is, and both cases are refused.
  if (args.Has("--session") == args.Has("--som"))
    throw BatchRefusal("render needs either --session or --som with --settings (see --help)");
  int width = 1600, height = 1200;
  if (args.Has("--size"))
    ParseSize(args.Text("--size"), width, height);
  const std::string view = args.Text("--view", "oblique");
  if (view != "oblique" && view != "top" && view != "map")
    throw BatchRefusal("option --view takes oblique, top or map, not '" + view + "'");
  const std::string fishColour = args.Text("--fish-colour", "mapping");
  if (fishColour != "mapping" && fishColour != "labels")
    throw BatchRefusal("option --fish-colour takes mapping or labels, not '" + fishColour + "'");
  // -1 stands for "not given", and the grid type of the record or settings file then stays.
  int terrain = -1;
  if (args.Has("--terrain")) {
    const std::string word = args.Text("--terrain");
    // The position in kTerrains becomes the grid type itself, so the table must keep the order of
    // the Settings values. "umat" is a second word for the first entry.
    for (int t = 0; t < Settings::terrainTypes; ++t)
      if (word == kTerrains[t])
        terrain = t;
    if (word == "umat")
      terrain = Settings::UMatrix;
    if (terrain < 0)
      throw BatchRefusal("option --terrain takes umat, component N, cluster, labels, hits or "
                         "error, not '" +
                         word + "'");
  }
  int terrainColours = -1;
  if (args.Has("--terrain-colours")) {
    const std::string word = args.Text("--terrain-colours");
    // The bound must follow the length of kTerrainColours. The position is handed to setColourMap,
    // and position 2, "categorical", is tested again further down.
    for (int c = 0; c < 3; ++c)
      if (word == kTerrainColours[c])
        terrainColours = c;
    if (terrainColours < 0)
      throw BatchRefusal("option --terrain-colours takes hue, viridis or categorical, not '" +
                         word + "'");
  }
  // Parsed before anything is loaded, so a bad factor is refused early. The 0 is only a filler:
  // setFishSize is called only when the option is given.
  const float fishSize = args.Has("--fish-size") ? FishSizeOf(args.Text("--fish-size")) : 0.0f;

  Settings settings;
  SessionFile::Camera camera;
  if (args.Has("--session")) {
    const std::string sessionPath = args.Text("--session");
    SessionFile session;
    try {
      session = SessionFile::Load(sessionPath);
    } catch (const SessionFile::BadSessionException& e) {
      throw BatchRefusal(sessionPath + ": " + e.reason());
    } catch (const SessionFile::NewerVersionException& e) {
      throw BatchRefusal(sessionPath + ": written by a newer ShoalMark (session format " +
                         std::to_string(e.foundVersion()) + ")");
    }
    // This must come before the cast to size_t below, which would turn a negative index into a
    // huge one.
    if (session.currentRecord < 0)
      throw BatchRefusal(sessionPath + ": the session has no current settings record");
    StoreSessionDataSets(sessionPath, session);
    SettingsRecord::Restore(session.records[static_cast<size_t>(session.currentRecord)], &settings);
    // A camera that cannot look anywhere is left for the render's own view, as the window does.
    if (session.camera.set && session.camera.Fits())
      camera = session.camera;
  } else {
    if (!args.Has("--settings"))
      throw BatchRefusal("render with --som needs --settings SETTINGS.txt (see --help)");
    try {
      // The file is read first, so that the data sets and options set below replace what it says.
      OffscreenPicture::ReadSettings(args.Text("--settings"), settings);
    } catch (const OffscreenPicture::Refusal& r) {
      throw BatchRefusal(r.what());
    }
    settings.setSomDS(BatchDataSets::Load(args.Text("--som")));
    // The default type follows the data given: 0 with the map alone, 1 with --data, and 2 with
    // --extra, which is tested last and so wins when both are there.
    int type = 0;
    if (args.Has("--data")) {
      settings.setDataset(BatchDataSets::Load(args.Text("--data")));
      type = 1;
    }
    if (args.Has("--extra")) {
      settings.setMappingDataset(BatchDataSets::Load(args.Text("--extra")));
      type = 2;
    }
    if (args.Has("--cluster")) {
      settings.setClusterDS(BatchDataSets::Load(args.Text("--cluster")));
      // Refused before anything is drawn, whichever terrain is asked for.
      const std::string refusal = ClusterSetFit::MapRefusal(
          DSContainer::GetMe(), settings.getClusterDS(), settings.getSomDS());
      if (!refusal.empty())
        throw BatchRefusal(refusal);
    }
    // Type and scaling are set even when their options are absent, so the settings file's own
    // values for these two do not count.
    settings.setVisType(static_cast<int>(args.Whole("--type", type, 0, 2)));
    settings.setDisplayScaling(args.Has("--scale"));
    // Tests the type in force, not the default, since --type can ask for more than was loaded:
    // --type 2 with only --som is refused here, and with --data but no --extra by the next check.
    if (settings.getVisType() >= 1 && !args.Has("--data"))
      throw BatchRefusal("render of type " + std::to_string(settings.getVisType()) +
                         " needs --data");
    if (settings.getVisType() == 2 && !args.Has("--extra"))
      throw BatchRefusal("render of type 2 needs --extra");
    if (args.Has("--labels")) {
      if (!args.Has("--data"))
        throw BatchRefusal("--labels names the labels of the --data tuples: it needs --data");
      // LoadLabels compares tuple counts with the data set, so --data must have been loaded by
      // now.
      settings.setLabelsDS(
          LoadLabels(args.Text("--labels"), args.Text("--data"), settings.getDataset()));
    }
  }
  if (args.Has("--session") && args.Has("--labels"))
    throw BatchRefusal("--labels goes with --som and --data; a session names its own labels");
  // From here on both routes share the code. An option that was not given leaves the setting as
  // the session's record or the settings file had it.
  if (args.Has("--fish-colour"))
    settings.setFishColour(fishColour == "labels" ? Settings::ColourByLabels
                                                  : Settings::ColourFromMapping);
  if (terrain >= 0)
    settings.setGridType(terrain);
  // The word can be resolved only now, because the component names and their count come from the
  // loaded map.
  if (!terrainComponent.empty())
    settings.setComponent(
        ComponentOf(DSContainer::GetMe()->GetDS(settings.getSomDS()), terrainComponent));
  if (args.Has("--no-boundaries"))
    settings.setGroupBoundaries(false);
  if (terrainColours >= 0)
    settings.setColourMap(terrainColours);
  // One colour per cluster value is what a cluster plane shows; on another
  // terrain the window offers no such choice either.
  if (terrainColours == 2 && settings.getGridType() != Settings::ClusterPlane &&
      settings.getGridType() != Settings::LabelsTerrain)
    throw BatchRefusal("--terrain-colours categorical colours the clusters of a cluster plane: "
                       "it needs --terrain cluster (and --cluster)");
  if (args.Has("--fish-size"))
    settings.setFishSize(fishSize);

  if (args.Has("--budget") && args.Has("--all"))
    throw BatchRefusal("render takes either --budget or --all, not both (see --help)");
  // The picture's file is made ready before anything is drawn: a target that
  // cannot be written is refused at once, not after the whole scene.
  const std::string& path = args.Text("-o");
  // Stays null for standard output; the writing step below chooses its way by that.
  std::unique_ptr<ReplacingFile> file;
  if (!BatchOutput::IsStandardOutput(path)) {
    file = std::make_unique<ReplacingFile>(path);
    if (!file->IsOpen())
      throw BatchRefusal(path + ": " + BatchDataSets::WhyNotWritable(path, *file));
  }
  if (args.Has("--budget"))
    settings.setFishBudget(args.Whole("--budget", Settings::defaultFishBudget, 1, 2147483647));
  const Renderer::Fishes fishes =
      args.Has("--all") ? Renderer::Fishes::All : Renderer::Fishes::Budget;
  // The upper limit is the largest 32-bit unsigned value, so the cast loses nothing.
  if (args.Has("--seed"))
    settings.setPlacementSeed(
        static_cast<unsigned>(args.Whole("--seed", Settings::defaultPlacementSeed, 0, 4294967295L)));

  // Map and data that name their components differently are refused; the
  // scene says the rest of how they met, below.
  if (settings.getVisType() >= 1) {
    // Type 0 draws no data and skips this check. The names are looked up in the store, and the
    // comparison is made only if both sets are found.
    DSContainer* store = DSContainer::GetMe();
    vtkFloatArray* som = store->GetDS(settings.getSomDS());
    vtkFloatArray* data = store->GetDS(settings.getDataset());
    if (som && data) {
      const MapFit::Report fit = MapFit::Check(som, data);
      // Only the --data route has a path to put before the text; with a session the text stands
      // alone.
      if (fit.NamesDiffer())
        throw BatchRefusal(args.Has("--data") ? args.Text("--data") + ": " + fit.NamesText()
                                              : fit.NamesText());
    }
  }

  OffscreenPicture::Request request;
  request.width = width;
  request.height = height;
  request.fishes = fishes;
  request.camera = camera;
  // Without --view the request keeps its own default view, so leaving the option out is not the
  // same as passing "oblique".
  if (args.Has("--view"))
    request.view = view == "top"   ? OffscreenPicture::View::Top
                   : view == "map" ? OffscreenPicture::View::Map
                                   : OffscreenPicture::View::Oblique;
  // Ctrl+C stops the render between its stages (OffscreenPicture::CancelledException).
  request.progress = [](RenderStage, int, int) { return !BatchInterrupt::Requested(); };
  OffscreenPicture picture;
  // Values out of range have their own handler, placed before the general one, to add the hint
  // about --scale.
  try {
    picture = OffscreenPicture::Draw(settings, request);
  } catch (const OffscreenPicture::ValuesOutOfRange& r) {
    throw BatchRefusal(std::string(r.what()) + "; --scale shows values as loaded");
  } catch (const OffscreenPicture::Refusal& r) {
    throw BatchRefusal(r.what());
  }
  // An empty result means that no PNG could be made, and it is refused before the file is touched.
  const std::vector<unsigned char> png = picture.Png();
  if (png.empty())
    throw BatchRefusal(path + ": could not be written");
  if (file) {
    // The progress callback covers only Draw, so an interrupt that came while the PNG was being
    // encoded is looked for once more before writing.
    BatchInterrupt::Check();
    // Commit runs only after a complete Write, so a partly written picture is not put in place.
    if (!file->Write(png.data(), png.size()) || !file->Commit())
      throw BatchRefusal(path + ": could not be written");
  } else
    output.Write(path, png.data(), png.size());
  // Notes go to standard error, which keeps them out of the PNG when -o - sends that to standard
  // output.
  for (const std::string& note : picture.FitNotes())
    std::cerr << "shoalmark-batch: " << note << std::endl;
  // The budget named here is the one in force, from --budget or from the record.
  if (picture.ShownTuples() < picture.TotalTuples())
    output.Said() << "shoalmark-batch: showing " << picture.ShownTuples() << " of "
                  << picture.TotalTuples() << " tuples: a sample within the fish budget of "
                  << settings.getFishBudget() << " (--all draws every tuple)" << std::endl;
  // Reported last, once the picture has been handed over without a refusal.
  output.Wrote(path, " (" + std::to_string(width) + " x " + std::to_string(height) + ")");
  return 0;
}

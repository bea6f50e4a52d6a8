/*
 * Draws a map, with data if given, into an offscreen picture and returns its pixels to Python.
 * Render fills a Settings record from the settings file, then the settings mapping, then the
 * separate arguments, so a later source overrides an earlier one. The data sets are lent from
 * numpy and stored in the shared container, where the record refers to them. Arguments are checked
 * before the drawing, which runs without the interpreter's lock; saving and warnings follow it.
 * Bind must run before the first render, because it notes the level of detail that renders start
 * from.
 */
#include "python/RenderFunctions.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QThread>
#include <QtGlobal>

#include <unistd.h>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "data/ClusterSetFit.h"
#include "data/DSContainer.h"
#include "data/DataSetIO.h"
#include "data/LabelTexts.h"
#include "data/MapFit.h"
#include "data/ReplacingFile.h"
#include "glyph/Fish.h"
#include "python/LongCall.h"
#include "python/NumpyTuples.h"
#include "python/PythonErrors.h"
#include "python/QuietConsole.h"
#include "python/StoredSets.h"
#include "scene/OffscreenPicture.h"
#include "state/Settings.h"

namespace {

// The fish's level of detail when the module was loaded: a record takes the
// class-wide level as its start value, so every render starts from this one.
int startDetail = 0;

// Qt's own remarks are not the module's output; critical ones still show.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
  if (type == QtCriticalMsg || type == QtFatalMsg)
    PySys_WriteStderr("%s\n", message.toLocal8Bit().constData());
}

// The renderer is a Qt object: a QApplication must exist, on this thread.
// Without one the module makes its own on Qt's "offscreen" platform, which
// needs no display (the picture itself is drawn through EGL).
void NeedQt()
{
  if (!QCoreApplication::instance()) {
    // Static, because QApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "shoalmark";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform while the QApplication is built, so the variable is changed only for
    // that moment and then put back. hadPlatform tells a variable set to nothing from one that is
    // not set, which qgetenv alone does not.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool hadPlatform = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QtMessages);
    // Lives as long as the process.
    new QApplication(argc, argv);
    if (hadPlatform)
      qputenv("QT_QPA_PLATFORM", platform);
    else
      qunsetenv("QT_QPA_PLATFORM");
  }
  // The process may have made a plain QCoreApplication before; Qt allows one application object at
  // a time, so it cannot be replaced here.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw std::runtime_error("render needs a QApplication, and this process runs a "
                             "QCoreApplication");
  if (QThread::currentThread() != QCoreApplication::instance()->thread())
    throw std::runtime_error("render runs on the thread of the process's QApplication (the "
                             "thread of the first render)");
}

// Accepts a word or its position in `words` and returns the position: of hue, viridis and
// categorical, both "viridis" and 1 give 1. Anything else ends in a ValueError that lists the
// words.
int Choice(const py::handle& value, const char* key, const std::vector<std::string>& words)
{
  if (py::isinstance<py::str>(value)) {
    const std::string word = py::str(value);
    for (size_t i = 0; i < words.size(); ++i)
      if (word == words[i])
        return static_cast<int>(i);
  } else if (py::isinstance<py::int_>(value)) {
    const int i = value.cast<int>();
    if (i >= 0 && i < static_cast<int>(words.size()))
      return i;
  }
  std::string known;
  for (const std::string& w : words)
    known += (known.empty() ? "'" : ", '") + w + "'";
  throw py::value_error(std::string("the setting ") + key + " takes " + known + ", not " +
                        std::string(py::repr(value)));
}

// The terrain words of `shoalmark-batch render --terrain`, in grid type order.
const std::vector<std::string> terrainWords = {"umatrix", "component", "cluster",
                                               "labels",  "hits",      "error"};

int TerrainOf(const py::handle& value, const std::string& what)
{
  // "umat": the word of the module's first release.
  if (py::isinstance<py::str>(value) && std::string(py::str(value)) == "umat")
    return 0;
  // In Python a bool is also an int, so it is ruled out by itself: True would otherwise pass for
  // 1, "component".
  if (py::isinstance<py::str>(value) ||
      (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value))) {
    // Numbers are compared with each position instead of being used as an index, so -1 or 6 falls
    // through to the refusal.
    for (size_t i = 0; i < terrainWords.size(); ++i)
      if ((py::isinstance<py::str>(value) && std::string(py::str(value)) == terrainWords[i]) ||
          (py::isinstance<py::int_>(value) && value.cast<long long>() == static_cast<long long>(i)))
        return static_cast<int>(i);
  }
  std::string known;
  for (const std::string& w : terrainWords)
    known += (known.empty() ? "'" : ", '") + w + "'";
  throw py::value_error(what + " takes " + known + ", not " + std::string(py::repr(value)));
}

// A finite number of at least 0.
float Number(const py::handle& value, const char* key)
{
  const double v = value.cast<double>();
  // NaN is not below 0, so the finite test is what catches it.
  if (!std::isfinite(v) || v < 0)
    throw py::value_error(std::string("the setting ") + key + " takes a number of at least 0, " +
                          "not " + std::string(py::repr(value)));
  return static_cast<float>(v);
}

// The keys of a settings mapping onto the record; see shoalmark.render.
void Apply(const py::dict& keys, Settings& settings)
{
  // Keys take effect in the mapping's own order, so of two that set the same value, such as
  // colours and colors, the later one stays. A refused key leaves the earlier ones on the record,
  // which Render then drops with the exception.
  for (const auto& item : keys) {
    const std::string key = py::str(item.first);
    const py::handle value = item.second;
    // Render gets the file as an argument of its own and has read it before these keys are
    // applied.
    if (key == "file")
      continue;
    if (key == "mapping") {
      const int parameters = settings.getMapDim();
      auto set = [&](int parameter, int component) {
        if (parameter < 0 || parameter >= parameters)
          throw py::value_error("the mapping names parameter " + std::to_string(parameter) +
                                ", but the fish's run from 0 to " + std::to_string(parameters - 1));
        // Only the lower end is tested: Render lends the data sets after this, so their number of
        // components is not at hand here.
        if (component < -1)
          throw py::value_error("the mapping gives parameter " + std::to_string(parameter) +
                                " the component " + std::to_string(component) +
                                ", but a component is -1 (none) or from 0 up");
        // The setter takes the component first, the reverse of this lambda's order.
        settings.setMapping(component, parameter);
      };
      // A dict names its parameters and leaves the others as they were.
      if (py::isinstance<py::dict>(value)) {
        for (const auto& entry : py::reinterpret_borrow<py::dict>(value))
          set(entry.first.cast<int>(), entry.second.cast<int>());
      } else {
        // Any other iterable gives components by position: (2, -1, 0) gives parameter 0 component
        // 2, parameter 1 none and parameter 2 component 0. An entry beyond the last parameter is
        // refused by `set`.
        int parameter = 0;
        for (const py::handle component : value)
          set(parameter++, component.cast<int>());
      }
    } else if (key == "terrain")
      settings.setGridType(TerrainOf(value, "the setting terrain"));
    else if (key == "component") {
      const int c = value.cast<int>();
      if (c < 0)
        throw py::value_error("the setting component takes a component from 0 up, not " +
                              std::to_string(c));
      settings.setComponent(c);
    } else if (key == "colours" || key == "colors")
      settings.setColourMap(Choice(value, "colours", {"hue", "viridis", "categorical"}));
    else if (key == "fish_size")
      settings.setFishSize(Number(value, "fish_size"));
    else if (key == "height")
      settings.setHeightOverSOM(Number(value, "height"));
    else if (key == "relief")
      settings.setGridLeveling(Number(value, "relief"));
    else if (key == "node_distance")
      settings.setNodeDistance(value.is_none() ? -1.0f : Number(value, "node_distance"));
    else if (key == "radius")
      settings.setRadius(value.is_none() ? -1.0f : Number(value, "radius"));
    else if (key == "glyph_size") {
      const auto sizes = value.cast<std::vector<double>>();
      // The comparisons are negated so that NaN fails them too. Testing the maximum for infinity
      // is enough, since an infinite minimum would need an infinite maximum.
      if (sizes.size() != 2 || !(sizes[0] > 0) || !(sizes[1] >= sizes[0]) ||
          !std::isfinite(sizes[1]))
        throw py::value_error("the setting glyph_size takes (minimum, maximum), both above 0 "
                              "and the maximum at least the minimum, not " +
                              std::string(py::repr(value)));
      settings.setGlyphSize(static_cast<float>(sizes[0]), static_cast<float>(sizes[1]));
    } else if (key == "hsi")
      settings.setHSI(value.cast<bool>());
    else if (key == "defaults") {
      const auto values = value.cast<std::vector<float>>();
      // The count must match exactly, because the copy below fills an array of just that size.
      if (static_cast<int>(values.size()) != Settings::defaultsCount)
        throw py::value_error("the setting defaults takes " +
                              std::to_string(Settings::defaultsCount) + " values, not " +
                              std::to_string(values.size()));
      // The record is handed a bare pointer, and `values` ends with this branch, so the numbers
      // need memory that outlasts it.
      float* owned = new float[Settings::defaultsCount];
      std::copy(values.begin(), values.end(), owned);
      settings.setGlyphDefaults(owned);
    } else
      throw py::value_error("unknown setting '" + key +
                            "' (known: file, mapping, terrain, component, colours, fish_size, "
                            "height, relief, node_distance, radius, glyph_size, hsi, defaults)");
  }
}

const char* StageName(RenderStage stage)
{
  switch (stage) {
  case RenderStage::Winners:
    return "winners";
  case RenderStage::Clouds:
    return "clouds";
  case RenderStage::Surfaces:
    return "surfaces";
  }
  return "render";
}

// None stands for an optional argument not given. The result is the picture as height x width x 3
// bytes, the number of tuples shown, the number in total, and the fish budget the record holds
// after drawing.
py::tuple Render(const py::handle& som, const py::object& data, const py::object& extra,
                 const py::object& cluster, const py::object& labels,
                 const py::object& settingsFile, const py::dict& settingsKeys,
                 const py::object& visType, const std::string& view, const py::object& terrain,
                 const py::object& fishColour, bool boundaries, int width, int height,
                 const py::object& budget, bool allFish, const py::object& seed, bool scale,
                 const py::object& save, py::object progress)
{
  NeedQt();
  // What the libraries print is theirs; their warnings are passed on at the end.
  QuietConsole console;
  Fish::SetLevelOfDetail(startDetail);
  auto settings = std::make_unique<Settings>();
  {
    if (!settingsFile.is_none()) {
      const std::string path = py::str(settingsFile);
      // Tested ahead of the reading so that errno can choose the exception: a missing file gives
      // FileNotFoundError, one without read permission PermissionError.
      if (access(path.c_str(), R_OK) != 0) {
        // Kept at once, since building the message may change errno.
        const int error = errno;
        PythonErrors::RaiseRefusal(path + ": " + std::strerror(error), error);
      }
      try {
        OffscreenPicture::ReadSettings(path, *settings);
      } catch (const OffscreenPicture::Refusal& r) {
        throw py::value_error(r.what());
      }
    }
    Apply(settingsKeys, *settings);
  }

  // Declared before `stored` so that it is destroyed after it: the lent numpy memory outlasts the
  // stored entries.
  std::vector<NumpyTuples::Set> sets;
  sets.push_back(NumpyTuples::FromDataSet(som));
  if (sets.back().type != SOM)
    throw py::value_error(sets.back().name + ": not a SOM");
  // The blocks below take the sets in this same order under the same None tests, with `next` as
  // the shared position. With only som and cluster given, cluster is sets[1]. A new kind of set
  // must be added in both places alike.
  for (const py::object* other : {&data, &extra, &cluster, &labels})
    if (!other->is_none())
      sets.push_back(NumpyTuples::FromDataSet(*other));
  StoredSets stored;
  size_t next = 0;
  settings->setSomDS(stored.Add(sets[next++]));
  // Follows from what is given: 0 for the map alone, 1 with data, 2 with extra. An explicit type
  // replaces it further down.
  int type = 0;
  if (!data.is_none()) {
    settings->setDataset(stored.Add(sets[next++]));
    type = 1;
  }
  if (!extra.is_none()) {
    settings->setMappingDataset(stored.Add(sets[next++]));
    type = 2;
  }
  DSContainer* store = DSContainer::GetMe();
  if (!cluster.is_none()) {
    settings->setClusterDS(stored.Add(sets[next++]));
    // Refused before anything is drawn, whichever terrain is asked for.
    const std::string refusal =
        ClusterSetFit::MapRefusal(store, settings->getClusterDS(), settings->getSomDS());
    if (!refusal.empty())
      throw py::value_error(refusal);
  }
  if (!labels.is_none()) {
    if (data.is_none())
      throw py::value_error("labels names the labels of the data's tuples: it needs data");
    // `next` moves on only once the set has passed its checks and is stored.
    const NumpyTuples::Set& set = sets[next];
    vtkFloatArray* tuples = store->GetDS(settings->getDataset());
    if (!LabelTexts::Has(set.array) || !ClusterSetFit::FitsData(set.array, tuples)) {
      // Serves the message only: a set that fits the map's nodes instead of the tuples gets a hint
      // to pass it as cluster=.
      const bool perNode = ClusterSetFit::FitsMap(set.array, store->GetDS(settings->getSomDS()));
      throw py::value_error(
          set.name + ": holds no labels set (texts, one value per tuple) for the " +
          std::to_string(tuples->GetNumberOfTuples()) + " tuples of data" +
          (perNode ? "; a set of one value per node of the map is cluster=" : ""));
    }
    settings->setLabelsDS(stored.Add(sets[next++]));
  }
  if (!terrain.is_none())
    settings->setGridType(TerrainOf(terrain, "terrain"));
  if (!fishColour.is_none()) {
    const std::string how = py::str(fishColour);
    if (how != "mapping" && how != "labels")
      throw py::value_error("fish_colour takes 'mapping' or 'labels', not " +
                            std::string(py::repr(fishColour)));
    settings->setFishColour(how == "labels" ? Settings::ColourByLabels
                                            : Settings::ColourFromMapping);
  }
  // Only False is passed on; True keeps what the record already holds.
  if (!boundaries)
    settings->setGroupBoundaries(false);
  // An explicit type wins over the derived one, so the tests for the sets it needs come after it:
  // type=1 without data is refused, while type=0 with data passes.
  if (!visType.is_none()) {
    type = visType.cast<int>();
    if (type < 0 || type > 2)
      throw py::value_error("type takes 0, 1 or 2, not " + std::to_string(type));
  }
  settings->setVisType(type);
  settings->setDisplayScaling(scale);
  // This also catches extra given without data, which derives type 2.
  if (type >= 1 && data.is_none())
    throw py::value_error("render of type " + std::to_string(type) + " needs data");
  if (type == 2 && extra.is_none())
    throw py::value_error("render of type 2 needs extra");
  // Map and data that name their components differently are refused; the
  // picture says the rest of how they met (and so do the warnings).
  if (type >= 1) {
    // Both sets are stored by now: the tests above have ruled out a type of 1 or 2 without data.
    const MapFit::Report fit =
        MapFit::Check(store->GetDS(settings->getSomDS()), store->GetDS(settings->getDataset()));
    if (fit.NamesDiffer())
      throw py::value_error(std::string(py::str(data.attr("name"))) + ": " + fit.NamesText());
  }

  // The picture's file is made ready before anything is drawn.
  std::unique_ptr<ReplacingFile> file;
  std::string path;
  if (!save.is_none()) {
    path = py::str(save);
    file = std::make_unique<ReplacingFile>(path);
    // Where no errno is known, -1 is passed: with 0, RaiseRefusal would raise ValueError as if the
    // content were at fault, instead of OSError.
    if (!file->IsOpen())
      PythonErrors::RaiseRefusal(path + ": " + DataSetIO::WhyNotWritable(path, *file),
                                 file->Error() != 0 ? file->Error() : -1);
  }
  // Without a budget the record keeps its own, and the result reports whichever holds in the end.
  if (!budget.is_none())
    settings->setFishBudget(budget.cast<long long>());
  if (!seed.is_none())
    settings->setPlacementSeed(seed.cast<unsigned>());

  OffscreenPicture::Request request;
  request.width = width;
  request.height = height;
  request.fishes = allFish ? RenderFishes::All : RenderFishes::Budget;
  if (view == "top")
    request.view = OffscreenPicture::View::Top;
  else if (view == "oblique")
    request.view = OffscreenPicture::View::Oblique;
  else if (view == "map")
    request.view = OffscreenPicture::View::Map;
  LongCall call(std::move(progress));
  // Holds `call` by reference, so `call` must outlive the drawing. What Report returns goes back
  // to the drawing, and its last argument is true at the end of a stage, for example at 20 of 20.
  request.progress = [&call](RenderStage stage, int done, int total) {
    return call.Report(StageName(stage), done, total, done == total);
  };
  OffscreenPicture picture;
  // Failures are only noted during the drawing and raised once the lock is held again, because
  // setting a Python error needs it.
  std::string refusal;
  bool stopped = false;
  {
    // Other Python threads may run during the drawing. Until this block ends, nothing in it may
    // touch a Python object without taking the lock again.
    py::gil_scoped_release release;
    // Taken by reference: copying a Set would change the numpy array's reference count, which
    // needs the lock.
    for (const NumpyTuples::Set& set : sets)
      NumpyTuples::MarkMissing(set.array);
    try {
      picture = OffscreenPicture::Draw(*settings, request);
    } catch (const OffscreenPicture::CancelledException&) {
      stopped = true;
    } catch (const OffscreenPicture::ValuesOutOfRange& r) {
      refusal = std::string(r.what()) + "; scale=True shows values as loaded";
    } catch (const OffscreenPicture::Refusal& r) {
      refusal = r.what();
    }
  }
  if (stopped)
    call.RaiseStop();
  // rfind from position 0 tests only how the text begins. A missing display becomes a
  // RuntimeError, since it lies in the surroundings and not in an argument's value; other refusals
  // become ValueError.
  if (refusal.rfind("cannot draw without a display", 0) == 0)
    throw std::runtime_error(refusal);
  if (!refusal.empty())
    throw py::value_error(refusal);
  if (file) {
    // An empty PNG counts as a failed write, and Commit runs only after the whole picture has been
    // written.
    const std::vector<unsigned char> png = picture.Png();
    if (png.empty() || !file->Write(png.data(), png.size()) || !file->Commit())
      PythonErrors::RaiseRefusal(path + ": could not be written", -1);
  }
  // Rows come first: a picture 800 wide and 600 high has shape (600, 800, 3), which is 1440000
  // bytes.
  py::array_t<unsigned char> rgb({picture.Height(), picture.Width(), 3});
  const std::vector<unsigned char> pixels = picture.Rgb();
  std::copy(pixels.begin(), pixels.end(), rgb.mutable_data());
  // Warnings come after the file is committed: if Python's filters turn one into an error, the
  // call fails but the saved picture stays.
  PythonErrors::Warn(console.Warnings());
  for (const std::string& note : picture.FitNotes())
    PythonErrors::Warn(note);
  return py::make_tuple(rgb, static_cast<long long>(picture.ShownTuples()),
                        static_cast<long long>(picture.TotalTuples()),
                        static_cast<long long>(settings->getFishBudget()));
}

} // namespace

void RenderFunctions::Bind(py::module_& m)
{
  // Read while the module is being set up, before a render from here can change the level.
  startDetail = Fish::GetLevelOfDetail();
  // Names are matched to Render's parameters by position, so both lists must keep the same order.
  // None has a default, so the caller passes them all.
  m.def("render", &Render, py::arg("som"), py::arg("data"), py::arg("extra"), py::arg("cluster"),
        py::arg("labels"), py::arg("settings_file"), py::arg("settings"), py::arg("type"),
        py::arg("view"), py::arg("terrain"), py::arg("fish_colour"), py::arg("boundaries"),
        py::arg("width"), py::arg("height"), py::arg("budget"), py::arg("all"), py::arg("seed"),
        py::arg("scale"), py::arg("save"), py::arg("progress"));
}

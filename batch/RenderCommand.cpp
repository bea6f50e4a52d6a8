#include "batch/RenderCommand.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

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

#include "batch/BatchArguments.h"
#include "batch/BatchDataSets.h"
#include "batch/BatchRefusal.h"
#include "data/DSContainer.h"
#include "data/ReplacingFile.h"
#include "scene/Renderer.h"
#include "state/SessionFile.h"
#include "state/Settings.h"
#include "state/SettingsRecord.h"
#include "vtkext/OffscreenContext.h"

namespace {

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
    throw BatchRefusal("option --size takes WIDTHxHEIGHT, each from 16 to 8192, not '" + text +
                       "'");
}

// The record of a settings file, with the data sets named by the files given.
void FromSettingsFile(const std::string& path, Settings& settings)
{
  if (access(path.c_str(), R_OK) != 0)
    throw BatchRefusal(path + ": " + std::strerror(errno));
  // The reader also says on standard error why it refused a file; the refusal says it once.
  std::ostringstream complaint;
  std::streambuf* old = std::cerr.rdbuf(complaint.rdbuf());
  try {
    settings.fromFile(path);
  } catch (const Settings::FileRefusedException& e) {
    std::cerr.rdbuf(old);
    throw BatchRefusal("Settings::fromFile: \"" + path + "\" " + e.reason());
  }
  std::cerr.rdbuf(old);
}

} // namespace

const char* RenderCommand::Usage()
{
  return "  render --session S.json -o view.png [--size 1600x1200] [--view oblique|top]\n"
         "  render --som SOM [--data DATA] [--extra EXTRA] [--cluster CLUSTER]\n"
         "         --settings SETTINGS.txt [--type 0|1|2] -o view.png [--size WxH]\n"
         "         [--view oblique|top] [--scale] [--budget N | --all]\n"
         "      Draws the scene without a window or display and writes it as PNG, legend\n"
         "      included. The type is 0 (single glyphs on SOM nodes), 1 (data above\n"
         "      SOM, the default with --data) or 2 (data above SOM with extra data for\n"
         "      mapping, the default with --extra); a session draws its current record\n"
         "      with its camera. --scale scales each mapped component to [0, 1] for the\n"
         "      fish only, by its range over the scene's data sets (values as loaded).\n"
         "      A scene of more tuples than the fish budget (the record's, 200000 by\n"
         "      default, or N) draws a sample of about that many, every node that wins\n"
         "      tuples keeping its share and at least one; --all draws every tuple.\n";
}

int RenderCommand::Run(const std::vector<std::string>& all, std::ostream& out)
{
  const BatchArguments args(all,
                            {"--session", "--som", "--data", "--extra", "--cluster", "--settings",
                             "--type", "-o", "--size", "--view", "--budget"},
                            {"--scale", "--all"});
  args.Positional(0, "render (--session S.json | --som SOM --settings SETTINGS) -o view.png");
  if (!args.Has("-o"))
    throw BatchRefusal("render needs -o view.png (see --help)");
  if (args.Has("--session") == args.Has("--som"))
    throw BatchRefusal("render needs either --session or --som with --settings (see --help)");
  int width = 1600, height = 1200;
  if (args.Has("--size"))
    ParseSize(args.Text("--size"), width, height);
  const std::string view = args.Text("--view", "oblique");
  if (view != "oblique" && view != "top")
    throw BatchRefusal("option --view takes oblique or top, not '" + view + "'");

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
    if (session.currentRecord < 0)
      throw BatchRefusal(sessionPath + ": the session has no current settings record");
    for (const SessionFile::DataSet& d : session.dataSets) {
      const std::string name = BatchDataSets::Load(d.path);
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
      throw BatchRefusal("render with --som needs --settings SETTINGS.txt (see --help)");
    FromSettingsFile(args.Text("--settings"), settings);
    settings.setSomDS(BatchDataSets::Load(args.Text("--som")));
    int type = 0;
    if (args.Has("--data")) {
      settings.setDataset(BatchDataSets::Load(args.Text("--data")));
      type = 1;
    }
    if (args.Has("--extra")) {
      settings.setMappingDataset(BatchDataSets::Load(args.Text("--extra")));
      type = 2;
    }
    if (args.Has("--cluster"))
      settings.setClusterDS(BatchDataSets::Load(args.Text("--cluster")));
    settings.setVisType(static_cast<int>(args.Whole("--type", type, 0, 2)));
    settings.setDisplayScaling(args.Has("--scale"));
    if (settings.getVisType() >= 1 && !args.Has("--data"))
      throw BatchRefusal("render of type " + std::to_string(settings.getVisType()) +
                         " needs --data");
    if (settings.getVisType() == 2 && !args.Has("--extra"))
      throw BatchRefusal("render of type 2 needs --extra");
  }

  if (args.Has("--budget") && args.Has("--all"))
    throw BatchRefusal("render takes either --budget or --all, not both (see --help)");
  if (args.Has("--budget"))
    settings.setFishBudget(args.Whole("--budget", Settings::defaultFishBudget, 1, 2147483647));
  const Renderer::Fishes fishes =
      args.Has("--all") ? Renderer::Fishes::All : Renderer::Fishes::Budget;

  Renderer* renderer = nullptr;
  try {
    renderer = Renderer::CreateOffscreen(width, height);
  } catch (const OffscreenContext::UnavailableException& e) {
    throw BatchRefusal("cannot draw without a display: " + e.reason());
  }
  struct Release
  {
    ~Release() { Renderer::Delete(); }
  } release;
  try {
    renderer->Render(&settings, fishes);
  } catch (const Renderer::ValuesOutOfRangeException&) {
    throw BatchRefusal("Value(s) out of Range: the mapped values must lie in [0, 1]");
  } catch (const Renderer::IncompatibleDataException& e) {
    throw BatchRefusal(e.reason());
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
    throw BatchRefusal(path + ": could not be written");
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
    throw BatchRefusal(path + ": could not be written");
  if (renderer->GetShownTuples() < renderer->GetTotalTuples())
    out << "showing " << renderer->GetShownTuples() << " of " << renderer->GetTotalTuples()
        << " tuples: a sample within the fish budget of " << settings.getFishBudget()
        << " (--all draws every tuple)" << std::endl;
  out << "wrote " << path << " (" << width << " x " << height << ")" << std::endl;
  return 0;
}

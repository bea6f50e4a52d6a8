#ifndef SHOALMARK_SCENE_OFFSCREENPICTURE_H
#define SHOALMARK_SCENE_OFFSCREENPICTURE_H

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vtkImageData.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include "scene/RenderTypes.h"
#include "state/SessionFile.h"

class Settings;

// The scene of a record drawn without a window or a display, legend
// included, as the batch program and the Python module draw it: a renderer
// of its own in an offscreen (EGL) context, made for the one picture and
// deleted again before Draw returns. Needs a QApplication (Qt's "offscreen"
// platform will do) on the calling thread.
class OffscreenPicture
{
public:
  // One line saying why nothing was drawn: no context ("cannot draw without
  // a display: ..."), values out of range, data sets that do not fit.
  class Refusal : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };
  // The mapping feeds the fish values outside [0, 1]: a refusal the caller
  // may add its own way out to (display scaling).
  class ValuesOutOfRange : public Refusal
  {
  public:
    using Refusal::Refusal;
  };
  // The progress callback asked to stop; nothing was drawn.
  using CancelledException = RenderCancelledException;

  enum class View
  {
    // As the render leaves it: the oblique view, or the camera given.
    AsRendered,
    Oblique,
    Top,
    // The flat map from above (Renderer::MapView).
    Map
  };

  struct Request
  {
    int width = 1600;
    int height = 1200;
    RenderFishes fishes = RenderFishes::Budget;
    // A session's camera, used when set (its map view too).
    SessionFile::Camera camera;
    // A view asked for by name wins over the camera.
    View view = View::AsRendered;
    // Called on the calling thread as the render goes on (RenderProgress);
    // returning false stops it.
    std::function<bool(RenderStage stage, int done, int total)> progress;
  };

  // The data sets the record names must be in the store. Throws Refusal or
  // CancelledException.
  static OffscreenPicture Draw(Settings& settings, const Request& request);

  // The record of a settings file (its data set names included); throws
  // Refusal with the reader's reason: "Settings::fromFile: "<path>" line 20: ...".
  static void ReadSettings(const std::string& path, Settings& settings);

  int Width() const { return width; }
  int Height() const { return height; }
  // The data tuples shown and those the scene stands for (see Renderer).
  vtkIdType ShownTuples() const { return shown; }
  vtkIdType TotalTuples() const { return total; }
  // How map and data met, one line each, as the legend says it
  // (Renderer::GetFitNotes).
  const std::vector<std::string>& FitNotes() const { return fitNotes; }
  // The picture as a PNG file holds it; empty when it could not be encoded.
  std::vector<unsigned char> Png() const;
  // Width x height x 3 bytes, red, green, blue, the top row first.
  std::vector<unsigned char> Rgb() const;

private:
  vtkSmartPointer<vtkImageData> image;
  int width = 0;
  int height = 0;
  vtkIdType shown = 0;
  std::vector<std::string> fitNotes;
  vtkIdType total = 0;
};

#endif

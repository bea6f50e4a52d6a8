/*
 * Renders a record's scene once into an image in memory and turns that image into PNG or raw RGB
 * bytes. Draw makes the single Renderer, renders the record, sets the view, grabs the frame and
 * copies out the image, tuple counts and notes before that renderer is deleted. Png and Rgb then
 * work from the copied image and need no renderer. ReadSettings can fill the record beforehand and
 * reports a refused file with the same Refusal type.
 */
#include "scene/OffscreenPicture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include "scene/Renderer.h"
#include "state/Settings.h"
#include "vtkext/OffscreenContext.h"

OffscreenPicture OffscreenPicture::Draw(Settings& settings, const Request& request)
{
  Renderer* renderer = nullptr;
  try {
    renderer = Renderer::CreateOffscreen(request.width, request.height);
  } catch (const OffscreenContext::UnavailableException& e) {
    throw Refusal("cannot draw without a display: " + e.reason());
  }
  // Null means another Renderer is alive. This has to throw before Release is declared, or its
  // destructor would delete that other renderer.
  if (!renderer)
    throw Refusal("cannot draw without a display: a renderer exists already");
  // Frees the one renderer slot on every way out, exceptions from Render included, so that a later
  // Draw can create its own. Locals declared further down, such as the grab filter, are destroyed
  // before it.
  struct Release
  {
    ~Release() { Renderer::Delete(); }
  } release;
  if (request.progress)
    renderer->SetProgressCallback([&request, renderer](RenderStage stage, int done, int total) {
      // A stop ends the render through RenderCancelledException, which the handlers below do not
      // catch, so it reaches the caller.
      if (!request.progress(stage, done, total))
        renderer->RequestStop();
    });
  try {
    renderer->Render(&settings, request.fishes);
  } catch (const Renderer::ValuesOutOfRangeException&) {
    throw ValuesOutOfRange("Value(s) out of Range: the mapped values must lie in [0, 1]");
  } catch (const Renderer::IncompatibleDataException& e) {
    throw Refusal(e.reason());
  }
  if (request.camera.set) {
    vtkCamera* c = renderer->GetVTKRenderer()->GetActiveCamera();
    c->SetPosition(request.camera.position.data());
    c->SetFocalPoint(request.camera.focalPoint.data());
    c->SetViewUp(request.camera.viewUp.data());
    c->SetViewAngle(request.camera.viewAngle);
    // The clipping planes still fit the camera that the render placed; with the new position,
    // parts of the scene could be cut off.
    renderer->GetVTKRenderer()->ResetCameraClippingRange();
  }
  // The render starts from the oblique view; a view asked for by name wins
  // over the camera.
  if (request.view == View::Top)
    renderer->TopView();
  else if (request.view == View::Map ||
           (request.view == View::AsRendered && request.camera.set && request.camera.mapView))
    renderer->MapView();
  else if (request.view == View::Oblique)
    renderer->ObliqueView();
  // Without a widget, ShowScene only marks the scene as stale, so the frame has to be drawn
  // explicitly once the view is settled.
  renderer->GetRenderWindow()->Render();

  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(renderer->GetRenderWindow());
  grab->SetReadFrontBuffer(false);
  grab->Update();
  OffscreenPicture picture;
  picture.image = vtkSmartPointer<vtkImageData>::New();
  picture.image->DeepCopy(grab->GetOutput());
  // The size comes from the image because CreateOffscreen raises a width or height below 1 to 1: a
  // request of 0 x 0 gives a 1 x 1 picture.
  int* dimensions = picture.image->GetDimensions();
  picture.width = dimensions[0];
  picture.height = dimensions[1];
  picture.shown = renderer->GetShownTuples();
  picture.total = renderer->GetTotalTuples();
  picture.fitNotes = renderer->GetFitNotes();
  return picture;
}

void OffscreenPicture::ReadSettings(const std::string& path, Settings& settings)
{
  if (access(path.c_str(), R_OK) != 0)
    throw Refusal(path + ": " + std::strerror(errno));
  // The reader also says on standard error why it refused a file; the refusal says it once.
  std::ostringstream complaint;
  std::streambuf* old = std::cerr.rdbuf(complaint.rdbuf());
  try {
    settings.fromFile(path, true);
  } catch (const Settings::FileRefusedException& e) {
    std::cerr.rdbuf(old);
    throw Refusal("Settings::fromFile: \"" + path + "\" " + e.reason());
  }
  std::cerr.rdbuf(old);
}

std::vector<unsigned char> OffscreenPicture::Png() const
{
  if (!image)
    return {};
  vtkNew<vtkPNGWriter> png;
  png->WriteToMemoryOn();
  png->SetInputData(image);
  png->Write();
  // The writer owns this array, so the bytes are copied before the writer goes out of scope.
  vtkUnsignedCharArray* bytes = png->GetResult();
  if (png->GetErrorCode() != 0 || !bytes)
    return {};
  const unsigned char* first = bytes->GetPointer(0);
  return std::vector<unsigned char>(first, first + bytes->GetNumberOfValues());
}

std::vector<unsigned char> OffscreenPicture::Rgb() const
{
  // The cast comes first so that the product is computed in size_t and not in int.
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  if (!image || rgb.empty())
    return rgb;
  vtkDataArray* scalars = image->GetPointData()->GetScalars();
  const int components = scalars->GetNumberOfComponents();
  const auto* pixels = static_cast<const unsigned char*>(image->GetScalarPointer());
  // VTK's rows run from the bottom up.
  for (int y = 0; y < height; ++y) {
    // With a height of 1200, output row 0 reads image row 1199 and output row 1199 reads image row
    // 0.
    const unsigned char* row = pixels + static_cast<size_t>(height - 1 - y) * width * components;
    unsigned char* out = rgb.data() + static_cast<size_t>(y) * width * 3;
    // An image with one component repeats it as grey; of four components the last, alpha, is
    // dropped.
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        out[x * 3 + c] = row[x * components + std::min(c, components - 1)];
  }
  return rgb;
}

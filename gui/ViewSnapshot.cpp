/*
 * Turns the contents of a render window into an image and, on request, a PNG file. Grab renders
 * and ReadFrame copies the pixels; WritePNG adds the file, and WriteCurrentView supplies the
 * renderer's own window.
 */
#include "gui/ViewSnapshot.h"

#include "scene/Renderer.h"

#include <QImageWriter>
#include <QSaveFile>
#include <QString>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include <cstring>

namespace {

// Reads the frame the window holds now (no new render).
QImage ReadFrame(vtkRenderWindow* window)
{
  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(window);
  grab->SetInputBufferTypeToRGB();
  // Reads the back buffer as it stands, so the caller must have rendered just before.
  grab->ReadFrontBufferOff();
  grab->ShouldRerenderOff();
  grab->Update();

  vtkImageData* image = grab->GetOutput();
  int dims[3];
  image->GetDimensions(dims);
  auto* scalars = vtkUnsignedCharArray::SafeDownCast(image->GetPointData()->GetScalars());
  if (!scalars || scalars->GetNumberOfComponents() != 3 || dims[0] <= 0 || dims[1] <= 0)
    return QImage();
  QImage out(dims[0], dims[1], QImage::Format_RGB888);
  if (out.isNull())
    return out;
  // VTK's rows run bottom to top.
  const unsigned char* src = scalars->GetPointer(0);
  // Rows are copied one by one because QImage pads each to a multiple of 4 bytes: 5 pixels take 15
  // bytes in VTK's array but 16 in the image.
  const size_t row = static_cast<size_t>(dims[0]) * 3;
  for (int y = 0; y < dims[1]; ++y)
    std::memcpy(out.scanLine(dims[1] - 1 - y), src + static_cast<size_t>(y) * row, row);
  return out;
}

} // namespace

QImage ViewSnapshot::Grab(vtkRenderWindow* window, int magnification)
{
  if (!window || magnification < 1 || magnification > 3)
    return QImage();
  if (magnification == 1) {
    window->Render();
    return ReadFrame(window);
  }
  // The scene drawn afresh at the larger size, texts at a DPI as much larger:
  // VTK's tiles would repeat the overlays and enlarge their pixels.
  const int width = window->GetSize()[0];
  // Both sides are copied out before resizing, since GetSize returns a pointer to the window's own
  // numbers.
  const int height = window->GetSize()[1];
  const int dpi = window->GetDPI();
  window->SetSize(width * magnification, height * magnification);
  window->SetDPI(dpi * magnification);
  window->Render();
  QImage picture = ReadFrame(window);
  // Size and DPI are put back before the result is checked, so a failed grab leaves the window
  // restored too.
  window->SetDPI(dpi);
  window->SetSize(width, height);
  window->Render();
  // The system may not grant the larger size, for instance beyond the screen; a picture of other
  // dimensions is rejected.
  if (picture.width() != width * magnification || picture.height() != height * magnification)
    return QImage();
  return picture;
}

bool ViewSnapshot::WritePNG(vtkRenderWindow* window, const std::string& fileName, int magnification)
{
  const QImage picture = Grab(window, magnification);
  if (picture.isNull() || fileName.empty())
    return false;
  QSaveFile out(QString::fromStdString(fileName));
  if (!out.open(QIODevice::WriteOnly))
    return false;
  QImageWriter writer(&out, "png");
  if (!writer.write(picture))
  {
    out.cancelWriting();
    return false;
  }
  // Only here does the written data take the place of the target file.
  return out.commit();
}

bool ViewSnapshot::WriteCurrentView(const std::string& fileName, int magnification)
{
  Renderer* r = Renderer::GetMe();
  return r && WritePNG(r->GetRenderWindow(), fileName, magnification);
}

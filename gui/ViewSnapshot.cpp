#include "gui/ViewSnapshot.h"

#include "graphics/Renderer.h"

#include <QSaveFile>
#include <QString>

#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

bool ViewSnapshot::WritePNG(vtkRenderWindow* window, const std::string& fileName, int magnification)
{
  if (!window || magnification < 1 || magnification > 3 || fileName.empty())
    return false;
  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(window);
  grab->SetScale(magnification);
  grab->SetInputBufferTypeToRGB();
  grab->ReadFrontBufferOff();
  grab->Update();

  vtkNew<vtkPNGWriter> png;
  png->SetInputConnection(grab->GetOutputPort());
  png->WriteToMemoryOn();
  png->Write();
  vtkUnsignedCharArray* bytes = png->GetResult();
  if (png->GetErrorCode() != 0 || !bytes || bytes->GetNumberOfTuples() == 0)
    return false;

  QSaveFile out(QString::fromStdString(fileName));
  if (!out.open(QIODevice::WriteOnly))
    return false;
  const auto size = static_cast<qint64>(bytes->GetNumberOfTuples());
  if (out.write(reinterpret_cast<const char*>(bytes->GetPointer(0)), size) != size)
  {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

bool ViewSnapshot::WriteCurrentView(const std::string& fileName, int magnification)
{
  Renderer* r = Renderer::GetMe();
  return r && WritePNG(r->GetRenderWindow(), fileName, magnification);
}

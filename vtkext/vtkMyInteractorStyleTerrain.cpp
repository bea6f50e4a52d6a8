#include "vtkext/vtkMyInteractorStyleTerrain.h"

#include <cstdlib>
#include <string>

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>

vtkObjectFactoryNewMacro(vtkMyInteractorStyleTerrain);

void vtkMyInteractorStyleTerrain::PrintSelf(ostream& os, vtkIndent indent)
{
  Superclass::PrintSelf(os, indent);
}

void vtkMyInteractorStyleTerrain::CollectRevisions(ostream& os)
{
  // The terrain style of VTK 9 has no revision lines of its own.
  os << "vtkMyInteractorStyleTerrain $Revision: 1.6 $\n";
}

void vtkMyInteractorStyleTerrain::OnChar()
{
  vtkRenderWindowInteractor* rwi = this->Interactor;
  if (!rwi)
    return;
  const char* keySym = rwi->GetKeySym();
  if (rwi->GetKeyCode() == 27 || (keySym && std::string(keySym) == "Escape"))
  {
    this->InvokeEvent(ClearPickEvent, nullptr);
    return;
  }
  switch (rwi->GetKeyCode())
  {
    case 'p':
    case 'P':
    {
      // Instead of the base style's pick, which outlines the prop it finds.
      int at[2] = { rwi->GetEventPosition()[0], rwi->GetEventPosition()[1] };
      this->InvokeEvent(PickRequestEvent, at);
      break;
    }
    case 'm':
    case 'M':
      // The base style would start or stop its animation timer here.
      this->FindPokedRenderer(rwi->GetEventPosition()[0], rwi->GetEventPosition()[1]);
      rwi->Render();
      break;
    default:
      Superclass::OnChar();
  }
}

void vtkMyInteractorStyleTerrain::OnLeftButtonDown()
{
  if (this->Interactor)
  {
    pressed = true;
    dragged = false;
    pressAt[0] = this->Interactor->GetEventPosition()[0];
    pressAt[1] = this->Interactor->GetEventPosition()[1];
  }
  Superclass::OnLeftButtonDown();
}

void vtkMyInteractorStyleTerrain::OnMouseMove()
{
  if (pressed && this->Interactor)
  {
    const int* at = this->Interactor->GetEventPosition();
    if (std::abs(at[0] - pressAt[0]) > ClickTolerance || std::abs(at[1] - pressAt[1]) > ClickTolerance)
      dragged = true;
  }
  Superclass::OnMouseMove();
}

void vtkMyInteractorStyleTerrain::OnLeftButtonUp()
{
  const bool click = pressed && this->Interactor && !dragged &&
    std::abs(this->Interactor->GetEventPosition()[0] - pressAt[0]) <= ClickTolerance &&
    std::abs(this->Interactor->GetEventPosition()[1] - pressAt[1]) <= ClickTolerance;
  pressed = false;
  // The pick before the base style ends the rotation with a full frame:
  // whoever answers the pick is told at once, and that frame shows its mark.
  if (click)
  {
    int where[2] = { this->Interactor->GetEventPosition()[0],
      this->Interactor->GetEventPosition()[1] };
    this->InvokeEvent(PickRequestEvent, where);
  }
  Superclass::OnLeftButtonUp();
}

double vtkMyInteractorStyleTerrain::GetWheelFactor()
{
  return 1.2;
}

void vtkMyInteractorStyleTerrain::OnMouseWheelForward()
{
  Zoom(GetWheelFactor());
}

void vtkMyInteractorStyleTerrain::OnMouseWheelBackward()
{
  Zoom(1.0 / GetWheelFactor());
}

void vtkMyInteractorStyleTerrain::Zoom(double factor)
{
  vtkRenderWindowInteractor* rwi = this->Interactor;
  if (!rwi)
    return;
  this->FindPokedRenderer(rwi->GetEventPosition()[0], rwi->GetEventPosition()[1]);
  if (!this->CurrentRenderer)
    return;
  vtkCamera* camera = this->CurrentRenderer->GetActiveCamera();
  if (camera->GetParallelProjection())
    camera->SetParallelScale(camera->GetParallelScale() / factor);
  else
    camera->Dolly(factor);
  if (this->AutoAdjustCameraClippingRange)
    this->CurrentRenderer->ResetCameraClippingRange();
  if (rwi->GetLightFollowCamera())
    this->CurrentRenderer->UpdateLightsGeometryToFollowCamera();
  rwi->Render();
}

void vtkMyInteractorStyleTerrain::Rotate()
{
  vtkCamera* camera = this->CurrentRenderer ? this->CurrentRenderer->GetActiveCamera() : nullptr;
  if (camera) {
    double dop[3], up[3];
    camera->GetDirectionOfProjection(dop);
    camera->GetViewUp(up);
    if (std::abs(dop[1]) > 0.999 && std::abs(up[1]) < 0.5) {
      // Tilt the camera a little towards the screen's bottom, which keeps
      // the picture as it is, then make the world's up the view up.
      const double* focal = camera->GetFocalPoint();
      const double distance = camera->GetDistance();
      const double tilt = vtkMath::RadiansFromDegrees(2.0);
      const double height = dop[1] < 0 ? 1.0 : -1.0;
      camera->SetPosition(focal[0] - up[0] * std::sin(tilt) * distance,
                          focal[1] + height * std::cos(tilt) * distance,
                          focal[2] - up[2] * std::sin(tilt) * distance);
      camera->SetViewUp(0.0, 1.0, 0.0);
    }
  }
  Superclass::Rotate();
}

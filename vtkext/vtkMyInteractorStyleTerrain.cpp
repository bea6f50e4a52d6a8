#include "vtkext/vtkMyInteractorStyleTerrain.h"

#include <cstdlib>
#include <string>

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>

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
  // Moving until the wheel rests: the window may draw coarser meanwhile.
  if (restTimer)
    rwi->DestroyTimer(restTimer);
  restTimer = rwi->CreateOneShotTimer(WheelRestMilliseconds);
  // As a drag does (StartState); without a timer to say when the wheel
  // rests, the camera counts as resting.
  vtkRenderWindow* window = rwi->GetRenderWindow();
  if (restTimer && this->State == VTKIS_NONE && window)
    window->SetDesiredUpdateRate(rwi->GetDesiredUpdateRate());
  Dolly(factor);
  rwi->Render();
}

void vtkMyInteractorStyleTerrain::OnTimer()
{
  vtkRenderWindowInteractor* rwi = this->Interactor;
  // The rest timer is the style's only timer (its animation is off); the
  // interactor hands the style no timer id.
  if (rwi && restTimer) {
    restTimer = 0;
    // As the end of a drag does (StopState), unless a drag goes on.
    if (this->State == VTKIS_NONE && rwi->GetRenderWindow()) {
      rwi->GetRenderWindow()->SetDesiredUpdateRate(rwi->GetStillUpdateRate());
      rwi->Render();
    }
    return;
  }
  Superclass::OnTimer();
}

void vtkMyInteractorStyleTerrain::Dolly()
{
  vtkRenderWindowInteractor* rwi = this->Interactor;
  if (!this->CurrentRenderer || !rwi)
    return;
  // The terrain style's factor for the pointer's move.
  const double* center = this->CurrentRenderer->GetCenter();
  const int dy = rwi->GetEventPosition()[1] - rwi->GetLastEventPosition()[1];
  const double dyf = this->MotionFactor * dy / center[1];
  Dolly(std::pow(1.1, dyf));
  rwi->Render();
}

double vtkMyInteractorStyleTerrain::SurfaceDepth(int x, int y)
{
  SurfaceQuery query;
  query.x = x;
  query.y = y;
  this->InvokeEvent(NearestSurfaceEvent, &query);
  if (!query.found)
    return std::numeric_limits<double>::infinity();
  vtkCamera* camera = this->CurrentRenderer->GetActiveCamera();
  double eye[3], direction[3];
  camera->GetPosition(eye);
  camera->GetDirectionOfProjection(direction);
  double depth = 0.0;
  for (int k = 0; k < 3; ++k)
    depth += (query.point[k] - eye[k]) * direction[k];
  return depth;
}

void vtkMyInteractorStyleTerrain::Dolly(double factor)
{
  vtkRenderWindowInteractor* rwi = this->Interactor;
  if (!this->CurrentRenderer || !rwi || !(factor > 0.0))
    return;
  vtkCamera* camera = this->CurrentRenderer->GetActiveCamera();
  if (camera->GetParallelProjection()) {
    camera->SetParallelScale(camera->GetParallelScale() / factor);
  } else {
    const double distance = camera->GetDistance();
    double advance = distance * (1.0 - 1.0 / factor);
    if (factor > 1.0) {
      // What lies under the pointer and ahead along the view comes no
      // closer than its depth divided by the factor. Ahead is where the
      // camera moves: towards its focal point, drawn at the view's centre
      // unless the window centre shifts the picture.
      const int* at = rwi->GetEventPosition();
      double focal[3], ahead[3];
      camera->GetFocalPoint(focal);
      this->ComputeWorldToDisplay(focal[0], focal[1], focal[2], ahead);
      const double nearest =
          std::min(SurfaceDepth(at[0], at[1]), SurfaceDepth(static_cast<int>(std::floor(ahead[0])),
                                                            static_cast<int>(std::floor(ahead[1]))));
      // Nor nearer than twice the near clipping plane can come (a hundredth
      // of the far one when the camera is among the props, as VTK resets
      // the range), where the surface would be cut away and not found again.
      const double gap = 0.02 * camera->GetClippingRange()[1];
      if (nearest < std::numeric_limits<double>::infinity())
        advance = std::max(0.0, std::min({advance, nearest * (1.0 - 1.0 / factor), nearest - gap}));
    }
    if (advance != 0.0)
      camera->Dolly(distance / (distance - advance));
  }
  if (this->AutoAdjustCameraClippingRange)
    this->CurrentRenderer->ResetCameraClippingRange();
  if (rwi->GetLightFollowCamera())
    this->CurrentRenderer->UpdateLightsGeometryToFollowCamera();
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

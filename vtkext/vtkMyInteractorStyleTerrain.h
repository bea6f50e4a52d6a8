#ifndef SHOALMARK_VTKEXT_VTKMYINTERACTORSTYLETERRAIN_H
#define SHOALMARK_VTKEXT_VTKMYINTERACTORSTYLETERRAIN_H

#include <vtkCommand.h>
#include <vtkInteractorStyleTerrain.h>

#include <ostream>

// VTK's terrain style (the camera circles the scene keeping the view up)
// without its animation mode: "m"/"M" only redraw. A left click that does
// not drag (press and release within ClickTolerance pixels) and the "p" key
// ask for a pick at the pointer: the style invokes PickRequestEvent with the
// display position (int[2]) and leaves the picking to its observers, as it
// does with ClearPickEvent for Escape. Every other key and the mouse
// buttons are the terrain style's; the mouse wheel, which the terrain style
// leaves alone, moves the camera towards the focal point (forward) or away
// from it.
class vtkMyInteractorStyleTerrain : public vtkInteractorStyleTerrain
{
public:
  // Asks the object factory first, as VTK classes do.
  static vtkMyInteractorStyleTerrain* New();
  vtkTypeMacro(vtkMyInteractorStyleTerrain, vtkInteractorStyleTerrain);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // Writes the class's revision line.
  void CollectRevisions(ostream& os);

  enum
  {
    PickRequestEvent = vtkCommand::UserEvent + 301,
    ClearPickEvent = vtkCommand::UserEvent + 302
  };
  // How far (in pixels, along either axis) the pointer may move between
  // press and release for a click.
  static const int ClickTolerance = 3;

  void OnChar() override;
  void OnLeftButtonDown() override;
  void OnMouseMove() override;
  void OnLeftButtonUp() override;
  void OnMouseWheelForward() override;
  void OnMouseWheelBackward() override;

  // What one notch of the wheel does to the distance to the focal point
  // (divided by it going forward, multiplied going back).
  static double GetWheelFactor();

protected:
  vtkMyInteractorStyleTerrain() = default;
  // The terrain style turns about the view up: looking straight down with the
  // view up on the ground (a top view), it first stands the view up again.
  void Rotate() override;
  void Zoom(double factor);
  ~vtkMyInteractorStyleTerrain() override = default;

private:
  bool pressed = false;
  bool dragged = false;
  int pressAt[2] = {0, 0};

  vtkMyInteractorStyleTerrain(const vtkMyInteractorStyleTerrain&) = delete;
  void operator=(const vtkMyInteractorStyleTerrain&) = delete;
};

#endif

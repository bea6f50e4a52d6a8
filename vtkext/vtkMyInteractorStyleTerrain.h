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
//
// Zooming in, by the wheel or by dragging with the right button, never takes
// the camera past the nearest surface under the pointer or ahead of it
// along the view (the terrain, a fish): before each step the style invokes
// NearestSurfaceEvent with a SurfaceQuery for the pointer and for the
// point the camera moves towards (its focal point where it is drawn: the
// view's centre unless the window centre shifts the picture), and a step that would come closer than the factor allows
// to what its observers found is shortened. Without observers the steps are
// as they were. While the wheel turns, the window is at the interactor's
// interactive update rate (as during a drag), and back at its still rate a
// moment after the last notch, when it is drawn once more.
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
    ClearPickEvent = vtkCommand::UserEvent + 302,
    NearestSurfaceEvent = vtkCommand::UserEvent + 303
  };
  // What NearestSurfaceEvent asks: the nearest surface drawn at display point
  // (x, y) of the poked renderer; an observer that finds one sets `found`
  // and its world position.
  struct SurfaceQuery
  {
    int x = 0;
    int y = 0;
    bool found = false;
    double point[3] = {0, 0, 0};
  };
  // Milliseconds after the last notch of the wheel until the camera counts as
  // resting again.
  static const int WheelRestMilliseconds = 300;
  // How far (in pixels, along either axis) the pointer may move between
  // press and release for a click.
  static const int ClickTolerance = 3;

  void OnChar() override;
  void OnLeftButtonDown() override;
  void OnMouseMove() override;
  void OnLeftButtonUp() override;
  void OnMouseWheelForward() override;
  void OnMouseWheelBackward() override;
  void OnTimer() override;

  // What one notch of the wheel does to the distance to the focal point
  // (divided by it going forward, multiplied going back).
  static double GetWheelFactor();

protected:
  vtkMyInteractorStyleTerrain() = default;
  // The terrain style turns about the view up: looking straight down with the
  // view up on the ground (a top view), it first stands the view up again.
  void Rotate() override;
  // The wheel's step: Dolly(factor) with the window at its interactive rate
  // until the wheel rests.
  void Zoom(double factor);
  // The right button's drag, as the terrain style's, but through Dolly(factor).
  void Dolly() override;
  // The camera `factor` times closer to its focal point (further for a
  // factor below 1), or less close where a surface under the pointer or
  // along the view is nearer: no surface ends up closer than its distance
  // divided by `factor`.
  void Dolly(double factor);
  // The depth along the view of the nearest surface at display point (x, y),
  // or infinity.
  double SurfaceDepth(int x, int y);
  ~vtkMyInteractorStyleTerrain() override = default;

private:
  bool pressed = false;
  bool dragged = false;
  int pressAt[2] = {0, 0};
  int restTimer = 0;

  vtkMyInteractorStyleTerrain(const vtkMyInteractorStyleTerrain&) = delete;
  void operator=(const vtkMyInteractorStyleTerrain&) = delete;
};

#endif

#ifndef SHOALMARK_GRAPHICS_VTKMYINTERACTORSTYLETERRAIN_H
#define SHOALMARK_GRAPHICS_VTKMYINTERACTORSTYLETERRAIN_H

#include <vtkInteractorStyleTerrain.h>

#include <ostream>

// VTK's terrain style (the camera circles the scene keeping the view up)
// without its animation mode: "m"/"M" only redraw. Every other key and all
// mouse handling are the terrain style's.
class vtkMyInteractorStyleTerrain : public vtkInteractorStyleTerrain
{
public:
  // Asks the object factory first, as VTK classes do.
  static vtkMyInteractorStyleTerrain* New();
  vtkTypeMacro(vtkMyInteractorStyleTerrain, vtkInteractorStyleTerrain);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // Writes the class's revision line.
  void CollectRevisions(ostream& os);

  void OnChar() override;

protected:
  vtkMyInteractorStyleTerrain() = default;
  ~vtkMyInteractorStyleTerrain() override = default;

private:
  vtkMyInteractorStyleTerrain(const vtkMyInteractorStyleTerrain&) = delete;
  void operator=(const vtkMyInteractorStyleTerrain&) = delete;
};

#endif

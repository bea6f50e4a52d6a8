#include "graphics/vtkMyInteractorStyleTerrain.h"

#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>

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
  switch (rwi->GetKeyCode())
  {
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

/*
 * Draws as VTK's mapper does, but frees the packed vertex copies after each buffer build and can
 * report a preset box as its bounds.
 */
#include "vtkext/BatchMapper.h"

#include <algorithm>
#include <vector>

#include <vtkObjectFactory.h>
#include <vtkOpenGLVertexBufferObject.h>
#include <vtkOpenGLVertexBufferObjectGroup.h>
#include <vtkPolyData.h>

vtkStandardNewMacro(BatchMapper);

void BatchMapper::BuildBufferObjects(vtkRenderer* ren, vtkActor* act)
{
  vtkOpenGLPolyDataMapper::BuildBufferObjects(ren, act);
  // Swapping with an empty temporary gives the memory back, which clear() would not.
  for (const char* attribute : {"vertexMC", "normalMC", "scalarColor"})
    if (vtkOpenGLVertexBufferObject* vbo = this->VBOs->GetVBO(attribute))
      std::vector<float>().swap(vbo->GetPackedVBO());
}

void BatchMapper::SetFixedBounds(const double bounds[6])
{
  // Only x decides: 1 to -1 turns the preset off.
  fixed = bounds[0] <= bounds[1];
  std::copy(bounds, bounds + 6, fixedBounds);
  this->Modified();
}

void BatchMapper::ComputeBounds()
{
  if (!fixed) {
    vtkOpenGLPolyDataMapper::ComputeBounds();
    return;
  }
  std::copy(fixedBounds, fixedBounds + 6, this->Bounds);
}

void BatchMapper::Upload(vtkRenderer* ren, vtkActor* act)
{
  // Normally set by the draw; the buffer update reads it.
  this->CurrentInput = this->GetInput();
  if (this->CurrentInput && this->CurrentInput->GetPoints())
    this->UpdateBufferObjects(ren, act);
}

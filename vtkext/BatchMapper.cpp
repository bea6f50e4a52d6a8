#include "vtkext/BatchMapper.h"

#include <vector>

#include <vtkObjectFactory.h>
#include <vtkOpenGLVertexBufferObject.h>
#include <vtkOpenGLVertexBufferObjectGroup.h>

vtkStandardNewMacro(BatchMapper);

void BatchMapper::BuildBufferObjects(vtkRenderer* ren, vtkActor* act)
{
  vtkOpenGLPolyDataMapper::BuildBufferObjects(ren, act);
  for (const char* attribute : {"vertexMC", "normalMC", "scalarColor"})
    if (vtkOpenGLVertexBufferObject* vbo = this->VBOs->GetVBO(attribute))
      std::vector<float>().swap(vbo->GetPackedVBO());
}

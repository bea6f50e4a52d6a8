#ifndef SHOALMARK_VTKEXT_BATCHMAPPER_H
#define SHOALMARK_VTKEXT_BATCHMAPPER_H

#include <vtkOpenGLPolyDataMapper.h>

// VTK's OpenGL poly data mapper, but for the copy of the vertex data it packs
// for the upload and keeps: once uploaded, a scene's batches would hold it a
// second time in main memory (some 80 MB for 20,000 fish). A later upload
// packs it anew.
//
// VTK internal relied on: the protected buffer group VBOs of
// vtkOpenGLPolyDataMapper and the packed copy each of its buffers keeps
// (vtkOpenGLVertexBufferObject::GetPackedVBO), VTK 9.1.
class BatchMapper : public vtkOpenGLPolyDataMapper
{
public:
  static BatchMapper* New();
  vtkTypeMacro(BatchMapper, vtkOpenGLPolyDataMapper);

  // Bounds the mapper reports whatever its input holds (several mappers
  // drawing the same things at different detail, some of them still empty,
  // then count alike in a view's bounds); an uninitialised box (min above
  // max) makes it report its input's bounds again.
  void SetFixedBounds(const double bounds[6]);

protected:
  BatchMapper() = default;
  ~BatchMapper() override = default;
  void BuildBufferObjects(vtkRenderer* ren, vtkActor* act) override;
  void ComputeBounds() override;

private:
  bool fixed = false;
  double fixedBounds[6] = {1, -1, 1, -1, 1, -1};

  BatchMapper(const BatchMapper&) = delete;
  void operator=(const BatchMapper&) = delete;
};

#endif

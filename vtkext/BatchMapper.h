#ifndef SHOALMARK_VTKEXT_BATCHMAPPER_H
#define SHOALMARK_VTKEXT_BATCHMAPPER_H

#include <vtkOpenGLPolyDataMapper.h>

// VTK's OpenGL poly data mapper, but for the copy of the vertex data it packs
// for the upload and keeps: once uploaded, a scene's batches would hold it a
// second time in main memory (some 80 MB for 20,000 fish). A later upload
// packs it anew.
//
// VTK internals relied on: the protected buffer group VBOs of
// vtkOpenGLPolyDataMapper and the packed copy each of its buffers keeps
// (vtkOpenGLVertexBufferObject::GetPackedVBO), and for Upload the protected
// CurrentInput and UpdateBufferObjects, which the draw calls itself, VTK 9.1.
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

  // Packs and uploads the vertex and index buffers for drawing through `act`
  // in `ren` now, as the next draw would (which then finds them built), so
  // that the buffers of meshes built on other threads are handed over one
  // by one while the rest are still being built. The render window's
  // context must be current (as it is from a renderer's StartEvent on).
  void Upload(vtkRenderer* ren, vtkActor* act);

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

#ifndef SHOALMARK_VTKEXT_VERTEXBUFFERCACHERELEASE_H
#define SHOALMARK_VTKEXT_VERTEXBUFFERCACHERELEASE_H

class vtkRenderWindow;

// Lets go of every entry of a render window's vertex buffer cache at once.
//
// VTK's buffer cache finds a buffer to forget by walking all of them, so
// dropping the n buffers of a scene one by one costs n^2/2 steps: minutes
// for 20,000 fish. Letting go of every entry at once (exactly what each
// removal does for its own entry: release the array, detach the buffer)
// makes discarding a scene linear. The buffers themselves live on with their
// mappers and are no longer shared, which only the props being thrown away
// would notice.
//
// VTK internal relied on: the protected map MappedVBOs of
// vtkOpenGLVertexBufferObjectCache (VTK 9.1), reached through a subclass;
// VTK offers no public call that empties the cache.
class VertexBufferCacheRelease
{
public:
  // Does nothing for a window that is not an OpenGL window or has no cache.
  static void ForgetAll(vtkRenderWindow* window);
};

#endif

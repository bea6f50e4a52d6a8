/*
 * Empties a window's buffer cache by swapping its map out, then detaching each buffer and
 * releasing each array.
 */
#include "vtkext/VertexBufferCacheRelease.h"

#include <vtkDataArray.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLVertexBufferObject.h>
#include <vtkOpenGLVertexBufferObjectCache.h>

namespace {

class CacheAccess : public vtkOpenGLVertexBufferObjectCache
{
public:
  static void ForgetAll(vtkOpenGLVertexBufferObjectCache* cache)
  {
    VBOMap entries;
    // Naming the protected member through CacheAccess satisfies the access check, yet the
    // pointer's type belongs to the base, so no downcast is needed.
    entries.swap(cache->*(&CacheAccess::MappedVBOs));
    for (auto& entry : entries) {
      entry.second->SetCache(nullptr);
      // May destroy the array; its key is not used again.
      entry.first->UnRegister(cache);
    }
  }
};

} // namespace

void VertexBufferCacheRelease::ForgetAll(vtkRenderWindow* window)
{
  if (auto* openGL = vtkOpenGLRenderWindow::SafeDownCast(window))
    if (vtkOpenGLVertexBufferObjectCache* cache = openGL->GetVBOCache())
      CacheAccess::ForgetAll(cache);
}

#ifndef SHOALMARK_VTKEXT_OFFSCREENCONTEXT_H
#define SHOALMARK_VTKEXT_OFFSCREENCONTEXT_H

#include <string>

class vtkCallbackCommand;
class vtkGenericOpenGLRenderWindow;
class vtkObject;

// Lets a VTK render window draw without any display: an OpenGL context of
// Mesa's EGL on its surfaceless platform (software rendering, llvmpipe),
// drawing into a pixel buffer of the window's size. Debian's VTK 9.1 is built
// for X only, so the context is made here and handed to VTK's generic window,
// which draws into whatever context is current. Public API only: EGL's, and
// vtkGenericOpenGLRenderWindow's hooks for a context made outside VTK.
class OffscreenContext
{
public:
  // No EGL, no surfaceless platform, or no context could be made.
  class UnavailableException
  {
  public:
    explicit UnavailableException(std::string why) : why(std::move(why)) {}
    const std::string& reason() const { return why; }

  private:
    std::string why;
  };

  // Sets `window` up to draw into a new context, `width` x `height` pixels.
  OffscreenContext(vtkGenericOpenGLRenderWindow* window, int width, int height);
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  // A new pixel buffer of this size for the window.
  void Resize(int width, int height);

private:
  static void MakeCurrent(vtkObject*, unsigned long, void* self, void*);
  static void IsCurrent(vtkObject*, unsigned long, void* self, void* answer);
  static void SupportsOpenGL(vtkObject*, unsigned long, void* self, void* answer);
  static void Error(vtkObject*, unsigned long, void*, void* text);
  void CreateSurface(int width, int height);

  vtkGenericOpenGLRenderWindow* window;
  void* display = nullptr;
  void* config = nullptr;
  void* context = nullptr;
  void* surface = nullptr;
  vtkCallbackCommand* makeCurrent = nullptr;
  vtkCallbackCommand* isCurrent = nullptr;
  vtkCallbackCommand* supportsOpenGL = nullptr;
  vtkCallbackCommand* errors = nullptr;
};

#endif

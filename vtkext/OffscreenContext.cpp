/*
 * Gives a VTK generic render window an EGL context and pixel buffer to draw into, with no display
 * server. The constructor opens the display, picks a configuration, makes the context and the
 * buffer, and only then hooks into the window and initialises it. From there on VTK asks through
 * events for the context to be made current or whether it is, and static callbacks answer from the
 * handles kept in the object. The window is not owned and must outlive this object, whose
 * destructor still uses it.
 */
#include "vtkext/OffscreenContext.h"

// Only the surfaceless platform is used: keep X11 headers out.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkObject.h>

#include <cstring>
#include <iostream>

namespace {
EGLDisplay Display(void* d)
{
  return static_cast<EGLDisplay>(d);
}
} // namespace

OffscreenContext::OffscreenContext(vtkGenericOpenGLRenderWindow* window, int width, int height)
    : window(window)
{
  // An extension function, so it is looked up at run time instead of being linked.
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay)
    throw UnavailableException("EGL offers no platform displays");
  EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor))
    throw UnavailableException("Mesa's surfaceless EGL platform is not available");
  display = dpy;
  // Pairs of name and value, ended by EGL_NONE. The sizes are minimums: a configuration with more
  // depth bits also matches.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_DEPTH_SIZE,
                                     24,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,
                                     EGL_NONE};
  EGLConfig chosen = nullptr;
  EGLint count = 0;
  // eglChooseConfig can succeed and still match nothing, hence the test of count. The API must be
  // bound before the context is made, since EGL otherwise assumes OpenGL ES.
  if (!eglChooseConfig(dpy, configAttributes, &chosen, 1, &count) || count < 1 ||
      !eglBindAPI(EGL_OPENGL_API)) {
    // A constructor that throws never gets its destructor run, so the display is closed here.
    eglTerminate(dpy);
    throw UnavailableException("EGL has no OpenGL configuration with a pixel buffer");
  }
  config = chosen;
  // VTK needs OpenGL 3.2 core or later.
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      2,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, chosen, EGL_NO_CONTEXT, contextAttributes);
  if (ctx == EGL_NO_CONTEXT) {
    eglTerminate(dpy);
    throw UnavailableException("EGL could not make an OpenGL 3.2 context");
  }
  context = ctx;
  // Relies on display, config and context being stored already, and leaves the context current.
  CreateSurface(width, height);

  makeCurrent = vtkCallbackCommand::New();
  makeCurrent->SetCallback(&OffscreenContext::MakeCurrent);
  // The callbacks get this object's address, so it must stay in place while they are registered;
  // copying is deleted.
  makeCurrent->SetClientData(this);
  window->AddObserver(vtkCommand::WindowMakeCurrentEvent, makeCurrent);
  isCurrent = vtkCallbackCommand::New();
  isCurrent->SetCallback(&OffscreenContext::IsCurrent);
  isCurrent->SetClientData(this);
  window->AddObserver(vtkCommand::WindowIsCurrentEvent, isCurrent);
  supportsOpenGL = vtkCallbackCommand::New();
  supportsOpenGL->SetCallback(&OffscreenContext::SupportsOpenGL);
  supportsOpenGL->SetClientData(this);
  window->AddObserver(vtkCommand::WindowSupportsOpenGLEvent, supportsOpenGL);

  window->SetSize(width, height);
  window->SetOffScreenRendering(1);
  // The generic window skips rendering until it is told that it is ready.
  window->SetReadyForRendering(true);
  eglMakeCurrent(dpy, surface, surface, ctx);
  // GLEW also asks for the X display behind GLX, of which there is none: the
  // window then reports "GLEW could not be initialized" at every start,
  // although the OpenGL functions are loaded and drawing works. Its other
  // errors go to standard error as VTK would print them.
  errors = vtkCallbackCommand::New();
  errors->SetCallback(&OffscreenContext::Error);
  window->AddObserver(vtkCommand::ErrorEvent, errors);
  // Comes last: it loads the OpenGL functions from the current context and may already raise the
  // events and errors observed above.
  window->InitializeFromCurrentContext();
}

OffscreenContext::~OffscreenContext()
{
  // The observers go first, so that the window cannot call back into an object whose context is
  // being torn down.
  window->RemoveObserver(makeCurrent);
  window->RemoveObserver(isCurrent);
  window->RemoveObserver(supportsOpenGL);
  window->RemoveObserver(errors);
  errors->Delete();
  makeCurrent->Delete();
  isCurrent->Delete();
  supportsOpenGL->Delete();
  EGLDisplay dpy = Display(display);
  // EGL puts off destroying a context or surface that is still current, so both are released
  // beforehand.
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface)
    eglDestroySurface(dpy, static_cast<EGLSurface>(surface));
  eglDestroyContext(dpy, static_cast<EGLContext>(context));
  eglTerminate(dpy);
}

// A pixel buffer has a fixed size, so a new size means a new buffer. The context is kept, and with
// it the textures, buffers and programs VTK has made.
void OffscreenContext::CreateSurface(int width, int height)
{
  EGLDisplay dpy = Display(display);
  if (surface) {
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(dpy, static_cast<EGLSurface>(surface));
    // Cleared at once, so that if the next buffer cannot be made the destructor does not destroy
    // this one a second time.
    surface = nullptr;
  }
  // Sizes below 1 are raised to 1: a request for 0 x 600 makes a buffer of 1 x 600.
  const EGLint attributes[] = {EGL_WIDTH, width > 0 ? width : 1, EGL_HEIGHT,
                               height > 0 ? height : 1, EGL_NONE};
  EGLSurface s = eglCreatePbufferSurface(dpy, static_cast<EGLConfig>(config), attributes);
  if (s == EGL_NO_SURFACE)
    throw UnavailableException("EGL could not make a pixel buffer of that size");
  surface = s;
  eglMakeCurrent(dpy, s, s, static_cast<EGLContext>(context));
}

void OffscreenContext::Resize(int width, int height)
{
  // The buffer comes first: if it cannot be made, the exception leaves before the window is told
  // the new size.
  CreateSurface(width, height);
  window->SetSize(width, height);
}

void OffscreenContext::MakeCurrent(vtkObject*, unsigned long, void* self, void*)
{
  auto* me = static_cast<OffscreenContext*>(self);
  eglMakeCurrent(Display(me->display), static_cast<EGLSurface>(me->surface),
                 static_cast<EGLSurface>(me->surface), static_cast<EGLContext>(me->context));
}

void OffscreenContext::IsCurrent(vtkObject*, unsigned long, void* self, void* answer)
{
  // Only the context is compared, not the surface; the answer goes back through VTK's bool
  // pointer.
  auto* me = static_cast<OffscreenContext*>(self);
  *static_cast<bool*>(answer) = eglGetCurrentContext() == static_cast<EGLContext>(me->context);
}

void OffscreenContext::SupportsOpenGL(vtkObject*, unsigned long, void*, void* answer)
{
  *static_cast<int*>(answer) = 1;
}

void OffscreenContext::Error(vtkObject*, unsigned long, void*, void* text)
{
  // VTK does not print an error that has an observer, so each message not filtered out here has to
  // be printed or it would be lost.
  const char* message = static_cast<const char*>(text);
  if (message && !std::strstr(message, "GLEW could not be initialized"))
    std::cerr << message;
}

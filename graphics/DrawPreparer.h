#ifndef SHOALMARK_GRAPHICS_DRAWPREPARER_H
#define SHOALMARK_GRAPHICS_DRAWPREPARER_H

#include <vector>

#include <vtkNew.h>

class vtkActor;
class vtkRenderWindow;
class vtkRenderer;

// Gets actors ready to be drawn before the frame that shows them.
//
// The first draw of an actor does most of its drawing work once: its mapper
// uploads the surface, maps the colours and builds its shader program; later
// frames reuse all of it. Prepare() does that work for a batch of actors by
// drawing them through a renderer of its own that covers no pixel of the
// window, while the renderer that shows the scene sits the frame out and the
// window shows no new frame. The mappers keep what they built (VTK rebuilds
// only what the shown renderer would need differently), so the shown frame
// later draws them at the cost of any later frame. Used while the rest of a
// scene is still being built on other threads.
//
// Lives on the GUI thread, for the duration of one build: it joins the window
// when made and leaves it when destroyed. The actors are neither owned nor
// kept between calls.
class DrawPreparer
{
public:
  DrawPreparer(vtkRenderWindow* window, vtkRenderer* shown);
  ~DrawPreparer();
  DrawPreparer(const DrawPreparer&) = delete;
  DrawPreparer& operator=(const DrawPreparer&) = delete;

  // Whether the window can draw now (a hosted window cannot before its widget
  // is first shown); Prepare does nothing while it cannot.
  static bool CanDraw(vtkRenderWindow* window);

  // Draws the actors once, unseen. They must not be in this preparer already.
  void Prepare(const std::vector<vtkActor*>& actors);

private:
  vtkRenderWindow* window;
  vtkRenderer* shown;
  vtkNew<vtkRenderer> stage;
};

#endif

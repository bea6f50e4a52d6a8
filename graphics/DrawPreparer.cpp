#include "graphics/DrawPreparer.h"

#include <vtkActor.h>
#include <vtkCullerCollection.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

DrawPreparer::DrawPreparer(vtkRenderWindow* window, vtkRenderer* shown)
    : window(window), shown(shown)
{
  // No pixel, no erasing, no picking: the stage is never seen. Without its
  // cullers every actor handed over is drawn, wherever its camera looks.
  stage->SetViewport(0.0, 0.0, 0.0, 0.0);
  stage->EraseOff();
  stage->InteractiveOff();
  stage->GetCullers()->RemoveAllItems();
  stage->SetLayer(shown->GetLayer());
  window->AddRenderer(stage);
}

DrawPreparer::~DrawPreparer()
{
  // Empty by now: leaving the window releases nothing of the actors.
  window->RemoveRenderer(stage);
}

bool DrawPreparer::CanDraw(vtkRenderWindow* window)
{
  auto* hosted = vtkGenericOpenGLRenderWindow::SafeDownCast(window);
  return !hosted || hosted->GetReadyForRendering();
}

void DrawPreparer::Prepare(const std::vector<vtkActor*>& actors)
{
  if (actors.empty() || !CanDraw(window))
    return;
  // Straight into the stage's props: the renderer's own add and remove would
  // search the props one by one and, on removal, release what was just built.
  vtkPropCollection* props = stage->GetViewProps();
  for (vtkActor* actor : actors) {
    props->AddItem(actor);
    actor->AddConsumer(stage);
  }
  // Without swapping, the window neither copies its unchanged image out nor
  // asks its widget to repaint, and the GUI thread does not wait for the
  // rasteriser to finish that copy while the building threads hold the cores.
  const vtkTypeBool draws = shown->GetDraw();
  const vtkTypeBool swaps = window->GetSwapBuffers();
  shown->DrawOff();
  window->SwapBuffersOff();
  window->Render();
  window->SetSwapBuffers(swaps);
  shown->SetDraw(draws);
  for (vtkActor* actor : actors)
    actor->RemoveConsumer(stage);
  props->RemoveAllItems();
}

/*
 * Sets up the VTK renderer, window, interactor and picker behind one Qt widget, as a single
 * instance for the whole program. Create makes it, GetMe finds it and Delete ends it, after which
 * Create works again. The constructor's order matters, as the window must be wired up before its
 * widget is requested.
 */
#include "graphics/Renderer.h"

#include <iostream>
#include <thread>

#include <vtkCellPicker.h>
#include <vtkFloatArray.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "graphics/RenderWidgetLayer.h"

Renderer* Renderer::instance = nullptr;
float Renderer::default_height = 5.0f;

// Returns null when an instance already exists, not that instance; GetMe gives the existing one.
// `frame` may be null.
Renderer* Renderer::Create(QWidget* frame)
{
  if (instance)
    return nullptr;
  std::cout << "creating new renderer now" << std::endl;
  instance = new Renderer(frame);
  std::cout << "done" << std::endl;
  return instance;
}

Renderer* Renderer::GetMe()
{
  return instance;
}

void Renderer::Delete()
{
  Renderer* old = instance;
  // Cleared before the delete, so GetMe returns null while the destructor runs. Without an
  // instance the call does nothing.
  instance = nullptr;
  delete old;
}

Renderer::Renderer(QWidget* frame)
  : QWidget(nullptr)
{
  // VTK's New asks the object factories registered so far which class to make, so this must come
  // before the objects below.
  RenderWidgetLayer::RegisterFactories();

  ren = vtkRenderer::New();
  renwin = vtkRenderWindow::New();
  iren = vtkRenderWindowInteractor::New();

  vtkCellPicker* picker = vtkCellPicker::New();
  ppick = picker;
  iren->SetPicker(ppick);
  iren->LightFollowCameraOff();

  std::cout << "now building vtkwdiget" << std::endl;
  RenderWidgetLayer::SetNextParent(frame);

  renwin->AddRenderer(ren);
  renwin->SetInteractor(iren);

  vtkwidget = RenderWidgetLayer::WidgetFor(renwin);
  std::cout << "vtkwidget inited" << std::endl;

  ren->SetBackground(0.1, 0.2, 0.4);
  if (frame)
    frame->repaint();
  std::cout << "renderer background set" << std::endl;

  // There may be no widget for the window; GetWidget then returns null.
  if (vtkwidget)
  {
    std::cout << "vtkwidget is not null" << std::endl;
    vtkwidget->setMinimumSize(300, 300);
  }

  mainglyph = nullptr;
  glyphacts = nullptr;
  glyphnum = -1;
  paramnum = -1;
  maxrad = -1.0f;
  grid = nullptr;
  std::cout << "grid initialized" << std::endl;
  std::cout << "renderer constructor done" << std::endl;
}

Renderer::~Renderer()
{
  std::cout << "delete renderer" << std::endl;
  // The interactor lets go of the picker first; each Delete then gives back the reference its New
  // in the constructor made.
  iren->SetPicker(nullptr);
  ppick->Delete();
  iren->Delete();
  ren->Delete();
  renwin->Delete();
}

QWidget* Renderer::GetWidget()
{
  return vtkwidget;
}

Grid* Renderer::GetGrid()
{
  return grid;
}

GlyphWrapper* Renderer::GetGlyph(int i) const
{
  // A count of -1, as the constructor sets it, rejects every index.
  if (!mainglyph || i < 0 || i >= glyphnum)
    return nullptr;
  return mainglyph[i];
}

int Renderer::GetEffectiveBuildThreads() const
{
  if (buildThreads > 0)
    return buildThreads;
  const unsigned hw = std::thread::hardware_concurrency();
  // The standard lets hardware_concurrency return 0 when the number is unknown; one thread is used
  // then.
  return hw ? static_cast<int>(hw) : 1;
}

void Renderer::Render(Settings*)
{
}

std::vector<int> Renderer::FindWinners(vtkFloatArray*, vtkFloatArray*, int, bool, int)
{
  return {};
}

std::vector<int> Renderer::FindWinnersSequential(vtkFloatArray*, vtkFloatArray*, int, bool)
{
  return {};
}

void Renderer::init_single_glyphs(Settings*) {}
void Renderer::init_multi_glyphs(Settings*) {}
void Renderer::renderExternData(Settings*) {}
void Renderer::set_som_positions(Settings*) {}
void Renderer::CheckRecord(Settings*) {}
void Renderer::ClearScene() {}
void Renderer::BuildSurfaces() {}

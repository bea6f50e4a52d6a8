// vtkext/: extensions of VTK and of the window system that know nothing of
// fish or maps (the fish's mapper, this render-widget layer, the offscreen
// context, the terrain interaction style); each says which VTK internal it needs.
#ifndef SHOALMARK_VTKEXT_RENDERWIDGETLAYER_H
#define SHOALMARK_VTKEXT_RENDERWIDGETLAYER_H

class QWidget;
class vtkRenderWindow;

// Hosts VTK render windows in Qt widgets (QVTKOpenGLNativeWidget).
//
// Once the factories are registered, every vtkRenderWindow::New() returns a
// vtkGenericOpenGLRenderWindow that already sits in its own
// QVTKOpenGLNativeWidget, and vtkRenderWindowInteractor::New() returns a
// QVTKInteractor. The widget draws the window's scene whenever it is shown or
// repainted and hands mouse and key events to whatever interactor the window
// has at that moment (its style included).
//
// The widget's parent is the one given by SetNextParent. Either order works:
//   SetNextParent(frame); win = vtkRenderWindow::New();   or
//   win = vtkRenderWindow::New(); SetNextParent(frame);
// In the second form the parent goes to the most recently created window, as
// long as its widget has no parent yet and has never been shown. A widget
// made without a parent belongs to the caller (delete it through WidgetFor).
// The widget keeps a reference to its window, so the window lives at least as
// long as its widget. All calls belong to the GUI thread; widgets are only
// made while a QApplication exists.
class RenderWidgetLayer
{
public:
  // make vtkRenderWindow::New() / vtkRenderWindowInteractor::New() return
  // vtkGenericOpenGLRenderWindow / QVTKInteractor (idempotent)
  static void RegisterFactories();
  // the parent widget the next vtkRenderWindow's hosting QVTKOpenGLNativeWidget gets
  static void SetNextParent(QWidget* parent);
  // the QVTKOpenGLNativeWidget hosting this render window (null if none)
  static QWidget* WidgetFor(vtkRenderWindow* window);
};

#endif

#include "vtkext/RenderWidgetLayer.h"

#include <map>

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QVTKInteractor.h>
#include <QVTKOpenGLNativeWidget.h>
#include <QWidget>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkSmartPointer.h>
#include <vtkVersion.h>

namespace
{

// Hands events to the window's interactor even when nobody initialised it:
// an interactor that is not enabled drops every event. Initialising a
// QVTKInteractor only enables it.
class HostWidget : public QVTKOpenGLNativeWidget
{
public:
  using QVTKOpenGLNativeWidget::QVTKOpenGLNativeWidget;

protected:
  bool event(QEvent* event) override
  {
    QVTKInteractor* iren =
      RenderWindow ? QVTKInteractor::SafeDownCast(RenderWindow->GetInteractor()) : nullptr;
    if (iren && !iren->GetInitialized())
      iren->Initialize();
    return QVTKOpenGLNativeWidget::event(event);
  }
};

struct HostRegistry
{
  std::map<vtkRenderWindow*, QPointer<QVTKOpenGLNativeWidget>> hosts;
  QPointer<QWidget> nextParent;
  bool nextParentGiven = false;
  // The last widget made before its parent was known; SetNextParent adopts it.
  QPointer<QVTKOpenGLNativeWidget> waitingForParent;
};

HostRegistry& Registry()
{
  static HostRegistry registry;
  return registry;
}

void ForgetWindow(vtkObject* caller, unsigned long, void*, void*)
{
  Registry().hosts.erase(static_cast<vtkRenderWindow*>(caller));
}

void Host(vtkGenericOpenGLRenderWindow* window)
{
  // Widgets need a QApplication; without one the window stays unhosted.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return;

  HostRegistry& registry = Registry();
  QWidget* parent = registry.nextParentGiven ? registry.nextParent.data() : nullptr;
  const bool parentKnown = registry.nextParentGiven;
  registry.nextParentGiven = false;
  registry.nextParent = nullptr;

  auto* widget = new HostWidget(parent);
  widget->setRenderWindow(window);
  registry.hosts[window] = widget;
  registry.waitingForParent = parentKnown ? nullptr : widget;

  QObject::connect(widget, &QObject::destroyed, [window]() {
    auto& hosts = Registry().hosts;
    auto it = hosts.find(window);
    // The window may have gone first (DeleteEvent) and its address been reused.
    if (it != hosts.end() && it->second.isNull())
      hosts.erase(it);
  });

  vtkNew<vtkCallbackCommand> forget;
  forget->SetCallback(ForgetWindow);
  window->AddObserver(vtkCommand::DeleteEvent, forget);
}

vtkObject* CreateHostedWindow()
{
  vtkGenericOpenGLRenderWindow* window = vtkGenericOpenGLRenderWindow::New();
  Host(window);
  return window;
}

vtkObject* CreateQtInteractor()
{
  return QVTKInteractor::New();
}

class RenderWidgetFactory : public vtkObjectFactory
{
public:
  static RenderWidgetFactory* New();
  vtkTypeMacro(RenderWidgetFactory, vtkObjectFactory);

  const char* GetVTKSourceVersion() override { return VTK_SOURCE_VERSION; }
  const char* GetDescription() override { return "ShoalMark Qt render-widget layer"; }

protected:
  RenderWidgetFactory()
  {
    RegisterOverride("vtkRenderWindow", "vtkGenericOpenGLRenderWindow",
      "render window hosted in a QVTKOpenGLNativeWidget", 1, CreateHostedWindow);
    RegisterOverride("vtkRenderWindowInteractor", "QVTKInteractor",
      "interactor fed by the Qt widget", 1, CreateQtInteractor);
  }

private:
  RenderWidgetFactory(const RenderWidgetFactory&) = delete;
  void operator=(const RenderWidgetFactory&) = delete;
};

vtkStandardNewMacro(RenderWidgetFactory);

} // namespace

void RenderWidgetLayer::RegisterFactories()
{
  static bool registered = false;
  if (registered)
    return;
  registered = true;

  vtkNew<RenderWidgetFactory> factory;
  // The OpenGL and UI modules registered their own overrides at start-up, and
  // the first enabled override wins: switch theirs off for these two classes.
  vtkObjectFactory::SetAllEnableFlags(0, "vtkRenderWindow");
  vtkObjectFactory::SetAllEnableFlags(0, "vtkRenderWindowInteractor");
  vtkObjectFactory::RegisterFactory(factory);
}

void RenderWidgetLayer::SetNextParent(QWidget* parent)
{
  HostRegistry& registry = Registry();
  QVTKOpenGLNativeWidget* waiting = registry.waitingForParent.data();
  registry.waitingForParent = nullptr;
  if (waiting && !waiting->parentWidget() && !waiting->testAttribute(Qt::WA_WState_Created))
  {
    if (parent)
      waiting->setParent(parent);
    return;
  }
  registry.nextParent = parent;
  registry.nextParentGiven = true;
}

QWidget* RenderWidgetLayer::WidgetFor(vtkRenderWindow* window)
{
  auto& hosts = Registry().hosts;
  auto it = hosts.find(window);
  if (it == hosts.end() || it->second.isNull())
    return nullptr;
  // Someone may have given the widget another window since.
  if (it->second->renderWindow() != window)
    return nullptr;
  return it->second.data();
}

#ifndef SHOALMARK_GUI_RENDERFLOW_H
#define SHOALMARK_GUI_RENDERFLOW_H

#include <QObject>

#include <vtkFloatArray.h>
#include <vtkWeakPointer.h>

#include <utility>
#include <vector>

class QWidget;
class Settings;

// One render of a settings record as the user asks for it: a scene of more
// tuples than the record's fish budget asks first (every tuple, a sample, or
// nothing), a render of more than 1,000 fish shows its progress with Cancel,
// and a render the renderer refuses says why. Data whose components the map
// names otherwise ask before anything is rendered. The questions, the progress and
// the messages come up over the widget given at construction.
class RenderFlow : public QObject
{
  Q_OBJECT
public:
  explicit RenderFlow(QWidget* dialogParent);

  // Renders the record with the renderer singleton; false when nothing was
  // rendered (no renderer, a refusal, or Cancel: the scene shown stays).
  bool Run(Settings* record);

signals:
  // After each render: the "Visualization" page is the one to show.
  void Rendered();

private:
  // A scene of data on a map whose components are named otherwise asks
  // first (default Cancel); once rendered anyway, that map and data ask no more.
  bool MapAndDataAgree(Settings* record);

  QWidget* dialogParent;
  std::vector<std::pair<vtkWeakPointer<vtkFloatArray>, vtkWeakPointer<vtkFloatArray>>>
      renderedAnyway;
};

#endif

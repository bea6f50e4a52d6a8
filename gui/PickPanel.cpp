#include "gui/PickPanel.h"

#include <QFontDatabase>

#include "scene/PickReport.h"
#include "scene/Renderer.h"

PickPanel::PickPanel(Renderer* renderer_, QWidget* parent)
    : QPlainTextEdit(parent), renderer(renderer_)
{
  setObjectName(QStringLiteral("pick panel"));
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Clicks in the view are for the view: the panel takes focus only when clicked.
  setFocusPolicy(Qt::ClickFocus);
  setFixedWidth(270);
  setToolTip(QStringLiteral(
      "What the last click in the view picked: a fish's data set, tuple, node and values (the\n"
      "mapped ones marked with their parameter), or a terrain point's node. Escape clears it."));
  if (renderer)
    connect(renderer, &Renderer::PickChanged, this, &PickPanel::Refresh);
  Refresh();
}

QString PickPanel::Guide()
{
  return QStringLiteral(
      "\n\nEach fish is a data tuple (or a map node's prototype) over the node that wins it. The "
      "legend at the top left says which component moves which part of the fish; the colour bar "
      "names what the terrain shows. Help, Quick guide (F1) explains the picture.");
}

void PickPanel::Refresh()
{
  const std::string text = renderer ? renderer->DescribePick() : PickReport::Hint();
  setPlainText(QString::fromStdString(text) + (text == PickReport::Hint() ? Guide() : QString()));
  // On the screen now, rather than with the view's next frame, which a large
  // scene takes half a second to draw.
  if (isVisible())
    repaint();
}

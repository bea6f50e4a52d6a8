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
  if (renderer)
    connect(renderer, &Renderer::PickChanged, this, &PickPanel::Refresh);
  Refresh();
}

void PickPanel::Refresh()
{
  const std::string text = renderer ? renderer->DescribePick() : PickReport::Hint();
  setPlainText(QString::fromStdString(text));
  // On the screen now, rather than with the view's next frame, which a large
  // scene takes half a second to draw.
  if (isVisible())
    repaint();
}

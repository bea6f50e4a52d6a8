#ifndef SHOALMARK_GUI_PICKPANEL_H
#define SHOALMARK_GUI_PICKPANEL_H

#include <QPlainTextEdit>

class Renderer;

// Beside the render view: what the last click in the view picked (a fish's
// data set, tuple, node and values, or a terrain point's node), as text that
// can be selected and copied; a short hint and how to read the picture while
// nothing is picked.
class PickPanel : public QPlainTextEdit
{
  Q_OBJECT
public:
  PickPanel(Renderer* renderer, QWidget* parent = nullptr);

  // What the panel adds below the hint while nothing is picked: how to read the picture.
  static QString Guide();

public slots:
  // Shows the renderer's current pick.
  void Refresh();

private:
  Renderer* renderer;
};

#endif

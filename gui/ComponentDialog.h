#ifndef SHOALMARK_GUI_COMPONENTDIALOG_H
#define SHOALMARK_GUI_COMPONENTDIALOG_H

#include <QDialog>

class QListWidget;
class Settings;

// Chooses the SOM component that the component-plane terrain shows.
class ComponentDialog : public QDialog
{
  Q_OBJECT
public:
  ComponentDialog(QWidget* parent, Settings* set);

public slots:
  void acceptInput();

private:
  QListWidget* list = nullptr;
  Settings* set = nullptr;
};

#endif

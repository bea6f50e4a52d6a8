#ifndef SHOALMARK_GUI_HELPWINDOW_H
#define SHOALMARK_GUI_HELPWINDOW_H

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTextBrowser;

// A window of the Help menu: markdown screens shown one at a time, with Back
// and Next when there are several. Images named in the text ("examples/fishT.png")
// come from the help resource. It stays open beside the main window.
class HelpWindow : public QDialog
{
  Q_OBJECT
public:
  HelpWindow(QWidget* parent, const QString& title, const QStringList& screens);

  QTextBrowser* GetBrowser() const { return browser; }
  QPushButton* GetBackButton() const { return back; }
  QPushButton* GetNextButton() const { return next; }
  int GetScreen() const { return screen; }
  int GetNumberOfScreens() const { return static_cast<int>(screens.size()); }
  // Shows screen i (clamped to the screens there are).
  void ShowScreen(int i);

private:
  QStringList screens;
  int screen = 0;
  QTextBrowser* browser = nullptr;
  QPushButton* back = nullptr;
  QPushButton* next = nullptr;
  QLabel* position = nullptr;
};

#endif

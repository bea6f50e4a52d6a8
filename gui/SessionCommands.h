#ifndef SHOALMARK_GUI_SESSIONCOMMANDS_H
#define SHOALMARK_GUI_SESSIONCOMMANDS_H

#include <QObject>
#include <QString>

class GuiDataTables;
class GuiVisSetup;
class QAction;
class QLabel;
class QTabWidget;
class QWidget;
class Renderer;

// The window's session commands: "Save session...", "Open session..." and
// "Open last session". A session keeps the data sets (by their files), every
// settings record, the page and the camera in one JSON file; the one saved or
// opened last is offered at the next start. Dialogs and messages come up over
// the window; each data set a session brings back is announced by DataSetAdded.
class SessionCommands : public QObject
{
  Q_OBJECT
public:
  SessionCommands(QWidget* window, Renderer* renderer, GuiDataTables* tables, GuiVisSetup* setup,
                  QTabWidget* tabs);

  // Offers the last session, while its file is there, in the menu entry and
  // in the bar above the pages (whose label names it); both follow every
  // session saved or opened from now on.
  void OfferLastSession(QAction* entry, QWidget* bar, QLabel* barText);

  void Save();
  void Open();
  void OpenLast();
  // Opens the session in this file as "Open session..." does once the file is chosen.
  void OpenPath(const QString& path) { OpenFile(path); }
  // A file to open as a session: its name ends in ".json", or it is a regular
  // file whose first character other than white space is "{" (no data format
  // starts so).
  static bool LooksLikeSession(const QString& path);

signals:
  void DataSetAdded(QString name);

private:
  // Replaces the data sets and records by the session's (asking first while
  // data sets are loaded); false when nothing was changed.
  bool OpenFile(const QString& path);
  // The session saved or opened last, offered at the next start.
  void Remember(const QString& path);

  QWidget* window;
  Renderer* ren;
  GuiDataTables* tables;
  GuiVisSetup* setup;
  QTabWidget* tabs;
  QAction* lastSession = nullptr;
  QWidget* lastSessionBar = nullptr;
};

#endif

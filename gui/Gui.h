// gui/: the window on top of the libraries: menus, pages, commands, dialogs.
#ifndef SHOALMARK_GUI_GUI_H
#define SHOALMARK_GUI_GUI_H

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class DataSetCommands;
class GuiDataTables;
class HelpWindow;
class GuiVisSetup;
class QFrame;
class QAction;
class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QTabWidget;
class QVBoxLayout;
class Renderer;
class SessionCommands;

// The main window: menus "&File", "&DS", "&View" and "&Help", the pages "Data
// sets", "Mapping" and "Visualization", and the bar that offers the last session. The data set
// and session commands are DataSetCommands' and SessionCommands'; the slots
// here reach them.
class Gui : public QWidget
{
  Q_OBJECT
public:
  Gui(QWidget* parent = nullptr, const char* name = nullptr);
  // Destroys the renderer and the data set store.
  ~Gui() override;

  GuiDataTables* GetTables() const { return tables; }
  GuiVisSetup* GetSetup() const { return setup; }
  QTabWidget* GetTabs() const { return tabs; }
  QMenuBar* GetMenuBar() const { return menu; }

public slots:
  int AddDS();
  int ImportDS();
  void SaveDS();
  void RemoveDS();
  void NormalizeDS();
  // "Train SOM...": a new SOM trained on the selected DATA set, off the GUI
  // thread, with progress and Cancel.
  void TrainSOM();
  // "Export winners...": the winning node of every tuple of a data set on a
  // map (or the hits per node), as CSV.
  void ExportWinners();
  // "Group map nodes...": the nodes of the selected SOM grouped into a
  // cluster set, shown as the cluster plane.
  void GroupMapNodes();
  // "Save view as image...": the render view as PNG, at 1x, 2x or 3x its size.
  void SaveView();
  // "Save session...", "Open session..." and "Open last session": the data
  // sets (by their files), every settings record, the page and the camera,
  // in one JSON file.
  void SaveSession();
  void OpenSession();
  void OpenLastSession();
  void toViz();
  // Files named on the command line: the sessions among them are opened (in
  // order), then the others are added as "Add data set..." adds them, with
  // the same boxes for those that cannot be read.
  void OpenFiles(const QStringList& files);
  // The Help menu's windows, each made once and raised when asked again.
  void ShowQuickGuide();
  void ShowKeyboardAndMouse();
  void ShowFileFormats();
  void ShowAbout();

signals:
  void DataSetAdded(QString name);
  void DataSetAdded();

protected:
  // Closing the window asks as Quit does.
  void closeEvent(QCloseEvent* event) override;

private:
  // True when nothing made here would be lost, or the user quits anyway
  // (the question's default is No).
  bool MayQuit();
  // "&View": the legend, the camera after a re-render, and three views.
  QMenu* BuildViewMenu();
  // "&Help": the quick guide, keys, file formats, "What's this?" and About.
  QMenu* BuildHelpMenu();
  void ShowHelp(QPointer<HelpWindow>& window, const char* name, const QString& title,
                const QStringList& screens);

  GuiDataTables* tables = nullptr;
  GuiVisSetup* setup = nullptr;
  QWidget* vtkwidget = nullptr;
  Renderer* ren = nullptr;
  QFrame* visFrame = nullptr;
  QMenu* file = nullptr;
  QMenu* ds = nullptr;
  QMenu* viewMenu = nullptr;
  QMenu* helpMenu = nullptr;
  QPointer<HelpWindow> guideWindow, keysWindow, formatsWindow, aboutWindow;
  QMenuBar* menu = nullptr;
  QHBoxLayout* vtklayout = nullptr;
  QTabWidget* tabs = nullptr;
  QVBoxLayout* right = nullptr;
  QHBoxLayout* central = nullptr;
  QVBoxLayout* all = nullptr;
  QAction* lastSession = nullptr;
  QWidget* lastSessionBar = nullptr;
  DataSetCommands* dataSets = nullptr;
  SessionCommands* sessions = nullptr;
};

#endif

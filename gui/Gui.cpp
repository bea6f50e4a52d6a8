/*
 * Builds the main window and wires its menus, pages and last-session bar to the objects that do
 * the work. Most slots only forward to DataSetCommands or SessionCommands; saving the view, the
 * help windows and the question before quitting are handled here. A new data set is announced by
 * the command objects, passed on through the window's own DataSetAdded signals, and from there
 * reaches the table and the mapping page. The constructor's order matters, since later objects
 * take pointers to earlier ones. The destructor takes down the renderer and the data set store.
 */
#include "gui/Gui.h"

#include "data/DSContainer.h"
#include "gui/DataSetCommands.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiVisSetup.h"
#include "gui/HelpTexts.h"
#include "gui/HelpWindow.h"
#include "gui/PickPanel.h"
#include "gui/RecentFolders.h"
#include "gui/SessionCommands.h"
#include "gui/UnsavedDataSets.h"
#include "gui/ViewSnapshot.h"
#include "scene/Renderer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <iostream>
#include <utility>

Gui::Gui(QWidget* parent, const char* name) : QWidget(parent)
{
  if (name)
    setObjectName(QString::fromLatin1(name));

  visFrame = new QFrame(this);
  visFrame->setObjectName(QStringLiteral("Vis"));
  visFrame->setFrameShape(QFrame::Panel);
  visFrame->setFrameShadow(QFrame::Sunken);
  visFrame->setLineWidth(2);

  // Comes before the pick panel, the View menu and SessionCommands, which all use ren. The
  // window's own code allows for a null renderer: it then adds no scene widget, and the View
  // menu's renderer entries do nothing.
  ren = Renderer::Create(visFrame);
  std::cout << "begin to create renderer" << std::endl;
  if (ren)
    vtkwidget = ren->GetWidget();
  if (vtkwidget)
    vtkwidget->setWhatsThis(QStringLiteral(
        "The scene: fish over the terrain of the map. Left button: rotate, or click a fish to "
        "pick it; middle: pan; right or the wheel: zoom; \"r\": the whole scene; \"p\": pick "
        "under the pointer; Escape: clear the pick. Help, Keyboard and mouse lists every key."));

  vtklayout = new QHBoxLayout(visFrame);
  vtklayout->setObjectName(QStringLiteral("vtk layout"));
  vtklayout->setContentsMargins(2, 2, 2, 2);
  vtklayout->setSpacing(2);
  // The stretch of 1 gives the scene the spare width; the pick panel beside it has no stretch of
  // its own.
  if (vtkwidget)
    vtklayout->addWidget(vtkwidget, 1);
  vtklayout->addWidget(new PickPanel(ren, visFrame));
  std::cout << "render window done" << std::endl;

  // Both pages are made without a parent; addTab below hands them to the tab widget, which then
  // owns them.
  tables = new GuiDataTables();
  setup = new GuiVisSetup();

  // The two overloads of DataSetAdded have separate jobs: the one with a name adds an entry to the
  // table, the one without refreshes the mapping page's widgets.
  connect(this, QOverload<QString>::of(&Gui::DataSetAdded), tables, &GuiDataTables::AddDS);
  connect(this, QOverload<>::of(&Gui::DataSetAdded), setup, &GuiVisSetup::UpdateWidgets);

  file = new QMenu(this);
  QAction* add = file->addAction(QStringLiteral("Add data set..."));
  add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  connect(add, &QAction::triggered, this, &Gui::AddDS);
  QAction* import = file->addAction(QStringLiteral("Import ML data set..."));
  import->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  connect(import, &QAction::triggered, this, &Gui::ImportDS);
  file->addSeparator();
  QAction* save = file->addAction(QStringLiteral("Save selected data set..."));
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(save, &QAction::triggered, this, &Gui::SaveDS);
  QAction* view = file->addAction(QStringLiteral("Save view as image..."));
  connect(view, &QAction::triggered, this, &Gui::SaveView);
  file->addSeparator();
  QAction* openSession = file->addAction(QStringLiteral("Open session..."));
  openSession->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  connect(openSession, &QAction::triggered, this, &Gui::OpenSession);
  lastSession = file->addAction(QStringLiteral("Open last session"));
  connect(lastSession, &QAction::triggered, this, &Gui::OpenLastSession);
  QAction* saveSession = file->addAction(QStringLiteral("Save session..."));
  saveSession->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  connect(saveSession, &QAction::triggered, this, &Gui::SaveSession);
  file->setToolTipsVisible(true); // the last session's path
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("Quit"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setToolTip(QStringLiteral("Ends ShoalMark; asks first while data sets made here are not saved"));
  // Asks before ending the event loop; answering No leaves the program running.
  connect(quit, &QAction::triggered, this, [this]() {
    if (MayQuit())
      QCoreApplication::quit();
  });

  ds = new QMenu(this);
  QAction* remove = ds->addAction(QStringLiteral("Remove data set from list"));
  remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  connect(remove, &QAction::triggered, this, &Gui::RemoveDS);
  QAction* normalize = ds->addAction(QStringLiteral("Normalize..."));
  normalize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  connect(normalize, &QAction::triggered, this, &Gui::NormalizeDS);
  QAction* train = ds->addAction(QStringLiteral("Train SOM..."));
  connect(train, &QAction::triggered, this, &Gui::TrainSOM);
  QAction* winners = ds->addAction(QStringLiteral("Export winners..."));
  connect(winners, &QAction::triggered, this, &Gui::ExportWinners);
  QAction* group = ds->addAction(QStringLiteral("Group map nodes..."));
  group->setToolTip(QStringLiteral(
      "Groups the nodes of the selected SOM by their prototypes (Ward or k-means) into a\n"
      "cluster set with one value per node, shown at once as the Cluster terrain."));
  connect(group, &QAction::triggered, this, &Gui::GroupMapNodes);
  std::cout << "build menu done" << std::endl;

  // Qt 5 draws no separator line under a menu bar, whatever the style.
  menu = new QMenuBar(this);
  file->setTitle(QStringLiteral("&File"));
  menu->addMenu(file);
  ds->setTitle(QStringLiteral("&DS"));
  menu->addMenu(ds);
  // Reads the renderer's current settings for its check marks, so ren must have been set by now.
  viewMenu = BuildViewMenu();
  menu->addMenu(viewMenu);
  helpMenu = BuildHelpMenu();
  menu->addMenu(helpMenu);
  std::cout << "menus done" << std::endl;

  tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("tabs"));
  tabs->addTab(tables, QStringLiteral("Data sets"));
  tabs->addTab(setup, QStringLiteral("Mapping"));
  connect(setup, &GuiVisSetup::switchToViz, this, &Gui::toViz);
  // The third page, index 2, which toViz selects by number; a page inserted before it means
  // changing toViz as well.
  tabs->addTab(visFrame, QStringLiteral("Visualization"));

  right = new QVBoxLayout();
  right->setObjectName(QStringLiteral("right layout"));
  right->setSpacing(2);
  right->addWidget(tabs, 0);
  central = new QHBoxLayout();
  central->setObjectName(QStringLiteral("central"));
  central->setSpacing(2);
  central->addLayout(right);
  all = new QVBoxLayout(this);
  all->setObjectName(QStringLiteral("all"));
  all->setContentsMargins(2, 2, 2, 2);
  all->setSpacing(2);
  // Set as the layout's menu bar rather than added as a row, so it sits at the top outside the
  // margins set above.
  all->setMenuBar(menu);
  all->addLayout(central);

  // The last session is offered in a bar above the pages, which never stands
  // in the way: no box at start.
  lastSessionBar = new QFrame(this);
  lastSessionBar->setObjectName(QStringLiteral("last session bar"));
  // The member is a plain QWidget pointer, which has no frame shape; the cast holds because the
  // object was made as a QFrame just above.
  static_cast<QFrame*>(lastSessionBar)->setFrameShape(QFrame::StyledPanel);
  auto* barLayout = new QHBoxLayout(lastSessionBar);
  barLayout->setContentsMargins(6, 2, 6, 2);
  auto* barText = new QLabel(lastSessionBar);
  barText->setObjectName(QStringLiteral("last session label"));
  barText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  barLayout->addWidget(barText, 1);
  auto* barOpen = new QPushButton(QStringLiteral("Open"), lastSessionBar);
  barOpen->setObjectName(QStringLiteral("open last session button"));
  barOpen->setToolTip(QStringLiteral("Opens the last session: its data sets, settings and view"));
  connect(barOpen, &QPushButton::clicked, this, &Gui::OpenLastSession);
  barLayout->addWidget(barOpen);
  auto* barDismiss = new QPushButton(QStringLiteral("Dismiss"), lastSessionBar);
  barDismiss->setObjectName(QStringLiteral("dismiss last session button"));
  barDismiss->setToolTip(
      QStringLiteral("Hides this bar; File, Open last session opens the session later"));
  // Only hides the bar: the widget stays alive, and the File menu entry is untouched.
  connect(barDismiss, &QPushButton::clicked, lastSessionBar, &QWidget::hide);
  barLayout->addWidget(barDismiss);
  // Position 0 puts the bar above the tabs, which were added to this layout earlier.
  right->insertWidget(0, lastSessionBar);
  // The commands the menus and the bar reach through the window's slots.
  dataSets = new DataSetCommands(this, tables, setup);
  // Signal connected to signal: a name emitted by DataSetCommands is emitted again by the window
  // and so arrives at GuiDataTables::AddDS. The commands need not know which pages listen.
  connect(dataSets, QOverload<QString>::of(&DataSetCommands::DataSetAdded), this,
          QOverload<QString>::of(&Gui::DataSetAdded));
  connect(dataSets, QOverload<>::of(&DataSetCommands::DataSetAdded), this,
          QOverload<>::of(&Gui::DataSetAdded));
  // Takes the renderer, both pages and the tabs, so it can only be made once all of them exist.
  sessions = new SessionCommands(this, ren, tables, setup, tabs);
  connect(sessions, &SessionCommands::DataSetAdded, this,
          QOverload<QString>::of(&Gui::DataSetAdded));
  // Needs the menu action, the bar and its label, all made above; the label has been given no text
  // until here.
  sessions->OfferLastSession(lastSession, lastSessionBar, barText);
  // "What's this?" on a control tells what its tooltip tells, unless it says more itself.
  for (QWidget* w : findChildren<QWidget*>())
    if (w->whatsThis().isEmpty() && !w->toolTip().isEmpty())
      w->setWhatsThis(w->toolTip());
  std::cout << "everything done" << std::endl;
}

Gui::~Gui()
{
  // Runs before the QWidget base deletes the child widgets, so the destructors of the pages and
  // panels can no longer count on the renderer or the data set store.
  Renderer::Delete();
  DSContainer::Delete();
  std::cout << "deleted Renderer and DSContainer singleton objects (~Gui)" << std::endl;
}

// An empty question means there is nothing to ask about. Used by both the Quit entry and
// closeEvent, so the two ways out behave alike.
bool Gui::MayQuit()
{
  const QString question = UnsavedDataSets::Question();
  if (question.isEmpty())
    return true;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quit ShoalMark?"), question,
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("unsaved data sets question"));
  box.setInformativeText(QStringLiteral(
      "File, Save selected data set... saves one; File, Save session... saves them all."));
  // Enter, Escape and closing the box all count as No, so only a deliberate Yes loses unsaved data
  // sets.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void Gui::closeEvent(QCloseEvent* event)
{
  // Ignoring the event keeps the window open.
  if (MayQuit())
    event->accept();
  else
    event->ignore();
}

// Asks for a file, then for a magnification, and writes last, so that cancelling either dialog
// leaves no image behind.
void Gui::SaveView()
{
  Renderer* r = Renderer::GetMe();
  // A negative number of glyphs stands for no rendered view; a view with zero glyphs can still be
  // saved.
  if (!r || r->GetNumberOfGlyphs() < 0) {
    QMessageBox::information(
        this, QStringLiteral("Nothing to save"),
        QStringLiteral("There is no rendered view yet. Render glyphs first, please.\n"
                       "On the Mapping page, choose the data sets and press Render glyphs."),
        QMessageBox::Ok);
    return;
  }
  QFileDialog dialog(this, QStringLiteral("Save view as image"),
                     RecentFolders::Start(QStringLiteral("image"), QDir::currentPath()),
                     QStringLiteral("PNG images (*.png)"));
  dialog.setObjectName(QStringLiteral("save view dialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Added when the user types no extension: "view" becomes "view.png".
  dialog.setDefaultSuffix(QStringLiteral("png"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  const QString fileName = dialog.selectedFiles().first();
  // Remembered as soon as a file is chosen, even if the magnification is then cancelled or the
  // writing fails.
  RecentFolders::Remember(QStringLiteral("image"), fileName);

  const QStringList sizes = {QStringLiteral("1x (window size)"), QStringLiteral("2x"),
                             QStringLiteral("3x")};
  bool ok = false;
  // The list is not editable, so the answer is one of the entries in sizes and indexOf below
  // always finds it.
  const QString size = QInputDialog::getItem(
      this, QStringLiteral("Image size"), QStringLiteral("Magnification:"), sizes, 0, false, &ok);
  if (!ok)
    return;
  // The factor is the position in the list plus one: "2x" is at index 1 and gives 2. Reordering
  // sizes would change the factors.
  if (!ViewSnapshot::WriteCurrentView(fileName.toStdString(), sizes.indexOf(size) + 1))
    QMessageBox::information(
        this, QStringLiteral("Could not save image"),
        QStringLiteral("The view could not be written to the file you specified.\n"
                       "Choose a folder you may write to, or another file name."),
        QMessageBox::Ok);
}

QMenu* Gui::BuildViewMenu()
{
  auto* m = new QMenu(QStringLiteral("&View"), this);
  m->setObjectName(QStringLiteral("view menu"));
  QAction* legend = m->addAction(QStringLiteral("Show legend"));
  legend->setCheckable(true);
  // Set before toggled is connected, so that taking over the renderer's state does not call back
  // into it. Without a renderer the entry starts checked.
  legend->setChecked(!ren || ren->GetLegendVisible());
  connect(legend, &QAction::toggled, this, [this](bool on) {
    if (ren)
      ren->SetLegendVisible(on);
  });
  QAction* keep = m->addAction(QStringLiteral("Keep view on re-render"));
  keep->setCheckable(true);
  keep->setChecked(!ren || ren->GetKeepViewOnRerender());
  connect(keep, &QAction::toggled, this, [this](bool on) {
    if (ren)
      ren->SetKeepViewOnRerender(on);
  });
  m->addSeparator();
  // Pairs each label with the Renderer method it calls; a further view needs only another row
  // here.
  const std::pair<const char*, void (Renderer::*)()> views[] = {
      {"Oblique view", &Renderer::ObliqueView},
      {"Top view", &Renderer::TopView},
      {"Map view", &Renderer::MapView},
      {"Reset view", &Renderer::ResetView},
  };
  for (const auto& entry : views) {
    QAction* a = m->addAction(QString::fromLatin1(entry.first));
    // Copied and captured by value, because the action fires long after entry and the table have
    // gone out of scope.
    const auto move = entry.second;
    connect(a, &QAction::triggered, this, [this, move]() {
      if (!ren)
        return;
      (ren->*move)();
      // Shows the page with the scene, as the entry can be used from any page and the new view
      // would otherwise go unseen.
      toViz();
    });
  }
  m->addSeparator();
  // The same scene with its fish scattered anew; the record keeps the new seed.
  QAction* placement = m->addAction(QStringLiteral("New placement"));
  placement->setObjectName(QStringLiteral("new placement action"));
  placement->setToolTip(
      QStringLiteral("Scatters the fish of the scene shown anew in their clouds; the settings keep\n"
                     "the new placement, so a saved session draws it again."));
  connect(placement, &QAction::triggered, this, [this]() {
    // Checked at each click rather than by disabling the entry, so the menu needs no update when a
    // scene is rendered.
    if (!setup->GetRenderedSettings()) {
      QMessageBox::information(
          this, QStringLiteral("Nothing to place"),
          QStringLiteral("There is no rendered scene yet. Render glyphs first, please."),
          QMessageBox::Ok);
      return;
    }
    setup->NewPlacement();
  });
  m->setToolTipsVisible(true);
  return m;
}

QMenu* Gui::BuildHelpMenu()
{
  auto* m = new QMenu(QStringLiteral("&Help"), this);
  m->setObjectName(QStringLiteral("help menu"));
  QAction* guide = m->addAction(QStringLiteral("Quick guide"));
  guide->setShortcut(QKeySequence(Qt::Key_F1));
  connect(guide, &QAction::triggered, this, &Gui::ShowQuickGuide);
  QAction* keys = m->addAction(QStringLiteral("Keyboard and mouse"));
  connect(keys, &QAction::triggered, this, &Gui::ShowKeyboardAndMouse);
  QAction* formats = m->addAction(QStringLiteral("File formats"));
  connect(formats, &QAction::triggered, this, &Gui::ShowFileFormats);
  m->addSeparator();
  // Starts Qt's What's This mode, in which a click on a control shows its text; the constructor
  // fills that in from the tooltips.
  QAction* whatsThis = QWhatsThis::createAction(m);
  whatsThis->setText(QStringLiteral("What's this?"));
  whatsThis->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
  m->addAction(whatsThis);
  m->addSeparator();
  QAction* about = m->addAction(QStringLiteral("About ShoalMark"));
  connect(about, &QAction::triggered, this, &Gui::ShowAbout);
  return m;
}

// The window is passed as a reference to the caller's member, so a new one is stored there and
// found again next time. QPointer turns null if the window is deleted, and the next call then
// makes another. Title and screens matter only when the window is made.
void Gui::ShowHelp(QPointer<HelpWindow>& window, const char* name, const QString& title,
                   const QStringList& screens)
{
  if (!window) {
    window = new HelpWindow(this, title, screens);
    window->setObjectName(QString::fromLatin1(name));
  }
  window->show();
  // show alone would leave a window that is already open behind the others.
  window->raise();
  window->activateWindow();
}

void Gui::ShowQuickGuide()
{
  ShowHelp(guideWindow, "quick guide", QStringLiteral("Quick guide"), HelpTexts::GuideScreens());
}

void Gui::ShowKeyboardAndMouse()
{
  ShowHelp(keysWindow, "keyboard and mouse", QStringLiteral("Keyboard and mouse"),
           {HelpTexts::Section(QStringLiteral("keys"))});
}

void Gui::ShowFileFormats()
{
  ShowHelp(
      formatsWindow, "file formats", QStringLiteral("File formats"),
      {QStringLiteral("### File formats\n\n") + HelpTexts::Section(QStringLiteral("formats"))});
}

void Gui::ShowAbout()
{
  ShowHelp(aboutWindow, "about shoalmark", QStringLiteral("About ShoalMark"), {HelpTexts::About()});
}

void Gui::OpenFiles(const QStringList& files)
{
  QStringList dataFiles;
  for (const QString& file : files) {
    // Made absolute at once, so a later change of the current folder cannot make a relative name
    // point elsewhere.
    const QString path = QFileInfo(file).absoluteFilePath();
    if (SessionCommands::LooksLikeSession(path))
      sessions->OpenPath(path);
    else
      dataFiles << path;
  }
  // Held back until every session has been handled: given data A, session S and data B, S is
  // opened first, then A and B are added.
  for (const QString& file : dataFiles)
    dataSets->AddFile(file);
}

void Gui::toViz()
{
  // Counts from 0 in the order of the addTab calls: data sets, mapping, visualization.
  tabs->setCurrentIndex(2);
}

// The result is always 0 and does not tell whether a data set was added; that is announced by the
// DataSetAdded signals. Like the other forwarding slots, it needs dataSets, which the constructor
// sets near its end.
int Gui::AddDS()
{
  dataSets->Add();
  return 0;
}

// Returns 0 whatever happens, as AddDS does.
int Gui::ImportDS()
{
  dataSets->Import();
  return 0;
}

void Gui::SaveDS()
{
  dataSets->Save();
}

void Gui::RemoveDS()
{
  dataSets->Remove();
}

void Gui::NormalizeDS()
{
  dataSets->Normalize();
}

void Gui::TrainSOM()
{
  dataSets->Train();
}

void Gui::ExportWinners()
{
  dataSets->ExportWinners();
}

void Gui::GroupMapNodes()
{
  dataSets->GroupMapNodes();
}

void Gui::SaveSession()
{
  sessions->Save();
}

void Gui::OpenSession()
{
  sessions->Open();
}

// Shared by the File menu entry and the Open button of the bar, so both take the same path.
void Gui::OpenLastSession()
{
  sessions->OpenLast();
}

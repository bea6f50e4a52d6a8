#include "gui/Gui.h"

#include "data/CsvReader.h"
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/NamesFile.h"
#include "data/DataSetFiles.h"
#include "data/SomPakFile.h"
#include "data/Normalizer.h"
#include "scene/Renderer.h"
#include "state/SessionDataSets.h"
#include "state/SessionFile.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiNormDialog.h"
#include "gui/GuiVisSetup.h"
#include "gui/ExportWinnersDialog.h"
#include "gui/TrainDialog.h"
#include "data/WinnersTable.h"
#include "gui/NameText.h"
#include "gui/PickPanel.h"
#include "gui/RecentFolders.h"
#include "gui/ViewSnapshot.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <iostream>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkIndent.h>
#include <vtkSmartPointer.h>

#include <sys/stat.h>

namespace
{
const char* const fileError = "File Error";
const char* const storeFull = "There are already 256 data sets in your data set list.\nCan not add more. Aborting.";
const char* const strangeError =
  "Some strange error occured that the programmer of\nthis application did not think of. Aborting.";
const char* const collisionLabel = "The data set you are loading has a name that already\nexists in your data set "
                                   "list or is empty.Choose another name please:";

void Inform(QWidget* parent, const char* title, const char* text)
{
  QMessageBox::information(parent, QString::fromLatin1(title), QString::fromLatin1(text), QMessageBox::Ok);
}

void Inform(QWidget* parent, const char* title, const QString& text)
{
  QMessageBox::information(parent, QString::fromLatin1(title), text, QMessageBox::Ok);
}

// Qt's own dialog, so the program behaves the same on every desktop. The
// folder it starts in is the one this kind of dialog was last used in.
QStringList AskForExistingFiles(
  QWidget* parent, const char* name, const QString& kind, const QString& directory, bool several)
{
  QFileDialog dialog(parent);
  dialog.setObjectName(QString::fromLatin1(name));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setViewMode(QFileDialog::List);
  dialog.setDirectory(RecentFolders::Start(kind, directory));
  dialog.setModal(true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return QStringList();
  RecentFolders::Remember(kind, dialog.selectedFiles().first());
  return dialog.selectedFiles();
}

QString AskForExistingFile(QWidget* parent, const char* name, const QString& kind, const QString& directory)
{
  return AskForExistingFiles(parent, name, kind, directory, false).value(0);
}

std::string NameOf(vtkFloatArray* array)
{
  const char* name = array->GetName();
  return name ? std::string(name) : std::string();
}

// Stored, or shown like a stored name: two names that look alike in every
// list could not be told apart.
bool IsTaken(const std::string& name)
{
  DSContainer* store = DSContainer::GetMe();
  return store->GetDSID(name) >= 0 ||
         store->GetDSID(NameText::ToBytes(NameText::ToText(name))) >= 0;
}

// Reading a pipe that nobody writes to would freeze the window: the readers
// here take regular files only (links to them included).
bool IsRegularFile(QWidget* parent, const QString& filename)
{
  struct stat st;
  if (::stat(QFile::encodeName(filename).constData(), &st) != 0 || S_ISREG(st.st_mode))
    return true; // a missing file is reported by the reader
  Inform(parent, fileError,
         "This is not a regular file (it is a pipe, a device or a\nsocket): only regular files can "
         "be opened.");
  return false;
}

const char* const inPlaceQuestion =
    "This folder takes no new files: overwrite in place, without a safety copy?";
const char* const notWritten = "The file could not be written completely (is the disk full?).\nThe "
                               "file that was there is unchanged.\n";
const char* const notWrittenInPlace =
    "The file could not be written completely (is the disk full?).\nIt was overwritten in place "
    "and is now incomplete.\n";
}

Gui::Gui(QWidget* parent, const char* name)
  : QWidget(parent)
{
  if (name)
    setObjectName(QString::fromLatin1(name));

  visFrame = new QFrame(this);
  visFrame->setObjectName(QStringLiteral("Vis"));
  visFrame->setFrameShape(QFrame::Panel);
  visFrame->setFrameShadow(QFrame::Sunken);
  visFrame->setLineWidth(2);

  ren = Renderer::Create(visFrame);
  std::cout << "begin to create renderer" << std::endl;
  if (ren)
    vtkwidget = ren->GetWidget();

  vtklayout = new QHBoxLayout(visFrame);
  vtklayout->setObjectName(QStringLiteral("vtk layout"));
  vtklayout->setContentsMargins(2, 2, 2, 2);
  vtklayout->setSpacing(2);
  if (vtkwidget)
    vtklayout->addWidget(vtkwidget, 1);
  vtklayout->addWidget(new PickPanel(ren, visFrame));
  std::cout << "render window done" << std::endl;

  tables = new GuiDataTables();
  setup = new GuiVisSetup();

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
  connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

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
  std::cout << "build menu done" << std::endl;

  // Qt 5 draws no separator line under a menu bar, whatever the style.
  menu = new QMenuBar(this);
  file->setTitle(QStringLiteral("&File"));
  menu->addMenu(file);
  ds->setTitle(QStringLiteral("&DS"));
  menu->addMenu(ds);
  viewMenu = BuildViewMenu();
  menu->addMenu(viewMenu);
  std::cout << "menus done" << std::endl;

  tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("tabs"));
  tabs->addTab(tables, QStringLiteral("Data sets"));
  tabs->addTab(setup, QStringLiteral("Mapping"));
  connect(setup, &GuiVisSetup::switchToViz, this, &Gui::toViz);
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
  all->setMenuBar(menu);
  all->addLayout(central);

  // The last session is offered in a bar above the pages, which never stands
  // in the way: no box at start.
  lastSessionBar = new QFrame(this);
  lastSessionBar->setObjectName(QStringLiteral("last session bar"));
  static_cast<QFrame*>(lastSessionBar)->setFrameShape(QFrame::StyledPanel);
  auto* barLayout = new QHBoxLayout(lastSessionBar);
  barLayout->setContentsMargins(6, 2, 6, 2);
  auto* barText = new QLabel(lastSessionBar);
  barText->setObjectName(QStringLiteral("last session label"));
  barText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  barLayout->addWidget(barText, 1);
  auto* barOpen = new QPushButton(QStringLiteral("Open"), lastSessionBar);
  barOpen->setObjectName(QStringLiteral("open last session button"));
  connect(barOpen, &QPushButton::clicked, this, &Gui::OpenLastSession);
  barLayout->addWidget(barOpen);
  auto* barDismiss = new QPushButton(QStringLiteral("Dismiss"), lastSessionBar);
  barDismiss->setObjectName(QStringLiteral("dismiss last session button"));
  connect(barDismiss, &QPushButton::clicked, lastSessionBar, &QWidget::hide);
  barLayout->addWidget(barDismiss);
  right->insertWidget(0, lastSessionBar);
  const QString last = QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
                           .value(QStringLiteral("last session"))
                           .toString();
  const bool offered = !last.isEmpty() && QFileInfo(last).isFile();
  barText->setText(QStringLiteral("Last session: %1").arg(last));
  lastSessionBar->setVisible(offered);
  lastSession->setEnabled(offered);
  lastSession->setToolTip(offered ? last : QString());
  std::cout << "everything done" << std::endl;
}

Gui::~Gui()
{
  Renderer::Delete();
  DSContainer::Delete();
  std::cout << "deleted Renderer and DSContainer singleton objects (~Gui)" << std::endl;
}

void Gui::SaveView()
{
  Renderer* r = Renderer::GetMe();
  if (!r || r->GetNumberOfGlyphs() < 0) {
    Inform(this, "Nothing to save", "There is no rendered view yet. Render glyphs first, please.");
    return;
  }
  QFileDialog dialog(this, QStringLiteral("Save view as image"),
    RecentFolders::Start(QStringLiteral("image"), QDir::currentPath()), QStringLiteral("PNG images (*.png)"));
  dialog.setObjectName(QStringLiteral("save view dialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("png"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  const QString fileName = dialog.selectedFiles().first();
  RecentFolders::Remember(QStringLiteral("image"), fileName);

  const QStringList sizes = { QStringLiteral("1x (window size)"), QStringLiteral("2x"), QStringLiteral("3x") };
  bool ok = false;
  const QString size =
    QInputDialog::getItem(this, QStringLiteral("Image size"), QStringLiteral("Magnification:"), sizes, 0, false, &ok);
  if (!ok)
    return;
  if (!ViewSnapshot::WriteCurrentView(fileName.toStdString(), sizes.indexOf(size) + 1))
    Inform(this, "Could not save image", "The view could not be written to the file you specified.\n");
}

QMenu* Gui::BuildViewMenu()
{
  auto* m = new QMenu(QStringLiteral("&View"), this);
  m->setObjectName(QStringLiteral("view menu"));
  QAction* legend = m->addAction(QStringLiteral("Show legend"));
  legend->setCheckable(true);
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
  const std::pair<const char*, void (Renderer::*)()> views[] = {
      {"Oblique view", &Renderer::ObliqueView},
      {"Top view", &Renderer::TopView},
      {"Reset view", &Renderer::ResetView},
  };
  for (const auto& entry : views) {
    QAction* a = m->addAction(QString::fromLatin1(entry.first));
    const auto move = entry.second;
    connect(a, &QAction::triggered, this, [this, move]() {
      if (!ren)
        return;
      (ren->*move)();
      toViz();
    });
  }
  return m;
}

void Gui::toViz()
{
  tabs->setCurrentIndex(2);
}

void Gui::Announce(const std::string& name)
{
  emit DataSetAdded(NameText::ToText(name));
  emit DataSetAdded();
}

bool Gui::AskForName(vtkFloatArray* array, const QString& label, const QString& suggestion)
{
  const QString current = NameText::ToText(NameOf(array));
  for (;;) {
    bool ok = false;
    const QString text = QInputDialog::getText(
      this, QStringLiteral("Name Collision"), label, QLineEdit::Normal, suggestion, &ok);
    if (!ok)
      return false;
    if (text == current || text.isEmpty() || IsTaken(text.toStdString()))
      continue;
    array->SetName(text.toStdString().c_str());
    return true;
  }
}

int Gui::AddDS()
{
  const QStringList files =
    AskForExistingFiles(this, "sm file open dialog", QStringLiteral("add"), QDir::currentPath(), true);
  for (const QString& file : files)
    AddFile(file);
  return 0;
}

void Gui::AddFile(const QString& filename)
{
  DSContainer* store = DSContainer::GetMe();
  if (!IsRegularFile(this, filename))
    return;
  try {
    // As the file was before it was read: a later change shows.
    const DSContainer::SourceFile source = SessionDataSets::Stamp(
        QFile::encodeName(QFileInfo(filename).absoluteFilePath()).toStdString());
    const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(filename.toStdString());
    if (store->GetNumberOfArrays() + int(sets.size()) > DSContainer::maxDataSets)
      throw DSContainer::MaxDataSetNumberReachedException();
    // All names are settled before anything is stored, so a file is stored whole or not at all.
    std::vector<std::string> names;
    auto settled = [&](const std::string& name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const DataSetFiles::Set& set : sets) {
      vtkFloatArray* array = set.array;
      const std::string name = NameOf(array);
      if (name.empty() || IsTaken(name) || settled(name)) {
        const QString suggestion =
            NameText::ToText(name) + QLatin1Char(' ') + QString::number(store->GetNumberOfArrays());
        for (;;) {
          if (!AskForName(array, QString::fromLatin1(collisionLabel), suggestion))
            return;
          if (!settled(NameOf(array)))
            break;
        }
      }
      names.push_back(NameOf(array));
    }
    for (const DataSetFiles::Set& set : sets) {
      std::cout << " ////////" << std::endl;
      store->AddDS(set.array, set.width, set.height, set.type, set.topology);
      store->SetSource(store->GetDSID(NameOf(set.array)), source);
      Announce(NameOf(set.array));
    }
  } catch (const DataReader::FileNotOpenedException&) {
    Inform(this, fileError, "File could not be opened for some reason.");
  } catch (const DataReader::WrongFormatException&) {
    Inform(this, fileError, "This file is not in \"ShoalMark 0.1\" format.");
  } catch (const DataReader::UnknownDSTypeException&) {
    Inform(this, fileError,
      "The type of the data set in this file is not known.\nKnown types are DATA, CLUSTER and SOM.\nAborting.");
  } catch (const DataReader::NotEnoughFloatsException&) {
    Inform(this, fileError,
      "Values given for dimension and number of data points\nis not consistent with number of float values "
      "that\ncould be read from file.\nAborting.");
  } catch (const DSContainer::MaxDataSetNumberReachedException&) {
    Inform(this, fileError, storeFull);
  } catch (const CsvReader::FormatException& e) {
    Inform(this, fileError,
      QStringLiteral("Could not read \"%1\":\n%2").arg(QFileInfo(filename).fileName(), QString::fromUtf8(e.what())));
  } catch (const SomPakFile::FormatException& e) {
    Inform(this, fileError,
      QStringLiteral("Could not read \"%1\" as a SOM_PAK file:\n%2")
        .arg(QFileInfo(filename).fileName(), QString::fromUtf8(e.what())));
  } catch (const std::exception&) {
    // e.g. too little memory for the values; the program goes on
    Inform(this, fileError, strangeError);
  }
}

int Gui::ImportDS()
{
  DSContainer* store = DSContainer::GetMe();
  DataReader reader;
  const QString filename =
    AskForExistingFile(this, "ml file import dialog", QStringLiteral("import"), QStringLiteral("../data/"));
  if (filename.isEmpty() || !IsRegularFile(this, filename))
    return 0;
  try {
    const DSContainer::SourceFile source = SessionDataSets::Stamp(
        QFile::encodeName(QFileInfo(filename).absoluteFilePath()).toStdString());
    reader.Init();
    reader.ReadMLFile(filename.toStdString());
    vtkFloatArray* array = reader.GetDataArray();
    array->PrintSelf(std::cout, vtkIndent(3));
    if (!AskForName(array, QStringLiteral("Choose a name please:"),
                    NameText::ToText(NameOf(array))))
      return 0;
    store->AddDS(array, reader.GetDimensionX(), reader.GetDimensionY(), reader.GetFormat());
    store->SetSource(store->GetDSID(NameOf(array)), source);
    Announce(NameOf(array));
  } catch (const DataReader::FileNotOpenedException&) {
    Inform(this, fileError, "File could not be opened for some reason.");
  } catch (const DataReader::WrongMLFormatException&) {
    Inform(this, fileError, "This file is not in \"CDataset 0.1\" format.");
  } catch (const DataReader::NotFiniteException& e) {
    const std::string text =
        "Values that are not finite numbers cannot be imported:\n" + e.reason() + ".\nAborting.";
    Inform(this, fileError, text.c_str());
  } catch (...) {
    Inform(this, fileError, strangeError);
  }
  return 0;
}

void Gui::SaveDS()
{
  const std::string name = tables->GetCurrentName();
  if (name.empty()) {
    Inform(this, "Could not save", "No data set is selected. Select a data set and try again,\nplease.\n");
    return;
  }
  QString filename;
  const DataSetFiles::SaveType* type = nullptr;
  {
    // Gone before any box of the save itself comes up.
    QFileDialog dialog(this, QStringLiteral("Choose a filename to save under"),
                       RecentFolders::Start(QStringLiteral("save"), QStringLiteral("../data/")));
    dialog.setObjectName(QStringLiteral("save file dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const DataSetFiles::SaveType& t : DataSetFiles::SaveTypes())
      filters << QString::fromLatin1(t.filter);
    dialog.setNameFilters(filters);
    // The chosen type's suffix is added to a name without one, before Qt asks about replacing a file.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& filter) {
      const int i = std::max(0, int(filters.indexOf(filter)));
      dialog.setDefaultSuffix(QString::fromLatin1(DataSetFiles::SaveTypes().at(std::size_t(i)).suffix));
    });
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return;
    filename = dialog.selectedFiles().first();
    RecentFolders::Remember(QStringLiteral("save"), filename);
    type = &DataSetFiles::SaveTypes().at(
        std::size_t(std::max(0, int(filters.indexOf(dialog.selectedNameFilter())))));
  }
  bool inPlace = false;
  for (;;) {
    try {
      type->Save(filename.toStdString(), name, inPlace);
    } catch (const DataReader::InPlaceOnlyException&) {
      if (!inPlace && QMessageBox::question(this, QStringLiteral("Save in place?"),
                                            QString::fromLatin1(inPlaceQuestion),
                                            QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::No) == QMessageBox::Yes) {
        inPlace = true;
        continue;
      }
    } catch (const DataReader::FileNotWrittenException& e) {
      Inform(this, "Could not save", e.InPlace() ? notWrittenInPlace : notWritten);
    } catch (const DataReader::FileNotOpenedException&) {
      Inform(this, "Could not open file", "The filename you specified could not be written to.\n");
    } catch (const DataReader::NotFiniteException& e) {
      const std::string text =
          "Nothing was saved: " + e.reason() + ".\nThe file format has no text for such values.\n";
      Inform(this, "Could not save", text.c_str());
    } catch (const SomPakFile::FormatException& e) {
      Inform(this, "Could not save", QString::fromUtf8(e.what()));
    } catch (const NamesFile::NotWrittenException& e) {
      QMessageBox::information(this, QStringLiteral("Could not save names"),
        QStringLiteral("The data set was saved, but the file of its component names\n%1\ncould not be written.\n")
          .arg(QString::fromStdString(e.Path())),
        QMessageBox::Ok);
    }
    return;
  }
}

void Gui::RemoveDS()
{
  tables->RemoveDS();
  setup->UpdateWidgets();
}

void Gui::NormalizeDS()
{
  DSContainer* store = DSContainer::GetMe();
  if (store->GetNumberOfArrays() == 0) {
    Inform(this, "There are no data sets!", "Can't normalize data sets that don't exists...");
    return;
  }
  const std::string source = tables->GetCurrentName();
  vtkFloatArray* data = source.empty() ? nullptr : store->GetDS(source);
  if (!data) {
    Inform(this, "No data set selected!", "Can't normalize since no data set is selected.");
    return;
  }
  GuiNormDialog dialog(data->GetNumberOfComponents(), this, "gnd", true);
  // Other data sets of the same dimension can lend their ranges (labels are no measurements).
  std::vector<std::string> others;
  QStringList shown;
  for (int i = 0; i < store->GetNumberOfArrays(); ++i) {
    const std::string name = store->GetDSName(i);
    vtkFloatArray* a = store->GetDS(name);
    if (name != source && a && a->GetNumberOfComponents() == data->GetNumberOfComponents() &&
        store->GetDSType(name) != CLUSTER) {
      others.push_back(name);
      shown << NameText::ToText(name);
    }
  }
  dialog.OfferRangesOf(shown);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // With the ranges of all of them, all of them are normalised at once: a
  // later command would count these copies among the data sets of the dimension.
  std::vector<std::string> targets = {source};
  std::vector<vtkFloatArray*> ranges;
  std::string rangesName;
  if (dialog.GetRangesOf() == GuiNormDialog::AnotherDataSet && dialog.GetRangesDataSet() >= 0 &&
      dialog.GetRangesDataSet() < static_cast<int>(others.size())) {
    rangesName = " with the ranges of " + others[static_cast<size_t>(dialog.GetRangesDataSet())];
    ranges.push_back(store->GetDS(others[static_cast<size_t>(dialog.GetRangesDataSet())]));
  } else if (dialog.GetRangesOf() == GuiNormDialog::AllOfTheDimension) {
    rangesName = " with shared ranges";
    targets.insert(targets.end(), others.begin(), others.end());
    for (const std::string& name : targets)
      ranges.push_back(store->GetDS(name));
  }
  if (store->GetNumberOfArrays() + static_cast<int>(targets.size()) > DSContainer::maxDataSets) {
    Inform(this, "Could not normalize", storeFull);
    return;
  }

  const int start = dialog.GetStartIdx();
  const int end = dialog.GetEndIdx();
  const int type = dialog.GetNormalizationType();
  const int component = dialog.GetComponent();
  const float min = dialog.GetMinVal();
  const float max = dialog.GetMaxVal();
  std::vector<vtkSmartPointer<vtkFloatArray>> copies;
  for (const std::string& target : targets) {
    vtkFloatArray* in = store->GetDS(target);
    vtkSmartPointer<vtkFloatArray> normData = vtkSmartPointer<vtkFloatArray>::New();
    std::string newName = target;
    std::cout << "switching..." << std::endl;
    try {
      switch (type) {
      case 0:
        newName += " normalized by tuple";
        Normalizer::byTuple(in, normData, start, end, min, max);
        break;
      case 1:
        newName += " normalized by component";
        if (ranges.empty())
          Normalizer::oneElement(in, normData, component, min, max);
        else
          Normalizer::oneElementFrom(ranges, in, normData, component, min, max);
        break;
      case 2:
        newName += " normalized by column";
        if (ranges.empty())
          Normalizer::allElements(in, normData, start, end, min, max);
        else
          Normalizer::allElementsFrom(ranges, in, normData, start, end, min, max);
        break;
      case 3:
        newName += " normalized all";
        if (ranges.empty())
          Normalizer::normAll(in, normData, start, end, min, max);
        else
          Normalizer::normAllFrom(ranges, in, normData, start, end, min, max);
        break;
      default:
        return;
      }
    } catch (const std::exception&) {
      Inform(this, "Could not normalize", strangeError);
      return;
    }
    if (type != 0)
      newName += rangesName;
    normData->SetName(newName.c_str());
    normData->SetNumberOfComponents(in->GetNumberOfComponents());

    // the same normalisation done twice would replace the first result
    auto pending = [&](const std::string& name) {
      return std::any_of(copies.begin(), copies.end(), [&](vtkFloatArray* c) {
        return NameText::ToText(NameOf(c)) == NameText::ToText(name);
      });
    };
    if (IsTaken(newName) || pending(newName)) {
      const QString suggestion = NameText::ToText(newName) + QLatin1Char(' ') +
                                 QString::number(store->GetNumberOfArrays() + copies.size());
      do {
        if (!AskForName(normData, QString::fromLatin1(collisionLabel), suggestion))
          return;
      } while (pending(NameOf(normData)));
    }
    copies.push_back(normData);
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    try {
      store->AddDS(copies[i], store->GetSOMwidth(targets[i]), store->GetSOMheight(targets[i]),
                   store->GetDSType(targets[i]), store->GetSOMtopology(targets[i]));
    } catch (const DSContainer::MaxDataSetNumberReachedException&) {
      Inform(this, "Could not normalize", storeFull);
      return;
    }
    Announce(NameOf(copies[i]));
  }
}

void Gui::TrainSOM()
{
  const std::string source = tables->GetCurrentName();
  const QString name = NameText::ToText(source);
  DSContainer* store = DSContainer::GetMe();
  vtkSmartPointer<vtkFloatArray> data = source.empty() ? nullptr : store->GetDS(source);
  if (!data || store->GetDSType(source) != DATA) {
    Inform(this, "Could not train",
      "A map is trained on a DATA set. Select one in the data set list,\nplease.\n");
    return;
  }
  TrainDialog dialog(this, static_cast<int>(data->GetNumberOfTuples()));
  if (dialog.exec() != QDialog::Accepted)
    return;
  const SomTrainer::Options options = dialog.GetOptions();

  // The worker reports through these; the GUI thread polls them.
  std::atomic<int> epochsDone(0);
  std::atomic<double> errorSoFar(0.0);
  std::atomic<bool> cancel(false), finished(false);
  SomTrainer::Result result;
  std::string failure;
  bool cancelled = false;

  QProgressDialog progress(QStringLiteral("Starting..."), QStringLiteral("Cancel"), 0, options.epochs, this);
  progress.setObjectName(QStringLiteral("train progress dialog"));
  progress.setWindowTitle(QStringLiteral("Training ") + name);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setMinimumDuration(0);
  progress.setMinimumWidth(420);
  progress.show();

  QEventLoop wait;
  QTimer poll;
  poll.setInterval(50);
  connect(&poll, &QTimer::timeout, &wait, [&] {
    const int done = epochsDone.load();
    progress.setValue(done);
    if (done > 0)
      progress.setLabelText(QStringLiteral("Epoch %1 of %2, quantisation error so far %3")
                              .arg(done)
                              .arg(options.epochs)
                              .arg(errorSoFar.load(), 0, 'g', 6));
    if (finished.load())
      wait.quit();
  });
  connect(&progress, &QProgressDialog::canceled, &wait, [&] {
    cancel = true;
    progress.setLabelText(QStringLiteral("Stopping after this epoch..."));
  });
  std::thread worker([&] {
    try {
      result = SomTrainer::Train(data, options, [&](int done, int, double error) {
        errorSoFar = error;
        epochsDone = done;
        return !cancel.load();
      });
    } catch (const SomTrainer::CancelledException&) {
      cancelled = true;
    } catch (const SomTrainer::BadInputException& e) {
      failure = e.reason();
    } catch (const std::exception&) {
      failure = "there was not enough memory for the map";
    }
    finished = true;
  });
  poll.start();
  wait.exec();
  worker.join();
  poll.stop();

  if (cancelled || cancel.load()) {
    std::cout << "training cancelled" << std::endl;
    return;
  }
  if (!failure.empty()) {
    progress.hide();
    QMessageBox::information(this, QStringLiteral("Could not train"),
      QStringLiteral("The map could not be trained: %1.").arg(QString::fromStdString(failure)), QMessageBox::Ok);
    return;
  }

  vtkFloatArray* codebook = result.codebook;
  const std::string mapName =
    source + " som " + std::to_string(options.width) + "x" + std::to_string(options.height);
  codebook->SetName(mapName.c_str());
  std::cout << "trained " << mapName << ": quantisation error " << result.quantisationError
            << ", topographic error " << result.topographicError << std::endl;
  progress.hide();
  if (IsTaken(mapName)) {
    const QString suggestion =
      NameText::ToText(mapName) + QLatin1Char(' ') + QString::number(store->GetNumberOfArrays());
    if (!AskForName(codebook, QString::fromLatin1(collisionLabel), suggestion))
      return;
  }
  try {
    store->AddDS(codebook, options.width, options.height, SOM,
      options.hexagonal ? MapTopology::Hexagonal : MapTopology::Rectangular);
  } catch (const DSContainer::MaxDataSetNumberReachedException&) {
    Inform(this, "Could not train", storeFull);
    return;
  }
  Announce(NameOf(codebook));
  QMessageBox::information(this, QStringLiteral("Training done"),
    QStringLiteral("Stored the map \"%1\".\nQuantisation error: %2\nTopographic error: %3")
      .arg(NameText::ToText(NameOf(codebook)))
      .arg(result.quantisationError, 0, 'g', 6)
      .arg(result.topographicError, 0, 'g', 6),
    QMessageBox::Ok);
}

void Gui::ExportWinners()
{
  ExportWinnersDialog choice(this, tables->GetCurrentDS());
  if (!choice.HasChoices()) {
    Inform(this, "Could not export winners", "Winners need a SOM and a data set. Add them first,\nplease.\n");
    return;
  }
  if (choice.exec() != QDialog::Accepted)
    return;
  DSContainer* store = DSContainer::GetMe();
  const std::string somName = NameText::ToBytes(choice.GetSom());
  vtkFloatArray* som = store->GetDS(somName);
  vtkFloatArray* data = store->GetDS(NameText::ToBytes(choice.GetData()));
  if (!som || !data || store->GetSOMwidth(somName) < 1)
    return;
  if (data->GetNumberOfComponents() < som->GetNumberOfComponents()) {
    QMessageBox::information(this, QStringLiteral("Could not export winners"),
      QStringLiteral("The data set has %1 components, fewer than the %2 of the SOM.")
        .arg(data->GetNumberOfComponents())
        .arg(som->GetNumberOfComponents()),
      QMessageBox::Ok);
    return;
  }
  QFileDialog dialog(this, QStringLiteral("Export winners"),
    RecentFolders::Start(QStringLiteral("winners"), QStringLiteral("../data/")), QStringLiteral("CSV files (*.csv)"));
  dialog.setObjectName(QStringLiteral("export winners file dialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  dialog.selectFile(QStringLiteral("winners.csv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  const QString path = dialog.selectedFiles().first();
  RecentFolders::Remember(QStringLiteral("winners"), path);
  const std::string text = WinnersTable::Csv(som, store->GetSOMwidth(somName), data, choice.GetHits());
  if (!WinnersTable::Write(path.toStdString(), text))
    Inform(this, "Could not open file", "The filename you specified could not be written to.\n");
}

namespace
{
const char* const lastSessionKey = "last session";

QString ShownPath(const std::string& bytes)
{
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// A camera VTK can use: distinct position and focal point, a view up that is
// not along the view.
bool CameraFits(const SessionFile::Camera& c)
{
  double along[3], up[3], cross[3];
  for (int i = 0; i < 3; ++i) {
    along[i] = c.focalPoint[size_t(i)] - c.position[size_t(i)];
    up[i] = c.viewUp[size_t(i)];
  }
  vtkMath::Cross(along, up, cross);
  return vtkMath::Norm(along) > 0 &&
         vtkMath::Norm(cross) > 1e-9 * vtkMath::Norm(along) * vtkMath::Norm(up);
}
} // namespace

void Gui::SaveSession()
{
  DSContainer* store = DSContainer::GetMe();
  if (store->GetNumberOfArrays() == 0) {
    Inform(this, "Nothing to save",
           "There are no data sets to keep in a session. Add data sets first,\nplease.\n");
    return;
  }
  QString path;
  {
    QFileDialog dialog(this, QStringLiteral("Save session"),
                       RecentFolders::Start(QStringLiteral("session"), QDir::currentPath()),
                       QStringLiteral("Sessions (*.json)"));
    dialog.setObjectName(QStringLiteral("save session dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.selectFile(QStringLiteral("session.json"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return;
    path = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    RecentFolders::Remember(QStringLiteral("session"), path);
  }
  const std::string file = QFile::encodeName(path).toStdString();
  SessionFile session;
  std::vector<bool> written;
  try {
    session.dataSets = SessionDataSets::Describe(file, written);
  } catch (const SessionDataSets::NotWrittenException& e) {
    QMessageBox::information(
        this, QStringLiteral("Could not save session"),
        QStringLiteral(
            "The data set \"%1\" has no file of its own and could not be written\nbeside the "
            "session as %2:\n%3.\nThe session was not saved.")
            .arg(NameText::ToText(e.dataSet()), ShownPath(e.file()),
                 QString::fromStdString(e.reason())),
        QMessageBox::Ok);
    return;
  }
  session.records = setup->GetRecords(session.currentRecord);
  session.page = tabs->currentIndex();
  if (ren && ren->GetNumberOfGlyphs() >= 0) {
    vtkCamera* c = ren->GetVTKRenderer()->GetActiveCamera();
    session.camera.set = true;
    c->GetPosition(session.camera.position.data());
    c->GetFocalPoint(session.camera.focalPoint.data());
    c->GetViewUp(session.camera.viewUp.data());
    session.camera.viewAngle = c->GetViewAngle();
  }
  try {
    session.Save(file);
  } catch (const SessionFile::FileNotWrittenException&) {
    SessionDataSets::Discard(session.dataSets, written);
    Inform(this, "Could not save session",
           "The session could not be written to this file.\nA file that was there is unchanged.\n");
    return;
  }
  // The files written for it are these data sets' own from now on.
  for (size_t i = 0; i < written.size(); ++i)
    if (written[i])
      store->SetSource(int(i), SessionDataSets::Stamp(session.dataSets[i].path));
  std::cout << "session saved: " << file << std::endl;
  RememberSession(path);
}

void Gui::OpenSession()
{
  QString path;
  {
    QFileDialog dialog(this, QStringLiteral("Open session"),
                       RecentFolders::Start(QStringLiteral("session"), QDir::currentPath()),
                       QStringLiteral("Sessions (*.json);;All files (*)"));
    dialog.setObjectName(QStringLiteral("open session dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return;
    path = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    RecentFolders::Remember(QStringLiteral("session"), path);
  }
  OpenSessionFile(path);
}

void Gui::OpenLastSession()
{
  const QString path = QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
                           .value(QLatin1String(lastSessionKey))
                           .toString();
  if (path.isEmpty())
    return;
  if (!QFileInfo(path).isFile()) {
    Inform(this, "Could not open session",
           QStringLiteral("The last session, %1, is gone.\n").arg(path));
    lastSession->setEnabled(false);
    lastSessionBar->hide();
    return;
  }
  OpenSessionFile(path);
}

bool Gui::OpenSessionFile(const QString& path)
{
  const std::string file = QFile::encodeName(path).toStdString();
  const QString shown = QFileInfo(path).fileName();
  SessionFile session;
  try {
    session = SessionFile::Load(file);
  } catch (const SessionFile::NewerVersionException& e) {
    QMessageBox::information(
        this, QStringLiteral("Session of a newer version"),
        QStringLiteral(
            "\"%1\" was saved by a newer version of ShoalMark (session format %2).\nThis "
            "version reads session format %3 and older only. Nothing was changed.")
            .arg(shown)
            .arg(e.foundVersion())
            .arg(SessionFile::version),
        QMessageBox::Ok);
    return false;
  } catch (const SessionFile::BadSessionException& e) {
    QMessageBox::information(
        this, QStringLiteral("Could not open session"),
        QStringLiteral("\"%1\" is not a session this program can read:\n%2.\nNothing was changed.")
            .arg(shown, NameText::ToText(e.reason())),
        QMessageBox::Ok);
    return false;
  }
  DSContainer* store = DSContainer::GetMe();
  if (store->GetNumberOfArrays() > 0 &&
      QMessageBox::question(
          this, QStringLiteral("Replace the data sets?"),
          QStringLiteral(
              "Opening \"%1\" replaces %2 loaded now and every settings record.\nOpen the "
              "session?")
              .arg(shown, store->GetNumberOfArrays() == 1
                              ? QStringLiteral("the data set")
                              : QStringLiteral("the %1 data sets").arg(store->GetNumberOfArrays())),
          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return false;

  std::vector<SessionDataSets::Opened> opened;
  {
    struct Busy
    {
      Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
      ~Busy() { QApplication::restoreOverrideCursor(); }
    } busy;
    opened = SessionDataSets::Read(session.dataSets);
  }
  while (store->GetNumberOfArrays() > 0)
    store->RemoveDS(store->GetNumberOfArrays() - 1);
  tables->Refill();
  QStringList problems;
  for (size_t i = 0; i < opened.size(); ++i) {
    const SessionFile::DataSet& d = session.dataSets[i];
    std::string problem = opened[i].problem;
    // Two names every list shows alike could not be told apart.
    if (problem.empty() && IsTaken(d.name))
      problem = "has a name that looks like that of a data set before it";
    if (!problem.empty()) {
      problems << QStringLiteral("\"%1\": %2 %3")
                      .arg(NameText::ToText(d.name), ShownPath(d.path),
                           QString::fromStdString(problem));
      continue;
    }
    store->AddDS(opened[i].array, opened[i].width, opened[i].height, opened[i].type,
                 opened[i].topology);
    store->SetSource(store->GetDSID(d.name), opened[i].source);
    emit DataSetAdded(NameText::ToText(d.name));
  }
  setup->SetRecords(session.records, session.currentRecord);

  // The view as it was: the current record rendered, then the camera.
  int page = session.page;
  if (page == 2) {
    const bool rendered = session.currentRecord >= 0 &&
                          setup->GetCurrentSettingsIndex() == session.currentRecord &&
                          setup->RenderCurrent();
    if (!rendered)
      page = 1;
    else if (session.camera.set && CameraFits(session.camera)) {
      vtkCamera* c = ren->GetVTKRenderer()->GetActiveCamera();
      c->SetPosition(session.camera.position.data());
      c->SetFocalPoint(session.camera.focalPoint.data());
      c->SetViewUp(session.camera.viewUp.data());
      c->SetViewAngle(session.camera.viewAngle);
      ren->GetVTKRenderer()->ResetCameraClippingRange();
      ren->GetRenderWindow()->Render();
    }
  }
  tabs->setCurrentIndex(page);
  std::cout << "session opened: " << file << std::endl;
  RememberSession(path);
  if (!problems.isEmpty())
    QMessageBox::information(
        this, QStringLiteral("Session opened in part"),
        QStringLiteral("These data sets of the session were not loaded:\n") +
            problems.join(QLatin1Char('\n')) +
            QStringLiteral("\nThe other data sets and all settings records were loaded."),
        QMessageBox::Ok);
  return true;
}

void Gui::RememberSession(const QString& path)
{
  QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
      .setValue(QLatin1String(lastSessionKey), path);
  lastSession->setEnabled(true);
  lastSession->setToolTip(path);
  lastSessionBar->hide();
}

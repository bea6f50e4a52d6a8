// The main window driven through its real widgets; modal dialogs are answered
// from a timer (ModalAnswer).
#include "data/CompanionFile.h"
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "scene/Renderer.h"
#include "scene/SceneLegend.h"
#include "state/Settings.h"
#include "gui/DataSetValueModel.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiMapping.h"
#include "gui/GuiVisSetup.h"
#include "support/ConsoleCapture.h"
#include "support/ModalAnswer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <zlib.h>

#include <fcntl.h>
#include <limits>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The function returns void because ASSERT_TRUE needs that; a failed open ends this helper but not
// the calling test. Truncate drops former content, and the QFile closes on return, so the bytes
// are on disk before a dialog offers the path.
void WriteFile(const QString& path, const QByteArray& content)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
}

// A DATA file named `name` with 3 tuples of 2 components.
QByteArray DataFile(const char* name)
{
  // After the name come the number of components (2), then the number of tuples (3). Value index 3
  // is therefore the 4, in tuple 1, component 1. An empty name leaves an empty line.
  return QByteArray("ShoalMark 0.1\nDATA\n") + name + "\n2\n3\n1 2\n3 4\n5 6\n";
}

// A SOM file of 10 x 8 nodes with 4 components; values rise with the node.
QByteArray SomFile(const char* name)
{
  // Here the components are followed by width and height. Node i holds i, 2i, 80 - i and 7, so
  // node 79 is "79 158 1 7" and the whole map spans 0 to 158. The normalisation tests compute
  // their expected values from these numbers, so a change here must be carried over there.
  QByteArray s = QByteArray("ShoalMark 0.1\nSOM\n") + name + "\n4\n10\n8\n";
  for (int i = 0; i < 80; ++i)
    s += QByteArray::number(i) + " " + QByteArray::number(i * 2) + " " + QByteArray::number(80 - i) + " 7\n";
  return s;
}

// The result belongs to the store and must not be deleted by a test. An unknown name is expected
// to give null, which the tests use to show that nothing was stored.
vtkFloatArray* Stored(const char* name)
{
  return DSContainer::GetMe()->GetDS(std::string(name));
}

// Each test gets its own window and its own temporary directory tree. The store and the renderer
// are singletons reached through GetMe(), so deleting the window in TearDown is also what keeps
// data sets from leaking into the next test.
class GuiTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A fatal failure in SetUp skips the test body, but TearDown still runs; gui is then still
    // null and deleting it does nothing.
    ASSERT_TRUE(dir.isValid());
    // the window's dialogs start in the working directory and in ../data/
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("work")));
    // A sibling of "work", so that "../data/" seen from the working directory leads here.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
    // The working directory belongs to the whole process, so it is remembered before the change
    // and put back in TearDown.
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
    // Created without a parent, so the fixture owns the window. This comes after the change of
    // directory, so relative paths resolve inside the temporary tree.
    gui = new Gui(nullptr, nullptr);
    gui->setObjectName(QStringLiteral("kelpmoor"));
    gui->resize(900, 700);
    gui->show();
    // Showing a window is asynchronous; the tests start once it is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
  }
  void TearDown() override
  {
    delete gui; // also destroys the store (null when a test did so itself)
    // Must happen before the member dir is destroyed, which removes the tree the process is
    // standing in.
    QDir::setCurrent(oldCwd);
  }

  // Paths are taken from the root of the temporary tree, not from the "work" directory below it.
  QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTreeWidget* Table() const { return gui->GetTables()->GetTable(); }
  int Rows() const { return Table()->topLevelItemCount(); }
  // Compares the whole text, including a mnemonic's "&" and trailing dots, and returns the first
  // match or null.
  QAction* Action(const char* text) const
  {
    for (QAction* a : gui->findChildren<QAction*>())
      if (a->text() == QLatin1String(text))
        return a;
    return nullptr;
  }
  // Runs a complete "Add data set" with the file dialog and the dialogs after it, which `more`
  // answers in order. The answers have to be set up before AddDS() is called, because that call
  // does not return until its modal dialogs are closed.
  void AddFile(const QString& path, std::vector<ModalAnswer::Step> more = {})
  {
    // The file dialog opens first, so its step goes in front of the caller's steps.
    more.insert(more.begin(), ModalAnswer::ChooseFile(path));
    ModalAnswer answer(more);
    gui->AddDS();
    // Both checks are needed: the first fails when an expected dialog never came, the second when
    // one came that no step was meant for.
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(answer.unexpected(), 0);
  }
  // Makes the named row current, which is what SaveDS, RemoveDS and NormalizeDS work on. If the
  // name is missing or doubled, the assertion ends this helper and the current row stays as it
  // was.
  void Select(const char* name)
  {
    // Column 1 holds the name; column 0 holds the running number.
    const QList<QTreeWidgetItem*> found = Table()->findItems(QString::fromLatin1(name), Qt::MatchExactly, 1);
    ASSERT_EQ(found.size(), 1);
    Table()->setCurrentItem(found.first());
  }

  QTemporaryDir dir;
  QString oldCwd;
  // A test that deletes the window itself must set this to null, or TearDown would delete it
  // again.
  Gui* gui = nullptr;
};

TEST_F(GuiTest, WindowHasItsPagesMenusAndLayouts)
{
  QTabWidget* tabs = gui->findChild<QTabWidget*>(QStringLiteral("tabs"));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), "Data sets");
  EXPECT_EQ(tabs->tabText(1), "Mapping");
  EXPECT_EQ(tabs->tabText(2), "Visualization");
  EXPECT_EQ(tabs->widget(0), gui->GetTables());

  QFrame* vis = gui->findChild<QFrame*>(QStringLiteral("Vis"));
  ASSERT_NE(vis, nullptr);
  EXPECT_EQ(tabs->widget(2), vis);
  EXPECT_EQ(vis->frameShape(), QFrame::Panel);
  EXPECT_EQ(vis->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(vis->lineWidth(), 2);
  auto* vtklayout = vis->findChild<QHBoxLayout*>(QStringLiteral("vtk layout"));
  ASSERT_NE(vtklayout, nullptr);
  // the render widget, and beside it the pick panel
  ASSERT_EQ(vtklayout->count(), 2);
  EXPECT_EQ(vtklayout->itemAt(0)->widget(), Renderer::GetMe()->GetWidget());
  EXPECT_EQ(vtklayout->itemAt(1)->widget()->objectName(), "pick panel");

  auto* all = qobject_cast<QVBoxLayout*>(gui->layout());
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->objectName(), "all");
  EXPECT_EQ(all->spacing(), 2);
  EXPECT_EQ(all->contentsMargins(), QMargins(2, 2, 2, 2));
  EXPECT_EQ(all->menuBar(), gui->GetMenuBar());
  EXPECT_NE(gui->findChild<QHBoxLayout*>(QStringLiteral("central")), nullptr);
  EXPECT_NE(gui->findChild<QVBoxLayout*>(QStringLiteral("right layout")), nullptr);

  const QList<QAction*> menus = gui->GetMenuBar()->actions();
  ASSERT_EQ(menus.size(), 4);
  EXPECT_EQ(menus[0]->text(), "&File");
  EXPECT_EQ(menus[1]->text(), "&DS");
  EXPECT_EQ(menus[2]->text(), "&View");
  EXPECT_EQ(menus[3]->text(), "&Help");

  struct Entry
  {
    const char* text;
    const char* shortcut; // empty: a separator
  };
  const std::vector<Entry> fileEntries = {{"Add data set...", "Ctrl+O"}, {"Import ML data set...", "Ctrl+I"},
    {"", ""}, {"Save selected data set...", "Ctrl+S"}, {"Save view as image...", ""}, {"", ""},
    {"Open session...", "Ctrl+Shift+O"}, {"Open last session", ""}, {"Save session...", "Ctrl+Shift+S"}, {"", ""},
    {"Quit", "Ctrl+Q"}};
  const std::vector<Entry> dsEntries = {{"Remove data set from list", "Ctrl+D"}, {"Normalize...", "Ctrl+N"},
    {"Train SOM...", ""}, {"Export winners...", ""}, {"Group map nodes...", ""}};
  const std::vector<Entry> viewEntries = {{"Show legend", ""}, {"Keep view on re-render", ""}, {"", ""},
    {"Oblique view", ""}, {"Top view", ""}, {"Map view", ""}, {"Reset view", ""}, {"", ""},
    {"New placement", ""}};
  const std::vector<Entry> helpEntries = {{"Quick guide", "F1"}, {"Keyboard and mouse", ""},
    {"File formats", ""}, {"", ""}, {"What's this?", "Shift+F1"}, {"", ""}, {"About ShoalMark", ""}};
  auto check = [](QMenu* m, const std::vector<Entry>& entries) {
    const QList<QAction*> actions = m->actions();
    ASSERT_EQ(actions.size(), static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(actions[int(i)]->isSeparator(), entries[i].text[0] == '\0');
      EXPECT_EQ(actions[int(i)]->text(), entries[i].text);
      EXPECT_EQ(actions[int(i)]->shortcut(), QKeySequence(QString::fromLatin1(entries[i].shortcut)));
    }
  };
  check(menus[0]->menu(), fileEntries);
  check(menus[1]->menu(), dsEntries);
  check(menus[2]->menu(), viewEntries);
  check(menus[3]->menu(), helpEntries);

  gui->toViz();
  EXPECT_EQ(tabs->currentIndex(), 2);
}

TEST_F(GuiTest, DestroyingTheWindowDestroysRendererAndStore)
{
  WriteFile(File("a.sm"), DataFile("abc"));
  AddFile(File("a.sm"));
  // Started after the file was added, so the captured output is that of the destruction.
  ConsoleCapture console;
  delete gui;
  // Keeps TearDown from deleting the window a second time.
  gui = nullptr;
  EXPECT_NE(console.Out().find("deleted Renderer and DSContainer singleton objects (~Gui)\n"), std::string::npos);
  // The two singletons behave differently after their end: Renderer::GetMe() gives null, while
  // DSContainer::GetMe() makes a new store.
  EXPECT_EQ(Renderer::GetMe(), nullptr);
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 0); // a new, empty store
  // The GetMe() call above created a store that no window will destroy any more, so it is removed
  // by hand.
  DSContainer::Delete();
}

TEST_F(GuiTest, QuitEndsTheEventLoopWithStatusZero)
{
  QAction* quit = Action("Quit");
  ASSERT_NE(quit, nullptr);
  // Queued rather than triggered directly: a quit requested before exec() has started would not
  // end the loop that starts later.
  QTimer::singleShot(0, quit, &QAction::trigger);
  // a watchdog, should the action not end the loop
  bool timedOut = false;
  QTimer::singleShot(10000, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(timedOut);
}

// DataSetAdded has two overloads, one with the name and one without arguments. Both write into the
// same vector, so the test fixes their order and not just their number.
TEST_F(GuiTest, AddingAFileStoresItAndAnnouncesItTwice)
{
  WriteFile(File("a.sm"), DataFile("abc"));
  std::vector<QString> order;
  QObject::connect(gui, QOverload<QString>::of(&Gui::DataSetAdded), [&](QString n) { order.push_back(n); });
  QObject::connect(gui, QOverload<>::of(&Gui::DataSetAdded), [&] { order.push_back(QStringLiteral("()")); });

  QString dialogName, dialogDir;
  // The starting values differ from the expected ones (AnyFile against ExistingFiles, Detail
  // against List, native against not native), so the checks fail if the dialog was never
  // inspected.
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QFileDialog::ViewMode view = QFileDialog::Detail;
  bool native = true;
  // Inspect passes the open dialog to the lambda and takes the step that answers it as its second
  // argument. The dialog's properties are copied out here and compared once AddDS() has returned.
  ModalAnswer answer({ModalAnswer::Inspect(
    [&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      dialogName = d->objectName();
      dialogDir = d->directory().absolutePath();
      mode = d->fileMode();
      view = d->viewMode();
      // With a native dialog there would be no Qt widgets for ModalAnswer to work on, so the
      // option matters to the tests as well.
      native = !d->testOption(QFileDialog::DontUseNativeDialog);
      EXPECT_EQ(d->parentWidget(), gui);
    },
    ModalAnswer::ChooseFile(File("a.sm")))});
  ConsoleCapture console;
  gui->AddDS();
  EXPECT_TRUE(answer.done());
  EXPECT_EQ(dialogName, "sm file open dialog");
  // Adding starts in the working directory, whereas saving and importing start in ../data/.
  EXPECT_EQ(dialogDir, QDir::currentPath());
  EXPECT_EQ(mode, QFileDialog::ExistingFiles); // several files at once
  EXPECT_EQ(view, QFileDialog::List);
  EXPECT_FALSE(native);

  ASSERT_NE(Stored("abc"), nullptr);
  EXPECT_EQ(DSContainer::GetMe()->GetDSType(std::string("abc")), DATA);
  EXPECT_EQ(Rows(), 1);
  // One signal of each kind for one file: the name first, then the call without arguments.
  EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("abc"), QStringLiteral("()")}));
  EXPECT_NE(console.Out().find(" ////////\n"), std::string::npos);

  // cancelling the file dialog changes nothing
  ModalAnswer cancel({ModalAnswer::Reject()});
  gui->AddDS();
  EXPECT_TRUE(cancel.done());
  // The one data set is the "abc" added before the cancelled dialog.
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 1);
}

TEST_F(GuiTest, NameCollisionAsksUntilTheNameIsNew)
{
  WriteFile(File("a.sm"), DataFile("abc"));
  AddFile(File("a.sm"));

  // the same file again: the suggestion is accepted as it is
  {
    ModalAnswer answer({ModalAnswer::ChooseFile(File("a.sm")), ModalAnswer::Accept()});
    gui->AddDS();
    ASSERT_EQ(answer.seen().size(), 2u);
    // Entry 0 is the file dialog; entry 1 is the question for a name.
    const ModalAnswer::Seen& asked = answer.seen()[1];
    EXPECT_EQ(asked.className, "QInputDialog");
    EXPECT_EQ(asked.title, "Name Collision");
    EXPECT_EQ(asked.text, "The data set you are loading has a name that already\nexists in your data set list or "
                          "is empty.Choose another name please:");
    // The suggestion is the refused name, a space and the number of stored data sets: one is
    // stored, hence "abc 1".
    EXPECT_EQ(asked.value, "abc 1");
  }
  ASSERT_NE(Stored("abc 1"), nullptr);
  EXPECT_EQ(Rows(), 2);

  // a stored name, the file's own name and an empty text are refused
  {
    // By now "abc" and "abc 1" are both stored, so the first three texts are refused and "fresh"
    // is the first one to be taken. That makes five dialogs: one for the file and four for the
    // name.
    ModalAnswer answer({ModalAnswer::ChooseFile(File("a.sm")), ModalAnswer::EnterText("abc"),
      ModalAnswer::EnterText(""), ModalAnswer::EnterText("abc 1"), ModalAnswer::EnterText("fresh")});
    gui->AddDS();
    EXPECT_TRUE(answer.done());
    ASSERT_EQ(answer.seen().size(), 5u);
    for (size_t i = 1; i < 5; ++i)
      EXPECT_EQ(answer.seen()[i].value, "abc 2"); // the count does not move while asking
  }
  ASSERT_NE(Stored("fresh"), nullptr);
  EXPECT_EQ(Rows(), 3);

  // cancelling the name dialog stores nothing and says nothing
  {
    ModalAnswer answer({ModalAnswer::ChooseFile(File("a.sm")), ModalAnswer::Reject()});
    gui->AddDS();
    EXPECT_TRUE(answer.done());
    // A message box after the cancelled question would be counted here.
    EXPECT_EQ(answer.unexpected(), 0);
  }
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 3);
  EXPECT_EQ(Rows(), 3);
}

TEST_F(GuiTest, AnEmptyNameIsAskedForEvenInAnEmptyStore)
{
  // The name line of this file is empty, so a name is asked for although nothing can collide. The
  // suggestion is built as usual from the empty name, a space and the count 0, which gives " 0".
  WriteFile(File("empty.sm"), DataFile(""));
  ModalAnswer answer({ModalAnswer::ChooseFile(File("empty.sm")), ModalAnswer::EnterText("named")});
  gui->AddDS();
  ASSERT_EQ(answer.seen().size(), 2u);
  EXPECT_EQ(answer.seen()[1].value, " 0");
  EXPECT_NE(Stored("named"), nullptr);
}

TEST_F(GuiTest, EveryFileErrorIsReportedAndStoresNothing)
{
  struct Case
  {
    const char* what;
    QByteArray content;
    bool removeBeforeReading;
    bool fillStore;
    const char* message;
  };
  const std::vector<Case> cases = {
    {"unreadable", DataFile("x"), true, false, "File could not be opened for some reason.\n"
      "Check that \"bad.sm\" exists and that you may read it."},
    {"wrong header", "ShoalMark 0.2\nDATA\nx\n1\n1\n1\n", false, false,
      "This file is not in \"ShoalMark 0.1\" format.\n"
      "\"bad.sm\": Help, File formats lists the formats ShoalMark reads."},
    {"unknown type", "ShoalMark 0.1\nsom\nx\n1\n1\n1\n1\n", false, false, nullptr},
    {"too few values", "ShoalMark 0.1\nDATA\nx\n2\n3\n1 2 3 4 5\n", false, false,
      "Values given for dimension and number of data points\nis not consistent with number of float values "
      "that\ncould be read from file.\nAborting.\n"
      "\"bad.sm\": correct its counts or its values (Help, File formats)."},
    {"store full", DataFile("x"), false, true,
      "There are already 256 data sets in your data set list.\nCan not add more. Aborting.\n"
      "Remove data sets you no longer need first: DS, Remove data set from list."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DSContainer::Delete();
    Table()->clear();
    if (c.fillStore) {
      for (int i = 0; i < DSContainer::maxDataSets; ++i) {
        vtkNew<vtkFloatArray> a;
        a->SetName(("filler " + std::to_string(i)).c_str());
        DSContainer::GetMe()->AddDS(a, DATA);
      }
    }
    const int before = DSContainer::GetMe()->GetNumberOfArrays();
    const QString path = File("bad.sm");
    WriteFile(path, c.content);
    QSignalSpy added(gui, QOverload<>::of(&Gui::DataSetAdded));
    ModalAnswer::Step choose = ModalAnswer::ChooseFile(path);
    if (c.removeBeforeReading)
      choose = [choose, path](QWidget* w) {
        choose(w);
        QFile::remove(path); // gone between the dialog and the reading
      };
    ModalAnswer answer({choose, ModalAnswer::Accept()});
    gui->AddDS();
    ASSERT_EQ(answer.seen().size(), 2u);
    const ModalAnswer::Seen& box = answer.seen()[1];
    EXPECT_EQ(box.className, "QMessageBox");
    EXPECT_EQ(box.title, "File Error");
    if (c.message) {
      EXPECT_EQ(box.text, c.message);
    } else {
      for (const char* type : {"DATA", "CLUSTER", "SOM"})
        EXPECT_TRUE(box.text.contains(QLatin1String(type))) << box.text.toStdString();
    }
    EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), before);
    EXPECT_EQ(Stored("x"), nullptr);
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(Rows(), 0);
  }
}

TEST_F(GuiTest, SaveWithoutSelectionComplainsBeforeAnyFileDialog)
{
  ModalAnswer answer({ModalAnswer::Accept()});
  gui->SaveDS();
  ASSERT_EQ(answer.seen().size(), 1u);
  EXPECT_EQ(answer.seen()[0].className, "QMessageBox");
  EXPECT_EQ(answer.seen()[0].title, "Could not save");
  EXPECT_EQ(answer.seen()[0].text, "No data set is selected. Select a data set and try again,\nplease.\n"
                                    "Click its row on the Data sets page, then File, Save selected data set...");
}

TEST_F(GuiTest, SaveWritesTheSelectedDataSetOverAnExistingFile)
{
  WriteFile(File("a.sm"), SomFile("som"));
  AddFile(File("a.sm"));
  Select("som");
  const QString target = dir.filePath(QStringLiteral("data/out.sm"));
  // The old content is much longer than the 80 short lines that replace it, so a save that merely
  // wrote over its beginning would leave a tail of x behind.
  WriteFile(target, QByteArray(5000, 'x'));

  QString caption, name, start;
  ModalAnswer answer({ModalAnswer::Inspect(
                        [&](QWidget* w) {
                          caption = w->windowTitle();
                          name = w->objectName();
                          start = qobject_cast<QFileDialog*>(w)->directory().absolutePath();
                        },
                        ModalAnswer::ChooseFile(target)),
    ModalAnswer::Press(QMessageBox::Yes)}); // Qt's dialog asks before replacing
  gui->SaveDS();
  EXPECT_TRUE(answer.done());
  EXPECT_EQ(caption, "Choose a filename to save under");
  EXPECT_EQ(name, "save file dialog");
  EXPECT_EQ(start, QDir(dir.filePath(QStringLiteral("data"))).absolutePath());

  // The saved file is checked with the program's own reader, which shows that it can be loaded
  // again. Init() is called before OpenFile().
  DataReader reader;
  reader.Init();
  reader.OpenFile(target.toStdString());
  EXPECT_EQ(reader.GetFormat(), SOM);
  EXPECT_EQ(reader.GetDimensionX(), 10);
  EXPECT_EQ(reader.GetDimensionY(), 8);
  EXPECT_EQ(reader.GetDataArray()->GetNumberOfTuples(), 80);
  // Node 79, component 2 was written as 80 - 79 = 1; as the last node it also shows that the
  // values were saved to the end.
  EXPECT_FLOAT_EQ(reader.GetDataArray()->GetComponent(79, 2), 1.0f);
}

TEST_F(GuiTest, SaveIntoAPlaceThatCannotBeWrittenSaysSo)
{
  WriteFile(File("a.sm"), DataFile("abc"));
  AddFile(File("a.sm"));
  Select("abc");
  // /proc takes no new files, not even from root
  for (const QString& target : {dir.filePath(QStringLiteral("missing/dir/out.sm")), QStringLiteral("/proc/out.sm")}) {
    SCOPED_TRACE(target.toStdString());
    ModalAnswer answer({ModalAnswer::ChooseFile(target), ModalAnswer::Accept()});
    gui->SaveDS();
    ASSERT_EQ(answer.seen().size(), 2u);
    EXPECT_EQ(answer.seen()[1].title, "Could not open file");
    EXPECT_EQ(answer.seen()[1].text, "The filename you specified could not be written to.\n"
                                     "Choose a folder you may write to, or another name.");
  }
}

// A pipe without a writer would block the reading, and with it the window.
TEST_F(GuiTest, ReadersTakeRegularFilesOnly)
{
  const QString fifo = File("pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (bool import : {false, true}) {
    SCOPED_TRACE(import ? "import" : "add");
    ModalAnswer answer({ModalAnswer::ChooseFile(fifo), ModalAnswer::Accept()});
    if (import)
      gui->ImportDS();
    else
      gui->AddDS();
    ASSERT_EQ(answer.seen().size(), 2u);
    EXPECT_EQ(answer.seen()[1].title, "File Error");
    EXPECT_EQ(answer.seen()[1].text, "This is not a regular file (it is a pipe, a device or "
                                     "a\nsocket): only regular files can be opened.\n"
                                     "Save the data into a file first, then add that file.");
  }
  EXPECT_EQ(Rows(), 0);
}

TEST_F(GuiTest, SaveRefusesValuesThatCannotBeReadBack)
{
  WriteFile(File("a.sm"), DataFile("abc"));
  AddFile(File("a.sm"));
  Select("abc");
  // With 2 components, value index 3 is tuple 1, component 1 (1 * 2 + 1), the place the message
  // has to name.
  Stored("abc")->SetValue(3, std::numeric_limits<float>::quiet_NaN());
  const QString target = File("out.sm");
  ModalAnswer answer({ModalAnswer::ChooseFile(target), ModalAnswer::Accept()});
  gui->SaveDS();
  ASSERT_EQ(answer.seen().size(), 2u);
  EXPECT_EQ(answer.seen()[1].title, "Could not save");
  EXPECT_EQ(answer.seen()[1].text,
            "Nothing was saved: the data set \"abc\" holds a value that is not a finite "
            "number (nan) in tuple 1, component 1.\nThe file format has no text for such "
            "values.\n");
  // A refused save must not leave an empty or partial file under the chosen name.
  EXPECT_FALSE(QFile::exists(target));
}

// A tmpfs out of room or out of inodes; mounting needs the super-user.
class SmallTmpfs
{
public:
  // `options` goes to mount() unchanged and sets the limits, such as "size=64k". A refused mount
  // is no error here; it is kept in `mounted` for the test to ask about.
  SmallTmpfs(const QString& at, const char* options) : dir(QFile::encodeName(at))
  {
    // The mount point has to exist before mount() is called.
    QDir().mkpath(at);
    mounted = ::mount("tmpfs", dir.constData(), "tmpfs", 0, options) == 0;
  }
  ~SmallTmpfs()
  {
    // MNT_DETACH takes the mount out of the tree even if a file on it is still open, so the
    // temporary directory can be removed afterwards. Without a mount there is nothing to undo.
    if (mounted)
      ::umount2(dir.constData(), MNT_DETACH);
  }
  bool Mounted() const { return mounted; }
  // With `inodes` true it creates empty files until no more can be made; otherwise it writes one
  // file until there is no room for another byte. Files that must exist on the full file system
  // have to be created before this call.
  void Fill(bool inodes)
  {
    for (int i = 0; i < 100000; ++i) {
      const int f =
          ::open((dir + "/f" + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT, 0644);
      // This is the wanted end when inodes are to be used up: the file system takes no new file.
      if (f < 0)
        return;
      if (!inodes) {
        // Whole blocks fill the space quickly; the single bytes after them use up what is left
        // when a block no longer fits.
        const QByteArray block(4096, 'x');
        while (::write(f, block.constData(), block.size()) > 0) {
        }
        while (::write(f, "x", 1) > 0) {
        }
        ::close(f);
        // One file is enough to take all the space, so the loop is not continued.
        return;
      }
      ::close(f);
    }
  }

private:
  // Kept as encoded bytes because mount(), open() and umount2() take plain C strings.
  QByteArray dir;
  bool mounted = false;
};

TEST_F(GuiTest, SaveAsksBeforeOverwritingInPlaceAndReportsAFullDisk)
{
  WriteFile(File("a.sm"), SomFile("som"));
  AddFile(File("a.sm"));
  Select("som");
  const QByteArray old("old content\n");
  {
    SmallTmpfs noInodes(File("noinodes"), "size=4m,nr_inodes=8");
    if (!noInodes.Mounted())
      GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QString target = File("noinodes/out.sm");
    WriteFile(target, old);
    noInodes.Fill(true);
    for (auto choice : {QMessageBox::No, QMessageBox::Yes}) {
      ModalAnswer answer({ModalAnswer::ChooseFile(target),
                          ModalAnswer::Press(QMessageBox::Yes), // Qt: replace?
                          ModalAnswer::Press(choice)});
      gui->SaveDS();
      EXPECT_TRUE(answer.done());
      EXPECT_EQ(answer.unexpected(), 0);
      ASSERT_EQ(answer.seen().size(), 3u);
      EXPECT_EQ(answer.seen()[2].text,
                "This folder takes no new files: overwrite in place, without a safety copy?");
      QFile f(target);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QByteArray now = f.readAll();
      if (choice == QMessageBox::No)
        EXPECT_EQ(now, old);
      else
        EXPECT_TRUE(now.startsWith("ShoalMark 0.1\nSOM\nsom\n4\n10\n8\n"));
    }
  }
  {
    SmallTmpfs full(File("full"), "size=64k");
    ASSERT_TRUE(full.Mounted());
    const QString target = File("full/out.sm");
    WriteFile(target, old);
    full.Fill(false);
    ModalAnswer answer({ModalAnswer::ChooseFile(target), ModalAnswer::Press(QMessageBox::Yes),
                        ModalAnswer::Accept()});
    gui->SaveDS();
    ASSERT_EQ(answer.seen().size(), 3u);
    EXPECT_EQ(answer.seen()[2].title, "Could not save");
    EXPECT_EQ(answer.seen()[2].text, "The file could not be written completely (is the disk "
                                     "full?).\nThe file that was there is unchanged.\n"
                                     "Free some space, or save into another folder.");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
  }
}

TEST_F(GuiTest, RemovingRenumbersAndEmptiesTheValueList)
{
  // The file and the data set inside it share the name, so the same string serves for writing,
  // adding and selecting.
  for (const char* n : {"a", "b", "c"}) {
    WriteFile(File(n), DataFile(n));
    AddFile(File(n));
  }
  // the setup panel offers what the store holds
  QComboBox* datasets = gui->GetSetup()->findChild<QComboBox*>(QStringLiteral("dscombo"));
  ASSERT_NE(datasets, nullptr);
  EXPECT_EQ(datasets->count(), 3);
  Select("a");
  // Selecting a row fills the value list; this shows that the emptiness checked after the removal
  // is a change.
  EXPECT_GT(gui->GetTables()->GetDataModel()->rowCount(), 0);
  gui->RemoveDS();
  // The combo box has to follow the store, otherwise the removed data set could still be chosen
  // for a scene.
  EXPECT_EQ(datasets->findText(QStringLiteral("a")), -1);
  EXPECT_EQ(datasets->count(), 2);
  ASSERT_EQ(Rows(), 2);
  // "b" moves up from 1 to 0 and "c" from 2 to 1, so the numbers stay without gaps.
  EXPECT_EQ(Table()->topLevelItem(0)->text(0), "0");
  EXPECT_EQ(Table()->topLevelItem(0)->text(1), "b");
  EXPECT_EQ(Table()->topLevelItem(1)->text(0), "1");
  EXPECT_EQ(gui->GetTables()->GetDataModel()->columnCount(), 0);
  EXPECT_EQ(Stored("a"), nullptr);
}

TEST_F(GuiTest, NormalizingASomByColumnStoresASomOfTheSameSize)
{
  WriteFile(File("a.sm"), SomFile("som"));
  AddFile(File("a.sm"));
  Select("som");
  // Answers the normalisation dialog: picks entry 2, by column, and presses OK. The dialog is
  // identified by its object name first, so a different dialog fails the test.
  auto chooseByColumn = [](QWidget* w) {
    ASSERT_EQ(w->objectName(), "gnd");
    auto* type = w->findChild<QComboBox*>(QStringLiteral("chose"));
    ASSERT_NE(type, nullptr);
    type->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt sends for a choice made by the user,
    // so the signal is emitted by hand.
    emit type->activated(2);
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == "OK")
        b->click();
  };
  {
    ModalAnswer answer({chooseByColumn});
    gui->NormalizeDS();
    EXPECT_TRUE(answer.done());
  }
  const std::string name = "som normalized by column";
  DSContainer* store = DSContainer::GetMe();
  ASSERT_NE(store->GetDS(name), nullptr);
  EXPECT_EQ(store->GetDSType(name), SOM);
  EXPECT_EQ(store->GetSOMwidth(name), 10);
  EXPECT_EQ(store->GetSOMheight(name), 8);
  EXPECT_EQ(store->GetDS(name)->GetNumberOfComponents(), 4);
  // Column 0 runs from 0 to 79, so node 79 becomes 79 / 79 = 1 and node 0 becomes 0.
  EXPECT_FLOAT_EQ(store->GetDS(name)->GetComponent(79, 0), 1.0f);
  EXPECT_FLOAT_EQ(store->GetDS(name)->GetComponent(0, 0), 0.0f);
  EXPECT_EQ(Rows(), 2);

  // the same normalisation again asks for another name
  Select("som");
  {
    ModalAnswer answer({chooseByColumn, ModalAnswer::Accept()});
    gui->NormalizeDS();
    ASSERT_EQ(answer.seen().size(), 2u);
    EXPECT_EQ(answer.seen()[1].title, "Name Collision");
    // Two data sets are stored at this point, the map and its first copy, hence the suffix 2.
    EXPECT_EQ(answer.seen()[1].value, "som normalized by column 2");
  }
  EXPECT_NE(store->GetDS(std::string("som normalized by column 2")), nullptr);

  // cancelling the dialog creates nothing
  Select("som");
  {
    ModalAnswer answer({ModalAnswer::Reject()});
    gui->NormalizeDS();
  }
  // The map and its two copies; the cancelled dialog added none.
  EXPECT_EQ(store->GetNumberOfArrays(), 3);
}

// A map and its data normalised by one transform: by the ranges of every
// data set of their dimension, all of them at once (labels and other
// dimensions left out), or the data by the map's ranges.
TEST_F(GuiTest, NormalizingWithTheRangesOfOtherDataSets)
{
  WriteFile(File("a.sm"), SomFile("som"));
  AddFile(File("a.sm"));
  // This data set has the map's 4 components and reaches beyond the map at both ends: -20 and 200
  // against 0 and 158.
  WriteFile(File("d.sm"), "ShoalMark 0.1\nDATA\nd\n4\n2\n79 16 40 7\n200 -20 1 7\n");
  AddFile(File("d.sm"));
  // With 2 components instead of 4 it must neither be offered nor take part in the shared ranges.
  WriteFile(File("n.sm"), DataFile("narrow"));
  AddFile(File("n.sm"));
  // The 1000 would show at once in the expected values if labels were counted in the shared
  // ranges.
  WriteFile(File("c.sm"), "ShoalMark 0.1\nCLUSTER\nlabels\n4\n1\n1000 2 3 4\n");
  AddFile(File("c.sm"));
  ASSERT_NE(Stored("labels"), nullptr);
  // Builds the step that answers the dialog: `rangesOf` is the entry of the ranges combo box (1
  // for another data set, 2 for shared ranges) and `dataSet` the entry of the data set box, -1 for
  // none. The names offered are appended to `offered`, which must outlive the step because the
  // lambda keeps the pointer.
  auto normaliseAllBy = [](int rangesOf, int dataSet, QStringList* offered) {
    return [=](QWidget* w) {
      auto* type = w->findChild<QComboBox*>(QStringLiteral("chose"));
      auto* ranges = w->findChild<QComboBox*>(QStringLiteral("rangescombo"));
      auto* other = w->findChild<QComboBox*>(QStringLiteral("rangesdscombo"));
      ASSERT_TRUE(type && ranges && other);
      // Entry 3 normalises all values with one range; as above, activated() has to be emitted by
      // hand.
      type->setCurrentIndex(3);
      emit type->activated(3);
      ranges->setCurrentIndex(rangesOf);
      other->setCurrentIndex(dataSet);
      for (int i = 0; i < other->count(); ++i)
        *offered << other->itemText(i);
      for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == "OK")
          b->click();
    };
  };
  QStringList offered;
  Select("som");
  {
    ModalAnswer answer({normaliseAllBy(2, -1, &offered)});
    gui->NormalizeDS();
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(answer.unexpected(), 0);
  }
  // Neither the selected map itself nor "narrow" nor "labels" is offered.
  EXPECT_EQ(offered, QStringList({"d"}));
  // The four loaded data sets plus two copies: one run with shared ranges makes a copy of the map
  // and of the data.
  EXPECT_EQ(Rows(), 6);
  // The map's values and the data's together: -20 to 200.
  vtkFloatArray* som = Stored("som normalized all with shared ranges");
  vtkFloatArray* d = Stored("d normalized all with shared ranges");
  ASSERT_TRUE(som && d);
  EXPECT_EQ(DSContainer::GetMe()->GetDSType("som normalized all with shared ranges"), SOM);
  EXPECT_EQ(DSContainer::GetMe()->GetSOMwidth("som normalized all with shared ranges"), 10);
  EXPECT_EQ(DSContainer::GetMe()->GetDSType("d normalized all with shared ranges"), DATA);
  // The range is 200 - (-20) = 220, so a value v becomes (v + 20) / 220. Node 0 holds 0 and gives
  // 20 / 220; the 158 of node 79 gives 178 / 220, the 79 in "d" gives 99 / 220, and -20 gives 0.
  EXPECT_FLOAT_EQ(som->GetComponent(0, 0), 20.0f / 220.0f);
  EXPECT_FLOAT_EQ(som->GetComponent(79, 1), 178.0f / 220.0f);
  EXPECT_FLOAT_EQ(d->GetComponent(0, 0), 99.0f / 220.0f);
  EXPECT_FLOAT_EQ(d->GetComponent(1, 1), 0.0f);

  offered.clear();
  Select("d");
  {
    ModalAnswer answer({normaliseAllBy(1, 0, &offered)});
    gui->NormalizeDS();
    EXPECT_TRUE(answer.done());
  }
  ASSERT_FALSE(offered.isEmpty());
  // The index 0 passed above therefore means the map.
  EXPECT_EQ(offered[0], "som");
  // The map's values run from 0 to 158.
  vtkFloatArray* byMap = Stored("d normalized all with the ranges of som");
  ASSERT_NE(byMap, nullptr);
  // 79 / 158 is one half. The next two values lie outside the map's range and are not clipped: 200
  // gives more than 1 and -20 gives less than 0.
  EXPECT_FLOAT_EQ(byMap->GetComponent(0, 0), 0.5f);
  EXPECT_FLOAT_EQ(byMap->GetComponent(1, 0), 200.0f / 158.0f);
  EXPECT_FLOAT_EQ(byMap->GetComponent(1, 1), -20.0f / 158.0f);
  EXPECT_EQ(Rows(), 7);

  // All or none: a name refused for one copy stores none of them.
  Select("som");
  {
    // Both copies exist already, so a name is asked for twice: the first suggestion is accepted,
    // the second question cancelled.
    ModalAnswer answer(
        {normaliseAllBy(2, -1, &offered), ModalAnswer::Accept(), ModalAnswer::Reject()});
    gui->NormalizeDS();
    ASSERT_EQ(answer.seen().size(), 3u);
    EXPECT_EQ(answer.seen()[1].title, "Name Collision");
    // Seven data sets are stored and one new copy has already been named in this run, which makes
    // 8.
    EXPECT_EQ(answer.seen()[2].value, "d normalized all with shared ranges 8");
  }
  // The copy whose name was accepted has not been stored either.
  EXPECT_EQ(Rows(), 7);
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 7);
}

TEST_F(GuiTest, NormalizingIntoAFullStoreChangesNothing)
{
  WriteFile(File("a.sm"), DataFile("abc"));
  AddFile(File("a.sm"));
  for (int i = 1; i < DSContainer::maxDataSets; ++i) {
    vtkNew<vtkFloatArray> a;
    a->SetName(("filler " + std::to_string(i)).c_str());
    DSContainer::GetMe()->AddDS(a, DATA);
  }
  Select("abc");
  ModalAnswer answer({ModalAnswer::Accept(), ModalAnswer::Accept()}); // the dialog's OK, then the message
  gui->NormalizeDS();
  ASSERT_EQ(answer.seen().size(), 2u);
  EXPECT_EQ(answer.seen()[1].title, "Could not normalize");
  EXPECT_EQ(answer.seen()[1].text, "There are already 256 data sets in your data set list.\nCan not add more. Aborting.\n"
                                   "Remove data sets you no longer need first: DS, Remove data set from list.");
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), DSContainer::maxDataSets);
  EXPECT_EQ(Stored("abc normalized by tuple"), nullptr);
  EXPECT_EQ(Rows(), 1);
}

TEST_F(GuiTest, NormalizingWithoutDataSetsSaysSo)
{
  ModalAnswer answer({ModalAnswer::Accept()});
  gui->NormalizeDS();
  ASSERT_EQ(answer.seen().size(), 1u);
  EXPECT_EQ(answer.seen()[0].title, "There are no data sets!");
  EXPECT_EQ(answer.seen()[0].text, "Can't normalize data sets that don't exists...\n"
                                   "Load a SOM data set first: File, Add data set...");
}

TEST_F(GuiTest, ImportRefusesThePresetPathThenTakesAName)
{
  // N = 2 items, I = 3, O = 1
  const QString path = dir.filePath(QStringLiteral("data/set.ml.gz"));
  {
    gzFile f = gzopen(path.toLocal8Bit().constData(), "wb");
    ASSERT_NE(f, nullptr);
    auto put = [&](const void* p, unsigned n) { gzwrite(f, p, n); };
    auto putInt = [&](int32_t v) { put(&v, 4); };
    const char header[] = "CDataset 0.1";
    putInt(sizeof header);
    put(header, sizeof header);
    for (int32_t v : {2, 10, 3, 1, 0})
      putInt(v);
    for (int i = 0; i < 8; ++i) {
      const float v = 0.125f * static_cast<float>(i);
      put(&v, 4);
    }
    gzclose(f);
  }
  QString dialogName, start;
  ModalAnswer answer({ModalAnswer::Inspect(
                        [&](QWidget* w) {
                          dialogName = w->objectName();
                          start = qobject_cast<QFileDialog*>(w)->directory().absolutePath();
                        },
                        ModalAnswer::ChooseFile(path)),
    ModalAnswer::Accept(), ModalAnswer::EnterText("ml")});
  gui->ImportDS();
  EXPECT_TRUE(answer.done());
  EXPECT_EQ(dialogName, "ml file import dialog");
  EXPECT_EQ(start, QDir(dir.filePath(QStringLiteral("data"))).absolutePath());
  ASSERT_EQ(answer.seen().size(), 3u);
  EXPECT_EQ(answer.seen()[1].title, "Name Collision");
  EXPECT_EQ(answer.seen()[1].text, "Choose a name please:");
  EXPECT_EQ(answer.seen()[1].value, path);
  EXPECT_EQ(answer.seen()[2].value, path); // asked again

  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* ml = store->GetDS(std::string("ml"));
  ASSERT_NE(ml, nullptr);
  EXPECT_EQ(store->GetDSType(std::string("ml")), CLUSTER);
  EXPECT_EQ(ml->GetNumberOfComponents(), 4);
  EXPECT_EQ(ml->GetNumberOfTuples(), 2);
  EXPECT_EQ(Rows(), 1);

  // NaN, which no file format of the program can carry
  {
    gzFile f = gzopen(File("nan.gz").toLocal8Bit().constData(), "wb");
    ASSERT_NE(f, nullptr);
    const char header[] = "CDataset 0.1";
    const int32_t length = sizeof header;
    gzwrite(f, &length, 4);
    gzwrite(f, header, sizeof header);
    for (int32_t v : {1, 0, 2, 0, 0})
      gzwrite(f, &v, 4);
    const float values[2] = {0.5f, std::numeric_limits<float>::quiet_NaN()};
    gzwrite(f, values, sizeof values);
    gzclose(f);
  }
  ModalAnswer refused({ModalAnswer::ChooseFile(File("nan.gz")), ModalAnswer::Accept()});
  {
    ConsoleCapture quiet;
    gui->ImportDS();
  }
  ASSERT_EQ(refused.seen().size(), 2u);
  EXPECT_EQ(refused.seen()[1].title, "File Error");
  EXPECT_EQ(refused.seen()[1].text,
            "Values that are not finite numbers cannot be imported:\nitem 0, component 1 holds "
            "a value that is not a finite number (nan).\nAborting.\n"
            "Replace those values in the file and import it again.");
  EXPECT_EQ(store->GetNumberOfArrays(), 1);

  // a file of another kind
  WriteFile(File("not-ml"), DataFile("abc"));
  ModalAnswer wrong({ModalAnswer::ChooseFile(File("not-ml")), ModalAnswer::Accept()});
  gui->ImportDS();
  ASSERT_EQ(wrong.seen().size(), 2u);
  EXPECT_EQ(wrong.seen()[1].title, "File Error");
  EXPECT_EQ(store->GetNumberOfArrays(), 1);
}
}

TEST_F(GuiTest, NamesFromACompanionFileReachTheValueListAndTheDataFeatures)
{
  WriteFile(File("wine.sm"), SomFile("wine"));
  // The companion file is the data file's name with ".names" added and has one line for each
  // component. The line ends are CRLF, the empty third line leaves component 2 without a name, and
  // the last one holds a UTF-8 character of two bytes.
  WriteFile(File("wine.sm.names"), "alcohol\r\nash\r\n\r\ncolor \xC3\xA4\r\n");
  ConsoleCapture console;
  AddFile(File("wine.sm"));
  // A companion file that fits is taken without a message.
  EXPECT_EQ(console.Err(), "");
  Select("wine");

  QStringList headers;
  QTreeView* view = gui->GetTables()->GetDataView();
  for (int c = 0; c < view->model()->columnCount(); ++c)
    headers << view->model()->headerData(c, Qt::Horizontal).toString();
  // Column 0 is the ID, so component c stands in column c + 1. A component without a name shows
  // its bare number, as "2" does.
  EXPECT_EQ(headers, QStringList({"ID", "0 alcohol", "1 ash", "2", QString::fromUtf8("3 color \xC3\xA4")}));
  // The column is wide enough for its name.
  EXPECT_GE(view->header()->sectionSize(1), view->header()->fontMetrics().horizontalAdvance("0 alcohol"));

  auto* editor = gui->findChild<GuiMapping*>(QStringLiteral("mapwidget"));
  ASSERT_NE(editor, nullptr);
  QStringList features;
  for (int i = 0; i < editor->featureList()->count(); ++i)
    features << editor->featureList()->item(i)->text();
  // The same labels as in the value list, followed by one more entry, "-1", that is not a
  // component.
  EXPECT_EQ(features, QStringList({"0 alcohol", "1 ash", "2", QString::fromUtf8("3 color \xC3\xA4"), "-1"}));

  // And the legend's key of a scene over this map.
  Settings scene;
  scene.setVisType(0);
  scene.setSomDS("wine");
  // The first argument is the component and the second the number printed before the arrow:
  // component 0 with 12 gives "red 12 <- 0 alcohol".
  scene.setMapping(0, 12);
  scene.setMapping(3, 15);
  EXPECT_EQ(SceneLegend::KeyLines(&scene),
            std::vector<std::string>({"red 12 <- 0 alcohol", "top fin height 15 <- 3 color \xC3\xA4"}));
}

TEST_F(GuiTest, ACompanionFileOneLineShortIsIgnoredWithOneLine)
{
  WriteFile(File("wine.sm"), SomFile("wine"));
  // Three lines for a map of 4 components, so it cannot be told which one lacks its name.
  WriteFile(File("wine.sm.names"), "alcohol\nash\nhue\n");
  ConsoleCapture console;
  AddFile(File("wine.sm"));
  const std::string line =
    "Component names file \"" + File("wine.sm.names").toStdString() + "\" ignored: it has 3 lines for 4 components.\n";
  // Compared as a whole, so a second message would fail the test too.
  EXPECT_EQ(console.Err(), line);
  // The data set still loads, its components shown by number.
  vtkFloatArray* wine = Stored("wine");
  ASSERT_NE(wine, nullptr);
  EXPECT_EQ(wine->GetNumberOfTuples(), 80);
  // The names are dropped together; the three that were there are not used for the first three
  // components.
  EXPECT_FALSE(wine->HasAComponentName());
  Select("wine");
  EXPECT_EQ(gui->GetTables()->GetDataView()->model()->headerData(1, Qt::Horizontal).toString(), "0");
}

TEST_F(GuiTest, SavingWritesTheNamesBesideTheFileAndRemovesStaleOnes)
{
  WriteFile(File("wine.sm"), SomFile("wine"));
  WriteFile(File("wine.sm.names"), "alcohol\n\nash\nhue\n");
  WriteFile(File("plain.sm"), DataFile("plain"));
  AddFile(File("wine.sm"));
  AddFile(File("plain.sm"));
  const QString target = dir.filePath(QStringLiteral("data/out.sm"));
  auto save = [&](const char* name) {
    Select(name);
    const bool exists = QFile::exists(target);
    std::vector<ModalAnswer::Step> steps{ModalAnswer::ChooseFile(target)};
    if (exists)
      steps.push_back(ModalAnswer::Press(QMessageBox::Yes));
    ModalAnswer answer(steps);
    gui->SaveDS();
    EXPECT_TRUE(answer.done());
  };
  auto content = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
  };

  save("wine");
  // The names file first names the data file it belongs to.
  const std::string tie =
      CompanionFile::TieLine(CompanionFile::Of(QFile::encodeName(target).toStdString()));
  EXPECT_EQ(content(target + ".names"), QByteArray::fromStdString(tie + "alcohol\n\nash\nhue\n"));
  EXPECT_TRUE(content(target).startsWith("ShoalMark 0.1\nSOM\nwine\n4\n10\n8\n0\t0\t80\t7\t\n"));

  // Normalised copies keep the names, and so does their file.
  Select("wine");
  ModalAnswer normalize({ModalAnswer::Accept()});
  gui->NormalizeDS();
  ASSERT_TRUE(normalize.done());
  vtkFloatArray* copy = Stored("wine normalized by tuple");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetComponentName(3), "hue");

  // A data set without names over the same file leaves no names to be taken for its own.
  save("plain");
  EXPECT_FALSE(QFile::exists(target + ".names"));
  EXPECT_TRUE(content(target).startsWith("ShoalMark 0.1\nDATA\nplain\n"));
}

TEST_F(GuiTest, NamesThatCannotBeWrittenAreReported)
{
  WriteFile(File("wine.sm"), SomFile("wine"));
  WriteFile(File("wine.sm.names"), "alcohol\n\nash\nhue\n");
  AddFile(File("wine.sm"));
  Select("wine");
  // A directory where the names file would go: the data file is saved all the same.
  const QString target = dir.filePath(QStringLiteral("data/out.sm"));
  ASSERT_TRUE(QDir().mkpath(target + ".names"));
  ModalAnswer answer({ModalAnswer::ChooseFile(target), ModalAnswer::Accept()});
  gui->SaveDS();
  ASSERT_EQ(answer.seen().size(), 2u);
  EXPECT_EQ(answer.seen()[1].title, "Could not save names");
  EXPECT_EQ(answer.seen()[1].text, "The data set was saved, but the file of its component names\n" + target +
      ".names\ncould not be written.\nSave it again into a folder you may write to.");
  EXPECT_TRUE(QFile::exists(target));
}

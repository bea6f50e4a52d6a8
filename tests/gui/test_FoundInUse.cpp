// Faults seen in the real window, driven the way the user met them: clicks on
// rows, tabs and buttons, the menu accelerators, the cell dialog.
#include "data/DSContainer.h"
#include "scene/Renderer.h"
#include "state/Settings.h"
#include "gui/DataSetValueModel.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiMapping.h"
#include "gui/GuiVisSetup.h"
#include "support/ComboChoice.h"
#include "support/ModalAnswer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <vtkFloatArray.h>

#include <string>
#include <vector>

namespace {
// An ASSERT in a helper leaves only the helper, so a file that can't be opened is recorded as a
// failure while the calling test goes on.
void WriteFile(const QString& path, const QByteArray& content)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The QFile is closed when it goes out of scope, so the content is on disk before the program is
  // asked to load it.
  f.write(content);
}

// A file that can't be opened reads as empty, so the caller's comparison fails instead of the test
// crashing.
QByteArray ReadFile(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// DATA: 3 tuples of `dim` components in [0, 1].
QByteArray DataFile(const QByteArray& name, int dim = 4)
{
  // The name is the third line, followed by the number of components and the 3 tuples. The largest
  // value for four components is 0.1 * (2 + 3) / 4 = 0.125.
  QByteArray s = "ShoalMark 0.1\nDATA\n" + name + "\n" + QByteArray::number(dim) + "\n3\n";
  for (int t = 0; t < 3; ++t) {
    for (int c = 0; c < dim; ++c)
      s += QByteArray::number(0.1 * (t + c) / dim) + " ";
    s += "\n";
  }
  return s;
}

// SOM of 3 x 2 nodes with 4 components in [0, 1].
QByteArray SomFile(const QByteArray& name)
{
  // After the name come the 4 components, then the width 3 and the height 2, which call for the
  // six lines of values written below.
  QByteArray s = "ShoalMark 0.1\nSOM\n" + name + "\n4\n3\n2\n";
  // Over the nodes the first component rises from 0 to 5/6 and the third falls from 1 to 1/6,
  // while the second and fourth stay constant.
  for (int i = 0; i < 6; ++i)
    s += QByteArray::number(i / 6.0) + " 0.5 " + QByteArray::number(1.0 - i / 6.0) + " 0.25\n";
  return s;
}

// A settings file: the two names, 17 mapping entries (the first ones given),
// grid type, height, distance, HSI, radius, minimum and maximum size.
QByteArray SettingsFile(const QByteArray& som, const QByteArray& data, std::vector<int> mapping,
                        int grid, const char* height, const char* dist, const char* minSize = "3",
                        const char* maxSize = "4", const char* end = "\n")
{
  // Entries not given become -1, which means not mapped: {2, 1, -1, 3} is filled up with thirteen
  // of them. The fixed length matters because the lines have no labels and are told apart by
  // position alone.
  mapping.resize(17, -1);
  QByteArray s = som + end + data + end;
  for (int m : mapping)
    s += QByteArray::number(m) + end;
  s += QByteArray::number(grid) + end + height + end + dist + end + "1" + end + "-1" + end +
       minSize + end + maxSize + end;
  return s;
}

class FoundInUse : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    for (const char* sub : {"work", "data", "settings"})
      ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
    oldCwd = QDir::currentPath();
    // The work directory is made current before the window is built, so relative paths lead into
    // the temporary tree.
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
    gui = new Gui(nullptr, nullptr);
    gui->setObjectName(QStringLiteral("kelpmoor"));
    gui->resize(900, 700);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
    // Being visible is not enough here: the accelerators need an active window to reach their
    // commands.
    gui->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(gui));
  }
  void TearDown() override
  {
    // The window goes first, then the old directory is restored, so the temporary tree is no
    // longer the current directory when the fixture removes it.
    delete gui;
    QDir::setCurrent(oldCwd);
  }

  QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTreeWidget* Table() const { return gui->GetTables()->GetTable(); }
  GuiVisSetup* Setup() const { return gui->GetSetup(); }
  // ASSERT can't be used in a function that returns a value, so a missing widget is reported by
  // name and returned as null. Callers use the result without a check.
  template <typename W> W* Find(const char* name) const
  {
    W* w = gui->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QComboBox* Combo(const char* name) const { return Find<QComboBox>(name); }
  int ValueRows() const { return gui->GetTables()->GetDataModel()->rowCount(); }
  // A negative ID means that the store has no set of that name.
  bool Stored(const std::string& name) const { return DSContainer::GetMe()->GetDSID(name) >= 0; }

  void Add(const char* file, const QByteArray& content)
  {
    WriteFile(File(file), content);
    // The answer has to be set up before AddDS, which opens a modal dialog and doesn't return
    // until it is closed. No unexpected dialog afterwards means that the file was taken without
    // complaint.
    ModalAnswer answer({ModalAnswer::ChooseFile(File(file))});
    gui->AddDS();
    ASSERT_TRUE(answer.done());
    ASSERT_EQ(answer.unexpected(), 0);
  }
  void ShowPage(int index)
  {
    Activate();
    QTabBar* bar = gui->GetTabs()->tabBar();
    // The tab itself is clicked, not just set by index, so that focus and selection change as they
    // do for a user.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    ASSERT_EQ(gui->GetTabs()->currentIndex(), index);
  }
  void ClickRow(const QString& name)
  {
    ShowPage(0);
    // Column 1 holds the name. The exact match keeps "a" from also finding "a normalized by
    // tuple".
    const QList<QTreeWidgetItem*> found = Table()->findItems(name, Qt::MatchExactly, 1);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    // The row must be scrolled into view before its rectangle is taken, or the click could land
    // outside the viewport.
    Table()->scrollToItem(found.first());
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Table()->visualItemRect(found.first()).center());
    ASSERT_TRUE(found.first()->isSelected());
  }
  // Without a window manager nobody gives the window back its activation
  // when a dialog closes.
  void Activate()
  {
    if (QApplication::activeWindow() == gui)
      return;
    gui->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(gui));
  }
  // The accelerator typed where the keyboard focus is, as the user does.
  void Press(Qt::Key key)
  {
    Activate();
    // Falls back to the window when no widget has the focus, for example just after a dialog
    // closed.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : gui;
    QTest::keyClick(target, key, Qt::ControlModifier);
  }
  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
  // Opens the cell dialog of row `row` with a double click and picks `entry`.
  void PickInCellDialog(int row, int entry)
  {
    // Column 1 of the parameter table holds the component. The position of an entry in the
    // dialog's list equals the component number that the cell shows afterwards, so entry 0 gives
    // "0".
    Tableview* t = Setup()->GetMappingWidget()->parameterTable();
    ModalAnswer answer({[entry](QWidget* w) {
      auto* d = qobject_cast<TableDialog*>(w);
      // This ASSERT leaves only the lambda. The dialog then stays unanswered by it, and the wait
      // at the end of the function reports the failure.
      ASSERT_NE(d, nullptr);
      QListWidget* list = d->choices();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                        list->visualItemRect(list->item(entry)).center());
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("ok"))
          QTest::mouseClick(b, Qt::LeftButton);
    }});
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, t->cellRect(row, 1).center());
    // Waits until the answer has run and no modal widget is left, so the next click doesn't go to
    // a dialog that is still closing.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return answer.done() && !QApplication::activeModalWidget(); }));
  }
  QString Cell(int row) const
  {
    return Setup()->GetMappingWidget()->parameterTable()->zellenInhalt(row, 1);
  }
  // The record belongs to the setup page. Which one is current changes with the choices in the
  // boxes, so it is fetched anew each time.
  Settings* Record() const { return Setup()->GetSettings(Setup()->GetCurrentSettingsIndex()); }
  // Loads a settings file through the button; the boxes it shows, if any.
  std::vector<ModalAnswer::Seen> Load(const QByteArray& content)
  {
    WriteFile(dir.filePath(QStringLiteral("settings/s.txt")), content);
    // The second answer closes a message box if one appears. A load that succeeds leaves it
    // unused, which is why done() isn't checked here.
    ModalAnswer answer({ModalAnswer::ChooseFile(dir.filePath(QStringLiteral("settings/s.txt"))),
                        ModalAnswer::Accept()});
    Click("load button");
    QTest::qWait(50);
    // The first dialog seen is the file dialog and is dropped, so an empty result means that the
    // file loaded without a message. If none was seen at all, the range starts at the beginning
    // and stays empty.
    std::vector<ModalAnswer::Seen> boxes(answer.seen().begin() + (answer.seen().empty() ? 0 : 1),
                                         answer.seen().end());
    EXPECT_EQ(answer.unexpected(), 0);
    return boxes;
  }
  // What the page shows and the records hold, to see that nothing changed.
  std::string PageState() const
  {
    // Joins the choices, cells, sliders and every record into one string. Comparing it before and
    // after a refused command shows a change in any of these, including a record added or altered
    // behind the page.
    std::string s;
    for (const char* c :
         {"somcombo", "dscombo", "extraDscombo", "clusterCombo", "vis type combo box"})
      s += Combo(c)->currentText().toStdString() + "|";
    // One cell for each of the 17 mapping entries of a settings file.
    for (int i = 0; i < 17; ++i)
      s += Cell(i).toStdString() + ",";
    s += std::to_string(Find<QSlider>("heightline")->value()) + "|" +
         std::to_string(Find<QSlider>("distline")->value()) + "|" +
         std::to_string(Setup()->GetNumberOfSettings());
    for (int i = 0; i < Setup()->GetNumberOfSettings(); ++i) {
      Settings* r = Setup()->GetSettings(i);
      s += "|" + r->getSomDS() + "/" + r->getDataset() + "/" + std::to_string(r->getGridType()) +
           "/" + std::to_string(r->getHeightOverSOM()) + "/" + std::to_string(r->getGlyphSizeMin());
      // The whole mapping of the record is included, since a record that isn't current doesn't
      // show in the cells above.
      for (int m = 0; m < r->getMapDim(); ++m)
        s += "," + std::to_string(r->getMapping(m));
    }
    return s;
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};

// A current row that nobody selected is no selection: the value list stays
// empty and Ctrl+S, Ctrl+N and Ctrl+D answer as for no data set.
TEST_F(FoundInUse, CommandsActOnlyOnTheHighlightedRow)
{
  Add("a.sm", DataFile("a"));
  Add("b.sm", DataFile("b"));
  Add("c.sm", DataFile("c"));
  // Expects that "a" is already removed: two of the three sets must be left, and Ctrl+D must
  // neither open a box nor take another one.
  auto nothingChosen = [this](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(Table()->selectedItems().isEmpty());
    EXPECT_EQ(ValueRows(), 0);
    EXPECT_TRUE(gui->GetTables()->GetCurrentDS().isNull());
    {
      // No box is expected. The answer is there so that one that does appear is closed and counted
      // instead of blocking the test.
      ModalAnswer answer({ModalAnswer::Accept()});
      Press(Qt::Key_D);
      QTest::qWait(20);
      EXPECT_EQ(answer.seen().size(), 0u);
    }
    EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 2);
    EXPECT_EQ(ValueRows(), 0);
  };

  ClickRow(QStringLiteral("a"));
  EXPECT_EQ(ValueRows(), 3);
  Press(Qt::Key_D);
  EXPECT_FALSE(Stored("a"));
  nothingChosen("after a removal");

  ShowPage(1);
  ShowPage(0);
  // An item view that gets the focus without a current item makes one current without selecting
  // it. This is the state in which Ctrl+D must not act.
  Table()->setFocus(Qt::TabFocusReason);
  nothingChosen("after a tab switch");

  {
    // The two boxes are answered in the order of the key presses, saving first and normalising
    // second.
    ModalAnswer answer({ModalAnswer::Accept(), ModalAnswer::Accept()});
    Press(Qt::Key_S);
    Press(Qt::Key_N);
    ASSERT_EQ(answer.seen().size(), 2u);
    EXPECT_EQ(answer.seen()[0].title, "Could not save");
    EXPECT_EQ(answer.seen()[1].title, "No data set selected!");
    EXPECT_EQ(answer.seen()[1].text, "Can't normalize since no data set is selected.\n"
                                     "Click a data set's row on the Data sets page first.");
  }
  nothingChosen("after closing a message box");
}

// A name in Latin-1 and one in UTF-8, each through every command, with the
// exact bytes the file held.
TEST_F(FoundInUse, NamesKeepTheirBytesThroughEveryCommand)
{
  // The byte fc alone is not valid UTF-8, so the first name is shown as Latin-1, while the second
  // is valid UTF-8 and shown as such. The literal is split before "e" because that letter is a hex
  // digit and would be read as part of the escape.
  const struct
  {
    QByteArray bytes;
    QString shown;
  } names[] = {
      {QByteArray("M\xfcller"), QString::fromLatin1("M\xfcller")},
      {QByteArray("Gr\xc3\xbc\xc3\x9f"
                  "e"),
       QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                         "e")},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.bytes.toStdString());
    const std::string bytes = n.bytes.toStdString();
    // Both passes write to the same file name, so the set's name can only come from the content.
    Add("n.sm", SomFile(n.bytes));
    ASSERT_TRUE(Stored(bytes));
    ClickRow(n.shown);
    EXPECT_EQ(ValueRows(), 6);

    const QString saved = dir.filePath(QStringLiteral("data/saved.sm"));
    // Removes the file of the previous pass, so that the name read back below was written by this
    // one.
    QFile::remove(saved);
    {
      ModalAnswer answer({ModalAnswer::ChooseFile(saved)});
      Press(Qt::Key_S);
      EXPECT_TRUE(answer.done());
    }
    // Index 2 is the third line, the name. It is compared as raw bytes, so decoding and encoding
    // it again differently on the way would show up.
    EXPECT_EQ(ReadFile(saved).split('\n').value(2), n.bytes);

    {
      ModalAnswer answer({ModalAnswer::Accept()}); // normalise by tuple
      Press(Qt::Key_N);
      EXPECT_TRUE(answer.done());
      EXPECT_EQ(answer.unexpected(), 0);
    }
    // The suffix is appended to the original bytes, so the new set is found in the store under the
    // unconverted name.
    EXPECT_TRUE(Stored(bytes + " normalized by tuple"));
    EXPECT_EQ(Table()
                  ->findItems(n.shown + QStringLiteral(" normalized by tuple"), Qt::MatchExactly, 1)
                  .size(),
              1);

    ShowPage(1);
    QComboBox* soms = Combo("somcombo");
    const int at = soms->findText(n.shown);
    ASSERT_GE(at, 0);
    // Decoding as UTF-8 may find the entry only if that is also how the name is shown. For the
    // Latin-1 name it yields another text, which must not lead to this entry.
    EXPECT_EQ(soms->findText(QString::fromUtf8(n.bytes)) == at,
              n.shown == QString::fromUtf8(n.bytes));
    soms->setFocus();
    choose(soms, at);
    {
      // Rendering must open no dialog at all, so no answer is provided.
      ModalAnswer answer({});
      Click("render button");
      EXPECT_EQ(answer.seen().size(), 0u);
    }
    EXPECT_EQ(gui->GetTabs()->currentIndex(), 2);
    // One glyph for each node of the 3 x 2 SOM.
    EXPECT_EQ(Renderer::GetMe()->GetNumberOfGlyphs(), 6);
    EXPECT_EQ(Record()->getSomDS(), bytes);

    // Both sets are removed, so the next name starts with an empty table and empty boxes.
    for (const QString& row : {n.shown + QStringLiteral(" normalized by tuple"), n.shown}) {
      ClickRow(row);
      Press(Qt::Key_D);
    }
    EXPECT_FALSE(Stored(bytes));
    EXPECT_FALSE(Stored(bytes + " normalized by tuple"));
    EXPECT_EQ(Table()->topLevelItemCount(), 0);
    EXPECT_EQ(soms->count(), 0);
  }
}

// In every visualisation type the loaded file's record becomes the current
// one and the page shows it; a file naming sets that are not loaded changes nothing.
TEST_F(FoundInUse, LoadedSettingsBecomeTheCurrentRecordInEveryType)
{
  Add("s1.sm", SomFile("s1"));
  Add("s2.sm", SomFile("s2"));
  Add("d1.sm", DataFile("d1"));
  Add("d2.sm", DataFile("d2"));
  ShowPage(1);
  QComboBox* soms = Combo("somcombo");
  // visiting s1 first: its record must take the file, not hide behind a copy
  soms->setFocus();
  choose(soms, soms->findText("s1"));
  choose(soms, soms->findText("s2"));

  // The first four entries, grid type 2, height 40 and distance 12 are the values looked for on
  // the page and in the record below.
  const QByteArray file = SettingsFile("s1", "d1", {2, 1, -1, 3}, 2, "40", "12");
  for (int type = 0; type < 3; ++type) {
    SCOPED_TRACE(type);
    QComboBox* types = Combo("vis type combo box");
    types->setFocus();
    choose(types, type);
    soms->setFocus();
    // The other SOM is chosen before each load, so the box shows "s1" afterwards only if loading
    // switched it. From type 1 on the same is done with the data set.
    choose(soms, soms->findText("s2"));
    if (type >= 1) {
      Combo("dscombo")->setFocus();
      choose(Combo("dscombo"), Combo("dscombo")->findText("d2"));
    }
    EXPECT_TRUE(Load(file).empty());
    EXPECT_EQ(soms->currentText(), "s1");
    if (type >= 1) {
      EXPECT_EQ(Combo("dscombo")->currentText(), "d1");
    }
    EXPECT_EQ(Cell(0), "2");
    EXPECT_EQ(Cell(1), "1");
    EXPECT_EQ(Cell(2), "-1");
    EXPECT_EQ(Cell(3), "3");
    EXPECT_EQ(Find<QSlider>("heightline")->value(), 40);
    EXPECT_EQ(Find<QSlider>("distline")->value(), 12);
    // Grid type 2 in the file corresponds to this button.
    EXPECT_TRUE(Find<QRadioButton>("ClusterPlane")->isChecked());
    Settings* rec = Record();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->getVisType(), type);
    EXPECT_EQ(rec->getSomDS(), "s1");
    EXPECT_EQ(rec->getGridType(), 2);
    EXPECT_FLOAT_EQ(rec->getHeightOverSOM(), 40.0f);
    EXPECT_EQ(rec->getMapping(3), 3);
    // A record appended behind those of s1 and s2 would have a higher index than 0.
    if (type == 0) {
      EXPECT_EQ(Setup()->GetCurrentSettingsIndex(), 0);
    }

    // another record's grid type shows on the buttons too
    soms->setFocus();
    choose(soms, soms->findText("s2"));
    EXPECT_TRUE(Find<QRadioButton>("Umat")->isChecked());

    // The state is taken with s2 chosen, so a refused file that still switched to "d1" or wrote
    // one of its values would change the string.
    const std::string before = PageState();
    const std::vector<ModalAnswer::Seen> boxes =
        Load(SettingsFile("ghost", "d1", {1}, 0, "7", "7"));
    // Exactly one box may appear, and it must name the set that isn't loaded.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("ghost")) << boxes[0].text.toStdString();
    EXPECT_EQ(PageState(), before);
  }
}

// A choice made in the cell dialog is what saving, switching records and
// coming back find.
TEST_F(FoundInUse, CellDialogChoicesAreSavedAndKept)
{
  Add("s1.sm", SomFile("s1"));
  Add("s2.sm", SomFile("s2"));
  ShowPage(1);
  QComboBox* soms = Combo("somcombo");
  soms->setFocus();
  choose(soms, soms->findText("s1"));
  // Row 3 gets component 1 and row 5 component 0. Choosing 0 matters because it must be told apart
  // from -1, no mapping.
  PickInCellDialog(3, 1);
  PickInCellDialog(5, 0);
  EXPECT_EQ(Cell(3), "1");
  EXPECT_EQ(Cell(5), "0");

  const QString saved = dir.filePath(QStringLiteral("settings/saved.txt"));
  {
    ModalAnswer answer({ModalAnswer::ChooseFile(saved)});
    Click("save button");
    EXPECT_TRUE(answer.done());
  }
  const QList<QByteArray> lines = ReadFile(saved).split('\n');
  // The file has 26 lines, and splitting at a final line end gives one more, empty element, so the
  // size may be larger.
  ASSERT_GE(lines.size(), 26);
  // Two names stand before the mapping, so entry 3 is at index 5.
  EXPECT_EQ(lines[2 + 3], "1");
  EXPECT_EQ(lines[2 + 5], "0");

  // This choice is made after saving, so only the record can bring it back when s1 is chosen
  // again.
  PickInCellDialog(4, 2);
  soms->setFocus();
  choose(soms, soms->findText("s2"));
  // s2 has its own record, in which entry 4 was never set.
  EXPECT_EQ(Cell(4), "-1");
  choose(soms, soms->findText("s1"));
  EXPECT_EQ(Cell(3), "1");
  EXPECT_EQ(Cell(4), "2");
  EXPECT_EQ(Record()->getMapping(4), 2);
}

// Adding and normalising data sets, and switching the type, leave the
// choices, the mapping and the sliders as the user set them.
TEST_F(FoundInUse, ChoicesStayWhenSetsAreAddedOrTheTypeChanges)
{
  Add("s1.sm", SomFile("s1"));
  ShowPage(1);
  PickInCellDialog(0, 1);
  PickInCellDialog(2, 3);
  QSlider* height = Find<QSlider>("heightline");
  QSlider* dist = Find<QSlider>("distline");
  height->setFocus();
  // End moves the slider to its maximum of 100.
  QTest::keyClick(height, Qt::Key_End);
  dist->setFocus();
  // Ten steps to the right end at 9, so the slider starts from -1, the value the settings files
  // here also use for the distance.
  for (int i = 0; i < 10; ++i)
    QTest::keyClick(dist, Qt::Key_Right);
  ASSERT_EQ(height->value(), 100);
  ASSERT_EQ(dist->value(), 9);

  // Checks the widgets and also the record, since a box that is filled again could look right
  // while the mapping behind it was reset.
  auto unchanged = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(Combo("somcombo")->currentText(), "s1");
    EXPECT_EQ(Cell(0), "1");
    EXPECT_EQ(Cell(2), "3");
    EXPECT_EQ(height->value(), 100);
    EXPECT_EQ(dist->value(), 9);
    EXPECT_EQ(Record()->getMapping(2), 3);
  };
  Add("s2.sm", SomFile("s2"));
  unchanged("after adding a SOM");
  EXPECT_GE(Combo("somcombo")->findText("s2"), 0);
  ClickRow(QStringLiteral("s1"));
  {
    ModalAnswer answer({ModalAnswer::Accept()});
    // Normalising adds a set as well, so the boxes are filled again without the chosen SOM
    // changing.
    Press(Qt::Key_N);
    EXPECT_TRUE(answer.done());
  }
  ShowPage(1);
  unchanged("after normalising");
  Add("d1.sm", DataFile("d1", 2));
  // A cluster set with one component and three tuples, holding 0, 1 and 0.
  Add("c1.sm", QByteArray("ShoalMark 0.1\nCLUSTER\nc1\n1\n3\n0\n1\n0\n"));
  unchanged("after adding data and cluster sets");
  // The new cluster set is offered but not chosen by itself.
  EXPECT_EQ(Combo("clusterCombo")->currentText(), "");

  // data above the SOM: d1 has 2 components, so component 3 no longer fits
  QComboBox* types = Combo("vis type combo box");
  types->setFocus();
  choose(types, 1);
  EXPECT_EQ(Combo("somcombo")->currentText(), "s1");
  EXPECT_EQ(Combo("dscombo")->currentText(), "d1");
  // Component 1 is still within the two components of d1, numbered 0 and 1, so this entry survives
  // the change of type. Entry 2 held component 3 and falls back to -1.
  EXPECT_EQ(Cell(0), "1");
  EXPECT_EQ(Cell(2), "-1");
  EXPECT_EQ(height->value(), 100);
  EXPECT_EQ(dist->value(), 9);
  EXPECT_EQ(Record()->getVisType(), 1);
  EXPECT_EQ(Record()->getMapping(0), 1);

  // the chosen SOM removed: another takes its place
  ClickRow(QStringLiteral("s1"));
  // At least s2 is still stored, so the box has something to move to. Which SOM it takes is left
  // open.
  Press(Qt::Key_D);
  EXPECT_EQ(Combo("somcombo")->findText("s1"), -1);
  EXPECT_FALSE(Combo("somcombo")->currentText().isEmpty());
}

// Each command that cannot do its work says why, before asking for anything.
TEST_F(FoundInUse, CommandsThatCannotWorkSayWhy)
{
  {
    // "Save view as image..." from the File menu before anything was rendered
    ModalAnswer answer({ModalAnswer::Reject()});
    QMenu* file = nullptr;
    for (QAction* a : gui->GetMenuBar()->actions())
      if (a->text() == QLatin1String("&File"))
        file = a->menu();
    ASSERT_NE(file, nullptr);
    QTest::keyClick(gui, Qt::Key_F, Qt::AltModifier);
    // The menu must be on screen before the position of its entry is used for the click.
    ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }));
    QAction* view = nullptr;
    for (QAction* a : file->actions())
      if (a->text() == QLatin1String("Save view as image..."))
        view = a;
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, file->actionGeometry(view).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }));
    // A message box instead of a file dialog shows that the user isn't asked for a file name
    // first.
    EXPECT_EQ(answer.seen()[0].className, "QMessageBox");
    EXPECT_EQ(answer.seen()[0].title, "Nothing to save");
    EXPECT_EQ(answer.seen()[0].text, "There is no rendered view yet. Render glyphs first, please.\n"
                                     "On the Mapping page, choose the data sets and press Render glyphs.");
  }
  ShowPage(1);
  {
    // "Save settings" with no record: said before any file dialog
    ModalAnswer answer({ModalAnswer::Reject()});
    // Nothing has been loaded yet, so there is no record to save.
    Click("save button");
    ASSERT_EQ(answer.seen().size(), 1u);
    EXPECT_EQ(answer.seen()[0].className, "QMessageBox");
    EXPECT_EQ(answer.seen()[0].title, "Could not save settings");
  }
  {
    ModalAnswer answer({ModalAnswer::Accept()});
    Press(Qt::Key_N);
    ASSERT_EQ(answer.seen().size(), 1u);
    // With an empty store the title differs from the one for sets that are listed but not
    // selected, which is checked further down.
    EXPECT_EQ(answer.seen()[0].title, "There are no data sets!");
  }

  Add("a.sm", DataFile("a"));
  Add("s1.sm", SomFile("s1"));
  {
    // data sets listed, none selected
    ModalAnswer answer({ModalAnswer::Accept()});
    Press(Qt::Key_N);
    ASSERT_EQ(answer.seen().size(), 1u);
    EXPECT_EQ(answer.seen()[0].title, "No data set selected!");
    EXPECT_EQ(answer.seen()[0].text, "Can't normalize since no data set is selected.\n"
                                     "Click a data set's row on the Data sets page first.");
  }
  ShowPage(1);
  const std::string before = PageState();
  const std::vector<ModalAnswer::Seen> boxes = Load("s1\n\n1\n2\nthree\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Could not load settings");
  EXPECT_EQ(boxes[0].text, "The settings file \"s.txt\" was not loaded:\nline 5: \"three\" is not "
                           "an integer (mapping entry 2).\n"
                           "Nothing was changed.\n"
                           "Help, File formats describes the 26 lines of a settings file.");
  // The file names s1, which is loaded, so a reader that applied the lines one by one before
  // reaching the bad one would show here.
  EXPECT_EQ(PageState(), before);
}

// Impossible values are refused with the line and the value, and change
// nothing; CR LF line ends load like LF.
TEST_F(FoundInUse, ImpossibleSettingsAreRefusedByLineAndValue)
{
  Add("s1.sm", SomFile("s1"));
  Add("d1.sm", DataFile("d1"));
  ShowPage(1);
  const struct
  {
    const char* name;
    QByteArray file;
    const char* line;
    const char* value;
  } cases[] = {
      {"grid type 7", SettingsFile("s1", "d1", {}, 7, "5", "-1"), "line 20", "7"},
      {"grid type -1", SettingsFile("s1", "d1", {}, -1, "5", "-1"), "line 20", "-1"},
      {"mapping 99999", SettingsFile("s1", "d1", {99999}, 0, "5", "-1"), "line 3", "99999"},
      {"mapping 4 of 4 components", SettingsFile("s1", "d1", {0, 4}, 0, "5", "-1"), "line 4", "4"},
      {"mapping -7", SettingsFile("s1", "d1", {1, 1, -7}, 0, "5", "-1"), "line 5", "-7"},
      {"minimum -5", SettingsFile("s1", "d1", {}, 0, "5", "-1", "-5", "4"), "line 25", "-5"},
      {"minimum above maximum", SettingsFile("s1", "d1", {}, 0, "5", "-1", "6", "4"), "line 26",
       "4"},
      {"maximum 0", SettingsFile("s1", "d1", {}, 0, "5", "-1", "0.5", "0"), "line 26", "0"},
      {"height -1e30", SettingsFile("s1", "d1", {}, 0, "-1e30", "-1"), "line 21", "-1e+30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a change is reported under the case that caused it.
    const std::string before = PageState();
    const std::vector<ModalAnswer::Seen> boxes = Load(c.file);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Could not load settings");
    EXPECT_TRUE(boxes[0].text.contains(QString::fromLatin1(c.line) + ":") ||
                boxes[0].text.contains(QString::fromLatin1(c.line) + " "))
        << boxes[0].text.toStdString();
    // The space in front keeps a value of 7 from being found inside "-7".
    EXPECT_TRUE(boxes[0].text.contains(QString::fromLatin1(" ") + c.value))
        << boxes[0].text.toStdString();
    EXPECT_EQ(PageState(), before);
  }

  QComboBox* types = Combo("vis type combo box");
  types->setFocus();
  // Type 1 also uses the data set, so the file's second name is checked as well.
  choose(types, 1);
  // The sizes repeat the defaults only to reach the last argument, the line end. A CR left on the
  // first line would make the name "s1\r", which no loaded set has, and the load would show a box.
  EXPECT_TRUE(Load(SettingsFile("s1", "d1", {3, 2}, 1, "20", "4", "3", "4", "\r\n")).empty());
  EXPECT_EQ(Record()->getSomDS(), "s1");
  EXPECT_EQ(Record()->getDataset(), "d1");
  EXPECT_EQ(Cell(0), "3");
  {
    ModalAnswer answer({});
    // Rendering without any dialog and ending on page 2 shows that the loaded values can be used,
    // not just displayed.
    Click("render button");
    EXPECT_EQ(answer.seen().size(), 0u);
  }
  EXPECT_EQ(gui->GetTabs()->currentIndex(), 2);
}

} // namespace

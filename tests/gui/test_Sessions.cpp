// Sessions through the window: "Save session...", "Open session..." and the
// last session offered at start, driven as a user drives them.
#include "data/DSContainer.h"
#include "scene/Renderer.h"
#include "state/SessionFile.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiVisSetup.h"
#include "support/ComboChoice.h"
#include "support/ModalAnswer.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// The file is closed when f goes out of scope, so the content is on disk once the call returns.
// Truncate lets a test rewrite a file it made before. A failed ASSERT leaves only this helper; the
// calling test runs on with the failure recorded.
void WriteFile(const QString& path, const QByteArray& content)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
}

// A SOM of 4 x 3 nodes with 3 components in [0, 1].
QByteArray SomFile()
{
  // The header's numbers are components, width, height, and one row for each of the 4 * 3 = 12
  // nodes must follow. Node 5, for example, is written as "0.454545 0.333333 0.545455": 5/11, (5 %
  // 4)/3 and 6/11.
  QByteArray s("ShoalMark 0.1\nSOM\nmap\n3\n4\n3\n");
  for (int i = 0; i < 12; ++i)
    s += QByteArray::number(i / 11.0, 'g', 6) + " " + QByteArray::number((i % 4) / 3.0, 'g', 6) +
         " " + QByteArray::number((11 - i) / 11.0, 'g', 6) + "\n";
  return s;
}

// Five tuples with as many components as the map has, so that they can be shown above it. Unlike a
// SOM, the header has one count after the components, not a width and a height.
QByteArray DataFile()
{
  return "ShoalMark 0.1\nDATA\npoints\n3\n5\n"
         "0.1 0.7 0.3\n0.9 0.2 0.4\n0.5 0.5 0.6\n0.3 0.8 0.1\n0.6 0.1 0.9\n";
}

// What a store holds, to compare before and after.
struct StoredSet
{
  std::string name;
  format type;
  int width, height;
  std::vector<float> values;
};

// Copies names, sizes and values out of the store, so the result can still be compared after the
// window and its data are gone. The values are flat, tuple after tuple: the map gives 12 * 3 = 36.
std::vector<StoredSet> StoreContents()
{
  DSContainer* store = DSContainer::GetMe();
  std::vector<StoredSet> all;
  for (int i = 0; i < store->GetNumberOfArrays(); ++i) {
    vtkFloatArray* a = store->GetDS(i);
    StoredSet s{store->GetDSName(i),
                store->GetDSType(i),
                store->GetSOMwidth(i),
                store->GetSOMheight(i),
                {}};
    for (vtkIdType v = 0; v < a->GetNumberOfValues(); ++v)
      s.values.push_back(a->GetValue(v));
    all.push_back(s);
  }
  return all;
}

// Turns records into text so that two lists can be compared with one EXPECT_EQ. The rest of the
// session stays at its defaults, so a difference in the text comes from the records alone.
QByteArray RecordsJson(const std::vector<SessionFile::Record>& records)
{
  SessionFile s;
  s.records = records;
  return s.ToJson();
}

// Each test gets its own temporary directory, with the data and session files at its top and the
// working directory in "work" below it. Paths made with File() are therefore absolute and do not
// depend on the working directory.
class SessionTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("work")));
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
    WriteFile(File("map.sm"), SomFile());
    WriteFile(File("points.sm"), DataFile());
    Open();
  }
  // The window goes first, while its working directory is still the current one. The directory is
  // left before the member dir removes it.
  void TearDown() override
  {
    delete gui;
    QDir::setCurrent(oldCwd);
  }

  // A new window, as at the next start of the program.
  void Open()
  {
    // On the first call gui is null and the delete does nothing. Later calls end the old window
    // before the new one is made, so two never exist together. The tests count on the new window
    // starting without data: LoadBoth expects exactly two sets after it.
    delete gui;
    gui = new Gui(nullptr, nullptr);
    gui->resize(900, 700);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
  }

  QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // Compares the whole text, dots included, and returns the first match. The result is null when
  // no entry has that text.
  QAction* Action(const char* text) const
  {
    for (QAction* a : gui->findChildren<QAction*>())
      if (a->text() == QLatin1String(text))
        return a;
    return nullptr;
  }
  // Triggers a menu entry and answers its dialogs; what they showed.
  std::vector<ModalAnswer::Seen> Menu(const char* text, std::vector<ModalAnswer::Step> steps)
  {
    // EXPECT and an empty result instead of ASSERT, because a fatal assertion can only be used in
    // a function returning void.
    QAction* a = Action(text);
    EXPECT_NE(a, nullptr) << text;
    if (!a)
      return {};
    // Counted before the steps are moved away, since the vector's content cannot be relied on
    // afterwards.
    const size_t expected = steps.size();
    // Must exist before the trigger: a modal dialog holds trigger() until it is answered, so
    // nothing after that call could answer it. The three checks then demand that every step was
    // used, that no other dialog came up, and that one dialog was seen for each step.
    ModalAnswer answer(std::move(steps));
    a->trigger();
    EXPECT_TRUE(answer.done()) << text;
    EXPECT_EQ(answer.unexpected(), 0) << text;
    EXPECT_EQ(answer.seen().size(), expected) << text;
    return answer.seen();
  }
  void Select(const char* name)
  {
    QTreeWidget* table = gui->GetTables()->GetTable();
    // Column 1 holds the names. Exactly one row must match, so a missing or doubled name fails
    // here instead of selecting some other row.
    const QList<QTreeWidgetItem*> found =
        table->findItems(QString::fromLatin1(name), Qt::MatchExactly, 1);
    ASSERT_EQ(found.size(), 1) << name;
    table->setCurrentItem(found.first());
  }
  // A missing widget is recorded as a failure but still returned as null, and most callers use the
  // pointer at once.
  template <class W> W* Find(const char* name) const
  {
    W* w = gui->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The order fixes the indices the tests use: the map is set 0, the points are set 1, and a set
  // normalised afterwards is set 2.
  void LoadBoth()
  {
    Menu("Add data set...", {ModalAnswer::ChooseFile(File("map.sm"))});
    Menu("Add data set...", {ModalAnswer::ChooseFile(File("points.sm"))});
    ASSERT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 2);
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};

// The normalisation dialog, by column.
void NormaliseByColumn(QWidget* w)
{
  // Setting the index from code does not emit activated(), which Qt keeps for a user's choice, so
  // it is emitted by hand.
  auto* type = w->findChild<QComboBox*>(QStringLiteral("chose"));
  ASSERT_NE(type, nullptr);
  type->setCurrentIndex(2);
  emit type->activated(2);
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == "OK")
      b->click();
}
} // namespace

// Builds three records and a moved camera, notes what the store, the records and the camera hold,
// saves, and starts a new window. The session is then opened from the bar, and everything noted is
// compared with what came back.
TEST_F(SessionTest, ASavedSessionComesBackWhole)
{
  LoadBoth();
  Select("points");
  Menu("Normalize...", {NormaliseByColumn});
  ASSERT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 3);

  // Record 1: single glyphs on the map, mapped automatically, higher.
  gui->GetTabs()->setCurrentIndex(1);
  QPushButton* automatic = Find<QPushButton>("automatic button");
  QTest::mouseClick(automatic, Qt::LeftButton);
  QSlider* height = Find<QSlider>("heightline");
  height->setFocus();
  for (int i = 0; i < 7; ++i)
    QTest::keyClick(height, Qt::Key_Right);
  // Record 2: the normalised points above the map, their own distance and fish size.
  choose(Find<QComboBox>("vis type combo box"), 1);
  QComboBox* data = Find<QComboBox>("dscombo");
  // Looked up by its text, so the choice does not depend on the order of the entries.
  choose(data, data->findText(QStringLiteral("points normalized by column")));
  QTest::mouseClick(automatic, Qt::LeftButton);
  QSlider* distance = Find<QSlider>("distline");
  distance->setFocus();
  for (int i = 0; i < 12; ++i)
    QTest::keyClick(distance, Qt::Key_Right);
  QSlider* relief = Find<QSlider>("umatline");
  relief->setFocus();
  for (int i = 0; i < 9; ++i)
    QTest::keyClick(relief, Qt::Key_Right);
  QTest::mouseClick(Find<QPushButton>("render button"), Qt::LeftButton);
  ASSERT_EQ(gui->GetTabs()->currentIndex(), 2);
  // The user flies somewhere else.
  vtkCamera* camera = Renderer::GetMe()->GetVTKRenderer()->GetActiveCamera();
  // Azimuth and elevation move the camera's position. In a perspective view Zoom(1.4) leaves the
  // position alone and divides the view angle by 1.4, which is why the angle is compared as well.
  camera->Azimuth(35);
  camera->Elevation(20);
  camera->Zoom(1.4);
  Renderer::GetMe()->GetRenderWindow()->Render();

  int current = -1;
  const std::vector<SessionFile::Record> records = gui->GetSetup()->GetRecords(current);
  // The normalised points were chosen after the points: a record for each.
  ASSERT_EQ(records.size(), 3u);
  // Counted from 0: records[0] is the map with single glyphs, records[1] the points as they were
  // when the type was changed, and records[2] the normalised points, which are current.
  ASSERT_EQ(current, 2);
  EXPECT_EQ(records[0].height, 12.0);
  EXPECT_EQ(records[2].data, "points normalized by column");
  EXPECT_EQ(records[2].nodeDistance, 11.0);
  const std::vector<StoredSet> before = StoreContents();
  // Copied into arrays because this camera belongs to the window that is deleted before the
  // comparison.
  double position[3], focal[3], up[3];
  camera->GetPosition(position);
  camera->GetFocalPoint(focal);
  camera->GetViewUp(up);
  const double angle = camera->GetViewAngle();

  Menu("Save session...", {ModalAnswer::ChooseFile(File("s.json"))});
  // The normalised set has no file of its own: it is written beside the session, and is its file
  // now.
  ASSERT_TRUE(QFileInfo(File("s.json")).isFile());
  ASSERT_TRUE(QFileInfo(File("s-1.sm")).isFile());
  DSContainer* store = DSContainer::GetMe();
  EXPECT_EQ(store->GetSource(2).path, File("s-1.sm").toStdString());
  EXPECT_EQ(store->GetSource(0).path, File("map.sm").toStdString());
  // Saving again references that file instead of writing another.
  Menu("Save session...",
       {ModalAnswer::ChooseFile(File("s.json")), ModalAnswer::Press(QMessageBox::Yes)});
  EXPECT_FALSE(QFileInfo(File("s-2.sm")).exists());

  // The next start offers it; one click brings everything back.
  Open();
  auto* bar = Find<QWidget>("last session bar");
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(Find<QLabel>("last session label")->text().contains(File("s.json")));
  EXPECT_TRUE(Action("Open last session")->isEnabled());
  {
    // An empty list of steps makes any dialog an unexpected one. The new window has no data sets
    // to replace, so no question may come up.
    ModalAnswer none({});
    QTest::mouseClick(Find<QPushButton>("open last session button"), Qt::LeftButton);
    EXPECT_EQ(none.unexpected(), 0);
  }
  EXPECT_FALSE(bar->isVisible());

  const std::vector<StoredSet> after = StoreContents();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].name);
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].type, before[i].type);
    EXPECT_EQ(after[i].width, before[i].width);
    EXPECT_EQ(after[i].height, before[i].height);
    // The lengths must agree before values are compared by index. Rounding to six digits shifts a
    // value by at most 5e-6 of its size: 1/3 written as 0.333333 is off by 3.3e-7, with 1.7e-6
    // allowed. The added 1e-12 keeps the tolerance above zero for a value of 0.
    ASSERT_EQ(after[i].values.size(), before[i].values.size());
    // The written file keeps six significant digits, as every native file does.
    for (size_t v = 0; v < before[i].values.size(); ++v)
      EXPECT_NEAR(after[i].values[v], before[i].values[v],
                  5e-6 * std::fabs(before[i].values[v]) + 1e-12);
  }
  EXPECT_EQ(gui->GetTables()->GetTable()->topLevelItemCount(), 3);
  // Filled in by the GetRecords call in the next check, so it can be compared only after that. The
  // start value -1 is no valid index and would show if nothing were set.
  int reopenedCurrent = -1;
  EXPECT_EQ(RecordsJson(gui->GetSetup()->GetRecords(reopenedCurrent)), RecordsJson(records));
  EXPECT_EQ(reopenedCurrent, 2);
  // The panel shows the current record, the view its scene from where the user left it.
  EXPECT_EQ(Find<QComboBox>("vis type combo box")->currentIndex(), 1);
  EXPECT_EQ(Find<QComboBox>("dscombo")->currentText(), "points normalized by column");
  EXPECT_EQ(Find<QSlider>("distline")->value(), 11);
  EXPECT_EQ(Find<QSlider>("umatline")->value(), 24); // the fresh record's 15, nine steps up
  EXPECT_EQ(gui->GetTabs()->currentIndex(), 2);
  // One glyph for each of the map's 4 * 3 nodes; the five points do not change this number.
  EXPECT_EQ(Renderer::GetMe()->GetNumberOfGlyphs(), 12);
  vtkCamera* reopened = Renderer::GetMe()->GetVTKRenderer()->GetActiveCamera();
  // Unlike the data values, the camera must come back to within a few units in the last place of a
  // double, so the session has to store it with full precision.
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(reopened->GetPosition()[i], position[i]) << i;
    EXPECT_DOUBLE_EQ(reopened->GetFocalPoint()[i], focal[i]) << i;
    EXPECT_DOUBLE_EQ(reopened->GetViewUp()[i], up[i]) << i;
  }
  EXPECT_DOUBLE_EQ(reopened->GetViewAngle(), angle);
}

TEST_F(SessionTest, FilesGoneOrChangedAreNamedAndTheRestIsLoaded)
{
  // The text in said follows the file's path in the message, as in "points": <path> is gone.
  struct Case
  {
    const char* what;
    bool remove;
    const char* said;
  };
  for (const Case& c : {Case{"deleted", true, "is gone"},
                        Case{"rewritten", false, "has changed since the session was saved"}}) {
    SCOPED_TRACE(c.what);
    Open();
    // A session left by the pass before would bring up the question about overwriting, and Menu
    // allows only the file dialog here. The points are written anew because that pass removed
    // them.
    QFile::remove(File("s.json"));
    WriteFile(File("points.sm"), DataFile());
    LoadBoth();
    Menu("Save session...", {ModalAnswer::ChooseFile(File("s.json"))});
    // The rewritten file has six rows while its header still says five. The message must name the
    // change since saving, not a fault in the format.
    if (c.remove)
      ASSERT_TRUE(QFile::remove(File("points.sm")));
    else
      WriteFile(File("points.sm"), DataFile() + "0.2 0.2 0.2\n");

    Open();
    // seen[0] is the file dialog and seen[1] the message that follows it.
    const std::vector<ModalAnswer::Seen> seen =
        Menu("Open session...", {ModalAnswer::ChooseFile(File("s.json")), ModalAnswer::Accept()});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].title, "Session opened in part");
    EXPECT_TRUE(
        seen[1].text.contains(QStringLiteral("\"points\": %1 %2").arg(File("points.sm"), c.said)))
        << seen[1].text.toStdString();
    EXPECT_FALSE(seen[1].text.contains(QStringLiteral("\"map\"")));
    DSContainer* store = DSContainer::GetMe();
    ASSERT_EQ(store->GetNumberOfArrays(), 1);
    EXPECT_EQ(store->GetDSName(0), "map");
    EXPECT_EQ(gui->GetTables()->GetTable()->topLevelItemCount(), 1);
    // The map's record needs only the map: it is current again.
    EXPECT_EQ(gui->GetSetup()->GetCurrentSettingsIndex(), 0);
  }
}

TEST_F(SessionTest, RefusedSessionsAndAnsweringNoChangeNothing)
{
  LoadBoth();
  Menu("Save session...", {ModalAnswer::ChooseFile(File("s.json"))});
  // Each file has one thing wrong: the first has a valid page but format 2, the second has format
  // 1 but a page outside 0 to 2.
  WriteFile(File("newer.json"), "{\"shoalmark-session\": 2, \"page\": 0}");
  WriteFile(File("broken.json"), "{\"shoalmark-session\": 1, \"page\": 7}");

  struct Case
  {
    const char* file;
    ModalAnswer::Step answer;
    const char* title;
    const char* text;
  };
  // Set through the reference the inspector captures. It starts as NoButton, so the check after
  // the loop also fails if the question never came up.
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  auto noByDefault = ModalAnswer::Inspect(
      [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
          defaultButton = box->standardButton(box->defaultButton());
      },
      ModalAnswer::Accept());
  for (const Case& c :
       {Case{"newer.json", ModalAnswer::Accept(), "Session of a newer version",
             "\"newer.json\" was saved by a newer version of ShoalMark (session format 2).\nThis "
             "version "
             "reads session format 1 and older only. Nothing was changed.\n"
             "Open it with the newer version of ShoalMark."},
        Case{"broken.json", ModalAnswer::Accept(), "Could not open session",
             "\"broken.json\" is not a session this program can read:\n\"page\" is not a number "
             "from 0 "
             "to 2.\nNothing was changed.\n"
             "Open a file saved by File, Save session...; data files are added by File, Add data set..."},
        Case{"s.json", noByDefault, "Replace the data sets?",
             "Opening \"s.json\" replaces the 2 data sets loaded now and every settings "
             "record.\nOpen the "
             "session?"}}) {
    SCOPED_TRACE(c.file);
    // Selected anew for each case, so that the unchanged selection afterwards shows the table was
    // left alone.
    Select("points");
    const std::vector<ModalAnswer::Seen> seen =
        Menu("Open session...", {ModalAnswer::ChooseFile(File(c.file)), c.answer});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].title, c.title);
    EXPECT_EQ(seen[1].text, c.text);
    EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 2);
    EXPECT_EQ(gui->GetTables()->GetCurrentName(), "points");
  }
  EXPECT_EQ(defaultButton, QMessageBox::No);

  // Yes replaces them.
  Menu("Open session...",
       {ModalAnswer::ChooseFile(File("s.json")), ModalAnswer::Press(QMessageBox::Yes)});
  // Two sets were loaded before and two come from the session, so the count alone does not show a
  // replacement. The selection does: "points" was selected until now, and the refilled table has
  // none.
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 2);
  EXPECT_EQ(gui->GetTables()->GetTable()->topLevelItemCount(), 2);
  EXPECT_TRUE(gui->GetTables()->GetCurrentName().empty());
}

// The normalised set is number 2 and can be written; the broken one comes after it and cannot. The
// save therefore fails when a file has already been made, and that file has to go again.
TEST_F(SessionTest, ASessionThatCannotBeWrittenWholeIsNotSavedAtAll)
{
  LoadBoth();
  Select("points");
  Menu("Normalize...", {NormaliseByColumn});
  // A set made in the program with a value no file can hold.
  vtkNew<vtkFloatArray> broken;
  broken->SetName("broken");
  // NaN is a value the session's data files refuse, which makes the save fail without touching the
  // folder's permissions.
  broken->InsertNextValue(std::nanf(""));
  DSContainer::GetMe()->AddDS(broken, DATA);

  const std::vector<ModalAnswer::Seen> seen =
      Menu("Save session...", {ModalAnswer::ChooseFile(File("s.json")), ModalAnswer::Accept()});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].title, "Could not save session");
  EXPECT_TRUE(
      seen[1].text.startsWith(QStringLiteral("The data set \"broken\" has no file of its own")))
      << seen[1].text.toStdString();
  EXPECT_TRUE(seen[1].text.endsWith(QStringLiteral("The session was not saved.\n"
                                                    "Save the session into a folder you may write to.")));
  // Nothing is left behind: no session, not the normalised set written before the failure.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("map.sm"), QStringLiteral("points.sm")}));
  // The normalised set must not keep the path of the removed file, or a later save would refer to
  // a file that is gone.
  EXPECT_TRUE(DSContainer::GetMe()->GetSource(2).path.empty());
  // The failed save must not count as the last session either, so the next start offers nothing.
  Open();
  EXPECT_FALSE(Find<QWidget>("last session bar")->isVisible());
  EXPECT_FALSE(Action("Open last session")->isEnabled());
}

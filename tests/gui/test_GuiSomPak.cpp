// SOM_PAK files through the main window's "Add data set..." and
// "Save selected data set...", with the dialogs answered from a timer.
#include "data/DSContainer.h"
#include "data/LabelTexts.h"
#include "data/SomPakFile.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Grid.h"
#include "scene/Renderer.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiVisSetup.h"
#include "gui/ViewSnapshot.h"

#include "support/ComboChoice.h"
#include "support/ModalAnswer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <cstdlib>

namespace {
// The assertion is fatal, but in a void helper it only ends the helper: the test is marked failed
// and the caller carries on. QFile's destructor flushes and closes the file on return, so the
// content is on disk before the caller hands the path to a dialog.
void WriteFile(const QString& path, const QByteArray& content)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
}

// A hexagonal 3 x 2 codebook with node labels.
const char* const labelledCodebook = "# from vsom and vcal\n"
                                     "2 hexa 3 2 gaussian\n"
                                     "0.1 0.2 dog\n0.3 0.4\n0.5 0.6 cat\n"
                                     "0.7 0.8 dog\n0.9 1.0\n1.1 1.2 cat\n";

class GuiSomPakTest : public ::testing::Test
{
protected:
  // The stored settings are emptied and the working directory is moved before the window is built,
  // so nothing an earlier run left behind can influence it and relative paths resolve inside the
  // temporary directory. A fatal failure here makes GoogleTest skip the test body but still run
  // TearDown, which is why gui starts as null.
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("work")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
    QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark")).clear();
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
    gui = new Gui(nullptr, nullptr);
    gui->resize(900, 700);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
  }
  // The window goes first, while the working directory is still the temporary one. The directory
  // is then changed back before the member dir is destroyed, because QTemporaryDir removes its
  // tree in its destructor, which runs after TearDown.
  void TearDown() override
  {
    delete gui;
    QDir::setCurrent(oldCwd);
  }

  // Paths lie in the root of the temporary directory, beside "work" and "data", not in the current
  // directory.
  QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTreeWidget* Table() const { return gui->GetTables()->GetTable(); }
  // Column 1 holds the data set's name. The list is sorted so that comparisons do not depend on
  // the order of the rows.
  QStringList Names() const
  {
    QStringList names;
    for (int i = 0; i < Table()->topLevelItemCount(); ++i)
      names << Table()->topLevelItem(i)->text(1);
    names.sort();
    return names;
  }
  // Gui::SaveDS and Gui::NormalizeDS take no argument, so the current row is how a test tells them
  // which set to use. The match has to be exact: "animals" would otherwise also find "animals
  // labels".
  void Select(const char* name)
  {
    const QList<QTreeWidgetItem*> found =
        Table()->findItems(QString::fromLatin1(name), Qt::MatchExactly, 1);
    ASSERT_EQ(found.size(), 1);
    Table()->setCurrentItem(found.first());
  }
  // Answers the dialogs of one "Add data set..." and returns what they showed.
  std::vector<ModalAnswer::Seen> Add(const QString& path, std::vector<ModalAnswer::Step> more = {})
  {
    // The file dialog comes up first, so its answer goes in front of the caller's steps. In the
    // returned list entry 0 is therefore the file dialog and the follow-up dialogs start at index
    // 1.
    more.insert(more.begin(), ModalAnswer::ChooseFile(path));
    // This has to exist before AddDS is called, since a modal dialog keeps that call from
    // returning until something answers it.
    ModalAnswer answer(more);
    gui->AddDS();
    // These checks are non-fatal because GoogleTest's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(answer.unexpected(), 0);
    return answer.seen();
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};
} // namespace

TEST_F(GuiSomPakTest, CodebookAddsAHexagonalSomAndItsLabels)
{
  WriteFile(File("animals.cod"), labelledCodebook);
  Add(File("animals.cod"));
  DSContainer* store = DSContainer::GetMe();
  ASSERT_EQ(store->GetNumberOfArrays(), 2);
  EXPECT_EQ(store->GetDSType("animals"), SOM);
  EXPECT_EQ(store->GetSOMwidth("animals"), 3);
  EXPECT_EQ(store->GetSOMheight("animals"), 2);
  EXPECT_EQ(store->GetSOMtopology("animals"), MapTopology::Hexagonal);
  EXPECT_EQ(store->GetDSType("animals labels"), CLUSTER);
  // The nodes carry dog, nothing, cat, dog, nothing, cat. Each distinct text is listed once in the
  // order it first appears, and a node without a label counts as the empty text.
  EXPECT_EQ(LabelTexts::Get(store->GetDS("animals labels")),
            (std::vector<std::string>{"dog", "", "cat"}));
  EXPECT_EQ(Names(), (QStringList{"animals", "animals labels"}));

  // Again, where the labels set's name is taken too: both are asked for.
  WriteFile(File("animals 2 labels.dat"), "1\n0.5\n");
  Add(File("animals 2 labels.dat"));
  const auto seen = Add(File("animals.cod"), {ModalAnswer::EnterText("animals 2"),
                                              ModalAnswer::EnterText("second labels")});
  // The file dialog plus two name questions. Three sets are stored at this moment, and both
  // proposed names end in 3.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].value, "animals 3");
  EXPECT_EQ(seen[2].title, "Name Collision");
  // Both asked for before either is stored; the labels set is named after the file.
  EXPECT_EQ(seen[2].value, "animals labels 3");
  EXPECT_EQ(store->GetSOMtopology("animals 2"), MapTopology::Hexagonal);
  EXPECT_EQ(store->GetDSType("second labels"), CLUSTER);
  // Two sets from the first codebook, one from the .dat file, and two from the second codebook.
  EXPECT_EQ(store->GetNumberOfArrays(), 5);
}

TEST_F(GuiSomPakTest, DataFileIsKnownByItsFirstLineAndRefusedWithThePlace)
{
  // The first line holds only the dimension, 3, with no topology or map size after it, so the file
  // becomes a plain DATA set with two tuples.
  WriteFile(File("points.txt"), "3\n1 2 3\n4 5 6\n");
  Add(File("points.txt"));
  DSContainer* store = DSContainer::GetMe();
  EXPECT_EQ(store->GetDSType("points"), DATA);
  EXPECT_EQ(store->GetDS("points")->GetNumberOfTuples(), 2);

  WriteFile(File("missing.dat"), "3\n1 2 3\n4 y 6\n");
  const auto seen = Add(File("missing.dat"), {ModalAnswer::Accept()});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].title, "File Error");
  // The place counts from one and includes the header: "4 y 6" is the third line of the file and y
  // its second value.
  EXPECT_EQ(seen[1].text, "Could not read \"missing.dat\" as a SOM_PAK file:\nline 3, column 2: "
                          "'y' is not a number\n"
                          "Correct the file at that place and add it again.");
  // Only "points" remains. The readable second line of the refused file must not leave a partial
  // set behind, either in the store or in the table.
  EXPECT_EQ(store->GetNumberOfArrays(), 1);
  EXPECT_EQ(Table()->topLevelItemCount(), 1);
}

TEST_F(GuiSomPakTest, AFileWithLabelsNeedsRoomForBoth)
{
  DSContainer* store = DSContainer::GetMe();
  // This leaves exactly one free place, while a labelled codebook needs two, one for the map and
  // one for its labels.
  for (int i = 0; i < DSContainer::maxDataSets - 1; ++i) {
    auto a = vtkSmartPointer<vtkFloatArray>::New();
    a->SetName(("set " + std::to_string(i)).c_str());
    store->AddDS(a, DATA);
  }
  WriteFile(File("animals.cod"), labelledCodebook);
  const auto seen = Add(File("animals.cod"), {ModalAnswer::Accept()});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text.left(30), "There are already 256 data set");
  EXPECT_EQ(store->GetNumberOfArrays(), DSContainer::maxDataSets - 1);
  // An index of -1 means the name is unknown. The map must not be stored alone even though it
  // would have fitted by itself.
  EXPECT_EQ(store->GetDSID("animals"), -1);
}

TEST_F(GuiSomPakTest, SavingOffersTheSomPakFiles)
{
  WriteFile(File("animals.cod"), labelledCodebook);
  Add(File("animals.cod"));
  const QString target = dir.filePath(QStringLiteral("data/saved"));
  // The user picks the type from the dialog's own list, then types a name without suffix.
  auto saveAs = [&](int type, QStringList& offered) {
    // The step keeps type and target by value but writes through the caller's list, so that list
    // must outlive the ModalAnswer that runs the step.
    return [&offered, type, target](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      offered = d->nameFilters();
      auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      ASSERT_NE(types, nullptr);
      types->setFocus();
      // Key presses make the combo box emit activated as a user's choice does, which
      // setCurrentIndex would not. The wanted type has to be an existing row: Down on the last row
      // changes nothing and the loop would not end.
      while (types->currentIndex() < type)
        QTest::keyClick(types, Qt::Key_Down);
      d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
      // QFileDialog::accept is protected while QDialog::accept is public. The call is virtual, so
      // it still runs the file dialog's own version.
      static_cast<QDialog*>(d)->accept();
    };
  };
  QStringList offered;
  Select("animals");
  {
    // Index 2 is the codebook entry of the filter list checked below.
    ModalAnswer answer({saveAs(2, offered)});
    gui->SaveDS();
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(answer.unexpected(), 0);
  }
  EXPECT_EQ(offered, (QStringList{"ShoalMark data sets (*)", "CSV files (*.csv)",
                                  "SOM_PAK codebooks (*.cod)", "SOM_PAK data files (*.dat)"}));
  // The typed name had no suffix, so finding the file under ".cod" shows that the chosen type
  // supplied it.
  const SomPakFile::Content back = SomPakFile::ReadCodebookFile((target + ".cod").toStdString());
  EXPECT_EQ(back.topology, MapTopology::Hexagonal);
  EXPECT_EQ(back.width, 3);
  ASSERT_NE(back.labels, nullptr);
  // Node 5 is the last of the six. Its value is a code, and comparing the text behind the code
  // keeps the check independent of how codes are numbered.
  EXPECT_EQ(LabelTexts::TextOf(back.labels, back.labels->GetValue(5)), "cat");

  // A set of another type: a SOM_PAK data file, but no codebook.
  Select("animals labels");
  {
    ModalAnswer answer({saveAs(3, offered)});
    gui->SaveDS();
    EXPECT_TRUE(answer.done());
  }
  EXPECT_EQ(SomPakFile::ReadDataFile((target + ".dat").toStdString()).values->GetNumberOfTuples(),
            6);
  {
    // Qt's dialog asks before replacing the codebook saved above.
    ModalAnswer answer(
        {saveAs(2, offered), ModalAnswer::Press(QMessageBox::Yes), ModalAnswer::Accept()});
    gui->SaveDS();
    // The save dialog, the question about replacing the file, and the box with the refusal.
    ASSERT_EQ(answer.seen().size(), 3u);
    EXPECT_EQ(answer.seen()[2].title, "Could not save");
    EXPECT_EQ(answer.seen()[2].text,
              "only a SOM with one prototype per node can be saved as a codebook\n"
              "Choose another file type in the save dialog.");
  }
}

TEST_F(GuiSomPakTest, ANormalisedHexagonalSomStaysHexagonal)
{
  WriteFile(File("animals.cod"), labelledCodebook);
  Add(File("animals.cod"));
  Select("animals");
  // Only OK is pressed, so the dialog's preset choice applies. The "normalized by tuple" in the
  // result's name reflects that preset.
  ModalAnswer answer({[](QWidget* w) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == "OK")
        b->click();
  }});
  gui->NormalizeDS();
  EXPECT_TRUE(answer.done());
  const std::string name = "animals normalized by tuple";
  DSContainer* store = DSContainer::GetMe();
  ASSERT_NE(store->GetDS(name), nullptr);
  EXPECT_EQ(store->GetSOMwidth(name), 3);
  // Normalizing makes a new set, so width and topology have to be carried over to it explicitly.
  EXPECT_EQ(store->GetSOMtopology(name), MapTopology::Hexagonal);
}

// The bundled hexagonal example, loaded and rendered as a user does: the
// fish of odd rows stand half a node distance right, and the terrain shows
// in the frame.
TEST_F(GuiSomPakTest, TheHexagonalExampleRendersWithShiftedRows)
{
  // The source directory macro is joined to the path at compile time. A path relative to the
  // working directory would not reach the example, because SetUp moved into the temporary
  // directory.
  Add(QStringLiteral(SHOALMARK_SOURCE_DIR "/examples/data/example_som_hexa.cod"));
  ASSERT_EQ(DSContainer::GetMe()->GetSOMtopology("example_som_hexa"), MapTopology::Hexagonal);
  gui->GetTabs()->setCurrentIndex(1);
  choose(gui->GetSetup()->findChild<QComboBox*>("vis type combo box"), 0);
  QTest::mouseClick(gui->GetSetup()->findChild<QPushButton*>("automatic button"), Qt::LeftButton);
  QTest::mouseClick(gui->GetSetup()->findChild<QPushButton*>("render button"), Qt::LeftButton);
  QTest::qWait(100);

  Renderer* r = Renderer::GetMe();
  // One glyph for each node of a map 12 nodes wide and 10 high.
  ASSERT_EQ(r->GetNumberOfGlyphs(), 120);
  const float d = r->GetGrid()->GetNodeDist();
  ASSERT_GT(d, 0.0f);
  // A glyph's index is row * 12 + column, and odd rows add half a node distance. Index 25 is row
  // 2, column 1, giving 1 * d, and index 37 is row 3, column 1, giving 1.5 * d.
  EXPECT_FLOAT_EQ(r->GetGlyph(12)->GetOffsetX(), d / 2);    // row 1, column 0
  EXPECT_FLOAT_EQ(r->GetGlyph(25)->GetOffsetX(), d);        // row 2, column 1
  EXPECT_FLOAT_EQ(r->GetGlyph(37)->GetOffsetX(), 1.5f * d); // row 3, column 1

  // Seen from above, as after the user has tilted the view.
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  // Elevation moves the camera but leaves the view-up vector as it was, so that vector has to be
  // made perpendicular to the new direction. ResetCamera comes last, to fit the scene as seen from
  // the final angle.
  camera->Elevation(60.0);
  camera->OrthogonalizeViewUp();
  r->GetVTKRenderer()->ResetCamera();
  const QImage frame = ViewSnapshot::Grab(r->GetRenderWindow());
  ASSERT_FALSE(frame.isNull());
  int background = 0, cyanOrBlue = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      const QColor c = frame.pixelColor(x, y);
      // Each comparison adds 0 or 1. The tolerance of 3 per channel absorbs rounding in the
      // rendered colours.
      background += std::abs(c.red() - 26) <= 3 && std::abs(c.green() - 51) <= 3 &&
                    std::abs(c.blue() - 102) <= 3;
      // The background's blue is about 102, so the threshold of 150 keeps it out of this count.
      cyanOrBlue += c.blue() > 150 && c.red() < 60;
    }
  const int total = frame.width() * frame.height();
  EXPECT_LT(background, total * 9 / 10);
  EXPECT_GT(cyanOrBlue, total / 10); // the terrain's hues (a quarter of the frame)
}

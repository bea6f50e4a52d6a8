// The visualisation setup panel: widgets, record matching, the change slots,
// the component chooser, settings files and rendering.
#include "gui/GuiVisSetup.h"

#include "data/DSContainer.h"
#include "scene/DisplayScaling.h"
#include "glyph/Fish.h"
#include "scene/Renderer.h"
#include "state/Settings.h"
#include "gui/GuiMapping.h"
#include "support/ComboChoice.h"
#include "support/ConsoleCapture.h"
#include "support/ModalAnswer.h"
#include "support/ModalWait.h"
#include "support/MouseDrag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkRenderer.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
// Stores a data set of `tuples` x `comps` values from `value(tuple, comp)`.
void addDS(const std::string& name, int comps, int tuples, format type, int w = -1, int h = -1,
  const std::function<float(int, int)>& value = [](int t, int c) {
    // The remainder runs from 0 to 9, so the values lie between 0.1 and 0.82 and stay inside the
    // [0, 1] that rendering demands. Tuple 1, component 0 gives 7 and thus 0.66; tuple 1,
    // component 1 gives 10 % 10 = 0 and thus 0.1.
    return 0.1f + 0.8f * static_cast<float>((t * 7 + c * 3) % 10) / 10.0f;
  })
{
  // The vtkNew gives up its reference when this function returns. Tests that need the array
  // afterwards fetch it from the store by name.
  vtkNew<vtkFloatArray> a;
  a->SetName(name.c_str());
  // The number of components has to be set before the number of tuples, because VTK sizes the
  // array as tuples times components.
  a->SetNumberOfComponents(comps);
  a->SetNumberOfTuples(tuples);
  for (int t = 0; t < tuples; ++t)
    for (int c = 0; c < comps; ++c)
      a->SetComponent(t, c, value(t, c));
  // Width and height stay at -1 for sets that are not maps.
  DSContainer::GetMe()->AddDS(a, w, h, type);
}

// Finds a child by type and object name at any depth below w. A missing child is reported with its
// name but still returned as null, since a function with a return value cannot use a fatal
// assertion; callers that go on to dereference it add their own.
template <typename T>
T* child(QWidget* w, const char* name)
{
  T* c = w->findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Fixture around one panel and the data set store. The store is a singleton shared by the whole
// process, so it is deleted both before and after each test to keep sets from leaking between
// them.
class GuiVisSetupTest : public ::testing::Test
{
protected:
  void SetUp() override { DSContainer::Delete(); }
  void TearDown() override
  {
    // The panel is destroyed while the store still exists, so its destructor never meets a deleted
    // store.
    panel.reset();
    DSContainer::Delete();
  }
  // Replaces the current panel. The new one is constructed before reset deletes the old one, so
  // both exist for a moment, and any state the new panel is to take over must have been stored
  // before the old one is destroyed. Widget and record pointers taken from the old panel are
  // invalid afterwards.
  GuiVisSetup* makePanel()
  {
    panel.reset(new GuiVisSetup(nullptr, "setup"));
    return panel.get();
  }
  QComboBox* combo(const char* name) { return child<QComboBox>(panel.get(), name); }
  QSlider* slider(const char* name) { return child<QSlider>(panel.get(), name); }
  QPushButton* button(const char* name) { return child<QPushButton>(panel.get(), name); }
  // Asks whether the widget would be visible if the panel were. Most tests never show the panel,
  // and isVisible would then be false for each of its children.
  bool shown(const char* name)
  {
    QWidget* w = child<QWidget>(panel.get(), name);
    return w && w->isVisibleTo(panel.get());
  }
  // Looks up the current record afresh on each call. Tests keep an earlier result and compare
  // pointers to tell whether the panel returned to an existing record or made a new one.
  Settings* record() { return panel->GetSettings(panel->GetCurrentSettingsIndex()); }

  std::unique_ptr<GuiVisSetup> panel;
};
} // namespace

TEST_F(GuiVisSetupTest, EmptyStoreShowsTypeZeroRowsAndStoresNothing)
{
  makePanel();
  EXPECT_EQ(combo("glyph type combo box")->count(), 1);
  EXPECT_EQ(combo("glyph type combo box")->itemText(0), QString("Fish"));
  QComboBox* types = combo("vis type combo box");
  ASSERT_EQ(types->count(), 3);
  EXPECT_EQ(types->itemText(2), QString("data above SOM with extra Data for mapping"));
  EXPECT_EQ(types->currentIndex(), 0);
  for (const char* name : { "glyph type combo box", "vis type combo box", "dscombo", "somcombo",
         "extraDscombo", "clusterCombo" })
    EXPECT_FALSE(combo(name)->isEditable()) << name;
  for (const char* name : { "dscombo", "somcombo", "extraDscombo", "clusterCombo" })
    EXPECT_EQ(combo(name)->count(), 0) << name;

  EXPECT_TRUE(shown("somlabel"));
  EXPECT_TRUE(shown("somcombo"));
  EXPECT_TRUE(shown("clusterLabel"));
  EXPECT_TRUE(shown("clusterCombo"));
  EXPECT_FALSE(shown("dslabel"));
  EXPECT_FALSE(shown("dscombo"));
  EXPECT_FALSE(shown("Extra Data"));
  EXPECT_FALSE(shown("extraDscombo"));
  EXPECT_TRUE(child<QFrame>(panel.get(), "addframe")->parentWidget()->isVisibleTo(panel.get()));
  EXPECT_EQ(child<QLabel>(panel.get(), "clusterLabel")->text(),
    QString("Cluster Data used for Ground Coloring:"));

  // Even type 0 needs a SOM, and the store is empty.
  EXPECT_FALSE(button("render button")->isEnabled());
  EXPECT_EQ(button("render button")->text(), QString("Render glyphs"));
  EXPECT_EQ(button("automatic button")->text(), QString("Automatic Mapping"));
  EXPECT_EQ(child<QLabel>(panel.get(), "pixlabel")->minimumSize(), QSize(450, 340));
  // No "fishT.png" in this working directory: the picture the program carries.
  ASSERT_FALSE(QFile::exists("fishT.png"));
  EXPECT_EQ(child<QLabel>(panel.get(), "pixlabel")->pixmap(Qt::ReturnByValue).size(), QSize(450, 340));

  struct Row
  {
    const char* name;
    int min, max, value;
  };
  // The distance slider goes down to -1 because that position stands for the automatic distance.
  // The level of detail is static in Fish and may have been changed by a test that ran earlier, so
  // the expected value is read rather than written out.
  for (const Row& r : { Row{ "heightline", 5, 100, 5 }, Row{ "distline", -1, 100, -1 },
         Row{ "umatline", 5, 100, 5 }, Row{ "slidmin", 0, 4, Fish::GetLevelOfDetail() } })
  {
    QSlider* s = slider(r.name);
    EXPECT_EQ(s->minimum(), r.min) << r.name;
    EXPECT_EQ(s->maximum(), r.max) << r.name;
    EXPECT_EQ(s->value(), r.value) << r.name;
    EXPECT_EQ(s->pageStep(), 1) << r.name;
    EXPECT_EQ(s->orientation(), Qt::Horizontal) << r.name;
  }
  EXPECT_EQ(child<QLabel>(panel.get(), "fakelab1")->text(), QString(20, ' '));
  EXPECT_EQ(child<QLabel>(panel.get(), "distlab")->text(),
    QString("Distance between nodes (leftmost for automatic): "));

  QList<QRadioButton*> grid = panel->findChildren<QRadioButton*>();
  ASSERT_EQ(grid.size(), 6); // three of the map, three of the data above it
  // No record exists yet, so there is no grid type a button could reflect.
  for (QRadioButton* b : grid)
    EXPECT_FALSE(b->isChecked());

  // Without a record a moved slider is only reported.
  ConsoleCapture console;
  // The slider stands at 5, so setting 20 is a real change and emits its signal. The slot must
  // cope with there being no record, and must not create one.
  slider("heightline")->setValue(20);
  EXPECT_NE(console.Out().find("new height: 20\n"), std::string::npos);
  EXPECT_EQ(panel->GetNumberOfSettings(), 0);
}

TEST_F(GuiVisSetupTest, AddingSomCreatesTypeZeroRecordAndSelectsTheLastSom)
{
  makePanel();
  // The kinds are mixed and a set of type ERR is added, so that the counts below show each combo
  // box picking out only its own kind.
  addDS("som A", 4, 6, SOM, 3, 2);
  addDS("clusters 1", 1, 6, CLUSTER);
  addDS("som B", 4, 6, SOM, 3, 2);
  addDS("clusters 2", 1, 6, CLUSTER);
  addDS("broken", 1, 1, ERR);
  ConsoleCapture console;
  panel->UpdateWidgets();
  EXPECT_NE(console.Out().find("err!\n"), std::string::npos);
  EXPECT_NE(console.Out().find("--------UpdateMapping-------\n"), std::string::npos);

  QComboBox* som = combo("somcombo");
  // Two of the five sets are SOMs, and the one added last becomes the current entry.
  ASSERT_EQ(som->count(), 2);
  EXPECT_EQ(som->currentText(), QString("som B"));
  // No cluster was chosen, and none is chosen for the user.
  EXPECT_EQ(combo("clusterCombo")->count(), 2);
  // An empty text although two clusters are listed: the combo box has entries but no current one.
  EXPECT_EQ(combo("clusterCombo")->currentText(), QString());
  EXPECT_TRUE(button("render button")->isEnabled());

  // There is one record although the store holds two SOMs, because records are made for the
  // selected combination and not for each set.
  ASSERT_EQ(panel->GetNumberOfSettings(), 1);
  Settings* s = panel->GetSettings(0);
  EXPECT_EQ(s->getVisType(), 0);
  EXPECT_EQ(s->getSomDS(), "som B");
  // A record writes "no dataset" where nothing is chosen.
  EXPECT_EQ(s->getClusterDS(), "no dataset");
  EXPECT_EQ(s->getDataset(), "no dataset");
  EXPECT_EQ(slider("distline")->value(), -1);
  EXPECT_EQ(slider("heightline")->value(), 5);
  // A new record keeps its own grid leveling although the relief slider shows 5.
  EXPECT_FLOAT_EQ(s->getGridLeveling(), 15.0f);
  EXPECT_EQ(panel->GetMappingWidget()->featureList()->count(), 5);

  // A choice made in the combo boxes survives a refresh.
  choose(som, 0);
  choose(combo("clusterCombo"), 0);
  EXPECT_EQ(som->currentText(), QString("som A"));
  EXPECT_EQ(combo("clusterCombo")->currentText(), QString("clusters 1"));
  // The refresh would otherwise be free to pick the last SOM again, as the first one did.
  panel->UpdateWidgets();
  EXPECT_EQ(som->currentText(), QString("som A"));
  EXPECT_EQ(combo("clusterCombo")->currentText(), QString("clusters 1"));
}

TEST_F(GuiVisSetupTest, SwitchingSomsAndBackRestoresTheFirstRecord)
{
  makePanel();
  // Away from the top left, where the windows of suites running alongside appear:
  // the real drag below needs its drop target uncovered.
  panel->move(370, 250);
  // The drag below works on real window positions, so the panel has to be on screen first.
  panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  // The maps differ in their number of components, so the length of the feature list tells which
  // of them the editor is showing.
  addDS("som A", 4, 6, SOM, 3, 2);
  addDS("som B", 5, 6, SOM, 3, 2);
  panel->UpdateWidgets();
  QComboBox* som = combo("somcombo");
  ASSERT_EQ(som->currentText(), QString("som B"));
  choose(som, 0);
  // UpdateWidgets made the first record for som B, and choosing som A made the second.
  ASSERT_EQ(panel->GetNumberOfSettings(), 2);
  Settings* a = record();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getSomDS(), "som A");
  GuiMapping* editor = panel->GetMappingWidget();
  EXPECT_EQ(editor->featureList()->count(), 5); // 4 components and "-1"

  ConsoleCapture console;
  Tableview* table = editor->parameterTable();
  // Entry 2 of the feature list is component 2. Dropped on row 5, column 1, it maps that component
  // to parameter 5.
  dragListEntry(editor->featureList(), 2, table->viewport(), table->cellRect(5, 1).center());
  // A single drop reports the change twice in direct succession.
  EXPECT_NE(console.Out().find("MappingChanged!\nMappingChanged!\n"), std::string::npos);
  EXPECT_EQ(a->getMapping(5), 2);
  slider("heightline")->setValue(30);
  slider("distline")->setValue(10);
  EXPECT_FLOAT_EQ(a->getHeightOverSOM(), 30.0f);
  EXPECT_FLOAT_EQ(a->getNodeDistance(), 10.0f);

  choose(som, 1);
  Settings* b = record();
  EXPECT_EQ(b->getSomDS(), "som B");
  // The new record's own values appear here, not the 30 and 10 just set for som A. If moving the
  // sliders to them wrote into the wrong record, the checks after switching back would fail.
  EXPECT_EQ(slider("heightline")->value(), 5);
  EXPECT_EQ(slider("distline")->value(), -1);
  EXPECT_EQ(editor->parameterTable()->zellenInhalt(5, 1), QString("-1"));
  EXPECT_EQ(b->getMapping(5), -1);
  // Five components and "-1".
  EXPECT_EQ(editor->featureList()->count(), 6);

  choose(som, 0);
  EXPECT_EQ(panel->GetNumberOfSettings(), 2);
  // The same pointer and an unchanged count show that the existing record was found again by its
  // data sets, not rebuilt with equal values.
  EXPECT_EQ(record(), a);
  EXPECT_EQ(slider("heightline")->value(), 30);
  EXPECT_EQ(slider("distline")->value(), 10);
  EXPECT_EQ(editor->parameterTable()->zellenInhalt(5, 1), QString("2"));

  // The slot writes into the current record only.
  panel->SetMapping(3, 7);
  EXPECT_EQ(a->getMapping(7), 3);
  EXPECT_EQ(b->getMapping(7), -1);
}

TEST_F(GuiVisSetupTest, ClusterConditionCreatesANewRecord)
{
  makePanel();
  addDS("som", 3, 4, SOM, 2, 2);
  panel->UpdateWidgets();
  ASSERT_EQ(panel->GetNumberOfSettings(), 1);
  EXPECT_EQ(panel->GetSettings(0)->getClusterDS(), "no dataset");
  // Moves the first record's height away from the initial 5, so that the slider reveals which
  // record is current in the steps below.
  slider("heightline")->setValue(40);

  // A new cluster data set is offered, not chosen: the record stays.
  addDS("clusters", 1, 4, CLUSTER);
  panel->UpdateWidgets();
  EXPECT_EQ(panel->GetNumberOfSettings(), 1);
  EXPECT_EQ(slider("heightline")->value(), 40);
  choose(combo("clusterCombo"), 0);
  // The chosen cluster set is part of what identifies a record, so the choice starts a second one
  // with the initial height of 5.
  ASSERT_EQ(panel->GetNumberOfSettings(), 2);
  EXPECT_EQ(panel->GetCurrentSettingsIndex(), 1);
  EXPECT_EQ(panel->GetSettings(1)->getClusterDS(), "clusters");
  EXPECT_EQ(slider("heightline")->value(), 5);

  // Without the cluster data set the first record matches again.
  DSContainer::GetMe()->RemoveDS(std::string("clusters"));
  // With the set gone from the combo box, the selection is again the SOM without a cluster, which
  // is what the first record describes. The second record is kept although its data set no longer
  // exists.
  panel->UpdateWidgets();
  EXPECT_EQ(panel->GetNumberOfSettings(), 2);
  EXPECT_EQ(panel->GetCurrentSettingsIndex(), 0);
  EXPECT_EQ(slider("heightline")->value(), 40);
}

TEST_F(GuiVisSetupTest, RenderButtonAndRowsFollowTheVisualisationType)
{
  // Each case names the kinds of set in the store, the visualisation type chosen, and whether
  // rendering should be possible. Type 0 needs only a SOM, while types 1 and 2 need a SOM and a
  // data set.
  struct Case
  {
    bool som, data;
    int type;
    bool enabled;
  };
  const Case cases[] = {
    { false, false, 0, false },
    { true, false, 0, true },
    { true, false, 1, false },
    { false, true, 1, false },
    { true, true, 1, true },
    { true, false, 2, false },
    { true, true, 2, true },
  };
  for (const Case& c : cases)
  {
    DSContainer::Delete();
    if (c.som)
      addDS("som", 3, 4, SOM, 2, 2);
    if (c.data)
      addDS("data", 3, 10, DATA);
    // The panel is built after the sets were added, so it has to pick them up in its constructor;
    // there is no UpdateWidgets call here.
    makePanel();
    choose(combo("vis type combo box"), c.type);
    const std::string where = "type " + std::to_string(c.type) + " som " +
      std::to_string(c.som) + " data " + std::to_string(c.data);
    EXPECT_EQ(button("render button")->isEnabled(), c.enabled) << where;
    // The data row appears from type 1 on and the extra data row only for type 2. The SOM and
    // cluster rows stay for each type.
    EXPECT_EQ(shown("dscombo"), c.type >= 1) << where;
    EXPECT_EQ(shown("extraDscombo"), c.type == 2) << where;
    EXPECT_TRUE(shown("somcombo")) << where;
    EXPECT_TRUE(shown("clusterCombo")) << where;
    // A record is required only where rendering is possible.
    if (c.enabled)
    {
      ASSERT_NE(record(), nullptr) << where;
      EXPECT_EQ(record()->getVisType(), c.type);
      if (c.type == 2)
      {
        // The store's single data set also serves as the extra data that drives the mapping.
        EXPECT_EQ(record()->getMappingDataset(), "data");
      }
    }
  }
}

TEST_F(GuiVisSetupTest, ChangeSlotsWriteTheCurrentRecord)
{
  makePanel();
  // Five components, so the chooser opened below has the entries 0 to 4.
  addDS("som", 5, 4, SOM, 2, 2);
  panel->UpdateWidgets();
  Settings* s = record();
  ASSERT_NE(s, nullptr);
  ConsoleCapture console;
  // Moving each widget must do two things: write the value into the record and print a line. The
  // detail level also goes to Fish, where it is shared by the whole process.
  slider("umatline")->setValue(40);
  slider("slidmin")->setValue(2);
  QTest::mouseClick(child<QRadioButton>(panel.get(), "ClusterPlane"), Qt::LeftButton);
  EXPECT_FLOAT_EQ(s->getGridLeveling(), 40.0f);
  EXPECT_EQ(s->getDetail(), 2);
  EXPECT_EQ(Fish::GetLevelOfDetail(), 2);
  EXPECT_EQ(s->getGridType(), 2);
  const std::string out = console.Out();
  EXPECT_NE(out.find("new grid leveling: 40\n"), std::string::npos);
  EXPECT_NE(out.find("new detail level: 2\n"), std::string::npos);
  EXPECT_NE(out.find("new gridType: 2\n"), std::string::npos);
  // Puts the shared level of detail back, since it would outlast this test and other tests expect
  // to start from 0.
  slider("slidmin")->setValue(0);

  // "ComponentPlane" sets grid type 1 and opens the chooser; "3" and "ok" set component 3.
  QStringList entries;
  {
    // The chooser is modal, so the click that opens it does not return until it is closed. The
    // step is therefore set up before the click; it reads the entries, selects a row and presses
    // the button while that call is still waiting.
    ModalAnswer answer({ [&entries](QWidget* w) {
      auto* list = w->findChild<QListWidget*>();
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
      list->setCurrentRow(3);
      for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == "ok")
          b->click();
    } });
    QTest::mouseClick(child<QRadioButton>(panel.get(), "ComponentPlane"), Qt::LeftButton);
    ASSERT_TRUE(answered(answer));
    ASSERT_EQ(answer.seen().size(), 1u);
    EXPECT_EQ(answer.seen()[0].objectName, QString("Dialog"));
  }
  EXPECT_EQ(entries, QStringList({ "0", "1", "2", "3", "4" }));
  EXPECT_EQ(s->getGridType(), 1);
  EXPECT_EQ(s->getComponent(), 3);
  {
    // Row 1 is selected and then "abbrechen" (cancel) is pressed. The component must stay 3, so a
    // selection alone may not reach the record.
    ModalAnswer answer({ [](QWidget* w) {
      w->findChild<QListWidget*>()->setCurrentRow(1);
      for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == "abbrechen")
          b->click();
    } });
    QTest::mouseClick(child<QRadioButton>(panel.get(), "ComponentPlane"), Qt::LeftButton);
    ASSERT_TRUE(answered(answer));
  }
  EXPECT_EQ(s->getComponent(), 3);
}

// A pipe stays a pipe; with nothing reading from it the save fails, and says so.
TEST_F(GuiVisSetupTest, AFailedSettingsSaveShowsABox)
{
  makePanel();
  addDS("som", 4, 4, SOM, 2, 2);
  panel->UpdateWidgets();
  QTemporaryDir dir;
  const QString fifo = dir.filePath("pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ConsoleCapture console;
  // Three dialogs in order: the file dialog, the question about replacing what already exists at
  // that path, and the box reporting the failure.
  ModalAnswer answer(
      {ModalAnswer::ChooseFile(fifo), ModalAnswer::Press(QMessageBox::Yes), ModalAnswer::Accept()});
  QTest::mouseClick(button("save button"), Qt::LeftButton);
  ASSERT_TRUE(answer.done());
  ASSERT_EQ(answer.seen().size(), 3u);
  EXPECT_EQ(answer.seen()[2].title, QString("Could not save"));
  EXPECT_EQ(
      answer.seen()[2].text,
      QString(
          "The settings could not be saved to this file.\nA file that was there is unchanged.\n"
          "Choose a folder you may write to."));
  // The path must still be a pipe afterwards. A save that put a finished regular file in its place
  // would pass the checks on the box but fail here.
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(GuiVisSetupTest, SettingsAreSavedAndLoadedThroughThePanel)
{
  makePanel();
  addDS("som", 4, 4, SOM, 2, 2);
  panel->UpdateWidgets();
  Settings* s = record();
  ASSERT_NE(s, nullptr);
  // Component 2 is mapped to parameter 5; this and the height of 30 are the two values followed
  // through the file.
  panel->SetMapping(2, 5);
  slider("heightline")->setValue(30);

  QTemporaryDir dir;
  const QString file = dir.filePath("view.settings");
  {
    ModalAnswer answer({ ModalAnswer::ChooseFile(file) });
    QTest::mouseClick(button("save button"), Qt::LeftButton);
    ASSERT_TRUE(answer.done());
    EXPECT_EQ(answer.seen()[0].objectName, QString("Settings open dialog"));
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  const QStringList lines = QTextStream(&f).readAll().split('\n');
  // Splitting 26 lines that each end in a line feed gives 27 parts, the last of them empty.
  ASSERT_EQ(lines.size(), 27); // 26 lines, each ended by a line feed
  EXPECT_EQ(lines[0], QString("som"));
  EXPECT_EQ(lines[2 + 5], QString("2"));
  EXPECT_EQ(lines[20], QString("30"));

  // Both values are changed after saving, so the checks that follow can only pass if loading
  // really restored them.
  panel->SetMapping(-1, 5);
  slider("heightline")->setValue(50);
  {
    ModalAnswer answer({ ModalAnswer::ChooseFile(file) });
    QTest::mouseClick(button("load button"), Qt::LeftButton);
    ASSERT_TRUE(answer.done());
  }
  // Loading a file for the same data sets fills the current record in place, so pointers to it
  // stay valid.
  EXPECT_EQ(record(), s);
  EXPECT_EQ(s->getMapping(5), 2);
  EXPECT_FLOAT_EQ(s->getHeightOverSOM(), 30.0f);
  EXPECT_EQ(slider("heightline")->value(), 30);
  EXPECT_EQ(panel->GetMappingWidget()->parameterTable()->zellenInhalt(5, 1), QString("2"));

  // A height beyond the slider's range moves the slider to its end, which writes
  // the slider's value back into the record.
  {
    // Leaves out the empty 27th part; the line feed added when writing restores the original form.
    QStringList huge = lines.mid(0, 26);
    huge[20] = "1e+30";
    QFile h(dir.filePath("huge.settings"));
    ASSERT_TRUE(h.open(QIODevice::WriteOnly | QIODevice::Text));
    h.write((huge.join('\n') + '\n').toUtf8());
    // Closing flushes the text, which has to be on disk before the panel opens the file.
    h.close();
    ModalAnswer answer({ ModalAnswer::ChooseFile(h.fileName()) });
    QTest::mouseClick(button("load button"), Qt::LeftButton);
    ASSERT_TRUE(answer.done());
  }
  // The slider's range ends at 100. Loading first puts 1e+30 into the record, the slider stops at
  // 100, and its change signal writes that 100 back over the larger number.
  EXPECT_EQ(slider("heightline")->value(), 100);
  EXPECT_FLOAT_EQ(s->getHeightOverSOM(), 100.0f);

  // Cancelling still refreshes the panel.
  ConsoleCapture console;
  {
    ModalAnswer answer({ ModalAnswer::Reject() });
    QTest::mouseClick(button("load button"), Qt::LeftButton);
    ASSERT_TRUE(answer.done());
  }
  // The capture began after the earlier loads, so this line can only come from the cancelled one.
  EXPECT_NE(console.Out().find("--------UpdateMapping-------"), std::string::npos);
  EXPECT_EQ(s->getMapping(5), 2);
}

namespace
{
// One renderer for the whole program, on a frame of its own.
Renderer* theRenderer()
{
  // Made on the first call and kept until the program ends. The scene therefore carries over from
  // one test to the next, so tests that care about the scene shown before render one themselves
  // first.
  static QFrame* frame = nullptr;
  if (!frame)
  {
    frame = new QFrame;
    frame->resize(320, 320);
    Renderer* r = Renderer::Create(frame);
    // Adding the widget to the layout makes it a child of the frame, which then controls its size.
    auto* lay = new QHBoxLayout(frame);
    lay->addWidget(r->GetWidget());
    frame->show();
  }
  return Renderer::GetMe();
}
} // namespace

TEST_F(GuiVisSetupTest, RenderCopiesTheEditorColumnAndSwitches)
{
  Renderer* r = theRenderer();
  ASSERT_NE(r, nullptr);
  makePanel();
  addDS("som", 4, 6, SOM, 3, 2);
  panel->UpdateWidgets();
  Settings* s = record();
  // A change through the cell dialog does not notify the panel; rendering picks it up.
  Tableview* t = panel->GetMappingWidget()->parameterTable();
  // Writes the text straight into the cell at row 12, column 1, without going through the drop
  // that would tell the panel. Until the render the record knows nothing of it.
  t->setzeZellenInhalt(12, 1, "1");
  QSignalSpy switched(panel.get(), &GuiVisSetup::switchToViz);
  ConsoleCapture console;
  QTest::mouseClick(button("render button"), Qt::LeftButton);
  // Rendering first copies the editor's column into the record, so the 1 from the cell arrives
  // there.
  EXPECT_EQ(s->getMapping(12), 1);
  EXPECT_FALSE(s->getHSI());
  EXPECT_EQ(switched.count(), 1);
  const std::string out = console.Out();
  EXPECT_NE(out.find("!!!!!!!!render!!!! 0\nready to start Renderer\n"), std::string::npos);
  EXPECT_NE(out.find("after Renderer\n"), std::string::npos);
  // One glyph for each node of the 3 x 2 map.
  EXPECT_EQ(r->GetNumberOfGlyphs(), 6);
}

TEST_F(GuiVisSetupTest, RefusedRendersShowABoxAndDoNotSwitch)
{
  theRenderer();
  makePanel();
  // Values beyond [0, 1] in a mapped component.
  addDS("som", 2, 4, SOM, 2, 2, [](int t, int c) { return t == 3 && c == 1 ? 2.5f : 0.5f; });
  panel->UpdateWidgets();
  // Component 1 is mapped to parameter 0, since the value matters only in a component that is
  // mapped. Rendering takes the mapping from the editor's column, so the editor is brought up to
  // date with the record's two components before the click.
  panel->SetMapping(1, 0);
  panel->GetMappingWidget()->update(2);
  QSignalSpy switched(panel.get(), &GuiVisSetup::switchToViz);
  {
    ModalAnswer answer({ ModalAnswer::Accept() });
    QTest::mouseClick(button("render button"), Qt::LeftButton);
    ASSERT_TRUE(answer.done());
    EXPECT_EQ(answer.seen()[0].title, QString("Value(s) out of Range"));
    EXPECT_EQ(answer.seen()[0].text,
      QString("One or more values of the data set(s) you specified are\nout of range [0.0,1.0].\n"
              "Turn on \"Scale mapped values to [0, 1]\" on the Mapping page, or normalize the data "
              "(DS, Normalize...)."));
  }
  EXPECT_EQ(switched.count(), 0);
  // The refusal leaves the mapping as it was set.
  EXPECT_EQ(record()->getMapping(0), 1);
  EXPECT_FALSE(record()->getHSI());

  // A SOM whose tuples do not make up its map.
  DSContainer::Delete();
  // Five tuples for a map of 2 x 2 = 4 nodes.
  addDS("odd som", 2, 5, SOM, 2, 2);
  panel->UpdateWidgets();
  {
    ModalAnswer answer({ ModalAnswer::Accept() });
    QTest::mouseClick(button("render button"), Qt::LeftButton);
    ASSERT_TRUE(answer.done());
    EXPECT_EQ(answer.seen()[0].title, QString("Data sets do not fit"));
    // The message has to name the set at fault, so that the user can tell which one does not fit.
    EXPECT_TRUE(answer.seen()[0].text.contains("odd som")) << answer.seen()[0].text.toStdString();
  }
  EXPECT_EQ(switched.count(), 0);
}

TEST_F(GuiVisSetupTest, LargeRendersShowABusyCursorAndProgress)
{
  theRenderer();
  makePanel();
  // 7 * 143 = 1001 nodes, which is the count expected in the progress text. The constant 0.5 keeps
  // the values in range, so no box can interrupt the render.
  addDS("big som", 2, 7 * 143, SOM, 7, 143, [](int, int) { return 0.5f; });
  panel->UpdateWidgets();
  // Both variables start out failing: if the timer does not fire during the render, or no progress
  // dialog is visible then, they keep their values and the checks below report it.
  bool busy = false;
  QString label;
  // Runs inside the render, when the panel lets events through after showing its dialog.
  QTimer::singleShot(0, [&] {
    busy = QApplication::overrideCursor() &&
      QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    for (QProgressDialog* d : panel->findChildren<QProgressDialog*>())
      if (d->isVisible())
        label = d->labelText();
  });
  QSignalSpy switched(panel.get(), &GuiVisSetup::switchToViz);
  QTest::mouseClick(button("render button"), Qt::LeftButton);
  EXPECT_EQ(switched.count(), 1);
  EXPECT_TRUE(busy);
  // Counting where the renderer reports its progress, else naming the count.
  EXPECT_TRUE(label == "0 of 1001 fish built" || label == "Building 1001 fish...")
    << label.toStdString();
  // The override cursor is kept by the application, not the panel, so one left behind would stay
  // on in the whole program.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The dialog must be gone from the panel, not just hidden; otherwise each large render would add
  // another.
  EXPECT_TRUE(panel->findChildren<QProgressDialog*>().isEmpty());
}

// Clicks, from the event loop of the render under way, the button named
// `name` (object name or text) of the first visible dialog of class T with
// the object name `dialog`; counts the clicks and keeps a message box's text.
template <typename T>
class ClickInDialog
{
public:
  // An interval of zero fires on each pass of the event loop, so the search repeats until the
  // dialog appears. The object has to be created before the click that starts the render. If no
  // matching dialog is met, clicks stays 0 and the caller's check fails.
  ClickInDialog(const char* dialog, const char* name) : dialog(dialog), name(name)
  {
    timer.setInterval(0);
    // Inside the lambda the constructor's parameters hide the members of the same name, hence
    // this->dialog. The lambda holds the object's address, which is sound because the timer is a
    // member and is destroyed with it.
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
      {
        QList<T*> found = w->findChildren<T*>(QString::fromUtf8(this->dialog));
        // The dialog may be a top-level widget itself or sit below one, so both are searched. The
        // cast gives null for other types, which the test on d below filters out.
        found << qobject_cast<T*>(w);
        for (T* d : found)
          if (d && d->objectName() == QString::fromUtf8(this->dialog) && d->isVisible())
            if (QPushButton* b = findButton(d))
            {
              // The text is read before the click, because the click closes the box and its owner
              // may delete it.
              if (auto* box = qobject_cast<QMessageBox*>(d))
                text = box->text();
              ++clicks;
              // The timer stops before the click, since handling the click can let further events
              // through and a second tick might click again.
              timer.stop();
              QTest::mouseClick(b, Qt::LeftButton);
              return;
            }
      }
    });
    timer.start();
  }
  int clicks = 0;
  QString text;

private:
  // Object name and text are both accepted, so a caller can pass "Cancel" as the button's text or
  // "draw all button" as its object name. The template keyword is needed because the type of d
  // depends on T.
  QPushButton* findButton(T* d)
  {
    for (QPushButton* b : d->template findChildren<QPushButton*>())
      if (b->objectName() == QString::fromUtf8(name) || b->text() == QString::fromUtf8(name))
        return b;
    return nullptr;
  }
  // Only the pointer is kept, so the caller's string has to outlive this object. The tests pass
  // string literals.
  const char* dialog;
  const char* name;
  QTimer timer;
};

// A scene of more tuples than the budget asks first; Cancel leaves the
// scene shown before, a sample shows the budget's worth, "all" every tuple.
TEST_F(GuiVisSetupTest, LargeSceneAsksForAllOrASample)
{
  Renderer* r = theRenderer();
  makePanel();
  addDS("som", 2, 4, SOM, 2, 2);
  addDS("data", 2, 3000, DATA);
  panel->UpdateWidgets();
  ConsoleCapture quiet;
  // The budget is kept in the record, so the type that draws the data is chosen before the budget
  // is typed.
  choose(combo("vis type combo box"), 1);
  QSpinBox* budget = child<QSpinBox>(panel.get(), "fish budget spin box");
  ASSERT_NE(budget, nullptr);
  EXPECT_EQ(budget->value(), 200000);
  budget->setFocus();
  // Selecting the old number makes the typed digits replace it instead of joining it, and Return
  // commits the entry.
  budget->selectAll();
  QTest::keyClicks(budget, "1000");
  QTest::keyClick(budget, Qt::Key_Return);
  ASSERT_NE(record(), nullptr);
  EXPECT_EQ(record()->getFishBudget(), 1000);

  // The scene before: the map alone.
  choose(combo("vis type combo box"), 0);
  QTest::mouseClick(button("render button"), Qt::LeftButton);
  // The first glyph serves as the identity of the scene: if the pointer is unchanged later, the
  // scene was not rebuilt.
  GlyphWrapper* before = r->GetGlyph(0);
  choose(combo("vis type combo box"), 1);
  // Going to type 0 and back must find the record that holds the budget of 1000, not start a new
  // one with 200000.
  EXPECT_EQ(record()->getFishBudget(), 1000);

  QSignalSpy switched(panel.get(), &GuiVisSetup::switchToViz);
  // The button to press and the number of tuples shown afterwards. Zero marks the cancelled
  // render, since the map scene shown before draws no data tuples.
  struct Answer
  {
    const char* button;
    vtkIdType shown;
  };
  // Cancel has to come first: it is checked against the map scene, which the other two answers
  // replace.
  for (const Answer& a : { Answer{ "Cancel", 0 }, Answer{ "draw sample button", 1000 },
         Answer{ "draw all button", 3000 } })
  {
    SCOPED_TRACE(a.button);
    const int switches = switched.count();
    ClickInDialog<QMessageBox> answer("large scene question", a.button);
    QTest::mouseClick(button("render button"), Qt::LeftButton);
    // Fatal, because without the question the checks that follow would say nothing about the
    // answer.
    ASSERT_EQ(answer.clicks, 1);
    EXPECT_EQ(r->GetShownTuples(), a.shown);
    if (a.shown == 0)
    {
      EXPECT_EQ(r->GetGlyph(0), before);
      EXPECT_EQ(switched.count(), switches);
    }
    else
    {
      // The total stays 3000 for the sample as well; only the shown count follows the budget.
      EXPECT_EQ(r->GetTotalTuples(), 3000);
      EXPECT_EQ(switched.count(), switches + 1);
    }
  }
  // Opens the question once more just to read its wording, and cancels so that nothing is built.
  // The two numbers in it are the 3000 tuples stored and the budget of 1000 typed above.
  ClickInDialog<QMessageBox> look("large scene question", "Cancel");
  QTest::mouseClick(button("render button"), Qt::LeftButton);
  ASSERT_EQ(look.clicks, 1);
  EXPECT_EQ(look.text,
    "This scene holds 3000 tuples, more than the fish budget of 1000.\n"
    "A sample keeps each node's share of the tuples it wins, and at least one fish for every "
    "node that wins any.\nDrawing every tuple may take long and make the view slow.");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The progress dialog's Cancel stops the render under way: the scene shown
// before stays, and the view does not switch.
TEST_F(GuiVisSetupTest, CancelInTheProgressDialogKeepsTheOldScene)
{
  Renderer* r = theRenderer();
  makePanel();
  addDS("som", 2, 4, SOM, 2, 2);
  // 3000 tuples are well below the initial budget of 200000, so the question about a sample does
  // not come up and the progress dialog is the one to answer.
  addDS("data", 2, 3000, DATA);
  panel->UpdateWidgets();
  ConsoleCapture capture;
  QTest::mouseClick(button("render button"), Qt::LeftButton);
  // Glyph and actor count together describe the map scene. A half-built new scene could keep the
  // first glyph and still add actors of its own, which the count would show.
  GlyphWrapper* before = r->GetGlyph(0);
  const int actors = r->GetVTKRenderer()->VisibleActorCount();
  choose(combo("vis type combo box"), 1);

  QSignalSpy switched(panel.get(), &GuiVisSetup::switchToViz);
  ClickInDialog<QProgressDialog> cancel("render progress dialog", "Cancel");
  QTest::mouseClick(button("render button"), Qt::LeftButton);
  EXPECT_EQ(cancel.clicks, 1);
  EXPECT_EQ(switched.count(), 0);
  EXPECT_EQ(r->GetGlyph(0), before);
  EXPECT_EQ(r->GetVTKRenderer()->VisibleActorCount(), actors);
  // The scene still shown is the map alone, which has no data tuples.
  EXPECT_EQ(r->GetShownTuples(), 0);
  EXPECT_NE(capture.Out().find("render cancelled: the scene shown stays\n"), std::string::npos);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(panel->findChildren<QProgressDialog*>().isEmpty());

  // Without a Cancel the same render goes through.
  QTest::mouseClick(button("render button"), Qt::LeftButton);
  // The spy was set up before the cancelled render, so a count of 1 covers both clicks and belongs
  // to this one.
  EXPECT_EQ(switched.count(), 1);
  EXPECT_EQ(r->GetShownTuples(), 3000);
}

// Each slider shows its value beside it, in the data's terms, as the user
// moves it with the keys; the fish size runs in quarter powers of two from
// 0.25 to 4 and goes into the current record.
TEST_F(GuiVisSetupTest, SliderValuesFollowTheSliders)
{
  makePanel();
  addDS("som", 3, 4, SOM, 2, 2);
  panel->UpdateWidgets();
  Settings* s = record();
  ASSERT_NE(s, nullptr);
  // One key press on a slider, with the label's text before and after it. The steps build on one
  // another: where a slider comes up again, its text before is the one the previous step left. The
  // detail slider goes from 0 to 1 and back, which leaves the level shared through Fish at 0.
  struct Step
  {
    const char* slider;
    const char* label;
    Qt::Key key;
    const char* before;
    const char* after;
  };
  ConsoleCapture quiet;
  for (const Step& step : {
         Step{ "heightline", "height value label", Qt::Key_Right, "Height over SOM: 5",
           "Height over SOM: 6" },
         Step{ "distline", "distance value label", Qt::Key_Right, "Node distance: automatic",
           "Node distance: 0" },
         Step{ "distline", "distance value label", Qt::Key_End, "Node distance: 0",
           "Node distance: 100" },
         Step{ "distline", "distance value label", Qt::Key_Home, "Node distance: 100",
           "Node distance: automatic" },
         Step{ "umatline", "relief value label", Qt::Key_Up, "Relief: 15", "Relief: 16" },
         Step{ "slidmin", "detail value label", Qt::Key_Right, "Level of detail: 0",
           "Level of detail: 1" },
         Step{ "slidmin", "detail value label", Qt::Key_Left, "Level of detail: 1",
           "Level of detail: 0" },
         Step{ "fish size slider", "fish size value label", Qt::Key_Right,
           "Fish size: \u00d71", "Fish size: \u00d71.2" },
         Step{ "fish size slider", "fish size value label", Qt::Key_End, "Fish size: \u00d71.2",
           "Fish size: \u00d74" },
         Step{ "fish size slider", "fish size value label", Qt::Key_Home, "Fish size: \u00d74",
           "Fish size: \u00d70.25" } })
  {
    SCOPED_TRACE(std::string(step.slider) + " " + step.after);
    QSlider* moved = slider(step.slider);
    QLabel* value = child<QLabel>(panel.get(), step.label);
    ASSERT_TRUE(moved && value);
    // Checking the text before the key as well shows that the label matched the slider from the
    // start and that no step for another slider disturbed it.
    EXPECT_EQ(value->text(), QString::fromUtf8(step.before));
    QTest::keyClick(moved, step.key);
    EXPECT_EQ(value->text(), QString::fromUtf8(step.after));
  }
  // The record holds what the last step on each slider left: height 5 + 1 = 6, distance -1 for
  // automatic after Home, relief 15 + 1 = 16, and fish size 0.25 after Home.
  EXPECT_FLOAT_EQ(s->getHeightOverSOM(), 6.0f);
  EXPECT_FLOAT_EQ(s->getNodeDistance(), -1.0f);
  EXPECT_FLOAT_EQ(s->getGridLeveling(), 16.0f);
  EXPECT_FLOAT_EQ(s->getFishSize(), 0.25f);
  QSlider* size = slider("fish size slider");
  QTest::keyClick(size, Qt::Key_End);
  EXPECT_FLOAT_EQ(s->getFishSize(), 4.0f);
  // Position p stands for a size of 2 to the power p / 4, from -8 to 8. End gives 8 and a size of
  // 4; one step left gives 7 and about 3.36. Position 1 is about 1.19, which the label above
  // rounds to 1.2.
  QTest::keyClick(size, Qt::Key_Left);
  EXPECT_NEAR(s->getFishSize(), std::pow(2.0f, 7.0f / 4.0f), 1e-5f);
}

// The terrain colours: the three entries, "Categorical (clusters)" offered
// only while the record's terrain is the cluster plane (leaving it goes back
// to the hue ramp), and fish size and colours kept per record.
TEST_F(GuiVisSetupTest, TerrainColoursAndFishSizeArePerRecord)
{
  makePanel();
  addDS("som A", 3, 4, SOM, 2, 2);
  addDS("som B", 3, 4, SOM, 2, 2);
  panel->UpdateWidgets();
  QComboBox* colours = combo("terrain colours combo box");
  ASSERT_NE(colours, nullptr);
  ASSERT_EQ(colours->count(), 3);
  EXPECT_EQ(colours->itemText(0), QString("Hue ramp"));
  EXPECT_EQ(colours->itemText(1), QString("Viridis"));
  EXPECT_EQ(colours->itemText(2), QString("Categorical (clusters)"));
  EXPECT_EQ(colours->currentIndex(), 0);
  // Reads whether an entry can be chosen from the combo box's model, where the panel disables it.
  // The entry stays in the list, which is why the count is 3 throughout. A model of another type
  // counts as not offered.
  auto offered = [&](int i) {
    auto* model = qobject_cast<QStandardItemModel*>(colours->model());
    return model && model->item(i)->isEnabled();
  };
  EXPECT_TRUE(offered(1));
  EXPECT_FALSE(offered(2));

  ConsoleCapture quiet;
  QComboBox* som = combo("somcombo");
  Settings* b = record();
  ASSERT_EQ(b->getSomDS(), "som B");
  // The arrow keys pass over the entry that is not offered.
  choose(colours, 1);
  // Entry 2 is disabled at this point, so Down finds nothing to move to and stays on entry 1.
  QTest::keyClick(colours, Qt::Key_Down);
  EXPECT_EQ(colours->currentIndex(), 1);
  EXPECT_EQ(b->getColourMap(), 1);

  // With the cluster plane as terrain the categorical colours become available, so entry 2 can now
  // be chosen.
  QTest::mouseClick(child<QRadioButton>(panel.get(), "ClusterPlane"), Qt::LeftButton);
  EXPECT_TRUE(offered(2));
  choose(colours, 2);
  EXPECT_EQ(b->getColourMap(), 2);
  // The page step is one position, so the slider goes from 0 to -1, a size of 2 to the power -1/4,
  // or about 0.84.
  QTest::keyClick(slider("fish size slider"), Qt::Key_PageDown);
  EXPECT_NEAR(b->getFishSize(), std::pow(2.0f, -0.25f), 1e-5f);

  choose(som, 0);
  Settings* a = record();
  ASSERT_NE(a, b);
  // Record A has its own initial values. Neither the colours nor the fish size chosen for B may
  // show up in it.
  EXPECT_EQ(colours->currentIndex(), 0);
  EXPECT_FALSE(offered(2)) << "record A's terrain is the U-matrix";
  EXPECT_EQ(slider("fish size slider")->value(), 0);
  EXPECT_FLOAT_EQ(a->getFishSize(), 1.0f);

  choose(som, 1);
  EXPECT_EQ(record(), b);
  // The terrain has to be restored together with the colours: entry 2 is only valid while the
  // cluster plane is in effect, and losing it on the way back would drop the choice to the hue
  // ramp.
  EXPECT_EQ(colours->currentIndex(), 2);
  EXPECT_TRUE(offered(2));
  EXPECT_EQ(slider("fish size slider")->value(), -1);

  QTest::mouseClick(child<QRadioButton>(panel.get(), "Umat"), Qt::LeftButton);
  EXPECT_FALSE(offered(2));
  EXPECT_EQ(colours->currentIndex(), 0);
  // Leaving the cluster plane has to reset the record too, not just the combo box, or the next
  // render would still use the categorical colours.
  EXPECT_EQ(b->getColourMap(), 0);
}

TEST_F(GuiVisSetupTest, NamedComponentsAreOfferedByName)
{
  addDS("som", 5, 4, SOM, 2, 2);
  addDS("data", 3, 4, DATA);
  // The names are set on the stored array before the panel is built, so the panel finds them when
  // it first fills its lists.
  vtkFloatArray* som = DSContainer::GetMe()->GetDS(std::string("som"));
  som->SetComponentName(0, "alcohol");
  som->SetComponentName(3, "hue");
  DSContainer::GetMe()->GetDS(std::string("data"))->SetComponentName(1, "ash");
  makePanel();
  Settings* s = record();
  ASSERT_NE(s, nullptr);

  auto features = [this] {
    QStringList entries;
    QListWidget* list = panel->GetMappingWidget()->featureList();
    for (int i = 0; i < list->count(); ++i)
      entries << list->item(i)->text();
    return entries;
  };
  // A named component shows its number followed by its name, an unnamed one only its number. The
  // final "-1" is the entry for mapping nothing.
  EXPECT_EQ(features(), QStringList({ "0 alcohol", "1", "2", "3 hue", "4", "-1" }));

  // The component chooser shows the names too; the entry's position is the component.
  QStringList entries;
  ModalAnswer answer({ [&entries](QWidget* w) {
    auto* list = w->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i)
      entries << list->item(i)->text();
    list->setCurrentRow(3);
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == "ok")
        b->click();
  } });
  QTest::mouseClick(child<QRadioButton>(panel.get(), "ComponentPlane"), Qt::LeftButton);
  ASSERT_TRUE(answered(answer));
  // The chooser has the same entries without "-1", since the plane needs an actual component.
  EXPECT_EQ(entries, QStringList({ "0 alcohol", "1", "2", "3 hue", "4" }));
  // The row gives the component, so the name in "3 hue" must not get in the way.
  EXPECT_EQ(s->getComponent(), 3);

  // "data above SOM" offers the data set's components.
  choose(combo("vis type combo box"), 1);
  EXPECT_EQ(features(), QStringList({ "0", "1 ash", "2", "-1" }));
}

// "Scale mapped values to [0, 1]": off at first, kept per record, the box's
// last state given to new records (also of a panel made later); with it on,
// values in their own units render instead of being refused.
TEST_F(GuiVisSetupTest, DisplayScalingIsPerRecordAndRemembered)
{
  // The box's state is kept in the persistent settings and survives the program. Without removing
  // it, the start of this test would depend on the previous run.
  QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
    .remove(QStringLiteral("mapping/displayScaling"));
  Renderer* r = theRenderer();
  makePanel();
  auto* box = child<QCheckBox>(panel.get(), "display scaling");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QString("Scale mapped values to [0, 1]"));
  EXPECT_FALSE(box->isChecked());

  ConsoleCapture quiet;
  // Values far outside [0, 1]: tuple 3, component 1 gives 300 + 10 = 310.
  auto units = [](int t, int c) { return 100.0f * t + 10.0f * c; };
  addDS("som A", 2, 4, SOM, 2, 2, units);
  panel->UpdateWidgets();
  Settings* a = record();
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->getDisplayScaling());
  // Component 1 is mapped because its range, 10 to 310, is the one asked for below.
  panel->SetMapping(1, 0);
  panel->GetMappingWidget()->update(2);
  QSignalSpy switched(panel.get(), &GuiVisSetup::switchToViz);
  {
    ModalAnswer answer({ ModalAnswer::Accept() });
    QTest::mouseClick(button("render button"), Qt::LeftButton);
    ASSERT_TRUE(answer.done());
    EXPECT_EQ(answer.seen()[0].title, QString("Value(s) out of Range"));
  }
  EXPECT_EQ(switched.count(), 0);

  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(a->getDisplayScaling());
  {
    // An empty list of steps means that no dialog is expected, so a refusal box would be counted
    // as unexpected.
    ModalAnswer none({});
    QTest::mouseClick(button("render button"), Qt::LeftButton);
    EXPECT_EQ(none.unexpected(), 0);
  }
  EXPECT_EQ(switched.count(), 1);
  EXPECT_EQ(r->GetNumberOfGlyphs(), 4);
  float lo = 0, hi = 0;
  // The four tuples give 10, 110, 210 and 310 in component 1, so the scale has to run from 10 to
  // 310.
  ASSERT_TRUE(r->GetDisplayScaling().Range(1, lo, hi));
  EXPECT_EQ(lo, 10.0f);
  EXPECT_EQ(hi, 310.0f);

  // A new record starts from the box's last state; each keeps its own.
  addDS("som B", 2, 4, SOM, 2, 2, units);
  // The refresh keeps som A selected, so som B gets its record only when it is chosen on the next
  // line.
  panel->UpdateWidgets();
  choose(combo("somcombo"), 1);
  Settings* b = record();
  ASSERT_NE(b, a);
  EXPECT_TRUE(b->getDisplayScaling());
  // The box now shows record b, so the click turns scaling off there and leaves record a alone, as
  // the switches below confirm.
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(b->getDisplayScaling());
  choose(combo("somcombo"), 0);
  EXPECT_EQ(record(), a);
  EXPECT_TRUE(box->isChecked());
  choose(combo("somcombo"), 1);
  EXPECT_FALSE(box->isChecked());
  // Another visualisation type takes the choice along.
  QTest::mouseClick(box, Qt::LeftButton);
  // Record b is switched on again just before this, so both the box's last state and the record
  // being left say on when the new type starts its record.
  addDS("data", 2, 5, DATA);
  panel->UpdateWidgets();
  choose(combo("vis type combo box"), 1);
  ASSERT_NE(record(), nullptr);
  EXPECT_EQ(record()->getVisType(), 1);
  EXPECT_TRUE(record()->getDisplayScaling());

  // The last state outlives the panel.
  makePanel();
  // The earlier pointer went with the old panel, so the box has to be looked up again after each
  // makePanel.
  box = child<QCheckBox>(panel.get(), "display scaling");
  EXPECT_TRUE(box->isChecked());
  QTest::mouseClick(box, Qt::LeftButton);
  makePanel();
  box = child<QCheckBox>(panel.get(), "display scaling");
  EXPECT_FALSE(box->isChecked());
  ASSERT_NE(record(), nullptr);
  EXPECT_FALSE(record()->getDisplayScaling());

  // A session brings back each record's choice and shows the current one's.
  record()->setDisplayScaling(true);
  // GetRecords fills this in through its parameter; the same index later tells SetRecords which
  // record to show.
  int currentIndex = -1;
  const std::vector<SessionFile::Record> saved = panel->GetRecords(currentIndex);
  makePanel();
  box = child<QCheckBox>(panel.get(), "display scaling");
  ASSERT_FALSE(box->isChecked());
  panel->SetRecords(saved, currentIndex);
  EXPECT_TRUE(box->isChecked());
  ASSERT_NE(record(), nullptr);
  EXPECT_TRUE(record()->getDisplayScaling());
}

// The panel as it first shows, at the main window's size and at a cramped
// one: no two widgets of the lower box (labels, sliders, their values, the
// fish budget, the display scaling box) are drawn over one another.
TEST_F(GuiVisSetupTest, LowerBoxWidgetsDoNotOverlap)
{
  makePanel();
  addDS("som", 3, 4, SOM, 2, 2);
  addDS("data", 3, 10, DATA);
  panel->UpdateWidgets();
  // Type 1 adds the data row, which makes the panel fuller than the initial type 0 does.
  choose(combo("vis type combo box"), 1);
  QFrame* frame = child<QFrame>(panel.get(), "addframe");
  ASSERT_NE(frame, nullptr);
  for (QSize size : {QSize(900, 700), QSize(640, 480)}) {
    panel->resize(size);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    ASSERT_TRUE(frame->isVisible());
    std::vector<QWidget*> shownWidgets;
    // Only direct children are compared. Their geometry is given relative to the same parent,
    // while a nested widget has other coordinates and rightly lies on top of the one containing
    // it.
    for (QWidget* w : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (w->isVisible())
        shownWidgets.push_back(w);
    // Guards against passing for nothing: with few or no widgets found, the loop over pairs would
    // have little to compare.
    ASSERT_GT(shownWidgets.size(), 12u);
    // Starting j at i + 1 takes each pair once and never compares a widget with itself. Rectangles
    // that merely touch do not intersect, so widgets may sit edge to edge.
    for (size_t i = 0; i < shownWidgets.size(); ++i)
      for (size_t j = i + 1; j < shownWidgets.size(); ++j)
        EXPECT_FALSE(shownWidgets[i]->geometry().intersects(shownWidgets[j]->geometry()))
            << shownWidgets[i]->objectName().toStdString() << " and "
            << shownWidgets[j]->objectName().toStdString() << " at " << size.width() << " x "
            << size.height();
  }
}

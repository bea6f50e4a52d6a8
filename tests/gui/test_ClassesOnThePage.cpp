// Classes as the window offers them: cluster sets that fit the map, the
// fish colour by labels, the Labels terrain, grouping the map's nodes, and
// the refusals and kept choices around them, through real widgets.
#include "data/ClusterSetFit.h"
#include "data/DSContainer.h"
#include "data/MapGrouping.h"
#include "gui/GroupDialog.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiVisSetup.h"
#include "gui/RenderFlow.h"
#include "scene/Grid.h"
#include "scene/Renderer.h"
#include "scene/SceneLegend.h"
#include "state/Settings.h"
#include "support/ComboChoice.h"
#include "support/ConsoleCapture.h"
#include "support/ModalAnswer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <vtkFloatArray.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const QString examples = QStringLiteral(SHOALMARK_SOURCE_DIR "/examples/");

class ClassesOnThePage : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    gui = new Gui(nullptr, nullptr);
    gui->resize(1100, 900);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
    ConsoleCapture quiet;
    for (const char* file : {"data/iris.csv", "data/iris-som.sm"}) {
      std::vector<ModalAnswer::Step> steps = {ModalAnswer::ChooseFile(examples + QLatin1String(file))};
      // A CSV file's preview is accepted as detected.
      if (QString::fromLatin1(file).endsWith(QLatin1String(".csv")))
        steps.push_back(ModalAnswer::PressEnter());
      ModalAnswer answer(steps);
      gui->AddDS();
      ASSERT_TRUE(answer.done());
    }
    gui->GetTabs()->setCurrentIndex(1);
    // "data above SOM"
    choose(Child<QComboBox>("vis type combo box"), 1);
  }
  void TearDown() override
  {
    {
      ConsoleCapture quiet;
      delete gui;
    }
    QDir::setCurrent(oldCwd);
  }

  template <class T> T* Child(const char* name)
  {
    T* found = gui->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QAction* Action(const char* text)
  {
    for (QAction* a : gui->findChildren<QAction*>())
      if (a->text() == QLatin1String(text))
        return a;
    return nullptr;
  }
  Settings* Current()
  {
    GuiVisSetup* setup = gui->GetSetup();
    return setup->GetSettings(setup->GetCurrentSettingsIndex());
  }
  // A click on the button's left end, where a radio button or check box has
  // its mark (the middle of a wide one may lie beyond its text).
  void Click(const char* name)
  {
    QAbstractButton* b = Child<QAbstractButton>(name);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(8, b->width() / 2), b->height() / 2));
  }
  // A cluster set of one value per node of the iris map, stored as the window stores one.
  void AddNodeClusters()
  {
    QFile f(dir.filePath(QStringLiteral("nodes.sm")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray s("ShoalMark 0.1\nCLUSTER\nnode clusters\n1\n80\n");
    for (int n = 0; n < 80; ++n)
      s += QByteArray::number(n % 10 < 5 ? 0 : 1) + "\n";
    f.write(s);
    f.close();
    ConsoleCapture quiet;
    ModalAnswer answer({ModalAnswer::ChooseFile(f.fileName())});
    gui->AddDS();
    ASSERT_TRUE(answer.done());
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};

} // namespace

// The cluster box offers only the sets with one value per node of the
// chosen map; a record naming another set (from a session, say) is refused
// in a box that says what to do with it, and the scene shown stays.
TEST_F(ClassesOnThePage, OffersAndRendersOnlyClusterSetsThatFitTheMap)
{
  QComboBox* clusters = Child<QComboBox>("clusterCombo");
  EXPECT_EQ(clusters->count(), 0) << "\"iris labels\" has a value per flower, not per node";
  AddNodeClusters();
  ASSERT_EQ(clusters->count(), 1);
  EXPECT_EQ(clusters->itemText(0), QStringLiteral("node clusters"));

  Settings record;
  record.setVisType(1);
  record.setSomDS("iris som 10x8");
  record.setDataset("iris");
  record.setDisplayScaling(true);
  record.setClusterDS("iris labels");
  record.setGridType(Settings::ClusterPlane);
  RenderFlow flow(gui);
  ModalAnswer answer({ModalAnswer::Accept()});
  bool rendered = true;
  {
    ConsoleCapture quiet;
    rendered = flow.Run(&record);
  }
  EXPECT_FALSE(rendered);
  ASSERT_TRUE(answer.done());
  // The refusal, then the page's hint on a line of its own.
  EXPECT_EQ(answer.seen().at(0).text.section(QLatin1Char('\n'), 0, 0).toStdString(),
            ClusterSetFit::MapRefusal(DSContainer::GetMe(), "iris labels", "iris som 10x8"));
  EXPECT_EQ(Renderer::GetMe()->GetNumberOfGlyphs(), -1);
}

// The Cluster terrain without a cluster set drew no terrain and said
// nothing; now "Render glyphs" says what is missing and renders nothing.
TEST_F(ClassesOnThePage, ClusterTerrainWithoutAClusterSetIsRefused)
{
  Click("ClusterPlane");
  ASSERT_EQ(Current()->getGridType(), Settings::ClusterPlane);
  ModalAnswer answer({ModalAnswer::Accept()});
  {
    ConsoleCapture quiet;
    Click("render button");
  }
  ASSERT_TRUE(answer.done()) << "no box";
  EXPECT_NE(answer.seen().at(0).text.indexOf(QStringLiteral("needs a cluster set")), -1)
      << answer.seen().at(0).text.toStdString();
  EXPECT_EQ(gui->GetTabs()->currentIndex(), 1);
  EXPECT_EQ(Renderer::GetMe()->GetNumberOfGlyphs(), -1);
}

// Loading a settings file, then choosing the cluster set: the new choice's
// record takes the file's mapping and terrain (they still fit), rather than
// starting empty and rendering unmapped fish without a legend.
TEST_F(ClassesOnThePage, ChoosingTheClusterSetAfterLoadingSettingsKeepsMappingAndTerrain)
{
  AddNodeClusters();
  // The iris settings with the component plane as the terrain (line 20).
  QFile in(examples + QStringLiteral("settings/iris_view.txt"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QList<QByteArray> lines = in.readAll().split('\n');
  lines[19] = "1";
  QFile out(dir.filePath(QStringLiteral("view.txt")));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(lines.join('\n'));
  out.close();
  {
    ConsoleCapture quiet;
    ModalAnswer answer({ModalAnswer::ChooseFile(out.fileName())});
    Click("load button");
    ASSERT_TRUE(answer.done());
  }
  Settings* loaded = Current();
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->getGridType(), Settings::ComponentPlane);
  const std::vector<int> mapping(loaded->getMapping(), loaded->getMapping() + 17);
  ASSERT_EQ(mapping[12], 2);

  QComboBox* clusters = Child<QComboBox>("clusterCombo");
  clusters->setFocus();
  {
    ConsoleCapture quiet;
    choose(clusters, 0);
  }
  Settings* chosen = Current();
  ASSERT_NE(chosen, nullptr);
  EXPECT_NE(chosen, loaded);
  EXPECT_EQ(chosen->getClusterDS(), "node clusters");
  EXPECT_EQ(std::vector<int>(chosen->getMapping(), chosen->getMapping() + 17), mapping);
  EXPECT_EQ(chosen->getGridType(), Settings::ComponentPlane);
  EXPECT_TRUE(Child<QRadioButton>("ComponentPlane")->isChecked());
}

// "Fish colour" offers the data's labels; by them the fish take their
// labels' colours and the legend counts them; the Labels terrain is offered
// with labels only, and shows the majority per node.
TEST_F(ClassesOnThePage, FishColourByLabelsAndTheLabelsTerrain)
{
  QComboBox* colour = Child<QComboBox>("fish colour combo box");
  ASSERT_EQ(colour->count(), 2);
  EXPECT_EQ(colour->itemText(0), QStringLiteral("From the mapping"));
  EXPECT_EQ(colour->itemText(1), QStringLiteral("By iris labels"));
  EXPECT_TRUE(Child<QRadioButton>("LabelsTerrain")->isEnabled());
  Click("display scaling");
  Click("automatic button");
  colour->setFocus();
  {
    ConsoleCapture quiet;
    choose(colour, 1);
  }
  EXPECT_EQ(Current()->getFishColour(), Settings::ColourByLabels);
  EXPECT_EQ(Current()->getLabelsDS(), "iris labels");
  Click("LabelsTerrain");
  EXPECT_EQ(Current()->getGridType(), Settings::LabelsTerrain);
  {
    ConsoleCapture quiet;
    Click("render button");
  }
  ASSERT_EQ(gui->GetTabs()->currentIndex(), 2);
  SceneLegend* legend = Renderer::GetMe()->GetLegend();
  EXPECT_EQ(legend->GetLabelLines(), (std::vector<std::string>{"setosa 50", "versicolor 50",
                                                               "virginica 50", "node prototypes 80"}));
  EXPECT_EQ(legend->GetBarTitle(), "majority label");

  // Single glyphs on the nodes carry no labels: neither the colour nor the terrain.
  gui->GetTabs()->setCurrentIndex(1);
  {
    ConsoleCapture quiet;
    choose(Child<QComboBox>("vis type combo box"), 0);
  }
  EXPECT_FALSE(Child<QRadioButton>("LabelsTerrain")->isEnabled());
  EXPECT_FALSE(Child<QRadioButton>("HitsTerrain")->isEnabled());
  EXPECT_EQ(Current()->getGridType(), Settings::UMatrix) << "carried only where it fits";
}

// The group dialog works out the silhouettes of 2 to 12 groups beside the
// window, as the map's own grouping computes them, and suggests the best;
// changing the method works them out anew; "Group" gives that grouping.
TEST_F(ClassesOnThePage, GroupDialogShowsTheSilhouettesAndSuggestsANumber)
{
  DSContainer* store = DSContainer::GetMe();
  const std::string som = "iris som 10x8";
  GroupDialog dialog(gui, store->GetDS(som), 10, 8, MapTopology::Rectangular,
                     QStringLiteral("iris som 10x8"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTRY_VERIFY_WITH_TIMEOUT(dialog.SilhouettesDone(), 20000);
  QListWidget* list = dialog.findChild<QListWidget*>(QStringLiteral("silhouette list"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 11);
  const MapGrouping grouping(store->GetDS(som), 10, 8, MapTopology::Rectangular);
  const std::vector<double> expected = grouping.Silhouettes(MapGrouping::Options(), 12);
  int best = 2;
  for (int k = 2; k <= 12; ++k) {
    EXPECT_EQ(list->item(k - 2)->text(), QStringLiteral("%1 groups: %2")
                                             .arg(k)
                                             .arg(expected[static_cast<size_t>(k - 2)], 0, 'f', 3));
    if (expected[static_cast<size_t>(k - 2)] > expected[static_cast<size_t>(best - 2)])
      best = k;
  }
  QSpinBox* count = dialog.findChild<QSpinBox*>(QStringLiteral("group count spin box"));
  EXPECT_EQ(count->value(), best) << "the suggestion";

  // k-means, 3 groups typed in.
  QComboBox* method = dialog.findChild<QComboBox*>(QStringLiteral("group method combo box"));
  method->setFocus();
  choose(method, 2);
  QTRY_VERIFY_WITH_TIMEOUT(dialog.SilhouettesDone(), 20000);
  count->setFocus();
  count->selectAll();
  QTest::keyClicks(count, QStringLiteral("3"));
  EXPECT_EQ(count->value(), 3);
  MapGrouping::Options kmeans;
  kmeans.method = MapGrouping::Method::KMeans;
  EXPECT_EQ(dialog.Groups(), grouping.Groups(3, kmeans));
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// DS -> "Group map nodes..." on the selected SOM stores the groups as
// "<som> groups <k>" and shows them at once as the cluster plane in
// categorical colours.
TEST_F(ClassesOnThePage, GroupMapNodesStoresTheGroupsAndShowsThem)
{
  gui->GetTabs()->setCurrentIndex(0);
  QTreeWidget* table = gui->GetTables()->GetTable();
  QTreeWidgetItem* row = table->topLevelItem(2);
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->text(1), QStringLiteral("iris som 10x8"));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(row).center());
  QAction* group = Action("Group map nodes...");
  ASSERT_NE(group, nullptr);
  auto setCount = [](QWidget* w) {
    if (auto* spin = w->findChild<QSpinBox*>(QStringLiteral("group count spin box")))
      spin->setValue(3);
  };
  ModalAnswer answer({ModalAnswer::Inspect(setCount, ModalAnswer::Accept())});
  {
    ConsoleCapture quiet;
    group->trigger();
  }
  ASSERT_TRUE(answer.done());
  vtkFloatArray* groups = DSContainer::GetMe()->GetDS("iris som 10x8 groups 3");
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(groups->GetNumberOfTuples(), 80);
  QComboBox* clusters = Child<QComboBox>("clusterCombo");
  EXPECT_EQ(clusters->currentText(), QStringLiteral("iris som 10x8 groups 3"));
  EXPECT_TRUE(Child<QRadioButton>("ClusterPlane")->isChecked());
  EXPECT_EQ(Current()->getColourMap(), 2);
  Click("display scaling");
  {
    ConsoleCapture quiet;
    Click("render button");
  }
  ASSERT_EQ(gui->GetTabs()->currentIndex(), 2);
  Renderer* r = Renderer::GetMe();
  EXPECT_EQ(r->GetLegend()->GetBarTitle(), "cluster");
  EXPECT_GT(r->GetGrid()->GetNumberOfBoundarySegments(), 0);
  EXPECT_EQ(r->GetGrid()->GetQuantityTexts(),
            (std::vector<std::string>{"group 1", "group 2", "group 3"}));
}

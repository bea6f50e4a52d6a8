// "Train SOM..." and "Export winners..." driven through the real window: the
// training dialog, its progress with Cancel, the stored map, the errors shown
// and the exported table.
#include "data/DSContainer.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <functional>
#include <random>

namespace {

// Answers whatever modal dialog is up, every 5 ms, until the test ends.
class DialogWatcher
{
public:
  // A modal dialog holds up the trigger() call that opened it, so the watcher must exist before
  // the command is triggered; its timer keeps firing inside the dialog's own event loop. The
  // answer is called again on each tick while a dialog stays visible, so it has to tolerate
  // repeated calls for the same one.
  explicit DialogWatcher(std::function<void(QWidget*)> answer) : answer(std::move(answer))
  {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (w && w->isVisible())
        this->answer(w);
    });
    timer.start();
  }

private:
  std::function<void(QWidget*)> answer;
  QTimer timer;
};

// Gives each test its own window and one data set named wine with 400 tuples of 3 components. The
// tests count arrays and table rows exactly, so they depend on the shared store holding nothing
// else at the start.
class MapCommandsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    gui = new Gui(nullptr, nullptr);
    gui->resize(900, 700);
    gui->show();
    // A fatal failure here skips the test body, but TearDown still runs and deletes the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
    // Two clusters far apart, interleaved.
    auto data = vtkSmartPointer<vtkFloatArray>::New();
    data->SetName("wine");
    data->SetNumberOfComponents(3);
    data->SetComponentName(0, "alcohol");
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (int k = 0; k < 400; ++k) {
      // Even tuples lie near (0, 0, 0) and odd ones near (4, 4, 0). The spread of 0.05 is tiny
      // against that gap, so the export test can tell in advance which node wins a tuple.
      const float base = k % 2 ? 4.0f : 0.0f;
      const float tuple[3] = {base + noise(random), base + noise(random), noise(random)};
      data->InsertNextTypedTuple(tuple);
    }
    DSContainer::GetMe()->AddDS(data, DATA);
    // The array is stored first and announced afterwards, through both overloads of the signal, so
    // that it shows up as a row the tests can click.
    emit gui->DataSetAdded(QStringLiteral("wine"));
    emit gui->DataSetAdded();
  }
  void TearDown() override { delete gui; }

  // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
  // tree widget. The ASSERT only leaves this helper; the calling test goes on.
  void SelectFirstRow()
  {
    QTreeWidget* table = gui->GetTables()->GetTable();
    QTreeWidgetItem* row = table->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(row).center());
  }
  QAction* Train() const
  {
    for (QAction* a : gui->findChildren<QAction*>())
      if (a->text() == QLatin1String("Train SOM..."))
        return a;
    return nullptr;
  }
  // Looks the spin boxes up by object name and expects all three to exist. A spin box clamps a
  // value outside its range, so the sizes passed here must lie within the dialog's limits.
  static void Configure(QWidget* dialog, int width, int height, int epochs)
  {
    dialog->findChild<QSpinBox*>(QStringLiteral("som width spin box"))->setValue(width);
    dialog->findChild<QSpinBox*>(QStringLiteral("som height spin box"))->setValue(height);
    dialog->findChild<QSpinBox*>(QStringLiteral("epochs spin box"))->setValue(epochs);
  }

  Gui* gui = nullptr;
};

} // namespace

TEST_F(MapCommandsTest, TrainsAMapOnTheSelectedDataSetAndShowsItsErrors)
{
  SelectFirstRow();
  QString shown;
  DialogWatcher watcher([&](QWidget* w) {
    if (w->objectName() == QLatin1String("train dialog")) {
      // 4 x 3 gives the name "wine som 4x3" and 12 tuples, one per node, which the checks below
      // rely on.
      Configure(w, 4, 3, 30);
      static_cast<QDialog*>(w)->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
      shown = box->windowTitle() + "|" + box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  ASSERT_NE(Train(), nullptr);
  Train()->trigger();

  DSContainer* store = DSContainer::GetMe();
  const std::string name = "wine som 4x3";
  vtkFloatArray* map = store->GetDS(name);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(store->GetDSType(name), SOM);
  EXPECT_EQ(store->GetSOMwidth(name), 4);
  EXPECT_EQ(store->GetSOMheight(name), 3);
  EXPECT_EQ(map->GetNumberOfTuples(), 12);
  EXPECT_STREQ(map->GetComponentName(0), "alcohol");
  EXPECT_TRUE(
      shown.startsWith("Training done|Stored the map \"wine som 4x3\".\nQuantisation error: "))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains("Topographic error: ")) << shown.toStdString();
  EXPECT_EQ(gui->GetTables()->GetTable()->topLevelItemCount(), 2);
}

TEST_F(MapCommandsTest, CancelStoresNothingAndOnlyDataSetsAreTrainedOn)
{
  SelectFirstRow();
  bool cancelled = false;
  DialogWatcher watcher([&](QWidget* w) {
    if (w->objectName() == QLatin1String("train dialog")) {
      // Long enough to be cancelled half way.
      Configure(w, 40, 40, 100000);
      static_cast<QDialog*>(w)->accept();
    } else if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
      // Waits until some progress is reported, so the cancel hits a running training. The flag
      // limits it to one click, since the watcher may see the dialog again before it closes.
      if (!cancelled && progress->value() >= 2) {
        cancelled = true;
        QPushButton* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
      }
    } else if (auto* box = qobject_cast<QMessageBox*>(w))
      box->button(QMessageBox::Ok)->click();
  });
  Train()->trigger();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 1);

  // A map is no data set to train on.
  auto som = vtkSmartPointer<vtkFloatArray>::New();
  som->SetName("map");
  som->SetNumberOfComponents(3);
  som->SetNumberOfTuples(4);
  som->FillValue(0.0f);
  DSContainer::GetMe()->AddDS(som, 2, 2, SOM);
  emit gui->DataSetAdded(QStringLiteral("map"));
  emit gui->DataSetAdded();
  QTreeWidget* table = gui->GetTables()->GetTable();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualItemRect(table->topLevelItem(1)).center());
  // Should a training dialog open here, the watcher would accept it and, with cancelled already
  // true, let the training run to its end; a third array would then break the count of 2.
  Train()->trigger();
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 2);
}

TEST_F(MapCommandsTest, ExportWinnersWritesTheTableOfTheChosenMapAndData)
{
  // A 2 x 1 map with one node per cluster.
  auto som = vtkSmartPointer<vtkFloatArray>::New();
  som->SetName("map");
  som->SetNumberOfComponents(3);
  // Node 0 sits on the centre of the even tuples, node 1 on that of the odd ones.
  const float nodes[6] = {0, 0, 0, 4, 4, 0};
  for (int n = 0; n < 2; ++n)
    som->InsertNextTypedTuple(nodes + 3 * n);
  DSContainer::GetMe()->AddDS(som, 2, 1, SOM);
  emit gui->DataSetAdded(QStringLiteral("map"));
  emit gui->DataSetAdded();
  SelectFirstRow();

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("w.csv"));
  QStringList seen;
  DialogWatcher watcher([&](QWidget* w) {
    seen << w->objectName();
    if (w->objectName() == QLatin1String("export winners dialog")) {
      EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("winners som combo box"))->currentText(),
                "map");
      EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("winners data combo box"))->currentText(),
                "wine");
      static_cast<QDialog*>(w)->accept();
    } else if (auto* files = qobject_cast<QFileDialog*>(w)) {
      // The name edit of Qt's own file dialog is set as well, because accept() takes the path from
      // its text.
      files->selectFile(path);
      if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
      static_cast<QDialog*>(files)->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(w))
      box->button(QMessageBox::Ok)->click();
  });
  for (QAction* a : gui->findChildren<QAction*>())
    if (a->text() == QLatin1String("Export winners..."))
      a->trigger();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << seen.join(",").toStdString();
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_EQ(lines.size(), 402); // header, 400 tuples, the last line end
  EXPECT_EQ(lines[0], "tuple,node column,node row,node index,distance");
  // Tuple 0 wins node 0 at column 0, row 0; tuple 1 wins node 1 at column 1, row 0. The distance
  // is left open because the noise decides it.
  EXPECT_TRUE(lines[1].startsWith("0,0,0,0,")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("1,1,0,1,")) << lines[2].toStdString();
}

TEST_F(MapCommandsTest, AHexagonalMapIsStoredAsHexagonal)
{
  SelectFirstRow();
  DialogWatcher watcher([&](QWidget* w) {
    if (w->objectName() == QLatin1String("train dialog")) {
      // Only the stored topology is checked, so a tiny map and 5 epochs are enough.
      Configure(w, 3, 2, 5);
      w->findChild<QComboBox*>(QStringLiteral("topology combo box"))->setCurrentIndex(1);
      static_cast<QDialog*>(w)->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->button(QMessageBox::Ok)->click();
    }
  });
  Train()->trigger();
  EXPECT_EQ(DSContainer::GetMe()->GetSOMtopology("wine som 3x2"), MapTopology::Hexagonal);
}

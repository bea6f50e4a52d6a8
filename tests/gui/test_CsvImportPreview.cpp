// "Add data set..." on CSV files as R and pandas write them: the import
// preview ("csv import preview") and what its choices store, driven with
// clicks and keys as a user drives it.
#include "data/DSContainer.h"
#include "data/LabelTexts.h"
#include "data/PrototypeTable.h"
#include "data/TupleNames.h"
#include "gui/Gui.h"
#include "gui/UnsavedDataSets.h"
#include "support/ComboChoice.h"
#include "support/ModalAnswer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vtkFloatArray.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const QString fixtures = QStringLiteral(SHOALMARK_SOURCE_DIR "/tests/data/fixtures/");

vtkFloatArray* Stored(const std::string& name)
{
  return DSContainer::GetMe()->GetDS(name);
}

template <class W> W* In(QWidget* dialog, const QString& name)
{
  W* w = dialog->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name.toStdString();
  return w;
}

QString Text(QWidget* dialog, const char* label)
{
  QLabel* l = In<QLabel>(dialog, QString::fromLatin1(label));
  return l ? l->text() : QString();
}

// Clicks a check box of the preview where a user clicks it.
void Click(QWidget* dialog, const QString& name)
{
  if (QCheckBox* box = In<QCheckBox>(dialog, name))
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

class CsvImportPreviewTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    gui = new Gui(nullptr, nullptr);
    gui->resize(900, 700);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
  }
  void TearDown() override
  {
    delete gui;
    QDir::setCurrent(oldCwd);
  }
  QString Write(const char* name, const QByteArray& content)
  {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }
  // "Add data set..." on these files; `steps` answer what comes after the file dialog.
  std::vector<ModalAnswer::Seen> Add(const QString& path, std::vector<ModalAnswer::Step> steps)
  {
    steps.insert(steps.begin(), ModalAnswer::ChooseFile(path));
    ModalAnswer answer(steps);
    gui->AddDS();
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(answer.unexpected(), 0);
    return answer.seen();
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};

// R's write.csv: row names under an empty header, NA, a column of texts.
// Enter takes the detection as it is; the file stays the sets' source.
TEST_F(CsvImportPreviewTest, EnterAddsTheFileAsDetected)
{
  const QString path = Write("cars.csv", "\"\",\"mpg\",\"cyl\",\"class\"\n"
                                         "\"Mazda RX4\",21,6,\"sport\"\n"
                                         "\"Datsun 710\",22.8,4,\"compact\"\n"
                                         "\"Valiant\",NA,6,\"compact\"\n");
  QStringList roles, untipped;
  QString summary, adds, missingCell;
  const auto seen = Add(
      path, {ModalAnswer::Inspect(
                [&](QWidget* w) {
                  for (int c = 0; c < 4; ++c)
                    roles << In<QComboBox>(w, QStringLiteral("csv role %1").arg(c))->currentText();
                  summary = Text(w, "csv summary");
                  adds = Text(w, "csv result");
                  auto* table = In<QTableWidget>(w, QStringLiteral("csv preview table"));
                  missingCell = table->item(2 + 2, 1)->text();
                  // Every control tells what it does (the table's
                  // corner button is Qt's own and does nothing here).
                  for (QWidget* c : w->findChildren<QWidget*>())
                    if (QLatin1String(c->metaObject()->className()) !=
                            QLatin1String("QTableCornerButton") &&
                        (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                         qobject_cast<QSpinBox*>(c) || qobject_cast<QTableWidget*>(c)) &&
                        c->toolTip().isEmpty())
                      untipped << c->objectName() + QLatin1Char(':') +
                                      QLatin1String(c->metaObject()->className());
                },
                ModalAnswer::PressEnter())});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].objectName, "csv import preview");
  EXPECT_EQ(seen[1].title, "Add data set: cars.csv");
  EXPECT_EQ(roles, QStringList({"row names", "number", "number", "label"}));
  EXPECT_TRUE(
      summary.contains(QLatin1String("separated by ',', a header row, row names in column 1")))
      << summary.toStdString();
  EXPECT_EQ(
      adds,
      "Adds the data set \"cars\" of 2 components and the labels of \"class\" as \"cars labels\". "
      "The row names are the tuples' names, shown when a fish is picked. Empty cells and markers "
      "such as NA are missing values.");
  EXPECT_EQ(missingCell, "NA");
  EXPECT_TRUE(untipped.isEmpty()) << untipped.join(", ").toStdString();

  vtkFloatArray* cars = Stored("cars");
  ASSERT_NE(cars, nullptr);
  EXPECT_EQ(cars->GetNumberOfComponents(), 2);
  EXPECT_STREQ(cars->GetComponentName(0), "mpg");
  EXPECT_TRUE(std::isnan(cars->GetComponent(2, 0)));
  EXPECT_EQ(TupleNames::Name(cars, 1), "Datsun 710");
  vtkFloatArray* labels = Stored("cars labels");
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(LabelTexts::TextOf(labels, labels->GetValue(2)), "compact");
  // Read as the file says: the file is their source, a session reads it again.
  EXPECT_EQ(DSContainer::GetMe()->GetSource(0).path, path.toStdString());
  EXPECT_TRUE(UnsavedDataSets::Names().empty()) << UnsavedDataSets::Question().toStdString();
}

// A column left out and a role changed reach the store; a choice that does
// not read says why over the preview, which stays open with the choices.
TEST_F(CsvImportPreviewTest, ColumnsLeftOutAndRolesChangedReachTheStore)
{
  const QString path = Write("wine.csv", "id,alcohol,ash,hue,class\n"
                                         "101,13.2,2.4,1.04,Barolo\n"
                                         "102,12.1,2.2,0.9,Grignolino\n"
                                         "103,13.9,2.5,1.1,Barolo\n");
  QString refusal, adds;
  bool stayedOpen = false;
  const auto seen = Add(
      path,
      {[&](QWidget* w) {
         // "class" read as numbers does not read: the box says so, the preview stays.
         choose(In<QComboBox>(w, QStringLiteral("csv role 4")), 0);
         QTest::mouseClick(In<QPushButton>(w, QStringLiteral("csv add button")), Qt::LeftButton);
         stayedOpen = w->isVisible();
         // Then: "class" a label again, "id" the row names, "ash" left out.
         choose(In<QComboBox>(w, QStringLiteral("csv role 4")), 1);
         choose(In<QComboBox>(w, QStringLiteral("csv role 0")), 2);
         Click(w, QStringLiteral("csv leave out 2"));
         adds = Text(w, "csv result");
         QTest::keyClick(In<QPushButton>(w, QStringLiteral("csv add button")), Qt::Key_Return);
       },
       [&](QWidget* box) {
         refusal = static_cast<QMessageBox*>(box)->text();
         ModalAnswer::Accept()(box);
       }});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].title, "Could not read so");
  EXPECT_EQ(
      refusal,
      "\"wine.csv\" does not read with these choices:\nline 2, column 'class': 'Barolo' is not a "
      "number\nChange them in the preview, or Cancel.");
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(
      adds,
      "Adds the data set \"wine\" of 2 components and the labels of \"class\" as \"wine labels\". "
      "The row names are the tuples' names, shown when a fish is picked.");

  vtkFloatArray* wine = Stored("wine");
  ASSERT_NE(wine, nullptr);
  ASSERT_EQ(wine->GetNumberOfComponents(), 2);
  EXPECT_STREQ(wine->GetComponentName(0), "alcohol");
  EXPECT_STREQ(wine->GetComponentName(1), "hue");
  EXPECT_FLOAT_EQ(wine->GetComponent(1, 1), 0.9f);
  EXPECT_EQ(TupleNames::Name(wine, 2), "103");
  ASSERT_NE(Stored("wine labels"), nullptr);
  // No file holds them so: made here, written beside a session, asked about on Quit.
  EXPECT_TRUE(DSContainer::GetMe()->GetSource(0).path.empty());
  EXPECT_EQ(UnsavedDataSets::Names(), (std::vector<std::string>{"wine", "wine labels"}));
}

// R's write.csv2: ";" between the fields and decimal commas, said in the preview.
TEST_F(CsvImportPreviewTest, DecimalCommasAreSaidAndRead)
{
  const QString path = Write("iris2.csv", "\"\";\"Sepal.Length\";\"Sepal.Width\";\"Species\"\n"
                                          "\"1\";5,1;3,5;\"setosa\"\n"
                                          "\"2\";4,9;3;\"setosa\"\n");
  QString summary;
  Add(path, {ModalAnswer::Inspect([&](QWidget* w) { summary = Text(w, "csv summary"); },
                                  ModalAnswer::PressEnter())});
  EXPECT_TRUE(summary.contains(QLatin1String("separated by ';', decimal commas")))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains(QLatin1String("\"5,1\" is read as 5.1"))) << summary.toStdString();
  vtkFloatArray* iris = Stored("iris2");
  ASSERT_NE(iris, nullptr);
  ASSERT_EQ(iris->GetNumberOfComponents(), 2);
  EXPECT_EQ(iris->GetComponent(0, 0), 5.1f);
  EXPECT_EQ(iris->GetComponent(1, 1), 3.0f);
}

// R kohonen's codes brought in as a map: the preview guesses the grid from
// the rows and the order from kohonen's unit names; the user says hexagonal.
TEST_F(CsvImportPreviewTest, KohonenCodesBecomeTheFixturesMap)
{
  const QString path = fixtures + QStringLiteral("kohonen_order_codes_hex.csv");
  int guessedWidth = 0, guessedHeight = 0;
  QString order, rows, adds;
  Add(path, {[&](QWidget* w) {
        EXPECT_TRUE(Text(w, "csv result").contains(QLatin1String("R kohonen's unit names")));
        Click(w, QStringLiteral("csv as map"));
        guessedWidth = In<QSpinBox>(w, QStringLiteral("csv map width"))->value();
        guessedHeight = In<QSpinBox>(w, QStringLiteral("csv map height"))->value();
        order = In<QComboBox>(w, QStringLiteral("csv map node order"))->currentText();
        choose(In<QComboBox>(w, QStringLiteral("csv map topology")), 1);
        rows = Text(w, "csv map rows");
        adds = Text(w, "csv result");
        ModalAnswer::PressEnter()(w);
      }});
  EXPECT_EQ(guessedWidth, 5);
  EXPECT_EQ(guessedHeight, 3);
  EXPECT_EQ(order, PrototypeTable::OrderName(PrototypeTable::NodeOrder::Kohonen));
  EXPECT_EQ(
      rows,
      "15 rows in the file, one per node. The row names V1, V2, ... are R kohonen's unit names.");
  EXPECT_EQ(adds, "Adds the map \"kohonen_order_codes_hex\" of 5 x 3 nodes (hexagonal), 3 "
                  "components per node.");

  const std::string name = "kohonen_order_codes_hex";
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* map = Stored(name);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(store->GetDSType(name), SOM);
  EXPECT_EQ(store->GetSOMwidth(name), 5);
  EXPECT_EQ(store->GetSOMheight(name), 3);
  EXPECT_EQ(store->GetSOMtopology(name), MapTopology::Hexagonal);
  const vtkSmartPointer<vtkFloatArray> expected = PrototypeTable::ReadFile(
      path.toStdString(), 5, 3, MapTopology::Hexagonal, PrototypeTable::NodeOrder::Kohonen);
  ASSERT_EQ(map->GetNumberOfValues(), expected->GetNumberOfValues());
  for (vtkIdType v = 0; v < expected->GetNumberOfValues(); ++v)
    EXPECT_EQ(map->GetValue(v), expected->GetValue(v)) << v;
  EXPECT_STREQ(map->GetComponentName(2), "gamma");
  EXPECT_TRUE(store->GetSource(0).path.empty()) << "no file holds the map as stored";

  // A grid that the rows do not fill cannot be added; the preview says why.
  QString mismatch;
  bool addable = true;
  Add(path, {[&](QWidget* w) {
        Click(w, QStringLiteral("csv as map"));
        In<QSpinBox>(w, QStringLiteral("csv map height"))->setValue(4);
        mismatch = Text(w, "csv map rows");
        addable = In<QPushButton>(w, QStringLiteral("csv add button"))->isEnabled();
        ModalAnswer::Reject()(w);
      }});
  EXPECT_FALSE(addable);
  EXPECT_TRUE(mismatch.startsWith(QLatin1String(
      "15 rows in the file, but 5 x 4 = 20 nodes: width times height must be the number of rows.")))
      << mismatch.toStdString();
  EXPECT_EQ(store->GetNumberOfArrays(), 1);
}

// Several files at once: each shows its preview, until the user adds the
// rest as detected.
TEST_F(CsvImportPreviewTest, SeveralFilesTheRestAsDetected)
{
  Write("a.csv", "x,y\n1,2\n3,4\n");
  Write("b.csv", "x,y\n5,6\n");
  Write("c.csv", "u\n7\n8\n");
  QStringList titles;
  ModalAnswer answer({[&](QWidget* w) {
                        auto* d = qobject_cast<QFileDialog*>(w);
                        d->setDirectory(dir.path());
                        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                            ->setText(QStringLiteral("\"a.csv\" \"b.csv\" \"c.csv\""));
                        static_cast<QDialog*>(d)->accept();
                      },
                      ModalAnswer::Inspect([&](QWidget* w) { titles << w->windowTitle(); },
                                           ModalAnswer::PressEnter()),
                      [&](QWidget* w) {
                        titles << w->windowTitle();
                        QPushButton* rest =
                            In<QPushButton>(w, QStringLiteral("csv add rest button"));
                        titles << rest->text();
                        QTest::mouseClick(rest, Qt::LeftButton);
                      }});
  gui->AddDS();
  EXPECT_TRUE(answer.done());
  EXPECT_EQ(answer.unexpected(), 0);
  EXPECT_EQ(titles,
            QStringList({"Add data set: a.csv (file 1 of 3)", "Add data set: b.csv (file 2 of 3)",
                         "Add, and the next file as detected"}));
  for (const char* name : {"a", "b", "c"})
    EXPECT_NE(Stored(name), nullptr) << name;
}
} // namespace

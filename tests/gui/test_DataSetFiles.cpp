// "Add data set..." with CSV and several files at once, "Save selected data
// set..." by file type, and the folders the file dialogs remember.
#include "data/DSContainer.h"
#include "data/LabelTexts.h"
#include "gui/DataSetValueModel.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"
#include "support/ModalAnswer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

namespace {
// The text column "class" makes the import store two sets from this one file: "wine" with alcohol
// and ash, and "wine labels" with Barolo as 0 and Grignolino as 1. The tests below count on that
// pair.
const char* const wine =
    "class,alcohol,ash\nBarolo,13.2,2.4\nGrignolino,12.1,2.2\nBarolo,13.9,2.5\n";

vtkFloatArray* Stored(const char* name)
{
  return DSContainer::GetMe()->GetDS(std::string(name));
}

// Picks the files (names in the dialog's folder `dir`) as a user types them.
ModalAnswer::Step ChooseFiles(const QString& dir, const QStringList& names)
{
  // The names are captured by value, because the step runs only once AddDS has opened the dialog,
  // long after this function has returned.
  return [dir, names](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d)
      return;
    d->setDirectory(dir);
    QString typed;
    // Several names go into the one edit field, each in quotes and separated by blanks, as in
    // "wine.csv" "bad.csv"; trimmed() drops the last blank.
    for (const QString& n : names)
      typed += QLatin1Char('"') + n + QStringLiteral("\" ");
    if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      edit->setText(typed.trimmed());
    // QFileDialog declares accept() protected, so the call goes through QDialog, where it is
    // public; being virtual, it still runs the file dialog's own version.
    static_cast<QDialog*>(d)->accept();
  };
}

class DataSetFilesGui : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Folders remembered by an earlier test would change where the dialogs start, so the stored
    // settings are emptied before the window is made.
    QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark")).clear();
    ASSERT_TRUE(dir.isValid());
    // "work" becomes the working directory, so that "../data/" leads to its sibling "data"; "mine"
    // stands for a folder of the user's own.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("work")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("mine")));
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
    gui = new Gui(nullptr, nullptr);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
  }
  // The working directory is put back before the fixture's members are destroyed, so the temporary
  // folder is no longer in use when QTemporaryDir removes it.
  void TearDown() override
  {
    delete gui;
    QDir::setCurrent(oldCwd);
  }
  // The name may contain a subfolder, which must already exist. The file is closed when f goes out
  // of scope, so the content is complete on disk before the caller uses the path.
  QString Write(const QString& name, const QByteArray& content)
  {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    return path;
  }
  int Rows() const { return gui->GetTables()->GetTable()->topLevelItemCount(); }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};

TEST_F(DataSetFilesGui, SeveralFilesAtOnceEachStoredWholeOrWithItsOwnMessage)
{
  Write(QStringLiteral("mine/wine.csv"), wine);
  Write(QStringLiteral("mine/bad.csv"), "a,alcohol\n1,2\n3,n/b\n");
  Write(QStringLiteral("mine/a.sm"), "ShoalMark 0.1\nDATA\nabc\n2\n1\n1 2\n");
  // Keeps the names in the order they are announced, which a mere count of signals would not show.
  // The signal is overloaded, hence QOverload.
  std::vector<QString> announced;
  QObject::connect(gui, QOverload<QString>::of(&Gui::DataSetAdded),
                   [&](QString n) { announced.push_back(n); });

  // The steps are used up in the order the dialogs appear. "a.sm" brings no preview, so three
  // files make four dialogs: the file dialog, two previews and the error box.
  ModalAnswer answer(
      {ChooseFiles(dir.filePath(QStringLiteral("mine")),
                   {QStringLiteral("wine.csv"), QStringLiteral("bad.csv"), QStringLiteral("a.sm")}),
       // each CSV file's preview, accepted as detected; then the box about bad.csv
       ModalAnswer::PressEnter(), ModalAnswer::PressEnter(), ModalAnswer::Accept()});
  gui->AddDS();
  EXPECT_TRUE(answer.done());
  EXPECT_EQ(answer.unexpected(), 0);
  ASSERT_EQ(answer.seen().size(), 4u);
  EXPECT_EQ(answer.seen()[1].objectName, "csv import preview");
  EXPECT_EQ(answer.seen()[2].objectName, "csv import preview");
  EXPECT_EQ(answer.seen()[3].title, "File Error");
  EXPECT_EQ(answer.seen()[3].text,
            "Could not read \"bad.csv\":\nline 3, column 'alcohol': 'n/b' is not a number\n"
            "Correct the file at that place and add it again.");

  // "bad.csv" adds no name, yet "a.sm" after it is still read: one bad file does not stop the
  // rest.
  EXPECT_EQ(announced, (std::vector<QString>{"wine", "wine labels", "abc"}));
  EXPECT_EQ(Rows(), 3);
  vtkFloatArray* data = Stored("wine");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(DSContainer::GetMe()->GetDSType(std::string("wine")), DATA);
  EXPECT_EQ(data->GetNumberOfComponents(), 2);
  EXPECT_STREQ(data->GetComponentName(0), "alcohol");
  vtkFloatArray* labels = Stored("wine labels");
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(DSContainer::GetMe()->GetDSType(std::string("wine labels")), CLUSTER);
  EXPECT_EQ(LabelTexts::TextOf(labels, labels->GetValue(1)), "Grignolino");
  EXPECT_EQ(Stored("bad"), nullptr);

  // the value list shows each label beside its value
  QTreeWidget* table = gui->GetTables()->GetTable();
  // Column 1 of the table holds the name.
  const QList<QTreeWidgetItem*> found =
      table->findItems(QStringLiteral("wine labels"), Qt::MatchExactly, 1);
  ASSERT_EQ(found.size(), 1);
  table->setCurrentItem(found.first());
  EXPECT_EQ(gui->GetTables()->GetDataModel()->CellText(1, 1).toStdString(), "1 (Grignolino)");
  EXPECT_EQ(gui->GetTables()->GetDataModel()->CellText(2, 1).toStdString(), "0 (Barolo)");
}

TEST_F(DataSetFilesGui, CancellingTheNameOfOneSetStoresNothingOfItsFile)
{
  const QString path = Write(QStringLiteral("wine.csv"), wine);
  ModalAnswer first({ModalAnswer::ChooseFile(path), ModalAnswer::PressEnter()});
  gui->AddDS();
  ASSERT_EQ(Rows(), 2);

  // the same file again: the first set gets a new name, the second's question is cancelled
  ModalAnswer again({ModalAnswer::ChooseFile(path), ModalAnswer::PressEnter(),
                     ModalAnswer::EnterText(QStringLiteral("wine 2")), ModalAnswer::Reject()});
  // Made after the first import, so it counts only what the second one adds.
  QSignalSpy added(gui, QOverload<>::of(&Gui::DataSetAdded));
  gui->AddDS();
  EXPECT_TRUE(again.done());
  ASSERT_EQ(again.seen().size(), 4u);
  EXPECT_EQ(again.seen()[3].value, "wine labels 2");
  // "wine 2" had already been accepted when the second question was cancelled, so nothing may be
  // stored until every name of the file is settled.
  EXPECT_EQ(added.count(), 0);
  EXPECT_EQ(Stored("wine 2"), nullptr);
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 2);
}

TEST_F(DataSetFilesGui, AFileWhoseSetsDoNotAllFitTheStoreStoresNone)
{
  // Leaves exactly one free place, while wine.csv needs two. The first set alone would fit, which
  // is what makes a half-stored file possible here.
  for (int i = 0; i < DSContainer::maxDataSets - 1; ++i) {
    vtkSmartPointer<vtkFloatArray> a = vtkSmartPointer<vtkFloatArray>::New();
    a->SetName(("filler " + std::to_string(i)).c_str());
    DSContainer::GetMe()->AddDS(a, DATA);
  }
  ModalAnswer answer({ModalAnswer::ChooseFile(Write(QStringLiteral("wine.csv"), wine)),
                      ModalAnswer::PressEnter(), ModalAnswer::Accept()});
  gui->AddDS();
  ASSERT_EQ(answer.seen().size(), 3u);
  EXPECT_EQ(answer.seen()[2].text,
            "There are already 256 data sets in your data set list.\nCan not add more. Aborting.\n"
            "Remove data sets you no longer need first: DS, Remove data set from list.");
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), DSContainer::maxDataSets - 1);
  EXPECT_EQ(Stored("wine"), nullptr);
}

TEST_F(DataSetFilesGui, SavingAsCsvWritesTheComponentNames)
{
  const QString path = Write(QStringLiteral("wine.csv"), wine);
  ModalAnswer add({ModalAnswer::ChooseFile(path), ModalAnswer::PressEnter()});
  gui->AddDS();
  QTreeWidget* table = gui->GetTables()->GetTable();
  const QList<QTreeWidgetItem*> found =
      table->findItems(QStringLiteral("wine"), Qt::MatchExactly, 1);
  // The match is exact, so "wine labels" is not found as well.
  ASSERT_EQ(found.size(), 1);
  table->setCurrentItem(found.first());

  QStringList offered;
  ModalAnswer save({[&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    offered = d->nameFilters();
    // the user picks the type from the dialog's own list, then types a name without suffix
    auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->findText(QStringLiteral("CSV files (*.csv)")), 1);
    types->setFocus();
    // A key press is used because QComboBox emits activated() for a user's choice but not for
    // setCurrentIndex(). One step down leads from entry 0 to the CSV type at 1.
    QTest::keyClick(types, Qt::Key_Down);
    ASSERT_EQ(types->currentIndex(), 1);
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("out"));
    static_cast<QDialog*>(d)->accept();
  }});
  gui->SaveDS();
  EXPECT_TRUE(save.done());
  EXPECT_EQ(save.unexpected(), 0);
  EXPECT_EQ(offered.mid(0, 2), (QStringList{"ShoalMark data sets (*)", "CSV files (*.csv)"}));
  // The dialog was given neither folder nor suffix: the file lands in "../data/" seen from "work",
  // and "out" gains ".csv" from the chosen type.
  QFile out(dir.filePath(QStringLiteral("data/out.csv")));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  // The "class" column is absent because the labels are a set of their own.
  EXPECT_EQ(out.readAll(), QByteArray("alcohol,ash\n13.2,2.4\n12.1,2.2\n13.9,2.5\n"));
}

TEST_F(DataSetFilesGui, FileDialogsStartWhereTheyWereLastUsed)
{
  const QString mine = QDir(dir.filePath(QStringLiteral("mine"))).absolutePath();
  const QString path = Write(QStringLiteral("mine/wine.csv"), wine);
  QString started;
  // Overwrites the same variable for each dialog, so every check must follow directly after its
  // own call.
  auto look = [&](QWidget* w) {
    started = qobject_cast<QFileDialog*>(w)->directory().absolutePath();
  };

  ModalAnswer first(
      {ModalAnswer::Inspect(look, ModalAnswer::ChooseFile(path)), ModalAnswer::PressEnter()});
  gui->AddDS();
  EXPECT_EQ(started, QDir::currentPath()); // the first time: the working directory

  // the next time, and in the next session, where the last file came from
  ModalAnswer second({ModalAnswer::Inspect(look, ModalAnswer::Reject())});
  gui->AddDS();
  EXPECT_EQ(started, mine);
  // A new window stands for the next session: only what was written to the settings can carry
  // over. TearDown deletes this second one.
  delete gui;
  gui = new Gui(nullptr, nullptr);
  gui->show();
  ModalAnswer third({ModalAnswer::Inspect(look, ModalAnswer::Reject())});
  gui->AddDS();
  EXPECT_EQ(started, mine);

  // each kind of dialog remembers its own folder: importing still starts in ../data/
  ModalAnswer import({ModalAnswer::Inspect(look, ModalAnswer::Reject())});
  gui->ImportDS();
  EXPECT_EQ(started, QDir(dir.filePath(QStringLiteral("data"))).absolutePath());

  // a remembered folder that is gone gives way to the usual start
  QDir(mine).removeRecursively();
  ModalAnswer gone({ModalAnswer::Inspect(look, ModalAnswer::Reject())});
  gui->AddDS();
  EXPECT_EQ(started, QDir::currentPath());
}
} // namespace

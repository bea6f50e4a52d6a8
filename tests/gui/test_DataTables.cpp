// The "Data sets" page on its own, fed from the store.
#include "data/DSContainer.h"
#include "data/MissingValues.h"
#include "data/TupleNames.h"
#include "gui/DataSetValueModel.h"
#include "gui/GuiDataTables.h"
#include "gui/MyListViewItem.h"
#include "support/ConsoleCapture.h"

#include <QHeaderView>
#include <QSet>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>

namespace
{
// Stores an array of `tuples` x `dim` whose value (t, c) is f(t, c).
template <typename F>
void Store(const char* name, int tuples, int dim, format type, F f, int w = -1, int h = -1)
{
  // The vtkNew gives up its reference when Store returns, so the array lives on only through the
  // reference the store keeps.
  vtkNew<vtkFloatArray> a;
  a->SetName(name);
  // The number of components must be set before the number of tuples, because VTK sizes the buffer
  // from tuples times components.
  a->SetNumberOfComponents(dim);
  a->SetNumberOfTuples(tuples);
  for (int t = 0; t < tuples; ++t)
    for (int c = 0; c < dim; ++c)
      a->SetComponent(t, c, f(t, c));
  // Sets without a grid keep the defaults of -1 for width and height, and the table shows those as
  // "-1" in the two SOM columns.
  DSContainer::GetMe()->AddDS(a, w, h, type);
}

float Zero(int, int)
{
  return 0.0f;
}

class DataTablesTest : public ::testing::Test
{
protected:
  // The page must be exposed before a test clicks its headers. A failed ASSERT here keeps the test
  // body from running.
  void SetUp() override
  {
    tables = new GuiDataTables(nullptr, "tables");
    tables->resize(600, 500);
    tables->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tables));
  }
  // The page is deleted first, while the store it was fed from still exists. Dropping the store
  // then keeps one test's arrays out of the next.
  void TearDown() override
  {
    delete tables;
    DSContainer::Delete();
  }
  // Only the name is passed on, so the array has to be put in the store with Store() beforehand.
  void Add(const char* name) { tables->AddDS(QString::fromLatin1(name)); }
  QTreeWidget* Table() const { return tables->GetTable(); }
  QStringList Column(int c) const
  {
    // Reads the rows from top to bottom as they stand now, so the result also shows the sort
    // order.
    QStringList out;
    for (int i = 0; i < Table()->topLevelItemCount(); ++i)
      out << Table()->topLevelItem(i)->text(c);
    return out;
  }
  void ClickHeader(QHeaderView* header, int section)
  {
    // The middle of the section is hit, well away from its edges, where a drag would resize the
    // column instead of sorting.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
      header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  // The row counts in the displayed order, which is not the store's position once the table has
  // been sorted.
  void Select(int row) { Table()->setCurrentItem(Table()->topLevelItem(row)); }

  GuiDataTables* tables = nullptr;
};

TEST_F(DataTablesTest, RowsShowTheStoresFiguresAndFollowItsPositions)
{
  Store("data", 3, 2, DATA, Zero);
  Store("som", 80, 4, SOM, Zero, 10, 8);
  Store("cluster", 5, 1, CLUSTER, Zero);
  // The capture starts after the arrays are stored, so only the messages of adding the rows are
  // compared.
  ConsoleCapture console;
  for (const char* n : {"data", "som", "cluster"})
    Add(n);
  EXPECT_EQ(console.Out(), "data added.\nsom added.\ncluster added.\n");

  EXPECT_EQ(Table()->objectName(), "data set list table");
  EXPECT_EQ(tables->GetDataView()->objectName(), "data set view list");
  QStringList titles;
  for (int c = 0; c < Table()->columnCount(); ++c)
    titles << Table()->headerItem()->text(c);
  EXPECT_EQ(titles, QStringList({"ID", "Name", "Type", "#points", "Dimension", "SOM Dim X", "SOM Dim Y"}));

  ASSERT_EQ(Table()->topLevelItemCount(), 3);
  // The figures come from the Store calls above: 80 points are the 10 x 8 nodes of the SOM, and
  // the sets without a grid show -1 twice.
  const std::vector<QStringList> rows = {{"0", "data", "DATA", "3", "2", "-1", "-1"},
    {"1", "som", "SOM", "80", "4", "10", "8"}, {"2", "cluster", "CLUSTER", "5", "1", "-1", "-1"}};
  for (int r = 0; r < 3; ++r) {
    QStringList got;
    for (int c = 0; c < 7; ++c)
      got << Table()->topLevelItem(r)->text(c);
    EXPECT_EQ(got, rows[size_t(r)]);
  }

  // removing ID 0 renumbers the others and empties the value list
  Select(0);
  EXPECT_EQ(tables->GetCurrentDS(), "data");
  EXPECT_EQ(tables->GetDataModel()->rowCount(), 3);
  tables->RemoveDS();
  EXPECT_EQ(Column(0), QStringList({"0", "1"}));
  EXPECT_EQ(Column(1), QStringList({"som", "cluster"}));
  EXPECT_EQ(tables->GetDataModel()->rowCount(), 0);
  EXPECT_EQ(tables->GetDataModel()->columnCount(), 0);
  EXPECT_EQ(DSContainer::GetMe()->GetDS(std::string("data")), nullptr);

  // without a current row nothing is removed
  Table()->setCurrentItem(nullptr);
  // A null string, not merely an empty one, stands for "no current data set".
  EXPECT_TRUE(tables->GetCurrentDS().isNull());
  tables->RemoveDS();
  EXPECT_EQ(Table()->topLevelItemCount(), 2);
  EXPECT_EQ(DSContainer::GetMe()->GetNumberOfArrays(), 2);
}

TEST_F(DataTablesTest, HeaderClicksSortNumericallyAndReverse)
{
  // The sizes 10, 9, 100 and 2 tell the two orders apart: sorted as text they would read 10, 100,
  // 2, 9.
  Store("b", 10, 1, DATA, Zero);
  Store("a", 9, 1, DATA, Zero);
  Store("12", 100, 1, DATA, Zero);
  Store("3", 2, 1, DATA, Zero);
  for (const char* n : {"b", "a", "12", "3"})
    Add(n);
  // no order before the first click
  EXPECT_EQ(Column(3), QStringList({"10", "9", "100", "2"}));

  ClickHeader(Table()->header(), 3);
  EXPECT_EQ(Column(3), QStringList({"2", "9", "10", "100"}));
  ClickHeader(Table()->header(), 3);
  EXPECT_EQ(Column(3), QStringList({"100", "10", "9", "2"}));

  // names that are numbers sort by value; other names count as 0
  ClickHeader(Table()->header(), 1);
  // "b" and "a" both count as 0 and take the first two rows in either order, so only the rows
  // after them are compared: 3 before 12.
  const QStringList names = Column(1);
  EXPECT_EQ(names.mid(2), QStringList({"3", "12"}));
}

TEST_F(DataTablesTest, RowOrderComparesNumbersOfTheColumn)
{
  QTreeWidget view;
  view.setColumnCount(2);
  // The tree widget given to the constructor owns the items, so they are not deleted here.
  auto* nine = new MyListViewItem(&view);
  auto* ten = new MyListViewItem(&view);
  auto* word = new MyListViewItem(&view);
  nine->setText(1, "9");
  ten->setText(1, "10");
  word->setText(1, "fish");
  EXPECT_EQ(nine->compare(ten, 1, true), -1);
  // The last argument is false here and the sign still follows the values: 10 against 9 stays 1.
  EXPECT_EQ(ten->compare(nine, 1, false), 1);
  EXPECT_EQ(word->compare(nine, 1, true), -1); // not a number: 0
  EXPECT_EQ(nine->compare(nine, 1, true), 0);
  auto* nan = new MyListViewItem(&view);
  nan->setText(1, "nan");
  // NaN is neither less nor greater than 9, which gives 0. Taken as 0 like the word above, it
  // would give -1.
  EXPECT_EQ(nan->compare(nine, 1, true), 0);
}

TEST_F(DataTablesTest, SelectingASomShowsItsValuesAndListsVariances)
{
  // component c of node t: t * (c + 1) / 4, and one tiny value
  Store("som", 80, 4, SOM, [](int t, int c) { return t == 1 && c == 0 ? 1e-05f : float(t * (c + 1)) / 4.0f; }, 10,
    8);
  Add("som");
  ConsoleCapture console;
  Select(0);
  DataSetValueModel* model = tables->GetDataModel();
  ASSERT_EQ(model->rowCount(), 80);
  // Column 0 holds the ID, so component c stands in column c + 1 and four components need five
  // columns.
  ASSERT_EQ(model->columnCount(), 5);
  QStringList headers;
  for (int c = 0; c < 5; ++c)
    headers << model->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers, QStringList({"ID", "0", "1", "2", "3"}));
  EXPECT_EQ(model->index(1, 0).data().toString(), "1");
  EXPECT_EQ(model->index(1, 1).data().toString(), "1e-05");
  // Node 1, component 1: 1 * 2 / 4 = 0.5. Likewise node 79, component 3 gives 79 * 4 / 4 = 79.
  EXPECT_EQ(model->index(1, 2).data().toString(), "0.5");
  EXPECT_EQ(model->index(79, 4).data().toString(), "79");
  EXPECT_EQ(model->index(3, 1).data().toString(), "0.75");

  // the listing goes from the largest variance down: components 3, 2, 1, 0
  const std::string out = console.Out();
  // The values grow with c + 1 and the variance with its square, so component 3 has about 16 times
  // the variance of component 0. The number after "row:" is the component.
  const size_t r3 = out.find(" row: 3\n variance: ");
  const size_t r0 = out.find(" row: 0\n variance: ");
  ASSERT_NE(r3, std::string::npos);
  ASSERT_NE(r0, std::string::npos);
  EXPECT_LT(r3, out.find(" row: 2\n"));
  EXPECT_LT(out.find(" row: 1\n"), r0);

  // header clicks sort the value list by the numbers
  QHeaderView* header = tables->GetDataView()->header();
  // Section 3 is component 2 with the values t * 3 / 4, so node 0 comes first going up and node 79
  // with 59.25 going down.
  ClickHeader(header, 3);
  EXPECT_EQ(model->index(0, 0).data().toString(), "0");
  ClickHeader(header, 3);
  EXPECT_EQ(model->index(0, 0).data().toString(), "79");
  EXPECT_EQ(model->index(0, 3).data().toString(), "59.25");
  EXPECT_EQ(model->index(79, 0).data().toString(), "0");

  // a row unknown to the store leaves the list empty
  tables->UpdateDSInfo(nullptr);
  EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(DataTablesTest, VarianceListingStopsAtSeventeenOrTheDimension)
{
  // With t * c the variance rises with c, so component 19 has the largest of the 20 and must be
  // among the 17 listed.
  Store("wide", 4, 20, DATA, [](int t, int c) { return float(t * c); });
  // With t + c each component is only shifted, so all three have the same variance.
  Store("narrow", 4, 3, DATA, [](int t, int c) { return float(t + c); });
  Add("wide");
  Add("narrow");
  // Counts the listed entries by their " variance: " label, searching on from one character past
  // the last hit.
  auto pairs = [](const std::string& s) {
    int n = 0;
    for (size_t at = s.find(" variance: "); at != std::string::npos; at = s.find(" variance: ", at + 1))
      ++n;
    return n;
  };
  {
    ConsoleCapture console;
    Select(0);
    EXPECT_EQ(pairs(console.Out()), 17);
    EXPECT_NE(console.Out().find(" row: 19\n variance: "), std::string::npos);
  }
  {
    // A new capture for the second selection keeps the 17 entries of the first out of its count.
    ConsoleCapture console;
    Select(1);
    EXPECT_EQ(pairs(console.Out()), 3);
    // equal variances name the first component each time
    EXPECT_EQ(console.Out().find(" row: 1\n"), std::string::npos);
  }
}

TEST_F(DataTablesTest, MissingValuesAndRowNamesReadAsTheFileMeantThem)
{
  // tuple t: (t, 10 - t), with component 0 missing in tuples 1 and 3
  Store("na", 5, 2, DATA, [](int t, int c) { return (c == 0 && t % 2 == 1) ? NAN : float(c == 0 ? t : 10 - t); });
  vtkFloatArray* stored = DSContainer::GetMe()->GetDS(std::string("na"));
  // The marks and names go on the stored array before its row is added and selected, so the value
  // list finds them when it is filled.
  MissingValues::Mark(stored);
  TupleNames::SetTexts(stored, {"f0", "f1", "f2", "f3", "f4"});
  Add("na");
  ConsoleCapture console;
  Select(0);
  DataSetValueModel* model = tables->GetDataModel();
  ASSERT_EQ(model->rowCount(), 5);
  EXPECT_EQ(model->index(1, 0).data().toString(), "1 (f1)");
  EXPECT_EQ(model->index(1, 1).data().toString(), "missing");
  EXPECT_EQ(model->index(1, 2).data().toString(), "9");
  // One NaN in a plain sum would turn the whole variance into NaN, so the listing has to leave
  // missing values out.
  EXPECT_EQ(console.Out().find("nan"), std::string::npos) << console.Out();

  // missing values sort last whichever way the column is ordered
  QHeaderView* header = tables->GetDataView()->header();
  // Reads the ID column in its present order, so it must be called again after each click.
  const auto ids = [&] {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
      out << model->index(r, 0).data().toString();
    return out;
  };
  ClickHeader(header, 1);
  const QStringList first = ids();
  ClickHeader(header, 1);
  const QStringList second = ids();
  const QStringList up({"0 (f0)", "2 (f2)", "4 (f4)"}), down({"4 (f4)", "2 (f2)", "0 (f0)"});
  // Either direction may come first, but the second click must reverse the three rows that have
  // values.
  EXPECT_TRUE((first.mid(0, 3) == up && second.mid(0, 3) == down) ||
    (first.mid(0, 3) == down && second.mid(0, 3) == up))
    << first.join(',').toStdString() << " / " << second.join(',').toStdString();
  // Tuples 1 and 3 must fill the last two places. They are compared as sets because their order
  // between themselves is left open.
  EXPECT_EQ(QSet<QString>(first.begin() + 3, first.end()), QSet<QString>({"1 (f1)", "3 (f3)"}));
  EXPECT_EQ(QSet<QString>(second.begin() + 3, second.end()), QSet<QString>({"1 (f1)", "3 (f3)"}));
}
}

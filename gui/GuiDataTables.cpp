/*
 * Lists the stored data sets in a table and shows the values of the highlighted one in a second
 * view below it. Rows are built from DSContainer, and each keeps its store name as item data in
 * column 1; selection, removal and value lookup go by that name, not by the text on screen. A
 * selection change runs UpdateDSInfo, which empties the value view, hands the array to the model
 * and prints the component variances to standard output. Rebuilding the table blocks its signals,
 * so those paths clear the value view themselves. Sort column and order are kept for both views,
 * with -1 meaning unsorted.
 */
#include "gui/GuiDataTables.h"

#include "data/DSContainer.h"
#include "data/MissingValues.h"
#include "gui/DataSetValueModel.h"
#include "gui/MyListViewItem.h"
#include "gui/NameText.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QStringList>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>
#include <vtkFloatArray.h>

namespace
{
const int wideningPixels = 5;

// A click on a new column sorts ascending, a second click on the same column
// reverses the order.
void Advance(int& column, Qt::SortOrder& order, int clicked)
{
  // Starting from -1, a click on column 3 gives ascending, the next click on 3 descending, a third
  // ascending again. The comparison has to come before column is overwritten.
  if (column == clicked)
    order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  else
    order = Qt::AscendingOrder;
  column = clicked;
}
}

GuiDataTables::GuiDataTables(QWidget* parent, const char* name)
  : QWidget(parent)
{
  if (name)
    setObjectName(QString::fromLatin1(name));

  table = new QTreeWidget(this);
  table->setObjectName(QStringLiteral("data set list table"));
  table->setRootIsDecorated(false);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setHeaderLabels(QStringList{QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Type"),
    QStringLiteral("#points"), QStringLiteral("Dimension"), QStringLiteral("SOM Dim X"),
    QStringLiteral("SOM Dim Y")});
  // Qt's own sorting stays off, so the sections must be made clickable here for sectionClicked to
  // be emitted at all. The indicator is hidden until a first click, since the rows start in
  // insertion order.
  table->header()->setSectionsClickable(true);
  table->header()->setSortIndicatorShown(false);
  table->header()->setStretchLastSection(false);
  table->setToolTip(
    QStringLiteral("The data sets loaded, one per row: click a row to see its values below, a "
                   "header to sort by it.\nThe Mapping page offers them by type: a SOM makes the "
                   "terrain, DATA sets become fish,\nCLUSTER sets colour the Cluster terrain."));

  emptyHint = new QLabel(
    QStringLiteral("No data sets are loaded yet. File, Add data set... (Ctrl+O) adds a data file; "
                   "File, Open session... (Ctrl+Shift+O) opens a saved session (scripts/run.sh "
                   "opens ../sessions/iris.json, and the bundled examples are in ../data/). "
                   "Help, Quick guide (F1) walks through the three pages."),
    this);
  emptyHint->setObjectName(QStringLiteral("data sets hint"));
  emptyHint->setWordWrap(true);
  emptyHint->setMargin(6);

  dataview = new QTreeView(this);
  dataview->setObjectName(QStringLiteral("data set view list"));
  dataview->setRootIsDecorated(false);
  dataview->setSelectionMode(QAbstractItemView::SingleSelection);
  dataview->setSelectionBehavior(QAbstractItemView::SelectRows);
  // every row has the same height: lets the view lay out millions of rows at once
  dataview->setUniformRowHeights(true);
  dataview->setItemsExpandable(false);
  dataview->header()->setSectionsClickable(true);
  dataview->header()->setSortIndicatorShown(false);
  dataview->header()->setStretchLastSection(false);
  // One model serves the page for its whole life; a new selection changes its array, not the
  // model.
  datamodel = new DataSetValueModel(this);
  dataview->setModel(datamodel);
  dataview->setToolTip(
    QStringLiteral("The values of the data set selected above, one row per tuple (a SOM's nodes "
                   "row after row);\nclick a header to sort by that component."));

  lay = new QVBoxLayout(this);
  lay->setObjectName(QStringLiteral("table layout"));
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  lay->addWidget(emptyHint, 0);
  lay->addWidget(table, 0);
  lay->addWidget(dataview, 0);

  // Only a highlighted row is chosen: the view also keeps a current row
  // without highlight (on focus, after a rebuild), which nobody picked.
  connect(table, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateDSInfo(SelectedRow()); });
  connect(table->header(), &QHeaderView::sectionClicked, this, &GuiDataTables::TableHeaderClicked);
  connect(dataview->header(), &QHeaderView::sectionClicked, this, &GuiDataTables::DataHeaderClicked);
}

GuiDataTables::~GuiDataTables() = default;

QTreeWidgetItem* GuiDataTables::SelectedRow() const
{
  // Single selection mode means the list holds one item at most.
  const QList<QTreeWidgetItem*> selected = table->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

QString GuiDataTables::GetCurrentDS()
{
  QTreeWidgetItem* item = SelectedRow();
  if (!item)
    return QString();
  return item->text(1);
}

std::string GuiDataTables::GetCurrentName()
{
  QTreeWidgetItem* item = SelectedRow();
  return item ? NameText::FromData(item->data(1, Qt::UserRole)) : std::string();
}

void GuiDataTables::AddDS(QString name)
{
  AddRow(NameText::ToBytes(name));
}

void GuiDataTables::AddRow(const std::string& n)
{
  std::cout << n << " added." << std::endl;
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* array = store->GetDS(n);
  if (!array)
    return; // nothing stored under that name: no row to describe

  // Passing the table as parent appends the row and makes the table its owner. troot merely points
  // at the latest row, which is why clearing the table goes with setting it to null.
  troot = new MyListViewItem(table);
  troot->setText(0, QString::number(store->GetDSID(n)));
  troot->setText(1, NameText::ToText(n));
  // The shown text may differ from the stored bytes, so the name for later lookups is kept
  // separately.
  troot->setData(1, Qt::UserRole, NameText::ToData(n));
  troot->setText(2, QString::fromStdString(store->GetDSTypeAsString(n)));
  troot->setText(3, QString::number(array->GetNumberOfTuples()));
  troot->setText(4, QString::number(array->GetNumberOfComponents()));
  troot->setText(5, QString::number(store->GetSOMwidth(n)));
  troot->setText(6, QString::number(store->GetSOMheight(n)));

  // once sorted, a new row takes its place in the order
  if (tableSortColumn >= 0)
    table->sortItems(tableSortColumn, tableSortOrder);

  // Widths are measured after the texts are set. Each pass starts again from the contents, so the
  // 5 extra pixels do not pile up over many rows: a content width of 80 gives 85 every time.
  for (int c = 0; c < table->columnCount(); ++c)
    table->resizeColumnToContents(c);
  table->setColumnWidth(1, table->columnWidth(1) + wideningPixels);
  table->setColumnWidth(2, table->columnWidth(2) + wideningPixels);
  ShowEmptyHint();
}

void GuiDataTables::ShowEmptyHint()
{
  emptyHint->setVisible(table->topLevelItemCount() == 0);
}

void GuiDataTables::RemoveDS()
{
  QTreeWidgetItem* item = SelectedRow();
  if (!item)
    return;
  // Copied out first, because the item that holds the name is deleted before the store is asked to
  // remove the data set.
  const std::string name = NameText::FromData(item->data(1, Qt::UserRole));
  {
    // the rows go one by one; no value list for a row that is about to vanish
    const QSignalBlocker blocker(table);
    delete item;
    // The value view lets go of its data before the store drops the array it may be showing.
    ClearDataView();
    DSContainer* store = DSContainer::GetMe();
    store->RemoveDS(name);
    // The remaining rows are rebuilt rather than kept, so that IDs and order are read afresh from
    // the store. An active sort is applied again by AddRow.
    table->clear();
    troot = nullptr;
    const int count = store->GetNumberOfArrays();
    for (int i = 0; i < count; ++i)
      AddRow(store->GetDSName(i));
  }
  ShowEmptyHint();
}

void GuiDataTables::Refill()
{
  // Blocked signals keep UpdateDSInfo from running during the rebuild, hence the explicit
  // ClearDataView.
  const QSignalBlocker blocker(table);
  ClearDataView();
  table->clear();
  troot = nullptr;
  DSContainer* store = DSContainer::GetMe();
  const int count = store->GetNumberOfArrays();
  for (int i = 0; i < count; ++i)
    AddRow(store->GetDSName(i));
  // AddRow updates the hint only after adding a row; with an empty store it is this call that
  // brings the hint up.
  ShowEmptyHint();
}

void GuiDataTables::ClearDataView()
{
  // a new value list starts in tuple order
  datamodel->Clear();
  // With -1 the first click on any column sorts ascending, even on the column that was sorted
  // before. The old order may stay, as Advance sets it anew.
  dataSortColumn = -1;
  dataview->header()->setSortIndicatorShown(false);
}

void GuiDataTables::UpdateDSInfo(QTreeWidgetItem* item)
{
  // A null item, or a name without an array, ends with an empty value view.
  vtkFloatArray* array = nullptr;
  if (item)
    array = DSContainer::GetMe()->GetDS(NameText::FromData(item->data(1, Qt::UserRole)));
  ClearDataView();
  if (!array)
    return;

  datamodel->SetArray(array);
  // Runs after SetArray, so the columns measured are those of the new array.
  for (int c = 0; c < datamodel->columnCount(); ++c) {
    dataview->resizeColumnToContents(c);
    dataview->setColumnWidth(c, dataview->columnWidth(c) + wideningPixels);
  }
  PrintVariances();
}

void GuiDataTables::PrintVariances()
{
  // Expects the model to hold an array; UpdateDSInfo calls this after setting one.
  vtkFloatArray* array = datamodel->GetArray();
  const vtkIdType n = array->GetNumberOfTuples();
  const int dim = array->GetNumberOfComponents();
  const float* values = array->GetPointer(0);

  // Both passes walk the tuples in order and keep one float sum per
  // component, so each component adds up exactly as a pass of its own would.
  // Missing values are left out: each component over its present values.
  const bool missing = MissingValues::Marked(array);
  const size_t d = static_cast<size_t>(dim);
  std::vector<float> mean(d, 0.0f);
  // Starts at the full tuple count and drops by one per missing value, so each component has its
  // own divisor.
  std::vector<vtkIdType> present(d, n);
  for (vtkIdType t = 0; t < n; ++t) {
    // Tuples lie one after another: with dim 3, tuple 2 starts at value 6. The product is formed
    // in vtkIdType, not int.
    const float* tuple = values + t * dim;
    for (size_t c = 0; c < d; ++c) {
      // In an array not marked as having missing values, a not-a-number is summed like any other
      // and makes its component's mean not-a-number.
      if (missing && std::isnan(tuple[c])) {
        --present[c];
        continue;
      }
      mean[c] += tuple[c];
    }
  }
  for (size_t c = 0; c < d; ++c)
    mean[c] = mean[c] / static_cast<float>(present[c]);
  std::vector<float> variance(d, 0.0f);
  for (vtkIdType t = 0; t < n; ++t) {
    const float* tuple = values + t * dim;
    for (size_t c = 0; c < d; ++c) {
      if (missing && std::isnan(tuple[c]))
        continue;
      const float diff = tuple[c] - mean[c];
      variance[c] += diff * diff;
    }
  }
  // Divides by the count less one. Present values 2, 4 and 6 have mean 4 and squared differences 4
  // + 0 + 4 = 8, so the variance is 8 / 2 = 4.
  for (size_t c = 0; c < d; ++c)
    variance[c] = present[c] < 2 ? NAN : variance[c] / static_cast<float>(present[c] - 1);

  // Fewer than two tuples give not-a-number; ordering those first keeps the
  // sort well-defined, and they match each other when looked up.
  auto less = [](float a, float b) { return std::isnan(a) ? !std::isnan(b) : (!std::isnan(b) && a < b); };
  auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  // Sorting a copy leaves variance in component order, which the search below needs to find the
  // row number.
  std::vector<float> sorted = variance;
  std::sort(sorted.begin(), sorted.end(), less);
  const int listed = std::min(dim, 17);
  // Reads the sorted copy from its end, largest first. Variances 1, 4, 2 print row 1 with 4, then
  // row 2 with 2, then row 0 with 1.
  for (int k = 0; k < listed; ++k) {
    const float v = sorted[static_cast<size_t>(dim - 1 - k)];
    int row = 0;
    while (row < dim && !same(variance[static_cast<size_t>(row)], v))
      ++row;
    std::cout << " row: " << row << "\n variance: " << v << "\n";
  }
  std::cout << std::flush;
}

void GuiDataTables::TableHeaderClicked(int column)
{
  Advance(tableSortColumn, tableSortOrder, column);
  table->header()->setSortIndicatorShown(true);
  // sortItems also sets the header's indicator, which therefore just has to be made visible.
  table->sortItems(tableSortColumn, tableSortOrder);
}

void GuiDataTables::DataHeaderClicked(int column)
{
  // Leaves before Advance, so clicks on an empty view do not change the sort state.
  if (!datamodel->GetArray())
    return;
  Advance(dataSortColumn, dataSortOrder, column);
  QHeaderView* header = dataview->header();
  header->setSortIndicatorShown(true);
  // Set by hand, since the model is sorted directly and knows nothing of the header.
  header->setSortIndicator(dataSortColumn, dataSortOrder);
  datamodel->sort(dataSortColumn, dataSortOrder);
}

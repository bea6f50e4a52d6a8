/*
 * Presents a float array to a Qt view as a read-only table, one row per tuple, with the tuple's
 * index in column 0 and component c in column c + 1. SetArray must run first and caches the
 * array's sizes and annotations. Sorting never touches the array: it permutes a row-to-tuple list,
 * and each cell lookup goes through that list to find its tuple.
 */
#include "gui/DataSetValueModel.h"

#include "data/ComponentNames.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/TupleNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vtkFloatArray.h>

DataSetValueModel::DataSetValueModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetValueModel::~DataSetValueModel() = default;

// The sizes are read once here, so an array that changes size must be set again. Dropping the
// order returns the new array to its natural order; a kept one would index tuples of the old
// array. Null gives an empty table.
void DataSetValueModel::SetArray(vtkFloatArray* a)
{
  beginResetModel();
  array = a;
  order.clear();
  order.shrink_to_fit();
  labelTexts = LabelTexts::Get(a);
  missing = a && MissingValues::Marked(a);
  named = a && TupleNames::Has(a);
  if (a) {
    // Qt counts rows as int, so tuples past INT32_MAX are not shown.
    tuples = static_cast<int>(std::min<vtkIdType>(a->GetNumberOfTuples(), INT32_MAX));
    components = a->GetNumberOfComponents();
  } else {
    tuples = 0;
    components = 0;
  }
  endResetModel();
}

int DataSetValueModel::TupleOfRow(int row) const
{
  // An empty order means never sorted since SetArray, where row and tuple are the same.
  return order.empty() ? row : order[static_cast<size_t>(row)];
}

int DataSetValueModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : tuples;
}

int DataSetValueModel::columnCount(const QModelIndex& parent) const
{
  if (parent.isValid() || !array)
    return 0;
  return components + 1;
}

QString DataSetValueModel::CellText(int row, int column) const
{
  const int tuple = TupleOfRow(row);
  if (column == 0) {
    if (named)
      return QString::number(tuple) + QStringLiteral(" (") +
             QString::fromStdString(TupleNames::Name(array, tuple)) + QLatin1Char(')');
    return QString::number(tuple);
  }
  // Values lie tuple by tuple: with 3 components, tuple 2 in column 1 is at 2 * 3 + 1 - 1 = 6.
  const float value = array->GetValue(static_cast<vtkIdType>(tuple) * components + column - 1);
  // As the pick panel says it: "nan" would read as a value.
  if (missing && std::isnan(value))
    return QStringLiteral("missing");
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  if (!labelTexts.empty()) {
    const int i = LabelTexts::IndexOf(
        array->GetValue(static_cast<vtkIdType>(tuple) * components + column - 1),
        static_cast<int>(labelTexts.size()));
    if (i >= 0)
      return QString::fromLatin1(text) + QStringLiteral(" (") +
             QString::fromStdString(labelTexts[static_cast<size_t>(i)]) + QLatin1Char(')');
  }
  return QString::fromLatin1(text);
}

QVariant DataSetValueModel::data(const QModelIndex& index, int role) const
{
  if (role != Qt::DisplayRole || !array || !index.isValid() || index.row() >= tuples ||
      index.column() > components)
    return QVariant();
  return CellText(index.row(), index.column());
}

QVariant DataSetValueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section > components || !array)
    return QVariant();
  if (section == 0)
    return QStringLiteral("ID");
  return QString::fromStdString(ComponentNames::Label(array, section - 1));
}

void DataSetValueModel::sort(int column, Qt::SortOrder sortOrder)
{
  if (!array || column < 0 || column > components)
    return;
  emit layoutAboutToBeChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
  // The tuples behind the persistent indexes must be noted before the order changes, since their
  // rows mean nothing afterwards.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> oldTuples;
  oldTuples.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& i : before)
    oldTuples.push_back(TupleOfRow(i.row()));

  if (order.empty()) {
    order.resize(static_cast<size_t>(tuples));
    for (int i = 0; i < tuples; ++i)
      order[static_cast<size_t>(i)] = i;
  }
  const bool ascending = sortOrder == Qt::AscendingOrder;
  if (column == 0) {
    // tuple indices are distinct, so the order is fixed
    if (ascending)
      std::sort(order.begin(), order.end());
    else
      std::sort(order.begin(), order.end(), std::greater<int>());
  } else {
    // Missing (not-a-number) values go last in either order: compared as
    // numbers they would break the order and scatter through the column.
    // Keys sit next to their rows so the sort reads memory in order.
    const float* values = array->GetPointer(0);
    const vtkIdType stride = components;
    const int c = column - 1;
    std::vector<std::pair<float, int>> keyed(order.size());
    for (size_t r = 0; r < order.size(); ++r)
      keyed[r] = {values[order[r] * stride + c], order[r]};
    // Stable, and started from the current order, so equal values keep their previous sequence:
    // sorting by column 3 and then column 1 leaves ties in column 1 ordered by column 3.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [ascending](const std::pair<float, int>& a, const std::pair<float, int>& b) {
                       // True only for a number before a NaN; two NaNs compare as equal, which
                       // keeps this a valid strict ordering for the sort.
                       if (std::isnan(a.first) || std::isnan(b.first))
                         return !std::isnan(a.first) && std::isnan(b.first);
                       return ascending ? a.first < b.first : b.first < a.first;
                     });
    for (size_t r = 0; r < order.size(); ++r)
      order[r] = keyed[r].second;
  }

  if (!before.isEmpty()) {
    // The inverse of the order: {2, 0, 1} gives {1, 2, 0}, so an index that was on tuple 2 moves
    // to row 0. Selections held as persistent indexes thus follow their tuples.
    std::vector<int> rowOfTuple(static_cast<size_t>(tuples));
    for (int r = 0; r < tuples; ++r)
      rowOfTuple[static_cast<size_t>(order[static_cast<size_t>(r)])] = r;
    QModelIndexList after;
    after.reserve(before.size());
    for (int k = 0; k < before.size(); ++k)
      after.push_back(index(rowOfTuple[static_cast<size_t>(oldTuples[static_cast<size_t>(k)])],
                            before[k].column()));
    changePersistentIndexList(before, after);
  }
  emit layoutChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
}

#include "gui/MyListViewItem.h"

#include <QTreeWidget>

MyListViewItem::MyListViewItem(QTreeWidget* view)
  : QTreeWidgetItem(view)
{
}

int MyListViewItem::compare(QTreeWidgetItem* other, int column, bool /*ascending*/) const
{
  // toFloat gives 0 for a text that is not a number.
  const float mine = text(column).toFloat();
  const float theirs = other->text(column).toFloat();
  if (mine < theirs)
    return -1;
  if (mine > theirs)
    return 1;
  return 0; // equal, or not comparable (not-a-number)
}

bool MyListViewItem::operator<(const QTreeWidgetItem& other) const
{
  const QTreeWidget* view = treeWidget();
  const int column = view ? view->sortColumn() : 0;
  return compare(const_cast<QTreeWidgetItem*>(&other), column, true) < 0;
}

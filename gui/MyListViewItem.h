#ifndef SHOALMARK_GUI_MYLISTVIEWITEM_H
#define SHOALMARK_GUI_MYLISTVIEWITEM_H

#include <QTreeWidgetItem>

class QTreeWidget;

// A list row that orders numerically in every column: texts that are not
// numbers count as 0, so "9" sorts before "10".
class MyListViewItem : public QTreeWidgetItem
{
public:
  explicit MyListViewItem(QTreeWidget* view);

  // -1, 0 or 1 by the numbers in that column; the flag is ignored because the
  // view reverses the order itself for descending sorts.
  int compare(QTreeWidgetItem* other, int column, bool ascending) const;

  bool operator<(const QTreeWidgetItem& other) const override;
};

#endif

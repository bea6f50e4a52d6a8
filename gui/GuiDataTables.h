#ifndef SHOALMARK_GUI_GUIDATATABLES_H
#define SHOALMARK_GUI_GUIDATATABLES_H

#include <QString>
#include <QWidget>
#include <string>

class DataSetValueModel;
class MyListViewItem;
class QLabel;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The "Data sets" page: the list of stored data sets with their key figures,
// and below it the values of the selected one.
class GuiDataTables : public QWidget
{
  Q_OBJECT
public:
  GuiDataTables(QWidget* parent = nullptr, const char* name = nullptr);
  ~GuiDataTables() override;

  // Name of the selected row's data set as shown; a null string without a
  // selected row.
  QString GetCurrentDS();
  // The same name as the store holds it; empty without a selected row.
  std::string GetCurrentName();

  QTreeWidget* GetTable() const { return table; }
  QTreeView* GetDataView() const { return dataview; }
  DataSetValueModel* GetDataModel() const { return datamodel; }

public slots:
  void AddDS(QString name);
  void RemoveDS();
  // One row per stored data set, in store order; no value list shown.
  void Refill();
  void UpdateDSInfo(QTreeWidgetItem* item);

private slots:
  void TableHeaderClicked(int column);
  void DataHeaderClicked(int column);

private:
  QTreeWidgetItem* SelectedRow() const;
  void AddRow(const std::string& name);
  void ClearDataView();
  void PrintVariances();
  // While no data set is loaded, a line above the table says how to load one.
  void ShowEmptyHint();

  QTreeWidget* table = nullptr;
  QTreeView* dataview = nullptr;
  QLabel* emptyHint = nullptr;
  QVBoxLayout* lay = nullptr;
  MyListViewItem* troot = nullptr;
  DataSetValueModel* datamodel = nullptr;
  // column -1: the rows keep their insertion order
  int tableSortColumn = -1;
  Qt::SortOrder tableSortOrder = Qt::AscendingOrder;
  int dataSortColumn = -1;
  Qt::SortOrder dataSortOrder = Qt::AscendingOrder;
};

#endif

#ifndef SHOALMARK_GUI_DATASETVALUEMODEL_H
#define SHOALMARK_GUI_DATASETVALUEMODEL_H

#include <QAbstractTableModel>
#include <string>
#include <vector>
#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

// The values of one data set as a table: column "ID" holds the tuple index,
// column j+1 component j in %g notation (a labels set's value followed by its
// label, "0.5 (Grignolino)"; a missing value as "missing"), the tuple index
// followed by the tuple's name where the file named its rows, "0 (f0)". Cells are formatted when
// the view asks for them, straight from the float array, so a data set of millions of tuples costs
// no copy. Sorting reorders a row index only.
class DataSetValueModel : public QAbstractTableModel
{
  Q_OBJECT
public:
  explicit DataSetValueModel(QObject* parent = nullptr);
  ~DataSetValueModel() override;

  // Shows this array (null: no rows and no columns). The model keeps a
  // reference so that a data set replaced in the store cannot dangle here.
  void SetArray(vtkFloatArray* array);
  void Clear() { SetArray(nullptr); }
  vtkFloatArray* GetArray() const { return array; }

  // The tuple shown in a row after sorting.
  int TupleOfRow(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // The text a cell shows, as the view displays it.
  QString CellText(int row, int column) const;

private:
  vtkSmartPointer<vtkFloatArray> array;
  int tuples = 0;
  int components = 0;
  // Empty while the rows are in tuple order; otherwise row -> tuple.
  std::vector<int> order;
  // The class names of a labels set (LabelTexts), shown beside its values.
  std::vector<std::string> labelTexts;
  bool missing = false;
  bool named = false;
};

#endif

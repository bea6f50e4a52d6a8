#ifndef SHOALMARK_GUI_CSVIMPORTPREVIEW_H
#define SHOALMARK_GUI_CSVIMPORTPREVIEW_H

#include "data/CsvLayout.h"
#include "data/MapTopology.h"
#include "data/PrototypeTable.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "csv import preview": what "Add data set..." makes of a delimited text
// file before it is read. It shows how the file is written (delimiter,
// decimal mark, header), its first rows, and above every column the role
// found for it (number, label, row names) with a check box to leave it out;
// Add (Enter) takes the choices as they stand, so a well-formed file is still
// added in one step. "These rows are the prototypes of a map" reads the
// table as a map instead (R's kohonen codes, a codebook): its width, height,
// topology and node order.
class CsvImportPreview : public QDialog
{
  Q_OBJECT
public:
  // `fileNumber` of `files` chosen at once; with files after this one, a
  // button adds them as detected, without their previews.
  CsvImportPreview(QWidget* parent, const QString& path, const CsvLayout& detected,
                   int fileNumber = 1, int files = 1);

  // The detected layout with the roles and the columns left out as chosen.
  CsvLayout Layout() const;
  // A role or a column left out differs from the detection.
  bool Changed() const;

  bool AsMap() const;
  int MapWidth() const;
  int MapHeight() const;
  MapTopology Topology() const;
  PrototypeTable::NodeOrder Order() const;

  // Accepted by "Add, and the next N files as detected".
  bool RestAsDetected() const { return restAsDetected; }

  // Runs when Add is pressed: false keeps the preview open (the choices do
  // not read; `read` has said why over the preview).
  void SetRead(std::function<bool()> read) { tryRead = std::move(read); }
  void accept() override;

  // Columns the table shows at most; the others are read as detected.
  static constexpr int shownColumns = 1000;

private:
  void BuildTable();
  void BuildMapChoices();
  // The line saying what Add stores, the map's row count, and whether Add can.
  void ShowResult();
  // The file's data rows, counted once when the map is first chosen (-1:
  // the file is too long to count here).
  int Rows();

  QString path;
  CsvLayout detected;
  QLabel* summary = nullptr;
  QTableWidget* table = nullptr;
  std::vector<QComboBox*> roles;
  std::vector<QCheckBox*> leaveOut;
  QLabel* adds = nullptr;
  QCheckBox* asMap = nullptr;
  QSpinBox* width = nullptr;
  QSpinBox* height = nullptr;
  QComboBox* topology = nullptr;
  QComboBox* order = nullptr;
  QLabel* mapRows = nullptr;
  QPushButton* add = nullptr;
  QPushButton* addRest = nullptr;
  int rows = -2; // not counted yet
  bool restAsDetected = false;
  std::function<bool()> tryRead;
};

#endif

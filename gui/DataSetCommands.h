#ifndef SHOALMARK_GUI_DATASETCOMMANDS_H
#define SHOALMARK_GUI_DATASETCOMMANDS_H

#include <QObject>
#include <QString>
#include <string>

class GuiDataTables;
class GuiVisSetup;
class QWidget;
class vtkFloatArray;

// The window's data set commands: "Add data set...", "Import ML data set...",
// "Save selected data set...", "Remove data set from list", "Normalize...",
// "Train SOM..." and "Export winners...". Their dialogs and messages come up
// over the window; each data set stored is announced by DataSetAdded(name),
// then DataSetAdded().
class DataSetCommands : public QObject
{
  Q_OBJECT
public:
  DataSetCommands(QWidget* window, GuiDataTables* tables, GuiVisSetup* setup);

  void Add();
  void Import();
  // The data set selected in the table.
  void Save();
  void Remove();
  void Normalize();
  // A new SOM trained on the selected DATA set, off the GUI thread, with
  // progress and Cancel.
  void Train();
  // The winning node of every tuple of a data set on a map (or the hits per
  // node), as CSV.
  void ExportWinners();
  // "Add data set..." for one file: its data sets are stored together or not at all.
  // A file named on the command line: as detected, without the CSV preview.
  void AddFile(const QString& filename);
  // The nodes of the selected SOM grouped by their prototypes
  // (GroupDialog); the groups stored as the cluster set "<som> groups <k>"
  // and shown on the Mapping page as the cluster plane in categorical colours.
  void GroupMapNodes();

signals:
  void DataSetAdded(QString name);
  void DataSetAdded();

private:
  // With `preview`, a delimited text file shows the import preview first
  // (file `fileNumber` of `files` chosen at once); true when the user asked
  // to add the files after it as detected.
  bool AddFile(const QString& filename, bool preview, int fileNumber, int files);
  // Asks until the user gives a name that is neither empty, nor the array's
  // current name, nor stored; false when the user cancels. The array is
  // renamed on success.
  bool AskForName(vtkFloatArray* array, const QString& label, const QString& suggestion);
  void Announce(const std::string& name);

  QWidget* window;
  GuiDataTables* tables;
  GuiVisSetup* setup;
};

#endif

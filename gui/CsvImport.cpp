#include "gui/CsvImport.h"

#include "data/CsvReader.h"
#include "data/PrototypeTable.h"
#include "gui/CsvImportPreview.h"

#include <QFileInfo>
#include <QMessageBox>

#include <vtkFloatArray.h>

#include <exception>

namespace {
// The map the preview's rows make, with its grid.
DataSetFiles::Set ReadMap(const std::string& file, const QString& path,
                          const CsvImportPreview& preview)
{
  vtkSmartPointer<vtkFloatArray> map;
  if (!preview.Changed()) {
    map = PrototypeTable::ReadFile(file, preview.MapWidth(), preview.MapHeight(),
                                   preview.Topology(), preview.Order());
  } else {
    // The same checks on the columns kept.
    CsvReader::Table table = CsvReader::ReadFile(file, preview.Layout());
    if (!table.labels.empty())
      throw PrototypeTable::BadTableException(
          "column '" + table.labels[0].name +
          "' holds texts; a table of prototypes holds one number per component");
    if (!table.values)
      throw PrototypeTable::BadTableException("the table holds no numbers");
    map = PrototypeTable::MakeMap(table.values, preview.MapWidth(), preview.MapHeight(),
                                  preview.Topology(), preview.Order());
    map->SetName(QFileInfo(path).completeBaseName().toStdString().c_str());
  }
  DataSetFiles::Set set;
  set.array = map;
  set.type = SOM;
  set.width = preview.MapWidth();
  set.height = preview.MapHeight();
  set.topology = preview.Topology();
  return set;
}
} // namespace

CsvImport::Outcome CsvImport::Run(QWidget* parent, const QString& path, int fileNumber, int files)
{
  const std::string file = path.toStdString();
  CsvImportPreview preview(parent, path, CsvReader::Detect(file), fileNumber, files);
  Outcome outcome;
  // A fault of the file read as detected ends the preview and is reported as
  // any file's; a choice that does not read keeps the preview open.
  std::exception_ptr fileFault;
  preview.SetRead([&]() {
    const bool changed = preview.Changed();
    try {
      if (preview.AsMap()) {
        outcome.sets = {ReadMap(file, path, preview)};
        outcome.madeHere = true;
      } else if (!changed) {
        // As the file alone says: a session reads it again so.
        outcome.sets = DataSetFiles::Read(file);
        outcome.madeHere = false;
      } else {
        outcome.sets = DataSetFiles::Read(file, preview.Layout());
        outcome.madeHere = true;
      }
      return true;
    } catch (const CsvReader::FormatException& e) {
      if (!changed && !preview.AsMap()) {
        fileFault = std::current_exception();
        return true;
      }
      QMessageBox::information(
          &preview, QStringLiteral("Could not read so"),
          QStringLiteral("\"%1\" does not read with these choices:\n%2\nChange them in the "
                         "preview, or Cancel.")
              .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())),
          QMessageBox::Ok);
    } catch (const PrototypeTable::BadTableException& e) {
      QMessageBox::information(
          &preview, QStringLiteral("Could not read the map"),
          QStringLiteral("\"%1\" does not make a map so:\n%2.\nChange the map's choices in the "
                         "preview, or Cancel.")
              .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())),
          QMessageBox::Ok);
    } catch (...) {
      // The file's own faults (gone, too little memory) are reported as any file's.
      fileFault = std::current_exception();
      return true;
    }
    return false;
  });
  if (preview.exec() != QDialog::Accepted) {
    outcome.cancelled = true;
    return outcome;
  }
  if (fileFault)
    std::rethrow_exception(fileFault);
  outcome.restAsDetected = preview.RestAsDetected();
  return outcome;
}

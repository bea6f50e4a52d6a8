#ifndef SHOALMARK_GUI_CSVIMPORT_H
#define SHOALMARK_GUI_CSVIMPORT_H

#include "data/DataSetFiles.h"

#include <QString>

#include <vector>

class QWidget;

// "Add data set..." on delimited text: the import preview (CsvImportPreview),
// then the file read with its choices: as data sets, or as a map made from
// its rows (PrototypeTable). Choices that do not read say why, and the
// preview comes back with them.
class CsvImport
{
public:
  struct Outcome
  {
    bool cancelled = false;
    std::vector<DataSetFiles::Set> sets;
    // Read otherwise than the file alone says (roles changed, columns left
    // out, a map): no file holds these sets as they are stored.
    bool madeHere = false;
    // The files chosen after this one are added as detected, without a preview.
    bool restAsDetected = false;
  };

  // Throws what CsvReader::Detect throws, and what reading the file as
  // detected throws (the file's fault, not a choice's).
  static Outcome Run(QWidget* parent, const QString& path, int fileNumber, int files);
};

#endif

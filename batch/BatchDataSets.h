#ifndef SHOALMARK_BATCH_BATCHDATASETS_H
#define SHOALMARK_BATCH_BATCHDATASETS_H

#include <string>
#include <vector>

#include "data/DSContainer.h"
#include "data/DataSetFiles.h"

class ReplacingFile;
class vtkFloatArray;

// The batch program's data sets: read from files of any format the program
// knows into the store, and written back. Problems throw BatchRefusal.
class BatchDataSets
{
public:
  // A name the store does not hold yet, from `wanted`.
  static std::string FreeName(std::string wanted);
  // Stores the set under a name the store does not hold yet; returns that name.
  static std::string Store(DataSetFiles::Set set);
  // Reads a data set file of any format the program knows (DataSetIO) into the store;
  // returns the stored name of its first set (a CSV file's numbers, not its
  // labels). Standard input ("-") and pipes are read as native files.
  static std::string Load(const std::string& path);
  // The same, returning the stored names of all its sets in order; a CSV
  // file read with `layout` when given.
  static std::vector<std::string> LoadAll(const std::string& path, const CsvLayout* layout);
  // By the file's extension: ".csv" as CSV, ".cod" as a SOM_PAK codebook (a
  // SOM only), ".dat" as a SOM_PAK data file, anything else natively.
  // CSV output gets the labels sets `labelSets` as label columns.
  static void Save(const std::string& name, const std::string& path, bool inPlace,
                   const std::vector<std::string>& labelSets = {});
  // Refuses an output that cannot be written (a directory, a missing folder,
  // a folder that takes no new files without `inPlace`, ...) before anything
  // is computed for it. Pipes and devices are not tried: opening one would
  // tell its reader that the output ended.
  static void CheckWritable(const std::string& path, bool inPlace);
  // Why `file`, opened for `path`, is not open: "is a directory, not a file
  // to write", "this folder takes no new files", "could not be written
  // (Permission denied)".
  static std::string WhyNotWritable(const std::string& path, const ReplacingFile& file);
  // The stored set `name`, read from `path`: refused unless it is a SOM when
  // `type` is SOM; otherwise refused when it is a SOM or a labels set.
  static vtkFloatArray* StoredOfType(const std::string& name, const std::string& path, format type);
};

#endif

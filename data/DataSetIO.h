#ifndef SHOALMARK_DATA_DATASETIO_H
#define SHOALMARK_DATA_DATASETIO_H

#include "data/DataSetFiles.h"

#include <stdexcept>
#include <string>
#include <vector>

class ReplacingFile;

// Data set files of any format the program knows, read and written with one
// line that says what went wrong and names the file: the refusals the batch
// program prints and the Python module raises.
class DataSetIO
{
public:
  // The file cannot be read or written; what() is one line starting with
  // the path ("wine.txt: read as delimited text: line 12, ...").
  class Refusal : public std::runtime_error
  {
  public:
    // `error` as Error() returns it.
    explicit Refusal(const std::string& what, int error = 0)
        : std::runtime_error(what), error(error)
    {
    }
    // 0 when the content is at fault (the format, a value); otherwise the
    // file itself could not be read or written: its errno, or -1 when
    // there is none to tell.
    int Error() const { return error; }

  private:
    int error;
  };

  // Every set the file holds, in the order DataSetFiles::Read gives them
  // (nothing is stored): native, CSV, SOM_PAK and the ML format (which is
  // no text), by content. Standard input ("-") and pipes are read as
  // native files. A CSV file is read with `layout` when given (the columns'
  // roles and those left out, as the import preview chose them).
  static std::vector<DataSetFiles::Set> Read(const std::string& path,
                                             const CsvLayout* layout = nullptr);
  // Writes the stored set `name` by the file's extension: ".csv" as CSV,
  // ".cod" as a SOM_PAK codebook (a SOM only), ".dat" as a SOM_PAK data
  // file, anything else natively (with its companions). CSV output gets the
  // labels sets `labelSets` as label columns.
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
};

#endif

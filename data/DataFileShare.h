#ifndef SHOALMARK_DATA_DATAFILESHARE_H
#define SHOALMARK_DATA_DATAFILESHARE_H

#include "data/DataSetFiles.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A data file read in parts: the values of one part of K of a native,
// delimited-text (CSV) or SOM_PAK data (.dat) file, split at line
// boundaries, decoded chunk after chunk by the format's own reader, so that
// the values are those of reading the whole file at once. The file's head
// (the native header, the first lines of a CSV file, the header of a .dat
// file) is read once and handed to every part.
//
// Lines of CSV text must be records: a quoted field that runs over a line
// end is cut where a part or chunk boundary falls into it.
class DataFileShare
{
public:
  // One line that says why, naming the file's line where there is one.
  class Refusal : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };

  struct Head
  {
    DataSetFiles::Kind kind = DataSetFiles::Native;
    int components = 0;
    // Tuples the native header announces; -1 for the text formats.
    long long announced = -1;
    // Where the values begin and the file ends.
    long long dataStart = 0;
    long long fileSize = 0;
    // The file's modification time (ns), for caches of it.
    long long modified = 0;
    // The lines each chunk of CSV or .dat text is read behind, the rows
    // they hold, and their number of lines.
    std::string prefix;
    long long prefixRows = 0;
    long long prefixLines = 0;
    // Lines of the file before dataStart.
    long long linesBefore = 0;
    std::vector<std::string> names;
    // The data set's name as reading the whole file names it.
    std::string name;
    // CSV: the layout the head's first rows give (LayoutText), so that
    // every chunk reads its columns as the whole file would, row names and
    // decimal commas included; empty for the other formats.
    std::string layout;

    // The head as bytes to send to other processes, and back.
    std::string Encode() const;
    static Head Decode(const std::string& bytes);
  };

  // Throws Refusal for a file that is no data set of those formats.
  static Head ReadHead(const std::string& path);

  // Part `part` of `parts`: opens the file at its line boundaries.
  DataFileShare(const std::string& path, const Head& head, int part, int parts);
  ~DataFileShare();
  DataFileShare(const DataFileShare&) = delete;
  DataFileShare& operator=(const DataFileShare&) = delete;

  // Starts reading the part again.
  void Rewind();
  // The next values of the part, in order (whole tuples for the text
  // formats; the native format's values need not end with a tuple); false
  // after the last. A value that cannot be read ends the part early, with
  // Error() telling why.
  bool Next(std::vector<float>& values, bool& missing);

  // Empty while the part read well; else the reason, its line counted
  // from the part's first line as ErrorLine().
  const std::string& Error() const { return error; }
  long long ErrorLine() const { return errorLine; }
  // Line ends in the part (all of it, whether or not it read well).
  long long Lines();
  // The message with its line number counted in the whole file, given the
  // lines of the file before the part.
  std::string ErrorInFile(long long linesBeforePart) const;

  long long Begin() const { return begin; }
  long long End() const { return end; }

private:
  bool NextText(std::vector<float>& values, bool& missing);
  bool NextNative(std::vector<float>& values);

  std::string path;
  Head head;
  long long begin = 0, end = 0;
  std::FILE* file = nullptr;
  long long at = 0;
  long long linesRead = 0;
  std::string carry;
  std::string error;
  long long errorLine = -1;
  long long errorBufferLine = -1;
};

#endif

#ifndef SHOALMARK_STATE_SESSIONDATASETS_H
#define SHOALMARK_STATE_SESSIONDATASETS_H

#include "data/DSContainer.h"
#include "state/SessionFile.h"

#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class vtkFloatArray;

// The data sets of a session: the store's data sets as session entries, and
// a session's entries read back from their files. Files are referenced, not
// copied; a data set that has no file of its own is written beside the
// session as a native file.
class SessionDataSets
{
public:
  // The file as it is now; size and time -1 when it is missing or not a
  // regular file (links to one count as the file).
  static DSContainer::SourceFile Stamp(const std::string& path);

  // A data set could not be written beside the session. The files written
  // before it are removed again; reason() says what failed.
  class NotWrittenException
  {
  public:
    NotWrittenException(std::string name, std::string path, std::string why)
        : name(std::move(name)), path(std::move(path)), why(std::move(why))
    {
    }
    const std::string& dataSet() const { return name; }
    const std::string& file() const { return path; }
    const std::string& reason() const { return why; }

  private:
    std::string name, path, why;
  };

  // One entry per stored data set, in store order. A data set made inside
  // the program, or whose file is gone or has changed since it was read, is
  // written as "<session without .json>-<n>.sm" (n counting from 1 past
  // every name taken, companions included), with its companions, or as
  // "<...>-<n>.csv" when it holds missing values, which the native format
  // cannot keep; `written` tells which entries were. Every entry keeps its
  // set's transform. Throws NotWrittenException.
  static std::vector<SessionFile::DataSet> Describe(const std::string& sessionPath,
                                                    std::vector<bool>& written);
  // Removes the files Describe wrote (the session could not be saved).
  static void Discard(const std::vector<SessionFile::DataSet>& entries,
                      const std::vector<bool>& written);

  struct Opened
  {
    vtkSmartPointer<vtkFloatArray> array; // named as the session names it; null on a problem
    format type = DATA;
    int width = -1;
    int height = -1;
    MapTopology topology = MapTopology::Rectangular;
    DSContainer::SourceFile source;
    std::string problem; // "is gone", "has changed since the session was saved", ...
  };
  // Reads every entry from its file; nothing is stored. An entry whose size
  // and time were recorded must find its file unchanged. Of a file with
  // several data sets (CSV with label columns) an entry takes the one of its
  // name and type, else the next one of its type that no entry names.
  static std::vector<Opened> Read(const std::vector<SessionFile::DataSet>& entries);
};

#endif

#ifndef SHOALMARK_DATA_DATAREADER_H
#define SHOALMARK_DATA_DATAREADER_H

#include "data/FilePieces.h"

#include <istream>
#include <string>
#include <utility>

class vtkFloatArray;

// Data set types; unscoped so SOM, CLUSTER, DATA read as written everywhere.
enum format { SOM = 0, CLUSTER = 1, DATA = 2, ERR = 3, NONE = 4 };

// Reads native ("ShoalMark 0.1") and ML ("CDataset 0.1", gzip) data set files
// into a named float array, and writes stored data sets back.
// The native reader and writer live in DataReader.cpp, the ML ones in DataReaderML.cpp.
class DataReader
{
public:
  class FileNotOpenedException {};
  class WrongFormatException {};
  class UnknownDSTypeException {};
  class NotEnoughFloatsException {};
  class WrongMLFormatException {};
  // A save that only an overwrite in place could do: the folder takes no new
  // files. Saving again with inPlace set does that, without a safety copy.
  class InPlaceOnlyException : public FileNotOpenedException {};
  // Writing, flushing or syncing failed; a file saved through a temporary is
  // as it was before, one written in place (InPlace()) is incomplete.
  class FileNotWrittenException : public FileNotOpenedException
  {
  public:
    explicit FileNotWrittenException(bool inPlace = false, int error = 0)
      : inPlace(inPlace)
      , error(error)
    {
    }
    bool InPlace() const { return inPlace; }
    int Error() const { return error; } // errno, 0 when not known

  private:
    bool inPlace;
    int error;
  };
  // A line or value longer than any valid file holds, refused while it is
  // read; reason() says which ("the name line is longer than 1 MiB").
  class TooLongException : public WrongFormatException
  {
  public:
    explicit TooLongException(std::string why) : why(std::move(why)) {}
    const std::string& reason() const { return why; }

  private:
    std::string why;
  };
  // A value that is not a number or infinite, which the file formats cannot
  // carry: refused when saving and when reading the ML format.
  class NotFiniteException
  {
  public:
    NotFiniteException(std::string why, long long tuple, int component)
      : why(std::move(why))
      , tuple(tuple)
      , component(component)
    {
    }
    const std::string& reason() const { return why; }
    long long Tuple() const { return tuple; }
    int Component() const { return component; }

  private:
    std::string why;
    long long tuple;
    int component;
  };

  static const std::string smformat; // "ShoalMark 0.1"
  static const std::string mlformat; // "CDataset 0.1"

  DataReader();
  ~DataReader();
  DataReader(const DataReader&) = delete;
  DataReader& operator=(const DataReader&) = delete;

  void Init();

  // native format; a large file is read on every thread (SetSplit says how)
  void OpenFile(std::string filename);
  void SetSplit(const FilePieces::Split& how) { split = how; }
  // Writes through a temporary; overwrites in place only when inPlace is set.
  static void SaveFile(std::string filename, std::string data, bool inPlace = false);

  // ML format
  void ReadMLFile(std::string filename);
  void ReadMLStream(std::istream& in);
  static void SaveMLFile(std::string filename, std::string data, bool inPlace = false);

  // The first value of the array that is NaN or infinite, as tuple and
  // component; false when every value is finite.
  static bool FindNotFinite(vtkFloatArray* array, long long& tuple, int& component);

  int GetNumberOfElements() const { return dim; }
  int GetNumberOfPoints() const { return numberOfPoints; }
  int GetDimensionX() const { return somDimX; }
  int GetDimensionY() const { return somDimY; }
  format GetFormat() const { return dFormat; }
  vtkFloatArray* GetDataArray() const { return darray; }

  void SetName(std::string name);
  void PrintSelf();

private:
  void readName(std::ifstream* in);

  vtkFloatArray* darray;
  format dFormat;
  int dim;
  int numberOfPoints;
  int somDimX;
  int somDimY;
  FilePieces::Split split;
};

#endif

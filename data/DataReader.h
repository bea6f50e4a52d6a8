#ifndef SHOALMARK_DATA_DATAREADER_H
#define SHOALMARK_DATA_DATAREADER_H

#include <istream>
#include <string>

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

  static const std::string smformat; // "ShoalMark 0.1"
  static const std::string mlformat; // "CDataset 0.1"

  DataReader();
  ~DataReader();
  DataReader(const DataReader&) = delete;
  DataReader& operator=(const DataReader&) = delete;

  void Init();

  // native format
  void OpenFile(std::string filename);
  static void SaveFile(std::string filename, std::string data);

  // ML format
  void ReadMLFile(std::string filename);
  void ReadMLStream(std::istream& in);
  static void SaveMLFile(std::string filename, std::string data);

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
};

#endif

#ifndef SHOALMARK_DATA_DATASETFILES_H
#define SHOALMARK_DATA_DATASETFILES_H

#include "data/CsvLayout.h"
#include "data/DataReader.h"
#include "data/MapTopology.h"

#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class vtkFloatArray;

// Chooses the reader or writer for a data set file. Reading is decided by
// content (Detect): a first line starting with "ShoalMark" is the native
// format (DataReader, which refuses other versions), a SOM_PAK codebook or
// data file header is SOM_PAK (SomPakFile), anything else is tried as
// delimited text (CsvReader). Writing goes by the file type chosen.
class DataSetFiles
{
public:
  struct Set
  {
    vtkSmartPointer<vtkFloatArray> array; // named; the name may be empty or taken
    format type = DATA;
    int width = -1;
    int height = -1;
    MapTopology topology = MapTopology::Rectangular;
  };

  enum Kind
  {
    Native,         // "ShoalMark"
    SomPakCodebook, // a first line "dim topology xdim ydim [neighbourhood]", or ".cod"
    SomPakData,     // the dimension alone, then a line of at least as many
                    // values and more than one field (or ".dat")
    Delimited       // everything else, and any ".csv"
  };
  // From the first lines that are neither blank nor comments, else from the
  // extension: a single whole number on the first line is SOM_PAK's
  // dimension only where that line cannot be a data row of the file (the
  // next line holds at least that many fields, and more than one). Reads at
  // most the first 64 KiB; a file that cannot be read goes by its extension.
  // `note` (when given) gets a sentence to tell the user when the content
  // alone chose SOM_PAK, or when a column of numbers might have been meant
  // as SOM_PAK; it stays as it was otherwise.
  static Kind Detect(const std::string& path, std::string* note = nullptr);
  // The same from the file's first bytes and its name.
  static Kind Detect(const std::string& head, const std::string& path,
                     std::string* note = nullptr);

  // The sets a file holds, in the order to store them: for delimited text
  // the numeric columns as a DATA set named after the file (base name
  // without extension), then each label column as a CLUSTER set "<name>
  // labels" carrying its texts (LabelTexts). A native CLUSTER set of one
  // component gets the texts of its companion "<file>.labels". A SOM_PAK
  // codebook is a SOM with its topology, a SOM_PAK data file a DATA set,
  // each followed by its labels set when its lines carry labels.
  // Throws DataReader's exceptions, CsvReader::FormatException or
  // SomPakFile::FormatException; nothing is stored here.
  // A native DATA set or SOM whose companion "<file>.labels" holds one
  // line per tuple is followed by those labels as a CLUSTER set "<name>
  // labels" (SaveNative writes them so).
  static std::vector<Set> Read(const std::string& path);
  // A delimited text file read with the layout an import preview chose
  // (CsvReader::Detect, then the user's roles and columns left out), in the
  // sets Read gives.
  static std::vector<Set> Read(const std::string& path, const CsvLayout& layout);

  // One way to write a stored data set; `Save` throws what
  // DataReader::SaveFile throws: FileNotOpenedException (and its kinds
  // InPlaceOnlyException, FileNotWrittenException) when the file cannot be
  // written, NotFiniteException for a value no text can carry. `inPlace` as
  // for DataReader::SaveFile.
  struct SaveType
  {
    const char* filter; // as a file dialog shows it, "CSV files (*.csv)"
    const char* suffix; // added to a name without one; empty for none
    void (*Save)(const std::string& path, const std::string& name, bool inPlace);
  };
  // The native format first.
  static const std::vector<SaveType>& SaveTypes();

  // Native file, its companion "<path>.names" of component names
  // (NamesFile::Write, which may throw NamesFile::NotWrittenException), for
  // a set with label texts "<path>.labels", for a set with a transform
  // "<path>.transform" (TransformFile) and for a hexagonal map
  // "<path>.topology" (TopologyFile); an old companion the set has no use
  // for is removed. Companions only beside regular files. A set holding
  // missing values is refused (RefuseMissingValues) and nothing is written:
  // the format stays as it is.
  static void SaveNative(const std::string& path, const std::string& name, bool inPlace = false);
  // CSV with a header of the component names (CsvReader::WriteFile); a
  // missing value is written "NA".
  static void SaveCsv(const std::string& path, const std::string& name, bool inPlace = false);
  // The same with the label texts of the stored one-component sets
  // `labelSets` as columns after the numbers.
  static void SaveCsv(const std::string& path, const std::string& name, bool inPlace,
                      const std::vector<std::string>& labelSets);

  // Throws DataReader::NotFiniteException naming the first missing value
  // of a set holding missing values, and the formats that keep them.
  static void RefuseMissingValues(vtkFloatArray* array, const std::string& name);
  // Every companion a native file may have: ".names", ".labels",
  // ".transform", ".topology".
  static std::vector<std::string> Companions(const std::string& path);

  // "<path>.labels"
  static std::string LabelsCompanion(const std::string& path);
};

#endif

#ifndef SHOALMARK_DATA_SOMPAKFILE_H
#define SHOALMARK_DATA_SOMPAKFILE_H

#include "data/DataReader.h"
#include "data/FilePieces.h"
#include "data/MapTopology.h"

#include <vtkSmartPointer.h>

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

class vtkFloatArray;
class vtkInformationStringKey;

// SOM_PAK's text files: codebooks (.cod), a header line
// "dim topology xdim ydim neighbourhood" then one prototype per line, x
// running fastest (the store's row after row); and data files (.dat), the
// dimension on the first line then one tuple per line. Values are separated
// by white space, in any decimal float syntax; what follows a line's values
// is its label (SOM_PAK's "weight=" and "fixed=" entries excepted). Lines
// starting with '#' are comments. SOM_PAK's "x" marks a missing value in a
// data file: NaN, the array marked as holding missing values
// (MissingValues), and written "x" again; a codebook cannot hold one. A
// comment "#n name ..." before the first tuple (SOM Toolbox's convention)
// names the components; comments "#t <line>" carry the lines of the
// transform the values were made by (DataTransform), which other SOM_PAK
// readers skip as comments (a transform that does not read is ignored, said
// on standard error).
//
// The neighbourhood ("bubble" or "gaussian") only describes the training; it
// is kept on the array (NEIGHBOURHOOD) so that a codebook saved again says
// the same.
class SomPakFile
{
public:
  // The message names the first place at fault, e.g.
  // "line 12, column 3: 'x' is not a number".
  class FormatException : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };

  struct Content
  {
    // Named after the file; SOM for a codebook, DATA for a data file.
    vtkSmartPointer<vtkFloatArray> values;
    format type = ERR;
    int width = -1;
    int height = -1;
    MapTopology topology = MapTopology::Rectangular;
    // The labels set (LabelSet), named "<name> labels"; null when no line
    // has a label. Lines without one have the empty label.
    vtkSmartPointer<vtkFloatArray> labels;
  };

  // Nothing is kept from a stream that fails: FormatException.
  static Content ReadCodebook(std::istream& in, const std::string& name);
  static Content ReadData(std::istream& in, const std::string& name);
  // Named after the file without its extension; a file that cannot be
  // opened throws DataReader::FileNotOpenedException. A large file is read
  // on every thread as `split` says, with the values, labels and messages of
  // one thread.
  static Content ReadCodebookFile(const std::string& path, const FilePieces::Split& split = {});
  static Content ReadDataFile(const std::string& path, const FilePieces::Split& split = {});

  // `labels` (may be null) is written when it has one text per tuple.
  static void WriteCodebook(std::ostream& out, vtkFloatArray* prototypes, int width, int height,
                            MapTopology topology, vtkFloatArray* labels);
  static void WriteData(std::ostream& out, vtkFloatArray* values, vtkFloatArray* labels);
  // The stored data set `name`, with the labels of its labels set when that
  // is stored too, saved as DataReader::SaveFile saves (through a temporary;
  // in place only with inPlace) and with its exceptions, NaN and infinities
  // refused likewise; FormatException for a codebook of a data set that is
  // no SOM of width x height prototypes.
  static void SaveCodebook(const std::string& path, const std::string& name, bool inPlace = false);
  static void SaveData(const std::string& path, const std::string& name, bool inPlace = false);

  // The base name of a path without its last extension: "a/b/animals.cod" -> "animals".
  static std::string NameFromPath(const std::string& path);

  static vtkInformationStringKey* NEIGHBOURHOOD();
};

#endif

#ifndef SHOALMARK_DATA_TRANSFORMFILE_H
#define SHOALMARK_DATA_TRANSFORMFILE_H

#include "data/CompanionFile.h"

#include <cstddef>
#include <string>

class vtkAbstractArray;

// The transform of a native data set file (DataTransform: the steps it was
// made by, and for a map the set it was trained on) travels in a companion
// beside it, "<file>.transform": the line that ties it to its data file
// (CompanionFile), then the transform's text. A companion saved with another
// data file, or that does not read, is ignored with a line on standard
// error; the data set then has no transform.
class TransformFile
{
public:
  using NotWrittenException = CompanionFile::NotWrittenException;

  static constexpr std::size_t maxBytes = std::size_t(1) << 20;

  static std::string PathFor(const std::string& dataFile);
  // Gives `array` the transform of the companion beside the data file when
  // there is one that reads and belongs to it; true when it did.
  static bool Read(CompanionFile::Data& data, vtkAbstractArray* array);
  // The fault of a companion's text (after its tie line), empty when it reads.
  static std::string Parse(const std::string& body, vtkAbstractArray* array);
  // Writes the array's transform beside `dataFile` (saved just before, its
  // identity `written` when known), or removes an old companion when the
  // array has none. Throws NotWrittenException.
  static void Write(const std::string& dataFile, vtkAbstractArray* array, bool inPlace = false,
                    const CompanionFile::Identity* written = nullptr);
};

#endif

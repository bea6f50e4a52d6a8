#ifndef SHOALMARK_DATA_NAMESFILE_H
#define SHOALMARK_DATA_NAMESFILE_H

#include "data/CompanionFile.h"

#include <cstddef>
#include <string>
#include <vector>

class vtkAbstractArray;

// The component names of a native data set file travel in a companion file
// beside it, "<file>.names": a first line that names the data file it was
// saved with (CompanionFile), then UTF-8 text, one name per line, exactly
// one line per component. A final line feed is usual, a carriage return
// before a line feed is not part of the name, an empty line is a component
// without a name, and a byte order mark at the start of the names is
// skipped. A companion saved with another data file is ignored; one without
// the first line (written by hand, or by an earlier version) is taken as it
// is. The data file itself stays as it is. Only a regular data file has a
// companion (not a device or pipe).
class NamesFile
{
public:
  // The companion could not be written, or the stale one not removed.
  using NotWrittenException = CompanionFile::NotWrittenException;

  // Larger companions are refused: the reader's bound on what it holds.
  static constexpr std::size_t maxBytes = std::size_t(1) << 20;

  static std::string PathFor(const std::string& dataFile);

  // The names in `content` for `components` components, or the fault that
  // keeps it from fitting ("it has 3 lines for 4 components"); empty when it fits.
  static std::string Parse(const std::string& content, int components,
                           std::vector<std::string>& names);

  // Gives `array` the names of the companion beside `dataFile` when there is
  // one that fits and belongs to it. A companion that does not fit or was
  // saved with another data file is ignored with one line on standard error
  // naming it and its fault. True when names were given.
  static bool Read(const std::string& dataFile, vtkAbstractArray* array);
  // The same for a data file whose state before it was read is in `data`.
  static bool Read(CompanionFile::Data& data, vtkAbstractArray* array);

  // The companion's text for the array's names, without the line that ties
  // it to its data file. A line break in a name becomes a blank (it would
  // split the name in two); bytes that are not UTF-8 are taken as Latin-1
  // characters.
  static std::string Compose(vtkAbstractArray* array);

  // Writes the companion of the array's names beside `dataFile` (saved just
  // before, and named in the companion by its identity, `written` when the
  // caller knows it), replacing the old one only once the new one is
  // complete; with `inPlace` in place where the folder takes no new files.
  // Without names the old companion is removed, since it would give the
  // saved data set names that are not its own. Throws NotWrittenException;
  // a companion that could not be replaced is then removed where possible.
  static void Write(const std::string& dataFile, vtkAbstractArray* array, bool inPlace = false,
                    const CompanionFile::Identity* written = nullptr);
};

#endif

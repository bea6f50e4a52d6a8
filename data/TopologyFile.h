#ifndef SHOALMARK_DATA_TOPOLOGYFILE_H
#define SHOALMARK_DATA_TOPOLOGYFILE_H

#include "data/CompanionFile.h"
#include "data/MapTopology.h"

#include <cstddef>
#include <string>

// The topology of a map saved in the native format, which has no place for
// it, travels in a companion beside it, "<file>.topology": the line that
// ties it to its data file (CompanionFile), then one line, "hexagonal" (or
// "rectangular"). Only hexagonal maps get one; a native map without it is
// rectangular, as before. A companion saved with another data file, or that
// says something else, is ignored with a line on standard error.
//
// It is a companion of its own rather than a line of the ".transform"
// companion: a map has a topology whether or not its data were transformed,
// a data set has a transform and no topology, and each companion stays one
// thing that a person can read, delete or write by hand.
class TopologyFile
{
public:
  using NotWrittenException = CompanionFile::NotWrittenException;
  // A larger companion is ignored unread: far more than the one word it holds.
  static constexpr std::size_t maxBytes = 4096;

  static std::string PathFor(const std::string& dataFile);
  // The topology the companion's text (after its tie line) names; false
  // with `fault` set when it names none.
  static bool Parse(const std::string& body, MapTopology& topology, std::string& fault);
  // The topology of the companion beside the data file; Rectangular
  // without one (or with one that is ignored).
  static MapTopology Read(CompanionFile::Data& data);
  // Writes "hexagonal" beside `dataFile` for a hexagonal map, removes an old
  // companion otherwise. Throws NotWrittenException.
  static void Write(const std::string& dataFile, MapTopology topology, bool inPlace = false,
                    const CompanionFile::Identity* written = nullptr);
};

#endif

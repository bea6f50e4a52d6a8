#ifndef SHOALMARK_DATA_SOMPAKTUPLES_H
#define SHOALMARK_DATA_SOMPAKTUPLES_H

#include "data/FilePieces.h"
#include "data/SomPakFile.h"

#include <string>

class SomPakLineReader;

// The tuples of a SOM_PAK file after its header: values, labels, the
// missing-values mark, component names and the transform of the comments.
// A large file is read on every thread after its first tuple, in pieces that
// begin where a line does; a piece that does not read as on one thread (a
// value at fault, too many tuples) makes the reading go on from its start on
// one thread, so that values, labels and messages are those of one thread.
class SomPakTuples
{
public:
  // The open file behind the lines, for reading in pieces; without one
  // (fd < 0) everything is read on one thread.
  struct File
  {
    int fd = -1;
    long long size = -1;
    FilePieces::Split split;
  };

  // Reads the tuples of dimension `dim` into content.values (named `name`)
  // and content.labels; `expected` < 0 takes as many as there are, else it
  // is the codebook's number of nodes. FormatException names the first
  // line at fault.
  static void Read(SomPakLineReader& lines, int dim, long long expected,
                   SomPakFile::Content& content, const std::string& name, const File& file);
};

#endif

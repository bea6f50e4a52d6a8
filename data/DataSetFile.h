#ifndef SHOALMARK_DATA_DATASETFILE_H
#define SHOALMARK_DATA_DATASETFILE_H

#include <string>

// Tells which reader a data set file needs, from its first line where that
// settles it, else from its extension.
class DataSetFile
{
public:
  enum Kind
  {
    Native,         // "ShoalMark 0.1"; also anything unrecognised, which its reader refuses
    SomPakCodebook, // .cod: "dim topology xdim ydim [neighbourhood]"
    SomPakData      // .dat: the dimension alone
  };

  // Reads at most the first few kilobytes; a file that cannot be read is Native.
  static Kind Detect(const std::string& path);
  // The same from the file's first bytes and its name.
  static Kind Detect(const std::string& head, const std::string& path);
};

#endif

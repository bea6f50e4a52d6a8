#ifndef SHOALMARK_DATA_CSVWRITER_H
#define SHOALMARK_DATA_CSVWRITER_H

#include <cstddef>
#include <string>
#include <vector>

class vtkFloatArray;

// Writes a data set as CSV, as CsvReader::WriteFile describes: a header of
// component names, values in the shortest form that reads back to the same
// float, label texts quoted where they need to be, "NA" for a missing value,
// tuple names first under an empty header. Through a ReplacingFile: a file
// that could not be written stays as it was.
class CsvWriter
{
public:
  static bool Write(const std::string& path, vtkFloatArray* array,
                    const std::vector<vtkFloatArray*>& labelColumns, bool inPlace,
                    bool* needsInPlace, bool* wroteInPlace);

private:
  // Bytes gathered before they are written.
  static constexpr std::size_t writeChunk = std::size_t(1) << 20;

  // A header or label text as a CSV field, quoted when it needs to be.
  static void putField(std::string& out, const std::string& s);
  static bool writeAll(int fd, const std::string& s);
};

#endif

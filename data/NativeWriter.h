#ifndef SHOALMARK_DATA_NATIVEWRITER_H
#define SHOALMARK_DATA_NATIVEWRITER_H

#include <string>

class ReplacingFile;
class vtkFloatArray;

// Writes a data set in the native "ShoalMark 0.1" format.
class NativeWriter
{
public:
  // Writes the whole data set into `fd`: the header lines, then the values
  // tuple by tuple as printf("%g") would; false if any write failed.
  static bool Write(ReplacingFile& fd, vtkFloatArray* array, const std::string& name,
                    const std::string& type, bool som, int width, int height);
  // Writes v as printf("%g") writes the float promoted to double; returns
  // the end of what it wrote (at most 16 characters).
  static char* FormatG(char* out, float v);
};

#endif

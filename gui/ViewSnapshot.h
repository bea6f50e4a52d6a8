#ifndef SHOALMARK_GUI_VIEWSNAPSHOT_H
#define SHOALMARK_GUI_VIEWSNAPSHOT_H

#include <string>

class vtkRenderWindow;

// Writes what a render window shows as a PNG file, at the window's size or
// magnified 2x or 3x (VTK renders the larger picture in tiles). The file is
// replaced only once the whole picture is written.
class ViewSnapshot
{
public:
  // False when the magnification is not 1, 2 or 3, the window is missing, or
  // the file could not be written.
  static bool WritePNG(vtkRenderWindow* window, const std::string& fileName, int magnification);
  // The renderer's view ("Visualization" page).
  static bool WriteCurrentView(const std::string& fileName, int magnification);
};

#endif

#ifndef SHOALMARK_GUI_VIEWSNAPSHOT_H
#define SHOALMARK_GUI_VIEWSNAPSHOT_H

#include <QImage>
#include <string>

class vtkRenderWindow;

// What a render window shows, as a picture or a PNG file, at the window's size
// or magnified 2x or 3x (drawn afresh at the larger size, texts included).
class ViewSnapshot
{
public:
  // Renders the window and reads the frame back; a null image when the
  // window is missing or the magnification is not 1, 2 or 3.
  static QImage Grab(vtkRenderWindow* window, int magnification = 1);
  // False when there is nothing to grab or the file could not be written; an
  // existing file is replaced only once the whole picture is written.
  static bool WritePNG(vtkRenderWindow* window, const std::string& fileName, int magnification);
  // The renderer's view ("Visualization" page).
  static bool WriteCurrentView(const std::string& fileName, int magnification);
};

#endif

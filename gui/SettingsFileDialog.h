#ifndef SHOALMARK_GUI_SETTINGSFILEDIALOG_H
#define SHOALMARK_GUI_SETTINGSFILEDIALOG_H

#include <QString>

class QWidget;

// The settings file dialog of the Mapping page: Qt's own widgets, so that it
// looks and behaves alike everywhere, starting in the folder last used for
// settings ("../settings/" at first).
class SettingsFileDialog
{
public:
  // The file chosen to save to (any name) or to load (an existing file);
  // empty when the dialog was cancelled.
  static QString Ask(QWidget* parent, bool forSaving);
};

#endif

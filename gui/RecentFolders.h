#ifndef SHOALMARK_GUI_RECENTFOLDERS_H
#define SHOALMARK_GUI_RECENTFOLDERS_H

#include <QString>

// The folder each kind of file dialog last worked in, kept across sessions
// (QSettings, organisation and application "ShoalMark", group "folders").
class RecentFolders
{
public:
  // The folder last remembered for the kind while it still exists, else `fallback`.
  static QString Start(const QString& kind, const QString& fallback);
  // Remembers the folder of `file` (a file or folder path) for the kind.
  static void Remember(const QString& kind, const QString& file);
};

#endif

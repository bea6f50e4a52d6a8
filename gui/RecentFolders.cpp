/*
 * Stores one folder per dialog kind in QSettings and checks that it still exists before offering
 * it.
 */
#include "gui/RecentFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
QString Key(const QString& kind)
{
  return QStringLiteral("folders/") + kind;
}
} // namespace

QString RecentFolders::Start(const QString& kind, const QString& fallback)
{
  const QString dir = QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
                          .value(Key(kind))
                          .toString();
  return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : fallback;
}

void RecentFolders::Remember(const QString& kind, const QString& file)
{
  const QFileInfo info(file);
  // A path that doesn't exist yet, such as a new file to be saved, counts as a file and yields its
  // parent folder.
  const QString dir = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark")).setValue(Key(kind), dir);
}

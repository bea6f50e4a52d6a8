/*
 * Asks for one settings file in a modal dialog, then hands the chosen path back and also passes it
 * to RecentFolders under "settings", the key the next dialog takes its starting folder from.
 */
#include "gui/SettingsFileDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "gui/RecentFolders.h"

QString SettingsFileDialog::Ask(QWidget* parent, bool forSaving)
{
  QFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("Settings open dialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setDirectory(
      RecentFolders::Start(QStringLiteral("settings"), QStringLiteral("../settings/")));
  dialog.setViewMode(QFileDialog::List);
  dialog.setModal(true);
  if (forSaving) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    // ExistingFile makes the dialog itself refuse a name that is not there, while AnyFile above
    // lets a new one be typed.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted)
    return QString();
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty())
    return QString();
  RecentFolders::Remember(QStringLiteral("settings"), files.first());
  return files.first();
}

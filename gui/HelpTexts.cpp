/*
 * Cuts the Help menu's texts out of a single markdown README compiled in as a Qt resource, and
 * reports the versions of the libraries in use. Readme loads the text once, and Section takes out
 * the part between a key's two markers. The guide's screens, the parameter lookups and the licence
 * in the About text are all built on Section, so an unreadable resource or a lost marker shows up
 * as empty text, not as an error.
 */
#include "gui/HelpTexts.h"

#include <QFile>
#include <QRegularExpression>

#include <oneapi/tbb/version.h>
#include <vtkVersion.h>

#ifndef SHOALMARK_VERSION
// Has to be a string literal, because ProgramVersion pastes it into QStringLiteral.
#define SHOALMARK_VERSION "unknown"
#endif

// Outside any namespace, as Qt asks: pulls the resource into a program
// linking this static library.
static void InitHelpResource()
{
  Q_INIT_RESOURCE(help);
}

namespace {
// Splits the guide's table rows "| 8 upper tail fin length | how long ... |".
const QRegularExpression& ParameterRow()
{
  // The leading number is required, so the table's heading and separator rows never match.
  // MultilineOption lets ^ and $ match at every line of the guide.
  static const QRegularExpression row(
      QStringLiteral("^\\|\\s*(\\d+)\\s+([^|]*?)\\s*\\|\\s*([^|]*?)\\s*\\|\\s*$"),
      QRegularExpression::MultilineOption);
  return row;
}

// Cell 0 joins number and name again, any other cell gives the description. The first row with the
// number wins.
QString ParameterCell(int idx, int cell)
{
  QRegularExpressionMatchIterator rows = ParameterRow().globalMatch(HelpTexts::Section("guide"));
  while (rows.hasNext()) {
    const QRegularExpressionMatch m = rows.next();
    if (m.captured(1).toInt() == idx)
      return cell == 0 ? m.captured(1) + QLatin1Char(' ') + m.captured(2) : m.captured(3);
  }
  return QString();
}
} // namespace

QString HelpTexts::Readme()
{
  // Runs on the first call only, so a failed open is remembered as empty text too. The resource
  // must be registered before the file is opened.
  static const QString text = [] {
    InitHelpResource();
    QFile file(QStringLiteral(":/help/README.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }();
  return text;
}

QString HelpTexts::Section(const QString& readme, const QString& key)
{
  const QString open = QStringLiteral("<!-- help:%1 -->").arg(key);
  const QString close = QStringLiteral("<!-- /help:%1 -->").arg(key);
  const int start = readme.indexOf(open);
  if (start < 0)
    return QString();
  // Searching from behind the opening marker skips a closing marker that stands earlier in the
  // text.
  const int from = start + open.size();
  const int end = readme.indexOf(close, from);
  if (end < 0)
    return QString();
  return readme.mid(from, end - from).trimmed();
}

QStringList HelpTexts::GuideScreens()
{
  const QString guide = Section(QStringLiteral("guide"));
  QStringList screens;
  // Section trims its result, so a heading at the very start has no newline before it and needs
  // its own test. Text ahead of the first heading belongs to no screen.
  int at = guide.startsWith(QLatin1String("### ")) ? 0 : guide.indexOf(QLatin1String("\n### "));
  while (at >= 0) {
    // Starting at + 1 steps past the current heading, which would otherwise be found again without
    // end.
    const int next = guide.indexOf(QLatin1String("\n### "), at + 1);
    screens << guide.mid(at, next < 0 ? -1 : next - at).trimmed();
    at = next;
  }
  return screens;
}

QString HelpTexts::ParameterPart(int idx)
{
  return ParameterCell(idx, 1);
}

QString HelpTexts::ParameterRowName(int idx)
{
  return ParameterCell(idx, 0);
}

QString HelpTexts::ProgramVersion()
{
  return QStringLiteral(SHOALMARK_VERSION);
}

QString HelpTexts::QtVersion()
{
  return QString::fromLatin1(qVersion());
}

QString HelpTexts::VtkVersion()
{
  return QString::fromLatin1(vtkVersion::GetVTKVersion());
}

QString HelpTexts::TbbVersion()
{
  return QString::fromLatin1(TBB_runtime_version());
}

QString HelpTexts::About()
{
  // The libraries' own answers at run time; the versions the program was
  // built against follow where they differ.
  auto built = [](const QString& running, const char* compiled) {
    const QString c = QString::fromLatin1(compiled);
    return running == c ? running : QStringLiteral("%1 (built with %2)").arg(running, c);
  };
  // One arg call with all five strings fills the places in a single pass, so a "%1" inside the
  // licence text stays as it is.
  return QStringLiteral("## ShoalMark %1\n\n"
                        "Multi-dimensional data as fish glyphs over a self-organising map.\n\n"
                        "| library | version |\n|---|---|\n"
                        "| Qt | %2 |\n| VTK | %3 |\n| oneTBB | %4 |\n\n"
                        "### Licence\n\n%5\n")
      .arg(ProgramVersion(), built(QtVersion(), QT_VERSION_STR), built(VtkVersion(), VTK_VERSION),
           built(TbbVersion(), TBB_VERSION_STRING), Section(QStringLiteral("licence")));
}

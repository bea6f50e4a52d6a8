/*
 * Turns the arguments into a CommandLine record in one pass from left to right, and supplies the
 * help and version texts. Parse prints and opens nothing itself; it only fills in the action, the
 * files and the error for its caller.
 */
#include "gui/CommandLine.h"

#include "gui/HelpTexts.h"

CommandLine CommandLine::Parse(const QStringList& arguments)
{
  CommandLine line;
  bool options = true;
  for (const QString& a : arguments) {
    // Only the first "--" is dropped: in "-- --help --" the last two are files.
    if (options && a == QLatin1String("--")) {
      options = false;
    } else if (options && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
      line.action = Action::Help;
      return line;
    } else if (options && a == QLatin1String("--version")) {
      line.action = Action::Version;
      return line;
    } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
      // Keeps the first unknown option for the message. The loop goes on because a later "--help"
      // still wins: "-x --help" returns Help, with error left set.
      if (line.error.isEmpty())
        line.error = QStringLiteral("unknown option \"%1\"").arg(a);
    } else {
      // A lone "-" lands here too, being one character long.
      line.files << a;
    }
  }
  if (!line.error.isEmpty())
    line.action = Action::Refuse;
  return line;
}

QString CommandLine::Usage()
{
  return QStringLiteral(
      "Usage: shoalmark [OPTION...] [FILE...]\n"
      "Explores multi-dimensional data as fish glyphs over a self-organising map.\n"
      "\n"
      "Each FILE is opened as File, Open session... opens it when its name ends in .json\n"
      "or it starts with \"{\" (sessions first), else added as File, Add data set... adds it\n"
      "(ShoalMark data sets, CSV and SOM_PAK files); a file that cannot be read is named in\n"
      "a box and the others still load. Without files the window opens empty.\n"
      "\n"
      "  -h, --help     print this text and exit\n"
      "      --version  print the version and exit\n"
      "      --         end of the options: every argument after it is a file\n"
      "Qt's own options (-style fusion, -platform offscreen, ...) are taken as well.\n"
      "Help, Quick guide (F1) in the window walks through its three pages.\n");
}

QString CommandLine::VersionLine()
{
  return QStringLiteral("ShoalMark %1\n").arg(HelpTexts::ProgramVersion());
}

#ifndef SHOALMARK_GUI_COMMANDLINE_H
#define SHOALMARK_GUI_COMMANDLINE_H

#include <QString>
#include <QStringList>

// The program's command line, "shoalmark [FILE...]", "--help", "--version":
// what to do and the files to open. Qt takes its own options (-style ...)
// before the files are read from what is left.
struct CommandLine
{
  enum class Action
  {
    Run,
    Help,
    Version,
    Refuse
  };
  Action action = Action::Run;
  QStringList files;
  // Why the arguments were refused (Action::Refuse).
  QString error;

  // The arguments without the program's name. "--help" ("-h") and "--version"
  // win over everything else before "--", which ends the options.
  static CommandLine Parse(const QStringList& arguments);
  static QString Usage();
  static QString VersionLine();
};

#endif

#ifndef SHOALMARK_GUI_HELPTEXTS_H
#define SHOALMARK_GUI_HELPTEXTS_H

#include <QString>
#include <QStringList>

// The texts of the Help menu, which are sections of the README built into the
// program: each lies between "<!-- help:<key> -->" and "<!-- /help:<key> -->".
// Keys: "guide" (the quick guide, one screen per "### " heading), "keys",
// "formats" and "licence".
class HelpTexts
{
public:
  // The README as built into the program.
  static QString Readme();
  // The markdown between the key's markers in `readme`; empty when they are missing.
  static QString Section(const QString& readme, const QString& key);
  static QString Section(const QString& key) { return Section(Readme(), key); }
  // The quick guide's screens, each starting with its "### " heading.
  static QStringList GuideScreens();
  // What parameter `idx` of the fish moves, from the quick guide's parameter
  // table ("how long the upper lobe of the tail fin (8, 9) is"); empty when
  // the table has no row for it.
  static QString ParameterPart(int idx);
  // The table's own name of the parameter ("8 upper tail fin length"), which
  // must be the glyph's.
  static QString ParameterRowName(int idx);

  // The versions the program runs with, as the About window shows them.
  static QString ProgramVersion();
  static QString QtVersion();
  static QString VtkVersion();
  static QString TbbVersion();
  // The About window's text (markdown): the versions, then the licence.
  static QString About();
};

#endif

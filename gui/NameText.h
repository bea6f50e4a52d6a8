#ifndef SHOALMARK_GUI_NAMETEXT_H
#define SHOALMARK_GUI_NAMETEXT_H

#include <QString>
#include <QVariant>
#include <string>

class QComboBox;

// Data set names are bytes: the store and the files hold them as read, in
// whatever encoding the file was written. Widgets show them as UTF-8 when the
// bytes are valid UTF-8 and as Latin-1 otherwise, and keep the bytes beside
// the text, so that every lookup uses the exact name the store holds.
class NameText
{
public:
  // The text a widget shows for a name.
  static QString ToText(const std::string& bytes);
  // The name a text stands for: the stored name shown as this text, else the
  // text's UTF-8 form (a name the user typed).
  static std::string ToBytes(const QString& text);

  // A name as item data of a list, table or combo box entry, and back.
  static QVariant ToData(const std::string& bytes);
  static std::string FromData(const QVariant& data);

  static bool IsUtf8(const std::string& bytes);

  // The name of a combo box's current entry (empty without one), and the
  // entry of a name made current: false when the box does not list it.
  static std::string Chosen(const QComboBox* combo);
  static bool Choose(QComboBox* combo, const std::string& name);

  // Stored, or shown like a stored name: two names that look alike in every
  // list could not be told apart.
  static bool IsTaken(const std::string& name);
};

#endif

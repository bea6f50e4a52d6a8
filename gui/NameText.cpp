/*
 * Converts data set names between the bytes the store holds and the text widgets show. ToText and
 * ToBytes translate by way of the encoding test and a search of the store, while ToData and
 * FromData carry the bytes unchanged through item data. The combo box helpers compare those bytes,
 * not the visible text.
 */
#include "gui/NameText.h"

#include <QComboBox>

#include "data/DSContainer.h"

#include <QByteArray>
#include <QTextCodec>

bool NameText::IsUtf8(const std::string& bytes)
{
  QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
  // A sequence cut off at the end counts as remaining, not invalid, so both counters must be zero.
  QTextCodec::ConverterState state;
  utf8->toUnicode(bytes.data(), static_cast<int>(bytes.size()), &state);
  return state.invalidChars == 0 && state.remainingChars == 0;
}

QString NameText::ToText(const std::string& bytes)
{
  const int size = static_cast<int>(bytes.size());
  return IsUtf8(bytes) ? QString::fromUtf8(bytes.data(), size)
                       : QString::fromLatin1(bytes.data(), size);
}

std::string NameText::ToBytes(const QString& text)
{
  const QByteArray utf8 = text.toUtf8();
  std::string bytes(utf8.constData(), static_cast<size_t>(utf8.size()));
  DSContainer* store = DSContainer::GetMe();
  // An exact UTF-8 match wins. Otherwise a stored single byte E9, shown as "é", is found by
  // comparing texts.
  if (store->GetDSID(bytes) >= 0)
    return bytes;
  const int count = store->GetNumberOfArrays();
  for (int i = 0; i < count; ++i) {
    const std::string name = store->GetDSName(i);
    if (ToText(name) == text)
      return name;
  }
  return bytes;
}

QVariant NameText::ToData(const std::string& bytes)
{
  return QVariant(QByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

std::string NameText::FromData(const QVariant& data)
{
  const QByteArray bytes = data.toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool NameText::IsTaken(const std::string& name)
{
  DSContainer* store = DSContainer::GetMe();
  // The second lookup finds lookalikes: C3 A9 is taken when E9 is stored.
  return store->GetDSID(name) >= 0 || store->GetDSID(ToBytes(ToText(name))) >= 0;
}

std::string NameText::Chosen(const QComboBox* combo)
{
  return FromData(combo->currentData());
}

bool NameText::Choose(QComboBox* combo, const std::string& name)
{
  const int at = combo->findData(ToData(name));
  if (at < 0)
    return false;
  combo->setCurrentIndex(at);
  return true;
}

/*
 * Keeps two lists of marks on stored arrays, made here and saved, and works out from them and from
 * the store which data sets quitting would lose. The marking calls only add to the lists; Names
 * compares them with the store afresh each time, and Question turns the result into a sentence.
 */
#include "gui/UnsavedDataSets.h"

#include "data/DSContainer.h"
#include "gui/NameText.h"

#include <vtkFloatArray.h>
#include <vtkWeakPointer.h>

#include <algorithm>

namespace {
// Weak: a set removed from the store takes its mark with it, and an array
// made later at the same address is not mistaken for it.
struct Marks
{
  std::vector<vtkWeakPointer<vtkFloatArray>> madeHere, saved;
};

Marks& marks()
{
  static Marks m;
  return m;
}

void add(std::vector<vtkWeakPointer<vtkFloatArray>>& list, vtkFloatArray* array)
{
  // Pointers whose array is gone have become null; they are dropped here so that the list does not
  // grow without end.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const vtkWeakPointer<vtkFloatArray>& p) { return !p; }),
             list.end());
  // A null array is ignored and a repeated one is kept once.
  if (array && std::find(list.begin(), list.end(), array) == list.end())
    list.push_back(array);
}

bool holds(const std::vector<vtkWeakPointer<vtkFloatArray>>& list, vtkFloatArray* array)
{
  return std::find(list.begin(), list.end(), array) != list.end();
}

// Names beyond these are counted, not listed: the question stays readable.
constexpr std::size_t namesListed = 8;
} // namespace

void UnsavedDataSets::MadeHere(vtkFloatArray* array)
{
  add(marks().madeHere, array);
}

void UnsavedDataSets::Saved(vtkFloatArray* array)
{
  add(marks().saved, array);
}

void UnsavedDataSets::SessionSaved()
{
  DSContainer* store = DSContainer::GetMe();
  for (int i = 0; i < store->GetNumberOfArrays(); ++i)
    add(marks().saved, store->GetDS(i));
}

std::vector<std::string> UnsavedDataSets::Names()
{
  DSContainer* store = DSContainer::GetMe();
  std::vector<std::string> names;
  for (int i = 0; i < store->GetNumberOfArrays(); ++i) {
    vtkFloatArray* array = store->GetDS(i);
    // An empty source path is enough to count as made here; the mark is needed only for sets that
    // have a path.
    const bool madeHere = store->GetSource(i).path.empty() || holds(marks().madeHere, array);
    if (madeHere && !holds(marks().saved, array))
      names.push_back(store->GetDSName(i));
  }
  return names;
}

QString UnsavedDataSets::Question()
{
  const std::vector<std::string> names = Names();
  if (names.empty())
    return QString();
  QStringList listed;
  // With 10 names, 8 are listed and " and 2 more" follows.
  for (std::size_t i = 0; i < names.size() && i < namesListed; ++i)
    listed << NameText::ToText(names[i]);
  QString list = listed.join(QStringLiteral(", "));
  if (names.size() > namesListed)
    list += QStringLiteral(" and %1 more").arg(names.size() - namesListed);
  // The names are inserted last, so that a "%1" inside a name is not taken for a place to fill.
  return (names.size() == 1
              ? QStringLiteral("1 data set made here is not saved: %1. Quit anyway?")
              : QStringLiteral("%1 data sets made here are not saved: %2. Quit anyway?")
                    .arg(names.size()))
      .arg(list);
}

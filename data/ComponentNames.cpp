/*
 * Looks component names up on the array at each call, with one bounds-checked lookup behind both
 * the labels and the test for names.
 */
#include "data/ComponentNames.h"

#include <vtkAbstractArray.h>

std::string ComponentNames::Name(vtkAbstractArray* array, int component)
{
  if (!array || component < 0 || component >= array->GetNumberOfComponents() ||
      !array->HasAComponentName())
    return std::string();
  const char* name = array->GetComponentName(component);
  // A std::string must not be built from a null pointer, so an unnamed component gives an empty
  // one.
  return name ? std::string(name) : std::string();
}

std::string ComponentNames::Label(vtkAbstractArray* array, int component)
{
  const std::string name = Name(array, component);
  std::string label = std::to_string(component);
  if (!name.empty())
    label += " " + name;
  return label;
}

bool ComponentNames::HasNames(vtkAbstractArray* array)
{
  if (!array || !array->HasAComponentName())
    return false;
  // The array's own flag is not enough, since a name may be empty text; the first non-empty one
  // ends the search.
  for (int c = 0; c < array->GetNumberOfComponents(); ++c)
    if (!Name(array, c).empty())
      return true;
  return false;
}

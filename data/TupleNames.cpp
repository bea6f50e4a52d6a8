/*
 * Keeps tuple names in the array's information object, under one key for a list of texts or
 * another for a first number. Both setters clear the two keys before storing, so an array they
 * have named holds one form at a time, and lookup tries the number first.
 */
#include "data/TupleNames.h"

#include <vtkAbstractArray.h>
#include <vtkInformation.h>
#include <vtkInformationIntegerKey.h>
#include <vtkInformationStringVectorKey.h>

vtkInformationKeyMacro(TupleNames, TEXTS, StringVector);
vtkInformationKeyMacro(TupleNames, FIRST, Integer);

bool TupleNames::Has(vtkAbstractArray* array)
{
  if (!array || !array->HasInformation())
    return false;
  vtkInformation* info = array->GetInformation();
  return info->Has(TEXTS()) || info->Has(FIRST());
}

std::string TupleNames::Name(vtkAbstractArray* array, long long k)
{
  if (!Has(array) || k < 0)
    return std::string();
  vtkInformation* info = array->GetInformation();
  // With a first number of 1, tuple 4 is named "5"; the tuple count is the bound here, the list's
  // length below.
  if (info->Has(FIRST()))
    return k < array->GetNumberOfTuples() ? std::to_string(info->Get(FIRST()) + k) : std::string();
  if (k >= info->Length(TEXTS()))
    return std::string();
  const char* name = info->Get(TEXTS(), int(k));
  return name ? name : "";
}

void TupleNames::SetTexts(vtkAbstractArray* array, const std::vector<std::string>& names)
{
  if (!array)
    return;
  // Append adds to a list already there, so old names must go first. An empty `names` leaves the
  // array unnamed.
  Remove(array);
  vtkInformation* info = array->GetInformation();
  for (const std::string& n : names)
    info->Append(TEXTS(), n.c_str());
}

void TupleNames::SetNumbered(vtkAbstractArray* array, int first)
{
  if (!array)
    return;
  Remove(array);
  array->GetInformation()->Set(FIRST(), first);
}

void TupleNames::Remove(vtkAbstractArray* array)
{
  if (!array || !array->HasInformation())
    return;
  array->GetInformation()->Remove(TEXTS());
  array->GetInformation()->Remove(FIRST());
}

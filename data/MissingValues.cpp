/*
 * Marks arrays that hold missing values and counts the tuples with nothing to use. The mark lives
 * in the array's vtkInformation, and EmptyTuples relies on it before it reads a NaN as missing.
 */
#include "data/MissingValues.h"

#include <cmath>

#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationIntegerKey.h>

vtkInformationKeyMacro(MissingValues, HOLDS, Integer);

bool MissingValues::Marked(vtkAbstractArray* array)
{
  // GetInformation creates an information object when there is none, so asking HasInformation
  // first keeps a mere query from changing the array.
  if (!array || !array->HasInformation())
    return false;
  vtkInformation* info = array->GetInformation();
  return info->Has(HOLDS()) && info->Get(HOLDS()) != 0;
}

void MissingValues::Mark(vtkAbstractArray* array, bool holds)
{
  if (!array)
    return;
  if (holds)
    array->GetInformation()->Set(HOLDS(), 1);
  else if (array->HasInformation())
    array->GetInformation()->Remove(HOLDS());
}

long long MissingValues::EmptyTuples(vtkFloatArray* array, int components)
{
  if (!Marked(array) || components < 1)
    return 0;
  const long long tuples = array->GetNumberOfTuples();
  const int width = array->GetNumberOfComponents();
  const float* v = tuples > 0 ? array->GetPointer(0) : nullptr;
  long long empty = 0;
  for (long long k = 0; k < tuples; ++k) {
    bool none = true;
    // Stops at the first present value. With components 2, the tuple (NaN, NaN, 5) counts as empty
    // although its third value is present.
    for (int c = 0; c < components && c < width && none; ++c)
      none = std::isnan(v[k * width + c]);
    empty += none ? 1 : 0;
  }
  return empty;
}

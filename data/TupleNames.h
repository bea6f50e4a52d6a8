#ifndef SHOALMARK_DATA_TUPLENAMES_H
#define SHOALMARK_DATA_TUPLENAMES_H

#include <string>
#include <vector>

class vtkAbstractArray;
class vtkInformationIntegerKey;
class vtkInformationStringVectorKey;

// The names of a data set's tuples, as R writes its row names and pandas its
// index (a first column with an empty header): held on the array itself,
// like component names, either as one text per tuple (TEXTS()) or, for the
// usual 1..N or 0..N-1, as the number of the first tuple (FIRST()), tuple k
// then being named first + k.
class TupleNames
{
public:
  static vtkInformationStringVectorKey* TEXTS();
  static vtkInformationIntegerKey* FIRST();

  static bool Has(vtkAbstractArray* array);
  // The name of tuple k; empty without names (or past the names there are).
  static std::string Name(vtkAbstractArray* array, long long k);
  static void SetTexts(vtkAbstractArray* array, const std::vector<std::string>& names);
  static void SetNumbered(vtkAbstractArray* array, int first);
  static void Remove(vtkAbstractArray* array);
};

#endif

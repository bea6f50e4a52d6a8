#ifndef SHOALMARK_DATA_MISSINGVALUES_H
#define SHOALMARK_DATA_MISSINGVALUES_H

class vtkAbstractArray;
class vtkFloatArray;
class vtkInformationIntegerKey;

// A data set that holds missing values stores them as NaN and carries the
// mark HOLDS() = 1 in its vtkInformation, like its component names. Only
// on a marked array is a NaN a missing value: training, winners and both
// map errors then use the present components only, the distance scaled by
// components / present components, and a tuple with nothing present gets
// no winner. On an unmarked array a NaN stays a value that is not finite.
class MissingValues
{
public:
  static vtkInformationIntegerKey* HOLDS();

  static bool Marked(vtkAbstractArray* array);
  static void Mark(vtkAbstractArray* array, bool holds = true);

  // Tuples of a marked array whose first `components` components are all
  // missing (0 for an unmarked array).
  static long long EmptyTuples(vtkFloatArray* array, int components);
};

#endif

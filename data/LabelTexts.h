#ifndef SHOALMARK_DATA_LABELTEXTS_H
#define SHOALMARK_DATA_LABELTEXTS_H

#include <string>
#include <vector>

class vtkAbstractArray;
class vtkInformationStringVectorKey;

// The class names behind a labels data set (type CLUSTER, one component):
// tuple i holds index / (number of labels - 1) of its label, labels in the
// order they first appeared. The texts travel on the array itself, as the
// string vector TEXTS() in the array's vtkInformation, so every holder of the
// array can show "class: Barolo". A native file keeps them in its companion
// "<file>.labels", one text per line in index order.
class LabelTexts
{
public:
  static vtkInformationStringVectorKey* TEXTS();

  // The texts in index order; empty when the array carries none.
  static std::vector<std::string> Get(vtkAbstractArray* array);
  // Replaces the texts; an empty list removes them.
  static void Set(vtkAbstractArray* array, const std::vector<std::string>& texts);
  static bool Has(vtkAbstractArray* array);

  // The label index a stored value stands for (value * (count - 1)), or -1
  // when the value is no such index, or there are no labels.
  static int IndexOf(float value, int count);
  // The text for a value of the array, empty when it has none.
  static std::string TextOf(vtkAbstractArray* array, float value);
};

#endif

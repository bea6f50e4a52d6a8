#ifndef SHOALMARK_DATA_LABELSET_H
#define SHOALMARK_DATA_LABELSET_H

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <string>
#include <vector>

class vtkAbstractArray;
class vtkFloatArray;
class vtkInformationStringVectorKey;

// The labels of a data set's tuples as a data set of their own (stored as
// CLUSTER): one component, tuple t holding the index of its label among the
// distinct labels, in order of first appearance, scaled to 0..1
// (index / (number of labels - 1); a single label gives 0). The distinct
// texts travel on the array, index after index.
class LabelSet
{
public:
  static vtkSmartPointer<vtkFloatArray> Make(const std::string& name,
                                             const std::vector<std::string>& labelPerTuple);
  // "<name> labels", the name of the labels set of the data set `name`.
  static std::string NameFor(const std::string& name);
  // The distinct texts, empty for an array without them.
  static std::vector<std::string> Texts(vtkAbstractArray* array);
  // The text of one tuple's label; empty without texts or outside the array.
  static std::string TextOf(vtkFloatArray* array, vtkIdType tuple);

  static vtkInformationStringVectorKey* LABEL_TEXTS();
};

#endif

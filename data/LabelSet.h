#ifndef SHOALMARK_DATA_LABELSET_H
#define SHOALMARK_DATA_LABELSET_H

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstdint>
#include <string>
#include <vector>

class vtkFloatArray;

// Builds the labels of a data set's tuples as a data set of their own
// (stored as CLUSTER): one component, tuple t holding the index of its label
// among the distinct labels, in order of first appearance, scaled to 0..1
// (index / (number of labels - 1); a single label gives 0), the distinct
// texts kept on the array as LabelTexts.
class LabelSet
{
public:
  static vtkSmartPointer<vtkFloatArray> Make(const std::string& name,
                                             const std::vector<std::string>& labelPerTuple);
  // The same from the distinct texts, in order of first appearance, and the
  // index of each tuple's text among them.
  static vtkSmartPointer<vtkFloatArray> Make(const std::string& name,
                                             const std::vector<std::string>& texts,
                                             const std::vector<std::uint32_t>& indexPerTuple);
  // "<name> labels", the name of the labels set of the data set `name`.
  static std::string NameFor(const std::string& name);
  // The label index of each tuple (by rounding, so that any number of labels
  // reads back), -1 for a value that names none; empty without texts.
  static std::vector<int> Indices(vtkFloatArray* array);
};

#endif

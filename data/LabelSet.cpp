/*
 * Converts labels to a one-component float array and back. The first Make numbers the distinct
 * texts and hands them to the second, which scales the indices to 0..1 and attaches the texts to
 * the array. Indices needs those texts again, since their number is the only record of the scale.
 */
#include "data/LabelSet.h"

#include "data/LabelTexts.h"

#include <vtkFloatArray.h>

#include <cmath>
#include <unordered_map>

vtkSmartPointer<vtkFloatArray> LabelSet::Make(const std::string& name,
                                              const std::vector<std::string>& labelPerTuple)
{
  std::unordered_map<std::string, std::uint32_t> indexOf;
  std::vector<std::string> texts;
  std::vector<std::uint32_t> indices;
  indices.reserve(labelPerTuple.size());
  for (const std::string& text : labelPerTuple) {
    // The size is read before the insertion, so a new text gets the next free index and a known
    // one keeps its own: "b", "a", "b" gives 0, 1, 0.
    const auto found = indexOf.emplace(text, std::uint32_t(indexOf.size()));
    if (found.second)
      texts.push_back(text);
    indices.push_back(found.first->second);
  }
  return Make(name, texts, indices);
}

vtkSmartPointer<vtkFloatArray> LabelSet::Make(const std::string& name,
                                              const std::vector<std::string>& texts,
                                              const std::vector<std::uint32_t>& indexPerTuple)
{
  auto array = vtkSmartPointer<vtkFloatArray>::New();
  array->SetName(name.c_str());
  array->SetNumberOfComponents(1);
  array->SetComponentName(0, "label");
  // A single label divides by 1 instead of 0; three labels are stored as 0, 0.5 and 1.
  const double last = texts.size() > 1 ? double(texts.size() - 1) : 1.0;
  array->SetNumberOfTuples(static_cast<vtkIdType>(indexPerTuple.size()));
  for (std::size_t t = 0; t < indexPerTuple.size(); ++t)
    array->SetValue(static_cast<vtkIdType>(t), static_cast<float>(double(indexPerTuple[t]) / last));
  LabelTexts::Set(array, texts);
  return array;
}

std::string LabelSet::NameFor(const std::string& name)
{
  return name + " labels";
}

std::vector<int> LabelSet::Indices(vtkFloatArray* array)
{
  std::vector<int> indices;
  const std::size_t count = LabelTexts::Get(array).size();
  // A null array has no texts, so it returns here before it is dereferenced.
  if (count == 0 || array->GetNumberOfComponents() != 1)
    return indices;
  indices.reserve(static_cast<std::size_t>(array->GetNumberOfTuples()));
  for (vtkIdType t = 0; t < array->GetNumberOfTuples(); ++t) {
    const double scaled = double(array->GetValue(t)) * double(count > 1 ? count - 1 : 1);
    // NaN fails the comparisons and gives -1. With three labels, 0.4 scales to 0.8 and reads as
    // index 1, while 1.3 scales to 2.6 and is refused.
    indices.push_back(scaled >= -0.5 && scaled < double(count) - 0.5
                          ? static_cast<int>(std::lround(scaled))
                          : -1);
  }
  return indices;
}

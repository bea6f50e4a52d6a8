#include "data/LabelSet.h"

#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationStringVectorKey.h>

#include <cmath>
#include <unordered_map>

vtkInformationKeyMacro(LabelSet, LABEL_TEXTS, StringVector);

vtkSmartPointer<vtkFloatArray> LabelSet::Make(const std::string& name,
                                              const std::vector<std::string>& labelPerTuple)
{
  std::unordered_map<std::string, std::size_t> indexOf;
  std::vector<std::size_t> indices;
  indices.reserve(labelPerTuple.size());
  auto array = vtkSmartPointer<vtkFloatArray>::New();
  array->SetName(name.c_str());
  array->SetNumberOfComponents(1);
  array->SetComponentName(0, "label");
  vtkInformation* info = array->GetInformation();
  for (const std::string& text : labelPerTuple) {
    const auto found = indexOf.emplace(text, indexOf.size());
    if (found.second)
      LABEL_TEXTS()->Append(info, text);
    indices.push_back(found.first->second);
  }
  const double last = indexOf.size() > 1 ? double(indexOf.size() - 1) : 1.0;
  array->SetNumberOfTuples(static_cast<vtkIdType>(indices.size()));
  for (std::size_t t = 0; t < indices.size(); ++t)
    array->SetValue(static_cast<vtkIdType>(t), static_cast<float>(double(indices[t]) / last));
  return array;
}

std::string LabelSet::NameFor(const std::string& name)
{
  return name + " labels";
}

std::vector<std::string> LabelSet::Texts(vtkAbstractArray* array)
{
  std::vector<std::string> texts;
  if (!array || !array->HasInformation())
    return texts;
  vtkInformation* info = array->GetInformation();
  const int count = LABEL_TEXTS()->Length(info);
  for (int i = 0; i < count; ++i) {
    const char* text = LABEL_TEXTS()->Get(info, i);
    texts.emplace_back(text ? text : "");
  }
  return texts;
}

std::string LabelSet::TextOf(vtkFloatArray* array, vtkIdType tuple)
{
  if (!array || !array->HasInformation() || array->GetNumberOfComponents() < 1 || tuple < 0 ||
      tuple >= array->GetNumberOfTuples())
    return std::string();
  vtkInformation* info = array->GetInformation();
  const int count = LABEL_TEXTS()->Length(info);
  if (count < 1)
    return std::string();
  const double scaled = array->GetComponent(tuple, 0) * (count > 1 ? count - 1 : 1);
  if (!(scaled >= -0.5 && scaled < count - 0.5))
    return std::string();
  const char* text = LABEL_TEXTS()->Get(info, static_cast<int>(std::lround(scaled)));
  return text ? std::string(text) : std::string();
}

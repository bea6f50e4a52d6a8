#ifndef SHOALMARK_TESTS_SUPPORT_FLOATARRAYVALUES_H
#define SHOALMARK_TESTS_SUPPORT_FLOATARRAYVALUES_H

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <string>
#include <vector>

// A float array of the given components holding the values tuple after tuple.
inline vtkSmartPointer<vtkFloatArray> MakeFloatArray(
  int comps, const std::vector<float>& values, const std::string& name = std::string())
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  if (!name.empty())
  {
    a->SetName(name.c_str());
  }
  a->SetNumberOfComponents(comps);
  a->SetNumberOfTuples(static_cast<vtkIdType>(values.size()) / comps);
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    a->SetValue(static_cast<vtkIdType>(i), values[i]);
  }
  return a;
}

// Every value of the array, tuple after tuple.
inline std::vector<float> FloatArrayValues(vtkFloatArray* a)
{
  std::vector<float> v(static_cast<std::size_t>(a->GetNumberOfValues()));
  for (std::size_t i = 0; i < v.size(); ++i)
  {
    v[i] = a->GetValue(static_cast<vtkIdType>(i));
  }
  return v;
}

#endif

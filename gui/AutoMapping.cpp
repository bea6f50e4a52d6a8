/*
 * Ranks data components by sample variance and pairs them with glyph parameters from a fixed
 * ranking. SortedVariances gives the ascending order, and Propose walks it and the ranking from
 * their ends, so the largest variance meets the last entry. ProposeScaled runs the same steps on a
 * copy scaled per component.
 */
#include "gui/AutoMapping.h"

#include "data/ComponentNames.h"

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

// Each number from 0 to 16 occurs once, so no parameter is assigned twice.
const int AutoMapping::mappingFunction[17] = { 10, 8, 7, 5, 3, 1, 11, 9, 6, 4, 2, 0, 16, 15, 14, 12,
  13 };

std::vector<std::pair<float, int>> AutoMapping::SortedVariances(vtkFloatArray* data)
{
  std::vector<std::pair<float, int>> variancesSorted;
  if (!data)
    return variancesSorted;
  const int d = data->GetNumberOfComponents();
  const vtkIdType n = data->GetNumberOfTuples();
  const float* values = data->GetPointer(0);
  variancesSorted.reserve(static_cast<size_t>(d > 0 ? d : 0));
  for (int c = 0; c < d; ++c)
  {
    float variance = 0.0f;
    if (n >= 2)
    {
      float sum = 0.0f;
      for (vtkIdType t = 0; t < n; ++t)
        sum += values[t * d + c];
      const float mean = sum / static_cast<float>(n);
      float squares = 0.0f;
      for (vtkIdType t = 0; t < n; ++t)
      {
        const float delta = values[t * d + c] - mean;
        squares += delta * delta;
      }
      // Dividing by n - 1 needs at least two tuples. Values 1, 2, 3 have mean 2 and squared
      // deviations summing to 2, which gives variance 1.
      variance = squares / static_cast<float>(n - 1);
    }
    variancesSorted.emplace_back(variance, c);
  }
  // A NaN variance (NaN in the data) would break the ordering; it ranks lowest.
  auto key = [](float v) { return std::isnan(v) ? -std::numeric_limits<float>::infinity() : v; };
  std::sort(variancesSorted.begin(), variancesSorted.end(),
    [&key](const std::pair<float, int>& a, const std::pair<float, int>& b) {
      const float ka = key(a.first);
      const float kb = key(b.first);
      if (ka != kb)
        return ka < kb;
      // Breaking ties by component leaves no two entries equal, so the unstable std::sort still
      // gives one fixed result.
      return a.second < b.second;
    });
  return variancesSorted;
}

std::vector<AutoMapping::Assignment> AutoMapping::Propose(vtkFloatArray* data)
{
  const std::vector<std::pair<float, int>> variancesSorted = SortedVariances(data);
  const int d = static_cast<int>(variancesSorted.size());
  std::vector<Assignment> result;
  for (int t = 0; t < d && t < 17; ++t)
  {
    // With three components, t = 0 pairs entry 2 with parameter 13, t = 1 entry 1 with 12, and t =
    // 2 entry 0 with 14. Among equal variances the higher component therefore comes first, and
    // beyond 17 components the lowest ranked get no parameter.
    const std::pair<float, int>& pair = variancesSorted[static_cast<size_t>(d - 1 - t)];
    result.push_back(Assignment{ pair.second, mappingFunction[16 - t], pair.first });
  }
  return result;
}

std::vector<AutoMapping::Assignment> AutoMapping::ProposeScaled(vtkFloatArray* data)
{
  if (!data)
    return {};
  const int components = data->GetNumberOfComponents();
  const vtkIdType tuples = data->GetNumberOfTuples();
  vtkSmartPointer<vtkFloatArray> scaled = vtkSmartPointer<vtkFloatArray>::New();
  scaled->SetNumberOfComponents(components);
  scaled->SetNumberOfTuples(tuples);
  for (int c = 0; c < components; ++c)
  {
    double range[2] = { 0.0, 0.0 };
    data->GetRange(range, c);
    const double span = range[1] - range[0];
    for (vtkIdType t = 0; t < tuples; ++t)
    {
      const double v = data->GetComponent(t, c);
      // Values 10, 20, 30 become 0, 0.5, 1, so their variance drops from 100 to 0.25. A constant
      // component has no span to divide by; it becomes 0.5 throughout and has variance 0.
      scaled->SetComponent(t, c, span > 0.0 ? (v - range[0]) / span : 0.5);
    }
  }
  return Propose(scaled);
}

std::string AutoMapping::Describe(vtkFloatArray* data, const Assignment& a)
{
  std::ostringstream line;
  line << " row: " << ComponentNames::Label(data, a.component) << " variance: " << a.variance
       << " parameter: " << a.parameter;
  return line.str();
}

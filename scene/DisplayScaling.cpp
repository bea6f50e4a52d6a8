/*
 * Maps chosen components of float arrays to [0, 1] by the minimum and maximum found in the data.
 * The constructor picks the components, Measure widens their ranges over one or more arrays, and
 * Apply or Scaled then uses them. Measuring has to be complete before Apply overwrites an array,
 * or arrays would be scaled by different ranges.
 */
#include "scene/DisplayScaling.h"

#include <algorithm>

#include <vtkFloatArray.h>

namespace {

float ScaleInto(float v, float min, float max)
{
  if (!(max > min))
    return 0.5f;
  // In double precision: the span of two finite floats may overflow a float.
  const double t = (double(v) - min) / (double(max) - min);
  // With a range of 10 to 30, 15 gives 0.25, and 40, outside what was measured, is held at 1.
  return static_cast<float>(std::min(1.0, std::max(0.0, t)));
}

} // namespace

DisplayScaling::DisplayScaling(const int* mapping, int entries)
{
  // Negative entries and repeats are passed over: {2, -1, 2, 0} yields components 2 and 0.
  for (int j = 0; j < entries; ++j)
    if (mapping[j] >= 0 && !Find(mapping[j]))
      components.push_back({mapping[j], 0.0f, 0.0f, false});
}

void DisplayScaling::Measure(vtkFloatArray* array, vtkIdType tuples)
{
  const int width = array->GetNumberOfComponents();
  tuples = std::min(tuples, array->GetNumberOfTuples());
  if (tuples <= 0)
    return;
  const float* v = array->GetPointer(0);
  for (Component& c : components) {
    if (c.index >= width)
      continue;
    for (vtkIdType k = 0; k < tuples; ++k) {
      const float x = v[k * width + c.index];
      // A missing value (NaN on a data set with missing values) measures nothing.
      if (x != x)
        continue;
      // The first value sets both ends. Widening from the initial zeros would turn the values 5
      // and 8 into the range [0, 8].
      if (!c.measured) {
        c.min = c.max = x;
        c.measured = true;
      } else {
        c.min = std::min(c.min, x);
        c.max = std::max(c.max, x);
      }
    }
  }
}

void DisplayScaling::Apply(vtkFloatArray* array) const
{
  const int width = array->GetNumberOfComponents();
  const vtkIdType tuples = array->GetNumberOfTuples();
  if (tuples <= 0)
    return;
  float* v = array->GetPointer(0);
  for (const Component& c : components) {
    if (c.index >= width || !c.measured)
      continue;
    for (vtkIdType k = 0; k < tuples; ++k) {
      float& x = v[k * width + c.index];
      x = ScaleInto(x, c.min, c.max);
    }
  }
}

float DisplayScaling::Scaled(int c, float v) const
{
  const Component* found = Find(c);
  if (!found || !found->measured)
    return v;
  return ScaleInto(v, found->min, found->max);
}

bool DisplayScaling::Range(int c, float& min, float& max) const
{
  const Component* found = Find(c);
  if (!found || !found->measured)
    return false;
  min = found->min;
  max = found->max;
  return true;
}

const DisplayScaling::Component* DisplayScaling::Find(int c) const
{
  for (const Component& k : components)
    if (k.index == c)
      return &k;
  return nullptr;
}

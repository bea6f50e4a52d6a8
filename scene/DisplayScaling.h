#ifndef SHOALMARK_SCENE_DISPLAYSCALING_H
#define SHOALMARK_SCENE_DISPLAYSCALING_H

#include <vtkType.h>

#include <vector>

class vtkFloatArray;

// Scales the components a mapping feeds into fish to [0, 1], each by its own
// minimum and maximum over the arrays measured, so that data in any units
// give fish parameters in range. A component whose values are all equal
// maps to 0.5. Without any component (the start state) it changes nothing.
// Missing values (NaN) widen no range and stay NaN.
class DisplayScaling
{
public:
  DisplayScaling() = default;
  // Scales the components that entries [0, entries) of `mapping` name.
  DisplayScaling(const int* mapping, int entries);

  // Widens each component's range by tuples [0, tuples) of `array`; the
  // components the array lacks are left out.
  void Measure(vtkFloatArray* array, vtkIdType tuples);
  // Scales the measured components of every tuple of `array` in place.
  void Apply(vtkFloatArray* array) const;

  // v of component c, scaled; v itself for a component not scaled.
  float Scaled(int c, float v) const;
  // The minimum and maximum found for component c, in the data's own units;
  // false for a component not scaled or not yet measured.
  bool Range(int c, float& min, float& max) const;
  bool IsEmpty() const { return components.empty(); }

private:
  struct Component
  {
    int index;
    float min;
    float max;
    bool measured;
  };
  const Component* Find(int c) const;

  std::vector<Component> components;
};

#endif

#ifndef SHOALMARK_DATA_COMPONENTNAMES_H
#define SHOALMARK_DATA_COMPONENTNAMES_H

#include <string>

class vtkAbstractArray;

// Names of a data set's components, held on the array itself
// (vtkAbstractArray component names); a component without a name is shown
// by its index alone.
class ComponentNames
{
public:
  // "3 alcohol" for component 3 named "alcohol", "3" without a name (also
  // for a null array or a component the array does not have).
  static std::string Label(vtkAbstractArray* array, int component);
  // The name alone, empty without one.
  static std::string Name(vtkAbstractArray* array, int component);
  // True when at least one component carries a non-empty name.
  static bool HasNames(vtkAbstractArray* array);
};

#endif

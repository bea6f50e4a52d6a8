#ifndef SHOALMARK_GUI_AUTOMAPPING_H
#define SHOALMARK_GUI_AUTOMAPPING_H

#include <string>
#include <utility>
#include <vector>

class vtkFloatArray;

// Proposes a mapping from data components to glyph parameters without user
// input: the components of largest variance drive the parameters ranked first.
class AutoMapping
{
public:
  struct Assignment
  {
    int component;
    int parameter;
    float variance;
  };

  // Fish parameter numbers, read from the end: the last entry gets the
  // component of largest variance, so the colour (12, 13, 14) comes first.
  static const int mappingFunction[17];

  // (sample variance, component) for every component of `data`, in single
  // precision, ascending by variance and, among equal variances, by component.
  // With fewer than two tuples every variance counts as 0 (all tied).
  static std::vector<std::pair<float, int>> SortedVariances(vtkFloatArray* data);

  // One assignment per mapped parameter, in ranking order: min(components, 17) entries.
  static std::vector<Assignment> Propose(vtkFloatArray* data);
  // The same for fish that show every component scaled to [0, 1] by its own
  // minimum and maximum (display scaling): the variances are those of the
  // scaled values, so a component's units do not decide its rank.
  static std::vector<Assignment> ProposeScaled(vtkFloatArray* data);

  // The console line of one assignment, the component by its label:
  // " row: 3 alcohol variance: 0.25 parameter: 13".
  static std::string Describe(vtkFloatArray* data, const Assignment& a);
};

#endif

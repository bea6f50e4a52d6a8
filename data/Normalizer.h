#ifndef SHOALMARK_DATA_NORMALIZER_H
#define SHOALMARK_DATA_NORMALIZER_H

#include <vector>

class vtkFloatArray;

// Maps chosen values of a data set into [min_val, max_val], or standardises
// them. Each copy records the step that made it (DataTransform), after the
// steps its source was made by, and keeps the source's missing-values mark;
// missing values (NaN) take no part in any minimum, maximum, mean or
// deviation and stay missing. Each routine fills
// the empty destination with the source's shape and component names; values
// outside the chosen columns are copied unchanged. Column ranges are inclusive; a range with
// start_idx > end_idx normalises nothing. Indices must lie within 0..d-1.
//
// The minimum and maximum are those of the chosen values (they start at
// +infinity and -infinity and are replaced only by strictly smaller or
// larger values; NaN never replaces them). A value equal to the minimum
// becomes min_val, every other one max_val * (v - min) / (max - min).
class Normalizer
{
public:
  // Minimum and maximum per tuple over its columns in the range; prints two
  // lines per value it scales.
  static void byTuple(vtkFloatArray* data, vtkFloatArray* normData, int start_idx, int end_idx,
    float min_val, float max_val);
  // Minimum and maximum over column idx of all tuples.
  static void oneElement(
    vtkFloatArray* data, vtkFloatArray* normData, int idx, float min_val, float max_val);
  // Minimum and maximum per column in the range, over all tuples.
  static void allElements(vtkFloatArray* data, vtkFloatArray* normData, int start_idx,
    int end_idx, float min_val, float max_val);
  // One minimum and maximum over every value in the range; prints the bounds
  // and the values found.
  static void normAll(vtkFloatArray* data, vtkFloatArray* normData, int start_idx, int end_idx,
    float min_val, float max_val);

  // The same three with the minimum and maximum found over every tuple of
  // the arrays in `ranges` (for instance a map and the data it was trained
  // on, so that both take one transform) and applied to `data`. With
  // `ranges` holding `data` alone they give what the routines above give.
  // Columns an array of `ranges` lacks take nothing from it; a column no
  // array of `ranges` holds a number in keeps its values.
  static void oneElementFrom(const std::vector<vtkFloatArray*>& ranges, vtkFloatArray* data,
    vtkFloatArray* normData, int idx, float min_val, float max_val);
  static void allElementsFrom(const std::vector<vtkFloatArray*>& ranges, vtkFloatArray* data,
    vtkFloatArray* normData, int start_idx, int end_idx, float min_val, float max_val);
  // Prints the same four lines as normAll.
  static void normAllFrom(const std::vector<vtkFloatArray*>& ranges, vtkFloatArray* data,
    vtkFloatArray* normData, int start_idx, int end_idx, float min_val, float max_val);

  // Standardises each column in the range to mean 0 and standard deviation
  // 1 (n - 1 in the divisor, as R's scale(); see DataTransform): (v - mean) /
  // deviation in double precision, rounded to float once. Missing values
  // take no part and stay missing.
  static void standardize(vtkFloatArray* data, vtkFloatArray* normData, int start_idx,
    int end_idx);
  // The same with the means and deviations of every tuple of the arrays in
  // `statistics` ("Use the statistics of"), applied to `data`.
  static void standardizeFrom(const std::vector<vtkFloatArray*>& statistics,
    vtkFloatArray* data, vtkFloatArray* normData, int start_idx, int end_idx);
};

#endif

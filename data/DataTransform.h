#ifndef SHOALMARK_DATA_DATATRANSFORM_H
#define SHOALMARK_DATA_DATATRANSFORM_H

#include <stdexcept>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class vtkAbstractArray;
class vtkFloatArray;
class vtkInformationStringKey;

// How a data set was made from raw values: the steps of normalising or
// standardising that led to it, each with its columns and per-component
// parameters, so that new data in the raw units can be brought into the same
// units (kohonen's predict rule: the training data's centre and scale applied
// to new data). A map trained on such a set carries the same steps, and the
// name of the set it was trained on.
//
// Kept on the array as its text (TEXT() in the array's vtkInformation, like
// component names), written in the companion "<file>.transform", in SOM_PAK
// files as comment lines and in sessions. The text:
//   ShoalMark transform 1
//   trained-on <name>                  (a map: the data set it was trained on)
//   step <method> <first> <last> [<min> <max>]
//   source <name>                      (the set the step was applied to)
//   statistics-of <name>               (sets the parameters came from, if others)
//   <a> <b>                            (one line per parameter pair)
//   end
// Methods: "standardize" (a = mean, b = standard deviation, per column),
// "min-max-columns" (a = minimum, b = maximum, per column), "min-max-column"
// (one column), "min-max-shared" (one pair for all columns), "min-max-tuple"
// (each tuple over its own columns: no pairs). Min-max steps give the target
// range: a value equal to the minimum becomes <min>, every other one
// <max> * (v - minimum) / (maximum - minimum), as the normaliser computes it.
// A column pair "inf -inf" is a column the step leaves as it is.
//
// The standard deviation divides by n - 1, as R's sd() and scale() do
// (scikit-learn's StandardScaler divides by n): a map made in R and its data
// agree. Missing values (NaN on a marked array) take no part and stay
// missing. A column whose present values are all equal, or that has fewer
// than two, has deviation 1 (its values only lose their mean), as
// scikit-learn keeps such columns finite, where R's scale() gives NaN.
class DataTransform
{
public:
  // The text cannot be read; what() names the line and the fault.
  class FormatException : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };

  enum class Method
  {
    Standardize,
    MinMaxColumns,
    MinMaxColumn,
    MinMaxShared,
    MinMaxTuple
  };

  struct Step
  {
    Method method = Method::Standardize;
    int first = 0;
    int last = -1;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    // Per column of [first, last] (one pair for MinMaxColumn and
    // MinMaxShared, none for MinMaxTuple).
    std::vector<double> a, b;
    std::string source;
    std::vector<std::string> statisticsOf;

    bool SameAs(const Step& other) const;
  };

  std::vector<Step> steps;
  // A map: the data set it was trained on; empty otherwise.
  std::string trainedOn;

  // Most columns a step may name, and most steps: bounds for the reader.
  static constexpr int maxColumns = 1 << 20;
  static constexpr int maxSteps = 1024;

  bool Changes() const { return !steps.empty(); }
  // The same steps with the same parameters (names aside).
  bool SameSteps(const DataTransform& other) const;
  // `other`'s steps begin with all of these.
  bool PrefixOf(const DataTransform& other) const;

  // "standardized", "normalized", "normalized and standardized" (by the
  // steps' methods in order); empty without steps.
  std::string Verb() const;

  std::string Text() const;
  // Throws FormatException; `text` of any size and bytes.
  static DataTransform Parse(const std::string& text);

  // A copy of `data` taken through every step (components the steps do not
  // name, or that `data` lacks, as they are); `fromStep` skips the first
  // steps. The copy keeps the component names, the missing-values mark and
  // records the transform.
  vtkSmartPointer<vtkFloatArray> Apply(vtkFloatArray* data, std::size_t fromStep = 0) const;
  // One step on `values` (tuples x width, in place).
  static void ApplyStep(const Step& step, float* values, long long tuples, int width);

  // The step that standardises columns [first, last] of `data` with the mean
  // and standard deviation of the present values of those columns over every
  // array of `statistics` (columns an array lacks take nothing from it; a
  // column none has a value in keeps its values, mean 0 and deviation 1).
  static Step FitStandardize(const std::vector<vtkFloatArray*>& statistics, int first, int last);

  // On arrays.
  static vtkInformationStringKey* TEXT();
  static bool Has(vtkAbstractArray* array);
  // The array's transform; none (no steps, nothing trained on) without one
  // or when its text does not read.
  static DataTransform Get(vtkAbstractArray* array);
  static void Set(vtkAbstractArray* array, const DataTransform& transform);
  static void Remove(vtkAbstractArray* array);
  // The array's transform with one more step (the array it was made from
  // keeps its own steps), for a set just made from `source`.
  static void Record(vtkFloatArray* made, vtkFloatArray* source, const Step& step);

  static const char* MethodName(Method method);
};

#endif

#include "data/Normalizer.h"

#include "data/DataTransform.h"
#include "data/MissingValues.h"

#include <vtkFloatArray.h>

#include <algorithm>
#include <iostream>
#include <limits>

namespace
{
// Any finite value replaces these: the range is that of the values alone.
constexpr float startMin = std::numeric_limits<float>::infinity();
constexpr float startMax = -std::numeric_limits<float>::infinity();
// Per-column minima and maxima live on the stack, this many columns at a time.
constexpr int columnBlock = 64;

// Borrowed pointers into the arrays' own storage, good only while those arrays live and are not
// resized; the value of tuple t, column c is at t * comps + c.
struct Shape
{
  const float* src;
  float* dst;
  vtkIdType tuples;
  int comps;
};

// Gives the destination the source's shape; every value is written afterwards.
Shape shapeLike(vtkFloatArray* data, vtkFloatArray* normData)
{
  Shape s;
  s.comps = data->GetNumberOfComponents();
  s.tuples = data->GetNumberOfTuples();
  normData->SetNumberOfComponents(s.comps);
  normData->SetNumberOfTuples(s.tuples);
  // A normalised copy still shows what its components are, which of its
  // values are missing and the steps its source was made by.
  normData->CopyComponentNames(data);
  MissingValues::Mark(normData, MissingValues::Marked(data));
  DataTransform made = DataTransform::Get(data);
  made.trainedOn.clear();
  DataTransform::Set(normData, made);
  s.src = s.tuples ? data->GetPointer(0) : nullptr;
  s.dst = s.tuples ? normData->GetPointer(0) : nullptr;
  return s;
}

// Strict comparisons: NaN never replaces either bound.
inline void widen(float v, float& lo, float& hi)
{
  if (v < lo)
  {
    lo = v;
  }
  if (v > hi)
  {
    hi = v;
  }
}

// The whole quotient at double precision, rounded to float once. It is
// computed even where a value equal to the minimum does not use it (and may
// divide by zero there), so the loops carry no branch.
inline float scale(float v, float lo, float hi, float min_val, float max_val)
{
  // With bounds 2 and 6 and a max_val of 1, the value 4 gives 1 * 2 / 4 = 0.5. NaN equals no bound
  // and stays NaN.
  const float q =
    static_cast<float>(double(max_val) * (double(v) - double(lo)) / (double(hi) - double(lo)));
  // A constant column has equal bounds, and this choice discards its 0 / 0 and gives min_val.
  return v == lo ? min_val : q;
}

// Copies the columns outside [first, last] of one tuple.
inline void copyRowOutside(const float* in, float* out, int first, int last, int comps)
{
  for (int c = 0; c < first; ++c)
  {
    out[c] = in[c];
  }
  for (int c = last + 1; c < comps; ++c)
  {
    out[c] = in[c];
  }
}

// Copies the columns outside [first, last] of every tuple.
void copyOutside(const Shape& s, int first, int last)
{
  if (first <= 0 && last >= s.comps - 1)
  {
    return;
  }
  for (vtkIdType t = 0; t < s.tuples; ++t)
  {
    copyRowOutside(s.src + t * s.comps, s.dst + t * s.comps, first, last, s.comps);
  }
}

void copyAll(const Shape& s)
{
  std::copy(s.src, s.src + s.tuples * s.comps, s.dst);
}

// Columns [first, last] share one minimum and maximum over all tuples.
void normaliseShared(const Shape& s, int first, int last, float lo, float hi, float min_val,
  float max_val)
{
  // When the range covers whole tuples the values are contiguous, so one flat loop does the work
  // and nothing is left to copy.
  if (first == 0 && last == s.comps - 1)
  {
    const vtkIdType count = s.tuples * s.comps;
    for (vtkIdType i = 0; i < count; ++i)
    {
      s.dst[i] = scale(s.src[i], lo, hi, min_val, max_val);
    }
    return;
  }
  for (vtkIdType t = 0; t < s.tuples; ++t)
  {
    const float* in = s.src + t * s.comps;
    float* out = s.dst + t * s.comps;
    copyRowOutside(in, out, first, last, s.comps);
    for (int c = first; c <= last; ++c)
    {
      out[c] = scale(in[c], lo, hi, min_val, max_val);
    }
  }
}

// The shape of an array whose values only decide the bounds.
Shape rangesOf(vtkFloatArray* array)
{
  Shape s;
  s.comps = array->GetNumberOfComponents();
  s.tuples = array->GetNumberOfTuples();
  s.src = s.tuples ? array->GetPointer(0) : nullptr;
  // There is no destination here, so this Shape may go to the finding helpers but not to those
  // that copy or scale.
  s.dst = nullptr;
  return s;
}

// The step a min-max routine took, recorded on the copy it made.
DataTransform::Step minMaxStep(DataTransform::Method method, int first, int last, float min_val,
  float max_val)
{
  DataTransform::Step step;
  step.method = method;
  step.first = first;
  step.last = last;
  step.minValue = min_val;
  step.maxValue = max_val;
  return step;
}

void addPair(DataTransform::Step& step, float lo, float hi)
{
  // A column without values keeps them: the pair says so.
  if (lo > hi)
  {
    lo = startMin;
    hi = startMax;
  }
  step.a.push_back(lo);
  step.b.push_back(hi);
}

// The names of the arrays whose values gave the parameters, when they are
// not the data alone.
std::vector<std::string> statisticsOf(const std::vector<vtkFloatArray*>& ranges, vtkFloatArray* data)
{
  std::vector<std::string> names;
  if (ranges.size() == 1 && ranges[0] == data)
  {
    return names;
  }
  for (vtkFloatArray* array : ranges)
  {
    names.push_back(array->GetName() ? array->GetName() : "");
  }
  return names;
}

void findShared(const Shape& s, int first, int last, float& lo, float& hi)
{
  if (first == 0 && last == s.comps - 1)
  {
    const vtkIdType count = s.tuples * s.comps;
    for (vtkIdType i = 0; i < count; ++i)
    {
      widen(s.src[i], lo, hi);
    }
    return;
  }
  for (vtkIdType t = 0; t < s.tuples; ++t)
  {
    const float* in = s.src + t * s.comps;
    for (int c = first; c <= last; ++c)
    {
      widen(in[c], lo, hi);
    }
  }
}

// findShared over every array of `ranges`, within the columns each one has.
void findSharedIn(const std::vector<vtkFloatArray*>& ranges, int first, int last, float& lo,
  float& hi)
{
  for (vtkFloatArray* array : ranges)
  {
    const Shape r = rangesOf(array);
    // An array with 3 columns asked for columns 1 to 5 contributes 1 and 2; one with a single
    // column is passed over. The bounds carry on from array to array.
    const int upTo = std::min(last, r.comps - 1);
    if (first <= upTo)
    {
      findShared(r, first, upTo, lo, hi);
    }
  }
}
}

void Normalizer::byTuple(vtkFloatArray* data, vtkFloatArray* normData, int start_idx,
  int end_idx, float min_val, float max_val)
{
  const Shape s = shapeLike(data, normData);
  if (start_idx > end_idx)
  {
    copyAll(s);
    return;
  }
  // A console that cannot take the lines (a failed std::cout) costs no formatting.
  const bool report = std::cout.good();
  for (vtkIdType t = 0; t < s.tuples; ++t)
  {
    const float* in = s.src + t * s.comps;
    float* out = s.dst + t * s.comps;
    float lo = startMin;
    float hi = startMax;
    for (int c = start_idx; c <= end_idx; ++c)
    {
      widen(in[c], lo, hi);
    }
    copyRowOutside(in, out, start_idx, end_idx, s.comps);
    for (int c = start_idx; c <= end_idx; ++c)
    {
      const float v = in[c];
      if (v == lo)
      {
        out[c] = min_val;
        continue;
      }
      // Single precision at every step.
      const float offset = v - lo;
      const float ratio = offset / (hi - lo);
      const float value = max_val * ratio;
      out[c] = value;
      if (report)
      {
        std::cout << "orig value: " << v << '\n'
                  << "new value: min = " << lo << ", max = " << hi << ", newval = " << value
                  << '\n';
      }
    }
  }
  if (report)
  {
    std::cout.flush();
  }
  DataTransform::Record(normData, data,
    minMaxStep(DataTransform::Method::MinMaxTuple, start_idx, end_idx, min_val, max_val));
}

void Normalizer::oneElement(
  vtkFloatArray* data, vtkFloatArray* normData, int idx, float min_val, float max_val)
{
  const Shape s = shapeLike(data, normData);
  float lo = startMin;
  float hi = startMax;
  findShared(s, idx, idx, lo, hi);
  normaliseShared(s, idx, idx, lo, hi, min_val, max_val);
  DataTransform::Step step =
    minMaxStep(DataTransform::Method::MinMaxColumn, idx, idx, min_val, max_val);
  addPair(step, lo, hi);
  DataTransform::Record(normData, data, step);
}

void Normalizer::allElements(vtkFloatArray* data, vtkFloatArray* normData, int start_idx,
  int end_idx, float min_val, float max_val)
{
  const Shape s = shapeLike(data, normData);
  if (start_idx > end_idx)
  {
    copyAll(s);
    return;
  }
  DataTransform::Step step =
    minMaxStep(DataTransform::Method::MinMaxColumns, start_idx, end_idx, min_val, max_val);
  // Ranges wider than one block write the columns outside the range in a pass of their own.
  const bool oneBlock = end_idx - start_idx < columnBlock;
  if (!oneBlock)
  {
    copyOutside(s, start_idx, end_idx);
  }
  for (int first = start_idx; first <= end_idx; first += columnBlock)
  {
    const int last = std::min(end_idx, first + columnBlock - 1);
    const int width = last - first + 1;
    float lo[columnBlock];
    float hi[columnBlock];
    std::fill(lo, lo + width, startMin);
    std::fill(hi, hi + width, startMax);
    for (vtkIdType t = 0; t < s.tuples; ++t)
    {
      const float* in = s.src + t * s.comps + first;
      for (int j = 0; j < width; ++j)
      {
        widen(in[j], lo[j], hi[j]);
      }
    }
    for (int j = 0; j < width; ++j)
    {
      addPair(step, lo[j], hi[j]);
    }
    for (vtkIdType t = 0; t < s.tuples; ++t)
    {
      const float* in = s.src + t * s.comps;
      float* out = s.dst + t * s.comps;
      if (oneBlock)
      {
        copyRowOutside(in, out, first, last, s.comps);
      }
      for (int j = 0; j < width; ++j)
      {
        out[first + j] = scale(in[first + j], lo[j], hi[j], min_val, max_val);
      }
    }
  }
  DataTransform::Record(normData, data, step);
}

void Normalizer::normAll(vtkFloatArray* data, vtkFloatArray* normData, int start_idx,
  int end_idx, float min_val, float max_val)
{
  const Shape s = shapeLike(data, normData);
  float lo = startMin;
  float hi = startMax;
  findShared(s, start_idx, end_idx, lo, hi);
  std::cout << "min_val: " << min_val << std::endl;
  std::cout << "max_val: " << max_val << std::endl;
  std::cout << "min: " << lo << std::endl;
  std::cout << "max: " << hi << std::endl;
  if (start_idx > end_idx)
  {
    copyAll(s);
    return;
  }
  normaliseShared(s, start_idx, end_idx, lo, hi, min_val, max_val);
  DataTransform::Step step =
    minMaxStep(DataTransform::Method::MinMaxShared, start_idx, end_idx, min_val, max_val);
  addPair(step, lo, hi);
  DataTransform::Record(normData, data, step);
}

void Normalizer::oneElementFrom(const std::vector<vtkFloatArray*>& ranges, vtkFloatArray* data,
  vtkFloatArray* normData, int idx, float min_val, float max_val)
{
  const Shape s = shapeLike(data, normData);
  float lo = startMin;
  float hi = startMax;
  findSharedIn(ranges, idx, idx, lo, hi);
  // No array of `ranges` has a value there: nothing to scale by.
  if (lo > hi)
  {
    copyAll(s);
    return;
  }
  normaliseShared(s, idx, idx, lo, hi, min_val, max_val);
  DataTransform::Step step =
    minMaxStep(DataTransform::Method::MinMaxColumn, idx, idx, min_val, max_val);
  addPair(step, lo, hi);
  step.statisticsOf = statisticsOf(ranges, data);
  DataTransform::Record(normData, data, step);
}

void Normalizer::allElementsFrom(const std::vector<vtkFloatArray*>& ranges, vtkFloatArray* data,
  vtkFloatArray* normData, int start_idx, int end_idx, float min_val, float max_val)
{
  const Shape s = shapeLike(data, normData);
  if (start_idx > end_idx)
  {
    copyAll(s);
    return;
  }
  copyOutside(s, start_idx, end_idx);
  std::vector<float> lo(static_cast<size_t>(end_idx - start_idx + 1), startMin);
  std::vector<float> hi(lo.size(), startMax);
  for (vtkFloatArray* array : ranges)
  {
    const Shape r = rangesOf(array);
    const int upTo = std::min(end_idx, r.comps - 1);
    for (vtkIdType t = 0; t < r.tuples; ++t)
    {
      const float* in = r.src + t * r.comps;
      for (int c = start_idx; c <= upTo; ++c)
      {
        widen(in[c], lo[c - start_idx], hi[c - start_idx]);
      }
    }
  }
  for (vtkIdType t = 0; t < s.tuples; ++t)
  {
    const float* in = s.src + t * s.comps;
    float* out = s.dst + t * s.comps;
    for (int c = start_idx; c <= end_idx; ++c)
    {
      const float l = lo[c - start_idx];
      const float h = hi[c - start_idx];
      // A column no array of `ranges` has a value in keeps its values.
      out[c] = l > h ? in[c] : scale(in[c], l, h, min_val, max_val);
    }
  }
  DataTransform::Step step =
    minMaxStep(DataTransform::Method::MinMaxColumns, start_idx, end_idx, min_val, max_val);
  for (size_t j = 0; j < lo.size(); ++j)
  {
    addPair(step, lo[j], hi[j]);
  }
  step.statisticsOf = statisticsOf(ranges, data);
  DataTransform::Record(normData, data, step);
}

void Normalizer::normAllFrom(const std::vector<vtkFloatArray*>& ranges, vtkFloatArray* data,
  vtkFloatArray* normData, int start_idx, int end_idx, float min_val, float max_val)
{
  const Shape s = shapeLike(data, normData);
  float lo = startMin;
  float hi = startMax;
  if (start_idx <= end_idx)
  {
    findSharedIn(ranges, start_idx, end_idx, lo, hi);
  }
  std::cout << "min_val: " << min_val << std::endl;
  std::cout << "max_val: " << max_val << std::endl;
  std::cout << "min: " << lo << std::endl;
  std::cout << "max: " << hi << std::endl;
  if (start_idx > end_idx || lo > hi)
  {
    copyAll(s);
    return;
  }
  normaliseShared(s, start_idx, end_idx, lo, hi, min_val, max_val);
  DataTransform::Step step =
    minMaxStep(DataTransform::Method::MinMaxShared, start_idx, end_idx, min_val, max_val);
  addPair(step, lo, hi);
  step.statisticsOf = statisticsOf(ranges, data);
  DataTransform::Record(normData, data, step);
}

void Normalizer::standardize(vtkFloatArray* data, vtkFloatArray* normData, int start_idx,
  int end_idx)
{
  standardizeFrom({ data }, data, normData, start_idx, end_idx);
}

void Normalizer::standardizeFrom(const std::vector<vtkFloatArray*>& statistics,
  vtkFloatArray* data, vtkFloatArray* normData, int start_idx, int end_idx)
{
  const Shape s = shapeLike(data, normData);
  copyAll(s);
  if (start_idx > end_idx)
  {
    return;
  }
  DataTransform::Step step = DataTransform::FitStandardize(statistics, start_idx, end_idx);
  DataTransform::ApplyStep(step, s.dst, s.tuples, s.comps);
  step.statisticsOf = statisticsOf(statistics, data);
  DataTransform::Record(normData, data, step);
}

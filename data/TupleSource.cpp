/*
 * Hands out a span of an array's tuples as pointers into its own memory, a run at a time. A
 * position moves forward with each run until the span is used up, and a rewind starts the next
 * pass.
 */
#include "data/TupleSource.h"

#include "data/MissingValues.h"

#include <algorithm>

#include <vtkFloatArray.h>

ArrayTupleSource::ArrayTupleSource(vtkFloatArray* array, long long run)
    : ArrayTupleSource(array, 0, array->GetNumberOfTuples(), run)
{
}

// A run is at least 1, since Next returning 0 means the end.
ArrayTupleSource::ArrayTupleSource(vtkFloatArray* array, long long first, long long count,
                                   long long run)
    : array(array), first(first), count(count), run(std::max<long long>(1, run))
{
}

int ArrayTupleSource::Components() const
{
  return array->GetNumberOfComponents();
}

long long ArrayTupleSource::Tuples() const
{
  return count;
}

bool ArrayTupleSource::HoldsMissing() const
{
  return MissingValues::Marked(array);
}

std::vector<std::string> ArrayTupleSource::ComponentNames() const
{
  std::vector<std::string> names;
  if (array->HasAComponentName())
    for (int c = 0; c < array->GetNumberOfComponents(); ++c) {
      const char* name = array->GetComponentName(c);
      names.push_back(name ? name : "");
    }
  return names;
}

long long ArrayTupleSource::Next(const float*& tuples)
{
  // Ten tuples in runs of 4 come as 4, 4, 2, then 0, which leaves `tuples` untouched.
  const long long count = std::min(run, Tuples() - at);
  if (count <= 0)
    return 0;
  tuples = array->GetPointer((first + at) * array->GetNumberOfComponents());
  at += count;
  return count;
}

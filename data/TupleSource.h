#ifndef SHOALMARK_DATA_TUPLESOURCE_H
#define SHOALMARK_DATA_TUPLESOURCE_H

#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class vtkFloatArray;

// The tuples a training or a winner scan reads, run after run, as often as
// it needs: a data set in memory, a file streamed in chunks, or one rank's
// share of a file. Tuple k of the source is tuple FirstTuple() + k of the
// whole data.
class TupleSource
{
public:
  virtual ~TupleSource() = default;

  virtual int Components() const = 0;
  virtual long long Tuples() const = 0;
  virtual long long FirstTuple() const { return 0; }
  // NaN components are missing values (MissingValues).
  virtual bool HoldsMissing() const = 0;
  // The whole data's component names (may be empty).
  virtual std::vector<std::string> ComponentNames() const { return {}; }

  // Starts a pass over the tuples.
  virtual void Rewind() = 0;
  // The next run of tuples, Components() values each, or 0 after the last;
  // `tuples` stays valid until the next call.
  virtual long long Next(const float*& tuples) = 0;
};

// A data set in memory (or the tuples [first, first + count) of it, as one
// rank's share), handed out in runs without copying.
class ArrayTupleSource : public TupleSource
{
public:
  explicit ArrayTupleSource(vtkFloatArray* array, long long run = 1 << 20);
  ArrayTupleSource(vtkFloatArray* array, long long first, long long count, long long run);

  int Components() const override;
  long long Tuples() const override;
  long long FirstTuple() const override { return first; }
  bool HoldsMissing() const override;
  std::vector<std::string> ComponentNames() const override;
  void Rewind() override { at = 0; }
  long long Next(const float*& tuples) override;

private:
  vtkSmartPointer<vtkFloatArray> array;
  long long first;
  long long count;
  long long run;
  long long at = 0;
};

#endif

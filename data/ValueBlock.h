#ifndef SHOALMARK_DATA_VALUEBLOCK_H
#define SHOALMARK_DATA_VALUEBLOCK_H

class vtkFloatArray;

// The values a reader decodes, in one block that grows by realloc (which
// moves large blocks by remapping pages instead of copying) and is handed to
// a float array without a copy.
class ValueBlock
{
public:
  ValueBlock() = default;
  ~ValueBlock();
  ValueBlock(const ValueBlock&) = delete;
  ValueBlock& operator=(const ValueBlock&) = delete;

  // Room for `count` values in all; throws std::bad_alloc.
  void Reserve(long long count);
  void Append(float v)
  {
    Room(1)[0] = v;
    Added(1);
  }
  // Space for at least `count` more values (more when the block is already
  // larger); fill it, then say how many with Added.
  float* Room(long long count)
  {
    if (capacity - size < count)
      Grow(count);
    return values + size;
  }
  void Added(long long count) { size += count; }
  long long Free() const { return capacity - size; }
  long long Size() const { return size; }
  const float* Data() const { return values; }
  // Empty again, keeping the memory for the next values.
  void Clear() { size = 0; }

  // The array takes the values (and frees them); the block is empty after.
  // The array keeps its number of components; without values it is emptied.
  void HandTo(vtkFloatArray* array);

private:
  void Grow(long long more);
  void Resize(long long count);

  float* values = nullptr;
  long long size = 0;
  long long capacity = 0;
};

#endif

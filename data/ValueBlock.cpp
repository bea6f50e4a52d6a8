/*
 * Manages a malloc-family buffer of floats that grows by reallocation and finally passes to a VTK
 * array, which then frees it.
 */
#include "data/ValueBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include <vtkFloatArray.h>

ValueBlock::~ValueBlock()
{
  std::free(values);
}

void ValueBlock::Reserve(long long count)
{
  if (count > capacity)
    Resize(count);
}

void ValueBlock::Grow(long long more)
{
  // Doubling keeps repeated appends cheap: at size 4000 and capacity 4096, a request for 200 gives
  // 8192.
  Resize(std::max(size + more, std::max<long long>(capacity * 2, 4096)));
}

void ValueBlock::Resize(long long count)
{
  void* larger = std::realloc(values, std::size_t(count) * sizeof(float));
  // A failed realloc leaves the old block intact and still owned here.
  if (!larger)
    throw std::bad_alloc();
  values = static_cast<float*>(larger);
  capacity = count;
#if defined(MADV_HUGEPAGE)
  // Large blocks fill faster with fewer, larger pages; only a hint.
  const std::size_t bytes = std::size_t(count) * sizeof(float);
  if (bytes >= (std::size_t(8) << 20)) {
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // The start rounds up and the end down, so the hint covers only whole pages inside the block.
    const std::uintptr_t from = (std::uintptr_t(values) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (std::uintptr_t(values) + bytes) & ~(page - 1);
    if (to > from)
      ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
#endif
}

void ValueBlock::HandTo(vtkFloatArray* array)
{
  if (size == 0) {
    const int components = array->GetNumberOfComponents();
    array->Initialize();
    array->SetNumberOfComponents(components);
    return;
  }
  // If shrinking fails, the larger block is still valid and is handed over as it is.
  if (capacity > size)
    if (void* shrunk = std::realloc(values, std::size_t(size) * sizeof(float)))
      values = static_cast<float*>(shrunk);
  array->SetArray(values, size, 0, vtkFloatArray::VTK_DATA_ARRAY_FREE);
  // Forgetting the pointer keeps the destructor from freeing the array's memory.
  values = nullptr;
  size = capacity = 0;
}

/*
 * Picks the instruction set for the numeric kernels. Sse2 is settled by the build target, while
 * the two wider paths also ask the processor. An override from the environment is tried before a
 * widest-first search, and Best keeps the answer for the rest of the process.
 */
#include "data/VectorPath.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace vector_path {

bool Supported(VectorPath path)
{
  switch (path) {
  case VectorPath::Plain:
    return true;
  case VectorPath::Sse2:
#if defined(__x86_64__)
    return true;
#else
    return false;
#endif
  case VectorPath::Avx2:
#if defined(__x86_64__)
    // Its scan adds some sums on the multipliers (see WinnerKernelBody.h).
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
  case VectorPath::Avx512:
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
  }
  return false;
}

namespace {
VectorPath Widest()
{
  // A name that matches no path, or a path this processor cannot run, falls through to the search
  // below instead of failing.
  if (const char* wanted = std::getenv("SHOALMARK_VECTOR_PATH"))
    for (VectorPath p : {VectorPath::Plain, VectorPath::Sse2, VectorPath::Avx2, VectorPath::Avx512})
      if (std::strcmp(wanted, Name(p)) == 0 && Supported(p))
        return p;
  for (VectorPath p : {VectorPath::Avx512, VectorPath::Avx2, VectorPath::Sse2})
    if (Supported(p))
      return p;
  return VectorPath::Plain;
}
} // namespace

VectorPath Best()
{
  // Initialised on the first call, so later changes to the environment have no effect.
  static const VectorPath chosen = Widest();
  return chosen;
}

const char* Name(VectorPath path)
{
  switch (path) {
  case VectorPath::Plain:
    return "plain";
  case VectorPath::Sse2:
    return "sse2";
  case VectorPath::Avx2:
    return "avx2";
  case VectorPath::Avx512:
    return "avx512";
  }
  return "plain";
}

} // namespace vector_path

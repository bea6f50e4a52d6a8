// The winner scan and training update for avx2 (built with its own target
// flags, see data/CMakeLists.txt).
#include <immintrin.h>

namespace {
// square x one + acc rounded once: the bits of acc + square, on the
// multipliers' pipes (WinnerKernelBody.h). The only fused operations here.
typedef float Float8 __attribute__((vector_size(32)));
typedef double Double4 __attribute__((vector_size(32)));
inline Float8 AddOnMultiplier(Float8 acc, Float8 square, Float8 one)
{
  return (Float8)_mm256_fmadd_ps((__m256)square, (__m256)one, (__m256)acc);
}
inline Double4 AddOnMultiplier(Double4 acc, Double4 square, Double4 one)
{
  return (Double4)_mm256_fmadd_pd((__m256d)square, (__m256d)one, (__m256d)acc);
}
} // namespace

#include "data/WinnerKernelBody.h"

SHOALMARK_WINNER_KERNEL_ENTRIES(winner_kernel_avx2, 8, 4)

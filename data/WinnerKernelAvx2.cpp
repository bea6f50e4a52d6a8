// The winner scan and training update for avx2 (built with its own target
// flags, see data/CMakeLists.txt).
#include <immintrin.h>

namespace {
// square x one + acc rounded once: the bits of acc + square, on the
// multipliers' pipes (WinnerKernelBody.h). The only fused operations here,
// for double sums: with float sums the scan of complete data gains 7 %, but
// that of data with missing values, bound by gathering each tuple's rows of
// nodes, nothing, and the training with missing values would fall further
// behind training on complete data (1.12 to 1.21 times its time when this
// was measured, before the node table was aligned to cache lines).
typedef double Double4 __attribute__((vector_size(32)));
inline Double4 AddOnMultiplier(Double4 acc, Double4 square, Double4 one)
{
  return (Double4)_mm256_fmadd_pd((__m256d)square, (__m256d)one, (__m256d)acc);
}
} // namespace

#include "data/WinnerKernelBody.h"

SHOALMARK_WINNER_KERNEL_ENTRIES(winner_kernel_avx2, 8, 4)

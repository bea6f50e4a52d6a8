// The winner scan and training update for avx512 (built with its own target
// flags, see data/CMakeLists.txt).
#include "data/WinnerKernelBody.h"

SHOALMARK_WINNER_KERNEL_ENTRIES(winner_kernel_avx512, 16, 8)

// The winner scan and training update for sse2 (built with its own target
// flags, see data/CMakeLists.txt).
#include "data/WinnerKernelBody.h"

SHOALMARK_WINNER_KERNEL_ENTRIES(winner_kernel_sse2, 4, 2)

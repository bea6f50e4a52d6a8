#ifndef SHOALMARK_DATA_WINNERKERNELENTRIES_H
#define SHOALMARK_DATA_WINNERKERNELENTRIES_H

#include "data/WinnerJob.h"

// The entry points of the files built per instruction set. Scan returns
// false when its scratch memory could not be had.
#define SHOALMARK_DECLARE_WINNER_KERNEL(space)                                                     \
  namespace space {                                                                                \
  int FloatGroup();                                                                                \
  int DoubleGroup();                                                                               \
  bool Scan(const WinnerJob<float>& job);                                                          \
  bool Scan(const WinnerJob<double>& job);                                                         \
  void Update(const UpdateJob& job);                                                               \
  }

SHOALMARK_DECLARE_WINNER_KERNEL(winner_kernel_sse2)
SHOALMARK_DECLARE_WINNER_KERNEL(winner_kernel_avx2)
SHOALMARK_DECLARE_WINNER_KERNEL(winner_kernel_avx512)

#undef SHOALMARK_DECLARE_WINNER_KERNEL

#endif

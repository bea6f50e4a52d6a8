#ifndef SHOALMARK_DATA_PARALLELLOOP_H
#define SHOALMARK_DATA_PARALLELLOOP_H

// Include before any Qt header: the TBB headers use the name Qt defines as "emit".
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <algorithm>

// The threads this process may run on at once: oneTBB's default concurrency,
// which follows the CPU affinity mask (taskset, a container's cpuset), not
// the machine's core count. An arena asked for more makes oneTBB warn on
// standard error and run with fewer anyway.
inline int AvailableThreads()
{
  return std::max(1, tbb::info::default_concurrency());
}

// The thread count of a parallel step: `requested` when positive (at most
// the threads available), one for a negative request, every available
// thread for 0.
inline int ThreadCount(int requested)
{
  if (requested < 0)
    return 1;
  const int available = AvailableThreads();
  return requested > 0 ? std::min(requested, available) : available;
}

// oneTBB is not built for ThreadSanitizer, which therefore does not see the
// hand-over of a parallel loop's work to the thread that waits for it. Under
// ThreadSanitizer every piece of parallel work acquires what was released
// before it and releases what it did, so that the happens-before edges of
// the loop are seen; elsewhere nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
namespace parallel_loop_detail {
inline char loopJoin;
}
inline void SeenAcquire()
{
  __tsan_acquire(&parallel_loop_detail::loopJoin);
}
inline void SeenRelease()
{
  __tsan_release(&parallel_loop_detail::loopJoin);
}
#else
inline void SeenAcquire() {}
inline void SeenRelease() {}
#endif

// tbb::parallel_for over [begin, end) in blocks of `grain`, body(i) per index.
template <class Index, class Body> void ParallelFor(Index begin, Index end, Index grain, Body body)
{
  SeenRelease();
  tbb::parallel_for(tbb::blocked_range<Index>(begin, end, grain),
                    [&](const tbb::blocked_range<Index>& r) {
                      SeenAcquire();
                      for (Index i = r.begin(); i != r.end(); ++i)
                        body(i);
                      SeenRelease();
                    });
  SeenAcquire();
}

#endif

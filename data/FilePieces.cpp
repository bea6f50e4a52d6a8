/*
 * Cuts a byte range into stretches and shifts their ends to boundary bytes, so that neighbouring
 * pieces meet without gap or overlap. Read parses and takes the first piece on the calling thread,
 * then runs a pipeline: slots are numbered in order, parsed in parallel, taken one at a time in
 * file order and placed in parallel. A slot carries one piece through and then waits in an idle
 * list for another. Once a piece cannot be taken, a shared flag stops further reading and Read
 * returns the end of the last one taken.
 */
#include "data/FilePieces.h"

#include "data/ParallelLoop.h"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <unistd.h>

namespace {
using Boundary = FilePieces::Boundary;

bool isBoundary(char c, Boundary boundary)
{
  switch (boundary) {
  case Boundary::LineFeed:
    return c == '\n';
  case Boundary::LineEnd:
    return c == '\n' || c == '\r';
  case Boundary::Blank:
    return c == ' ' || (c >= '\t' && c <= '\r');
  }
  return false;
}

// The first boundary byte in [p, e), or e.
const char* findBoundary(const char* p, const char* e, Boundary boundary)
{
  if (boundary == Boundary::LineFeed) {
    const void* found = std::memchr(p, '\n', std::size_t(e - p));
    return found ? static_cast<const char*>(found) : e;
  }
  while (p < e && !isBoundary(*p, boundary))
    ++p;
  return p;
}

// Reads up to `bytes` at `offset`; fewer only at the end of the file or on
// an error (-1).
long long readAt(int fd, char* into, long long bytes, long long offset)
{
  // pread leaves the descriptor's own offset alone, so that many threads can read through one
  // `fd`. Short reads are continued, and an error after some bytes gives -1, not the count so far.
  long long done = 0;
  while (done < bytes) {
    const ssize_t got = ::pread(fd, into + done, std::size_t(bytes - done), off_t(offset + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return -1;
    if (got == 0)
      break;
    done += got;
  }
  return done;
}

// One piece in flight: its bytes, its range and its parser.
struct Slot
{
  enum class State
  {
    Parsed,
    Empty,   // no line starts in the piece: the next piece has it
    Stopped, // its last line runs on too far, or the file could not be read
    Skipped  // after a piece that stopped
  };

  std::unique_ptr<FilePieces::Piece> piece;
  std::unique_ptr<char, void (*)(void*)> bytes{nullptr, &std::free};
  long long capacity = 0;
  long long index = 0;
  long long begin = 0;
  long long end = 0;
  // The take stage sets this anew: from there on Parsed means taken, and anything else keeps the
  // piece from being placed.
  State state = State::Empty;

  // Room for `size` bytes, keeping those there; grown in place where the
  // allocator can (large blocks are remapped, not copied).
  char* Room(long long size)
  {
    if (size > capacity) {
      // On failure realloc leaves the old block alive and `bytes` still owns it. On success it has
      // already dealt with the old block, so release must come before reset, which would otherwise
      // free it a second time.
      char* grown = static_cast<char*>(std::realloc(bytes.get(), std::size_t(size)));
      if (!grown)
        throw std::bad_alloc();
      bytes.release();
      bytes.reset(grown);
      capacity = size;
    }
    return bytes.get();
  }
};

// Reads piece `slot->index` and parses it.
void readPiece(Slot& slot, int fd, long long from, long long to, Boundary boundary,
               const FilePieces::Split& split, long long pieceBytes)
{
  const long long start = from + slot.index * pieceBytes;
  const long long stop = std::min(to, start + pieceBytes);
  // Past the piece's end: enough to find the end of its last line, mostly.
  const long long window = std::clamp<long long>(pieceBytes / 4, 256, 64 << 10);
  slot.begin = start;
  if (slot.index > 0) {
    // A line begins after the first boundary at or after the byte before
    // the piece; looked for 4 KiB at a time, so that a piece without one
    // holds no more.
    long long at = start - 1;
    for (;;) {
      // A boundary at stop - 1 would start a line at `stop`, which the next piece finds, since its
      // own search begins at that same byte. So no line starts in this piece.
      if (at >= stop - 1) {
        slot.state = Slot::State::Empty;
        return;
      }
      const long long size = std::min<long long>(4 << 10, stop - 1 - at);
      char* text = slot.Room(size);
      if (readAt(fd, text, size, at) != size) {
        slot.state = Slot::State::Stopped;
        return;
      }
      const char* b = findBoundary(text, text + size, boundary);
      if (b < text + size) {
        slot.begin = at + (b - text) + 1;
        break;
      }
      at += size;
    }
  }
  // Reads again from the line's start, over the bytes used for the search, so that `text` begins
  // exactly at slot.begin and file offsets turn into indexes by subtracting it.
  long long last = std::min(to, stop + window);
  char* text = slot.Room(last - slot.begin);
  if (readAt(fd, text, last - slot.begin, slot.begin) != last - slot.begin) {
    slot.state = Slot::State::Stopped;
    return;
  }
  if (stop == to) {
    slot.end = to;
  } else {
    // The search begins at the piece's last byte, the very byte from which the next piece looks
    // for its start, so both find the same boundary. With pieces of 10 bytes and a line feed at
    // offset 12, the first piece searches from 9 and ends at 13, and the second searches from 9
    // and begins at 13.
    long long searched = std::max(slot.begin, stop - 1);
    for (;;) {
      const char* e =
          findBoundary(text + (searched - slot.begin), text + (last - slot.begin), boundary);
      if (e < text + (last - slot.begin)) {
        slot.end = slot.begin + (e - text) + 1;
        break;
      }
      if (last == to) {
        slot.end = to;
        break;
      }
      // Each round about doubles the text, and the limit is tested only between rounds. With
      // pieces of 256 KiB starting on a line, the text reaches 64, 384 and then 1024 KiB past the
      // piece's end, where the default lineBytes of 1 MiB stops it.
      if (last - stop >= split.lineBytes) {
        slot.state = Slot::State::Stopped;
        return;
      }
      const long long more = std::min(to, last + std::max(window, last - slot.begin));
      // Room may move the block, so `text` is taken anew and positions are kept as file offsets.
      text = slot.Room(more - slot.begin);
      if (readAt(fd, text + (last - slot.begin), more - last, last) != more - last) {
        slot.state = Slot::State::Stopped;
        return;
      }
      searched = last;
      last = more;
    }
  }
  slot.state = Slot::State::Parsed;
  slot.piece->Parse(text, text + (slot.end - slot.begin));
}
} // namespace

bool FilePieces::Splits(const Split& split, long long bytes)
{
  return bytes > 0 && bytes >= split.smallBytes && split.pieceBytes > 0 &&
         ThreadCount(split.threads) > 1;
}

long long FilePieces::Start(int fd, long long at, long long from, long long to, Boundary boundary)
{
  if (at <= from)
    return from;
  std::vector<char> text(1 << 16);
  // Searching from at - 1 keeps `at` itself when the byte before it is a boundary: for `at` 100, a
  // line feed at 99 gives 100 and a first one at 104 gives 105.
  for (long long offset = at - 1; offset < to;) {
    const long long want = std::min<long long>(static_cast<long long>(text.size()), to - offset);
    const long long got = readAt(fd, text.data(), want, offset);
    if (got <= 0)
      break;
    const char* b = findBoundary(text.data(), text.data() + got, boundary);
    if (b < text.data() + got)
      return offset + (b - text.data()) + 1;
    offset += got;
  }
  return to;
}

long long FilePieces::Read(int fd, long long from, long long to, Boundary boundary,
                           const Split& split, const std::function<std::unique_ptr<Piece>()>& make,
                           const std::function<bool(Piece&, long long, long long)>& take)
{
  if (to <= from)
    return from;
  const int threads = ThreadCount(split.threads);
  const long long pieceBytes = std::max<long long>(1, split.pieceBytes);
  const long long pieces = (to - from + pieceBytes - 1) / pieceBytes;
  // A few pieces more than threads, so that a slow piece keeps no thread idle.
  const std::size_t inFlight = std::size_t(threads + std::max(2, threads / 2));

  // Slots are held by pointer so that growing the vector does not move one that another thread is
  // using. Once the pipeline runs, only its serial first stage adds to the vector, so it needs no
  // lock; `idle` is also filled by the parallel last stage and does.
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> idle;
  std::mutex idleLock;
  std::atomic<bool> stopping{false};
  long long next = 0;
  long long resume = from;
  bool stopped = false;

  // The first piece on this thread: a file whose first piece does not read
  // (not the format, one endless line) starts no threads.
  {
    slots.push_back(std::make_unique<Slot>());
    Slot& first = *slots.back();
    first.piece = make();
    first.index = next++;
    readPiece(first, fd, from, to, boundary, split, pieceBytes);
    if (first.state != Slot::State::Parsed || !take(*first.piece, first.begin, first.end))
      return from;
    first.piece->Place();
    resume = first.end;
    if (next >= pieces)
      return to;
    idle.push_back(&first);
  }

  tbb::task_arena arena(threads);
  arena.execute([&] {
    SeenRelease();
    // The token limit bounds the memory: 8 threads give 12 pieces in flight. An exception from a
    // stage, such as bad_alloc from Room, ends the pipeline and comes out of Read.
    tbb::parallel_pipeline(
        inFlight,
        tbb::make_filter<void, Slot*>(tbb::filter_mode::serial_in_order,
                                      [&](tbb::flow_control& control) -> Slot* {
                                        SeenAcquire();
                                        if (next >= pieces || stopping.load()) {
                                          control.stop();
                                          SeenRelease();
                                          return nullptr;
                                        }
                                        Slot* slot = nullptr;
                                        {
                                          std::lock_guard<std::mutex> hold(idleLock);
                                          if (!idle.empty()) {
                                            slot = idle.back();
                                            idle.pop_back();
                                          }
                                        }
                                        // A slot is made only when all others are in use, so there
                                        // are no more slots than pieces in flight. `make` runs
                                        // here, in a serial stage, and so is not called by two
                                        // threads at once.
                                        if (!slot) {
                                          slots.push_back(std::make_unique<Slot>());
                                          slot = slots.back().get();
                                          slot->piece = make();
                                        }
                                        slot->index = next++;
                                        SeenRelease();
                                        return slot;
                                      }) &
            tbb::make_filter<Slot*, Slot*>(tbb::filter_mode::parallel,
                                           [&](Slot* slot) -> Slot* {
                                             SeenAcquire();
                                             if (stopping.load())
                                               slot->state = Slot::State::Skipped;
                                             else
                                               readPiece(*slot, fd, from, to, boundary, split,
                                                         pieceBytes);
                                             SeenRelease();
                                             return slot;
                                           }) &
            tbb::make_filter<Slot*, Slot*>(tbb::filter_mode::serial_in_order,
                                           [&](Slot* slot) -> Slot* {
                                             SeenAcquire();
                                             bool taken = false;
                                             if (!stopped) {
                                               // An Empty piece neither stops the reading nor moves
                                               // `resume`: the line running through it belongs to
                                               // an earlier piece, whose end already reaches the
                                               // end of this one or further.
                                               if (slot->state == Slot::State::Parsed) {
                                                 taken = take(*slot->piece, slot->begin, slot->end);
                                                 if (taken)
                                                   resume = slot->end;
                                                 else
                                                   stopped = true;
                                               } else if (slot->state != Slot::State::Empty) {
                                                 stopped = true;
                                               }
                                               if (stopped)
                                                 stopping.store(true);
                                             }
                                             slot->state =
                                                 taken ? Slot::State::Parsed : Slot::State::Skipped;
                                             SeenRelease();
                                             return slot;
                                           }) &
            tbb::make_filter<Slot*, void>(tbb::filter_mode::parallel, [&](Slot* slot) {
              SeenAcquire();
              if (slot->state == Slot::State::Parsed)
                slot->piece->Place();
              {
                std::lock_guard<std::mutex> hold(idleLock);
                // The slot becomes idle only after Place, since a later Parse uses the same Piece
                // again while this one's values would still be needed.
                idle.push_back(slot);
              }
              SeenRelease();
            }));
    SeenAcquire();
  });
  return stopped ? resume : to;
}

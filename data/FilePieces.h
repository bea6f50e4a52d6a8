#ifndef SHOALMARK_DATA_FILEPIECES_H
#define SHOALMARK_DATA_FILEPIECES_H

#include <functional>
#include <memory>

// A stretch of a file read on every thread the process may use, in pieces
// that begin where a line does (or after any blank, for a format whose
// values any blank separates): each piece is read and parsed on its own
// thread and handed on in file order. A reader parses what it can of each
// piece, takes the parsed pieces in file order (deciding where their values
// go) while their values are put there on every thread, and stops at the
// first piece it cannot take (a value at fault, a
// quoted field open over the piece's end, too many values); it then reads
// on from that piece's start as it reads a whole file on one thread, so that
// values, refusals and their messages stay those of one thread.
//
// Memory: the pieces in flight (a few per thread) and what their parsers
// hold; a line running further than `lineBytes` past a piece's end stops
// the pieces there instead of being read whole.
class FilePieces
{
public:
  // What a piece may begin after.
  enum class Boundary
  {
    LineFeed, // '\n'
    LineEnd,  // '\n' or '\r' (text whose lines end in CR alone)
    Blank     // any white space of the classic locale
  };

  struct Split
  {
    // Threads to read with: 0 for all the process may use, 1 (or a
    // negative count) for one, which reads no pieces at all.
    int threads = 0;
    // Stretches shorter than this are read on one thread: starting the
    // threads would take longer than they save.
    long long smallBytes = 2 << 20;
    long long pieceBytes = 256 << 10;
    // How far past its end a piece looks for the end of its last line.
    long long lineBytes = 1 << 20;
  };

  // Parses the bytes of a piece; one per piece in flight, used again for
  // later pieces.
  class Piece
  {
  public:
    virtual ~Piece() = default;
    // Called on any thread; the bytes may be changed in place.
    virtual void Parse(char* begin, char* end) = 0;
    // Called on any thread once `take` has taken the piece, before the piece
    // is used again and before Read returns: puts the values where `take`
    // said. Pieces taken later may be placed at the same time.
    virtual void Place() {}
  };

  // Whether a stretch of `bytes` is read in pieces.
  static bool Splits(const Split& split, long long bytes);

  // Reads [from, to) of the open file `fd` in pieces: `make` gives the
  // Piece objects, `take` receives each parsed piece in file order with its
  // byte range and returns false to stop there (memory that placed pieces
  // write to must stay where it is until Read returns). Returns where reading on
  // one thread continues: the end of the last piece taken (`to` when all
  // were, `from` when none was).
  static long long Read(int fd, long long from, long long to, Boundary boundary, const Split& split,
                        const std::function<std::unique_ptr<Piece>()>& make,
                        const std::function<bool(Piece&, long long begin, long long end)>& take);

  // Where a piece that should begin at `at` begins: `from` for `at` <=
  // `from`, else just after the first boundary byte at or after `at` - 1,
  // `to` when there is none.
  static long long Start(int fd, long long at, long long from, long long to, Boundary boundary);
};

#endif

#ifndef SHOALMARK_DATA_GZSTREAM_H
#define SHOALMARK_DATA_GZSTREAM_H

#include <istream>
#include <ostream>
#include <streambuf>

#include <zlib.h>

// A stream buffer over a zlib file handle. One buffer serves either reading
// or writing, never both. Reading also accepts uncompressed files: zlib
// passes them through unchanged.
class gzstreambuf : public std::streambuf
{
public:
  gzstreambuf();
  ~gzstreambuf() override;
  gzstreambuf(const gzstreambuf&) = delete;
  gzstreambuf& operator=(const gzstreambuf&) = delete;

  // Null when a file is already open, the mode asks for at-end, append or
  // input and output together, or zlib cannot open the file.
  gzstreambuf* open(const char* name, std::ios_base::openmode mode);
  // The same for an open descriptor; zlib closes the descriptor with the file.
  gzstreambuf* attach(int descriptor, std::ios_base::openmode mode);
  // Flushes, then closes; null when nothing was open or flushing or closing failed.
  gzstreambuf* close();
  int is_open() const { return opened; }

protected:
  int sync() override;
  int_type underflow() override;
  int_type overflow(int_type c = traits_type::eof()) override;

private:
  static constexpr int bufferSize = 303;
  static constexpr int putBackSize = 4;

  void resetAreas();
  bool flushBuffer();
  // Records the mode; its zlib mode string, or null for a mode that is refused.
  const char* acceptMode(std::ios_base::openmode mode);
  gzstreambuf* adopt(gzFile f);

  gzFile file;
  char buffer[bufferSize];
  char opened;
  std::ios_base::openmode mode;
};

// Owns the buffer; a failed open or close leaves the stream bad.
class gzstreambase : virtual public std::ios
{
public:
  gzstreambase();
  gzstreambase(const char* name, std::ios_base::openmode mode);
  ~gzstreambase() override;

  void open(const char* name, std::ios_base::openmode mode);
  void attach(int descriptor, std::ios_base::openmode mode);
  void close();
  gzstreambuf* rdbuf() { return &buf; }

protected:
  gzstreambuf buf;
};

class igzstream : public gzstreambase, public std::istream
{
public:
  igzstream();
  explicit igzstream(const char* name, std::ios_base::openmode mode = std::ios_base::in);

  gzstreambuf* rdbuf() { return gzstreambase::rdbuf(); }
  void open(const char* name, std::ios_base::openmode mode = std::ios_base::in)
  {
    gzstreambase::open(name, mode);
  }
};

class ogzstream : public gzstreambase, public std::ostream
{
public:
  ogzstream();
  explicit ogzstream(const char* name, std::ios_base::openmode mode = std::ios_base::out);

  gzstreambuf* rdbuf() { return gzstreambase::rdbuf(); }
  void open(const char* name, std::ios_base::openmode mode = std::ios_base::out)
  {
    gzstreambase::open(name, mode);
  }
};

#endif

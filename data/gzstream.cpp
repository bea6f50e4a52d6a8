#include "data/gzstream.h"

#include <cstring>

gzstreambuf::gzstreambuf()
  : file(nullptr)
  , opened(0)
  , mode(std::ios_base::openmode())
{
  resetAreas();
}

gzstreambuf::~gzstreambuf()
{
  close();
}

void gzstreambuf::resetAreas()
{
  setg(buffer + putBackSize, buffer + putBackSize, buffer + putBackSize);
  // One byte stays free behind the put area for the character overflow() receives.
  setp(buffer, buffer + (bufferSize - 1));
}

const char* gzstreambuf::acceptMode(std::ios_base::openmode open_mode)
{
  if (is_open())
  {
    return nullptr;
  }
  mode = open_mode;
  const bool in = (mode & std::ios_base::in) != 0;
  const bool out = (mode & std::ios_base::out) != 0;
  // zlib cannot seek to the end or append into a compressed stream, nor read and write at once.
  if ((mode & std::ios_base::ate) || (mode & std::ios_base::app) || (in && out))
  {
    return nullptr;
  }
  return in ? "rb" : out ? "wb" : nullptr;
}

gzstreambuf* gzstreambuf::adopt(gzFile f)
{
  if (!f)
  {
    return nullptr;
  }
  file = f;
  // A reopened buffer must not hand out what was left from the previous file.
  resetAreas();
  opened = 1;
  return this;
}

gzstreambuf* gzstreambuf::open(const char* name, std::ios_base::openmode open_mode)
{
  const char* fmode = acceptMode(open_mode);
  if (!fmode || !name)
  {
    return nullptr;
  }
  return adopt(gzopen(name, fmode));
}

gzstreambuf* gzstreambuf::attach(int descriptor, std::ios_base::openmode open_mode)
{
  const char* fmode = acceptMode(open_mode);
  if (!fmode || descriptor < 0)
  {
    return nullptr;
  }
  return adopt(gzdopen(descriptor, fmode));
}

gzstreambuf* gzstreambuf::close()
{
  if (!is_open())
  {
    return nullptr;
  }
  const bool flushed = sync() == 0;
  opened = 0;
  resetAreas();
  const int closed = gzclose(file);
  file = nullptr;
  // Output that could not be flushed is lost: report it like a failed close.
  return (flushed && closed == Z_OK) ? this : nullptr;
}

gzstreambuf::int_type gzstreambuf::underflow()
{
  if (gptr() && gptr() < egptr())
  {
    return traits_type::to_int_type(*gptr());
  }
  if (!(mode & std::ios_base::in) || !opened)
  {
    return traits_type::eof();
  }
  int keep = static_cast<int>(gptr() - eback());
  if (keep > putBackSize)
  {
    keep = putBackSize;
  }
  // The kept characters may overlap their new place after a short refill.
  std::memmove(buffer + (putBackSize - keep), gptr() - keep, static_cast<std::size_t>(keep));
  // The get area follows them at once: at the end of the file, too, what can
  // be put back is what was read last.
  setg(buffer + (putBackSize - keep), buffer + putBackSize, buffer + putBackSize);
  const int got = gzread(file, buffer + putBackSize, bufferSize - putBackSize);
  if (got <= 0)
  {
    return traits_type::eof();
  }
  setg(buffer + (putBackSize - keep), buffer + putBackSize, buffer + putBackSize + got);
  return traits_type::to_int_type(*gptr());
}

bool gzstreambuf::flushBuffer()
{
  const int pending = static_cast<int>(pptr() - pbase());
  if (pending > 0 && gzwrite(file, pbase(), static_cast<unsigned>(pending)) != pending)
  {
    return false;
  }
  pbump(-pending);
  return true;
}

gzstreambuf::int_type gzstreambuf::overflow(int_type c)
{
  if (!(mode & std::ios_base::out) || !opened)
  {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof()))
  {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  if (!flushBuffer())
  {
    return traits_type::eof();
  }
  return traits_type::not_eof(c);
}

int gzstreambuf::sync()
{
  if (pptr() && pptr() > pbase())
  {
    if (traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()))
    {
      return -1;
    }
  }
  return 0;
}

gzstreambase::gzstreambase()
{
  init(&buf);
}

gzstreambase::gzstreambase(const char* name, std::ios_base::openmode mode)
{
  init(&buf);
  open(name, mode);
}

gzstreambase::~gzstreambase()
{
  buf.close();
}

void gzstreambase::open(const char* name, std::ios_base::openmode mode)
{
  if (!buf.open(name, mode))
  {
    setstate(std::ios_base::badbit);
  }
}

void gzstreambase::attach(int descriptor, std::ios_base::openmode mode)
{
  if (!buf.attach(descriptor, mode))
  {
    setstate(std::ios_base::badbit);
  }
}

void gzstreambase::close()
{
  if (buf.is_open() && !buf.close())
  {
    setstate(std::ios_base::badbit);
  }
}

// The standard stream's constructor resets the state, so the file is opened
// only once every base is in place: a failed open then stays visible.
igzstream::igzstream()
  : std::istream(&buf)
{
}

igzstream::igzstream(const char* name, std::ios_base::openmode mode)
  : std::istream(&buf)
{
  open(name, mode);
}

ogzstream::ogzstream()
  : std::ostream(&buf)
{
}

ogzstream::ogzstream(const char* name, std::ios_base::openmode mode)
  : std::ostream(&buf)
{
  open(name, mode);
}

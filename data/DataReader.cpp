// The native data set format: three header lines, the integer header, then the values.
#include "data/DataReader.h"

#include "data/DSContainer.h"
#include "data/ReplacingFile.h"
#include "data/ValueBlock.h"

#include <vtkFloatArray.h>

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

const std::string DataReader::smformat = "ShoalMark 0.1";
const std::string DataReader::mlformat = "CDataset 0.1";

namespace
{
// Bytes read from the file at a time; a single token longer than this grows it.
constexpr std::size_t readChunk = 1 << 20;
// Largest dimension accepted for a data set without points: nothing in the
// file backs the memory an array needs per component.
constexpr int maxEmptyDimension = 1 << 20;
// Values reserved up front when the size of the input is not known.
constexpr long long unknownSizeReserve = 1 << 16;

inline bool isSpace(char c)
{
  // The classic "C" locale's white space, as skipped by operator>>.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

// Powers of ten exact in single precision.
constexpr float exactPowers[] = { 1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f,
  1e10f };

// Reads float values from a stream buffer through a bounded buffer, with the
// token rules of std::istream >> float in the classic locale: an optional sign,
// digits with at most one decimal point, then, once a digit has been seen, an
// optional exponent (e or E, an optional sign, digits). The token ends at the
// first character that cannot continue it; it is a number when it has a digit
// before the exponent and, if there is an exponent, a digit after it, and when
// its value does not overflow the float range (underflow gives zero or a
// subnormal, as strtof does).
class ValueScanner
{
public:
  explicit ValueScanner(std::streambuf* source)
    : sb(source)
    , cap(readChunk)
    , buf(new char[readChunk])
    , p(buf.get())
    , e(buf.get())
  {
  }

  // Extracts the next value; false where the stream extraction would fail.
  bool Next(float& value)
  {
    for (;;)
    {
      while (p < e && isSpace(*p))
      {
        ++p;
      }
      if (e - p >= fastWindow)
      {
        if (fastScan(value))
        {
          return true;
        }
        break;
      }
      if (p < e && atEnd)
      {
        break;
      }
      // Keep a window ahead of the token for the sixteen-byte path.
      if (!fill() && p == e)
      {
        return false;
      }
    }
    for (;;)
    {
      std::size_t length = 0;
      const Scan result = scan(p, e, atEnd, length, value);
      if (result != Scan::More)
      {
        p += length;
        return result == Scan::Number;
      }
      // The token runs into the end of what is buffered: fetch more and look again.
      fill();
    }
  }

  // Extracts up to `wanted` values into `out` and returns how many; fewer
  // only where an extraction failed.
  long long Read(float* out, long long wanted)
  {
    long long n = 0;
    while (n < wanted)
    {
      while (p < e && isSpace(*p))
      {
        ++p;
      }
      if ((e - p >= fastWindow && fastScan(out[n])) || Next(out[n]))
      {
        ++n;
      }
      else
      {
        break;
      }
    }
    return n;
  }

private:
  // Bytes that must follow the token start for fastScan.
  static constexpr std::ptrdiff_t fastWindow = 64;

  static std::uint64_t load8(const char* s)
  {
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    return w;
  }

  // The value of the first n (1..8) digit characters of w (little-endian).
  static std::uint64_t digitsValue(std::uint64_t w, unsigned n)
  {
    std::uint64_t v = w << (8 * (8 - n)); // the digits move up, zero bytes lead
    v = ((v & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return ((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  }

  // The common token "[sign]digits[.digits]" followed by white space, with at
  // most seven digits either side of the point, found with one 16-byte
  // comparison; the white space after it is skipped too. False (nothing
  // consumed) leaves the token to scan(). Needs fastWindow bytes after p.
  bool fastScan(float& value)
  {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i fromZero = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const unsigned digits = unsigned(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero)));
    const unsigned minus = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('-'))));
    const unsigned plus = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('+'))));
    const unsigned dots = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
    const __m128i fromTab = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
    const unsigned blanks = unsigned(_mm_movemask_epi8(_mm_or_si128(
      _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
      _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8('\r' - '\t')), fromTab))));

    // Signs come in any order in real data: no branches on them. The token's
    // end is found from the white space alone, which keeps the step from one
    // token to the next short; its content is checked beside that.
    const unsigned negative = minus & 1;
    const unsigned start = negative | (plus & 1);
    const unsigned end = start + unsigned(__builtin_ctz((blanks | 0x10000u) >> start));
    if (end >= 16)
    {
      return false;
    }
    const unsigned range = ((1u << end) - 1) & ~((1u << start) - 1);
    const unsigned dotBits = dots & range;
    if (((digits | dots) & range) != range || (dotBits & (dotBits - 1)) != 0)
    {
      return false; // exponents, several points, other characters
    }
    const unsigned point = dotBits != 0 ? unsigned(__builtin_ctz(dotBits)) : end;
    const unsigned n1 = point - start;
    const unsigned n2 = dotBits != 0 ? end - point - 1 : 0;
    if (n1 > 7 || n2 > 7 || n1 + n2 == 0)
    {
      return false;
    }
    std::uint64_t mantissa = n1 > 0 ? digitsValue(load8(p + start), n1) : 0;
    if (n2 > 0)
    {
      mantissa = mantissa * std::uint64_t(exactPowers[n2]) + digitsValue(load8(p + point + 1), n2);
    }
    if (mantissa > (std::uint64_t(1) << 24))
    {
      return false;
    }
    const unsigned following = ~blanks & (0xFFFFu << end);
    char* const next = p + (following != 0 ? unsigned(__builtin_ctz(following)) : 16u);
    // Both operands are exact floats, so one rounding gives the nearest float.
    const float magnitude = float(mantissa) / exactPowers[n2];
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits |= negative << 31;
    std::memcpy(&value, &bits, sizeof value);
    p = next;
    return true;
#else
    (void)value;
    return false;
#endif
  }

  enum class Scan
  {
    Number,
    NotANumber,
    More
  };

  bool fill()
  {
    if (atEnd)
    {
      return false;
    }
    const std::size_t kept = std::size_t(e - p);
    if (kept == cap)
    {
      // One token fills the whole buffer.
      std::unique_ptr<char[]> larger(new char[cap * 2]);
      std::memcpy(larger.get(), p, kept);
      buf = std::move(larger);
      cap *= 2;
    }
    else if (p != buf.get() && kept > 0)
    {
      std::memmove(buf.get(), p, kept);
    }
    p = buf.get();
    e = p + kept;
    const std::streamsize got = sb->sgetn(e, std::streamsize(cap - kept));
    if (got <= 0)
    {
      atEnd = true;
      return false;
    }
    e += got;
    return true;
  }

  static Scan scan(const char* s, const char* end, bool atEnd, std::size_t& length, float& value)
  {
    const char* q = s;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-')
    {
      ++q;
    }
    const char* const digitsStart = q;
    std::uint64_t mantissa = 0;
    int significant = 0;
    bool manyDigits = false;
    long long scale = 0;
    bool mantissaSeen = false;
    bool pointSeen = false;
    for (; q < end; ++q)
    {
      const char c = *q;
      if (isDigit(c))
      {
        mantissaSeen = true;
        if (mantissa == 0 && c == '0')
        {
          if (pointSeen)
          {
            --scale;
          }
        }
        else if (significant < 19)
        {
          mantissa = mantissa * 10 + std::uint64_t(c - '0');
          ++significant;
          if (pointSeen)
          {
            --scale;
          }
        }
        else
        {
          manyDigits = true;
        }
      }
      else if (c == '.' && !pointSeen)
      {
        pointSeen = true;
      }
      else
      {
        break;
      }
    }
    bool exponentPresent = false;
    bool exponentDigits = false;
    int exponent = 0;
    if (q < end && (*q == 'e' || *q == 'E') && mantissaSeen)
    {
      exponentPresent = true;
      ++q;
      bool exponentNegative = false;
      if (q < end && (*q == '+' || *q == '-'))
      {
        exponentNegative = *q == '-';
        ++q;
      }
      for (; q < end && isDigit(*q); ++q)
      {
        exponentDigits = true;
        if (exponent < 100000)
        {
          exponent = exponent * 10 + (*q - '0');
        }
        else
        {
          manyDigits = true; // leaves the exponent to the full conversion
        }
      }
      if (exponentNegative)
      {
        exponent = -exponent;
      }
    }
    if (q == end && !atEnd)
    {
      return Scan::More;
    }
    length = std::size_t(q - s);
    if (!mantissaSeen || (exponentPresent && !exponentDigits))
    {
      return Scan::NotANumber;
    }
    if (mantissa == 0)
    {
      value = negative ? -0.0f : 0.0f;
      return Scan::Number;
    }
    const long long power = scale + exponent;
    if (!manyDigits && mantissa <= (std::uint64_t(1) << 24) && power >= -10 && power <= 10)
    {
      // Both operands are exact floats, so one rounding gives the nearest float.
      const float m = float(mantissa);
      const float v = power < 0 ? m / exactPowers[-power] : m * exactPowers[power];
      value = negative ? -v : v;
      return Scan::Number;
    }
    float v = 0;
    const fast_float::from_chars_result r = fast_float::from_chars(digitsStart, q, v);
    if (r.ec != std::errc() || r.ptr != q || std::isinf(v))
    {
      return Scan::NotANumber;
    }
    value = negative ? -v : v;
    return Scan::Number;
  }

  std::streambuf* sb;
  std::size_t cap;
  std::unique_ptr<char[]> buf;
  char* p;
  char* e;
  bool atEnd = false;
};

// Reads a line as std::getline does, but no more than `limit` characters and
// the one after them: a longer line (say, of a file with no line ends at all,
// like /dev/zero) is cut there and so equals no line of that length.
void readShortLine(std::istream& in, std::string& line, std::size_t limit)
{
  line.clear();
  char c;
  while (line.size() <= limit && in.get(c))
  {
    if (c == '\n')
    {
      return;
    }
    line += c;
  }
  if (!line.empty() && in.eof())
  {
    in.clear(std::ios_base::eofbit);
  }
}

// How many bytes of the file are left after the stream's position, or -1.
long long remainingBytes(const std::string& path, std::ifstream& in)
{
  // Asked of the buffer itself: tellg() would fail the stream at its end.
  const std::streamoff position = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  struct stat st;
  if (position < 0 || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
  {
    return -1;
  }
  return std::max<long long>(0, static_cast<long long>(st.st_size) - position);
}

// Writes v as printf("%g") writes the float promoted to double. Values whose
// %g form is fixed with six significant digits are rounded here with exact
// integer arithmetic (to nearest, ties to even, like glibc); the rest go
// through std::to_chars, which follows printf.
char* formatG(char* out, float v)
{
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const bool negative = (bits >> 31) != 0;
  const int biased = int((bits >> 23) & 0xff);
  const std::uint32_t fraction = bits & 0x7fffff;
  if (biased == 0 && fraction == 0)
  {
    if (negative)
    {
      *out++ = '-';
    }
    *out++ = '0';
    return out;
  }
  // 2^-14 < 1e-4 and 1e6 < 2^20: the fixed range lies inside these binades.
  if (biased >= 127 - 14 && biased < 127 + 20)
  {
    const std::uint64_t m = fraction | (std::uint32_t(1) << 23);
    const int e2 = biased - 127 - 23; // v = m * 2^e2
    // floor(log10(2^(e2+23))) is the decimal exponent or one below it.
    int x = ((biased - 127) * 78913) >> 18;
    static constexpr std::uint64_t pow5[] = { 1, 5, 25, 125, 625, 3125, 15625, 78125, 390625,
      1953125, 9765625 };
    for (int attempt = 0; attempt < 3 && x >= -4 && x <= 5; ++attempt)
    {
      const int j = 5 - x; // q = round(v * 10^j)
      const std::uint64_t n = m * pow5[j];
      const int s = j + e2;
      std::uint64_t q;
      if (s >= 0)
      {
        q = n << s;
      }
      else
      {
        const int t = -s;
        q = n >> t;
        const std::uint64_t rem = n & ((std::uint64_t(1) << t) - 1);
        const std::uint64_t half = std::uint64_t(1) << (t - 1);
        if (rem > half || (rem == half && (q & 1)))
        {
          ++q;
        }
      }
      if (q >= 1000000)
      {
        ++x;
        continue;
      }
      if (q < 100000)
      {
        --x;
        continue;
      }
      char digits[6];
      for (int i = 5; i >= 0; --i)
      {
        digits[i] = char('0' + q % 10);
        q /= 10;
      }
      int last = 5;
      while (last > 0 && digits[last] == '0')
      {
        --last;
      }
      if (negative)
      {
        *out++ = '-';
      }
      if (x >= 0)
      {
        for (int i = 0; i <= x; ++i)
        {
          *out++ = digits[i];
        }
        if (last > x)
        {
          *out++ = '.';
          for (int i = x + 1; i <= last; ++i)
          {
            *out++ = digits[i];
          }
        }
      }
      else
      {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > x; --i)
        {
          *out++ = '0';
        }
        for (int i = 0; i <= last; ++i)
        {
          *out++ = digits[i];
        }
      }
      return out;
    }
  }
  return std::to_chars(out, out + 32, double(v), std::chars_format::general, 6).ptr;
}

// Buffered writes to the file being saved; remembers the first failure.
class FileWriter
{
public:
  explicit FileWriter(ReplacingFile& file)
    : file(file)
    , buf(new char[bufferSize])
  {
  }

  void Put(const std::string& s)
  {
    Put(s.data(), s.size());
  }

  void Put(const char* s, std::size_t n)
  {
    if (n > bufferSize - used)
    {
      Flush();
      if (n > bufferSize)
      {
        writeAll(s, n);
        return;
      }
    }
    std::memcpy(buf.get() + used, s, n);
    used += n;
  }

  // Room for at least `n` characters at the returned position; Commit tells how many were used.
  char* Reserve(std::size_t n)
  {
    if (n > bufferSize - used)
    {
      Flush();
    }
    return buf.get() + used;
  }
  void Commit(char* end) { used = std::size_t(end - buf.get()); }

  void Flush()
  {
    writeAll(buf.get(), used);
    used = 0;
  }

  bool Failed() const { return failed; }

  static constexpr std::size_t bufferSize = 1 << 20;

private:
  void writeAll(const char* s, std::size_t n)
  {
    if (!failed && n > 0)
    {
      failed = !file.Write(s, n);
    }
  }

  ReplacingFile& file;
  std::unique_ptr<char[]> buf;
  std::size_t used = 0;
  bool failed = false;
};

// Writes the whole data set; false if any write failed.
bool writeNative(ReplacingFile& fd, vtkFloatArray* array, const std::string& name, const std::string& type,
  bool som, int width, int height)
{
  FileWriter out(fd);
  const int components = array->GetNumberOfComponents();
  const vtkIdType tuples = array->GetNumberOfTuples();
  out.Put(DataReader::smformat + "\n");
  out.Put(type + "\n");
  out.Put(name + "\n");
  out.Put(std::to_string(components) + "\n");
  if (som)
  {
    out.Put(std::to_string(width) + "\n");
    out.Put(std::to_string(height) + "\n");
  }
  else
  {
    out.Put(std::to_string(tuples) + "\n");
  }
  const float* values = array->GetPointer(0);
  // Longest value text is "-1.17549e-38" (12 characters) plus the tab.
  constexpr std::size_t perValue = 16;
  const bool tupleFits = std::size_t(components) * perValue + 1 <= FileWriter::bufferSize;
  for (vtkIdType t = 0; t < tuples; ++t)
  {
    const float* tuple = values + t * components;
    char* p = out.Reserve(tupleFits ? std::size_t(components) * perValue + 1 : perValue);
    for (int c = 0; c < components; ++c)
    {
      if (!tupleFits)
      {
        out.Commit(p);
        p = out.Reserve(perValue);
      }
      p = formatG(p, tuple[c]);
      *p++ = '\t';
    }
    *p++ = '\n';
    out.Commit(p);
  }
  out.Flush();
  return !out.Failed();
}

} // namespace

DataReader::DataReader()
  : darray(vtkFloatArray::New())
  , dFormat(ERR)
  , dim(-1)
  , numberOfPoints(-1)
  , somDimX(-1)
  , somDimY(-1)
{
}

DataReader::~DataReader()
{
  std::cout << "deleting darray (~DataReader)" << std::endl;
  darray->Delete();
}

void DataReader::Init()
{
  dFormat = ERR;
  dim = -1;
  numberOfPoints = -1;
  somDimX = -1;
  somDimY = -1;
  darray->Initialize();
}

void DataReader::SetName(std::string name)
{
  darray->SetName(name.c_str());
}

void DataReader::readName(std::ifstream* in)
{
  std::string name;
  std::getline(*in, name);
  darray->SetName(name.c_str());
}

void DataReader::PrintSelf()
{
  const char* name = darray->GetName();
  std::cout << "Data Set Name: " << (name ? name : "") << std::endl;
  std::cout << "Type: ";
  switch (dFormat)
  {
    case SOM:
      std::cout << "SOM";
      break;
    case CLUSTER:
      std::cout << "CLUSTER";
      break;
    case DATA:
      std::cout << "DATA";
      break;
    case ERR:
      std::cout << "ERR";
      break;
    default:
      break;
  }
  std::cout << std::endl;
  std::cout << "Dimension: " << dim << std::endl;
  std::cout << "# of points: " << numberOfPoints << std::endl;
  std::cout << "SOM width: " << somDimX << std::endl;
  std::cout << "SOM height: " << somDimY << std::endl;
  std::cout << "Data Set: " << std::endl;
  const vtkIdType count = darray->GetNumberOfValues();
  const int components = std::max(1, darray->GetNumberOfComponents());
  for (vtkIdType i = 0; i < count; ++i)
  {
    std::cout << darray->GetValue(i) << " ";
    if ((i + 1) % components == 0 || i + 1 == count)
    {
      std::cout << std::endl;
    }
  }
  std::cout << std::endl;
}

void DataReader::OpenFile(std::string filename)
{
  std::ifstream in(filename.c_str());
  if (!in.is_open())
  {
    throw FileNotOpenedException();
  }

  enum State
  {
    START,
    SMARK,
    SOMNAME,
    DPNAME,
    SOMDIM,
    WIDTH,
    HEIGHT,
    DPDIM,
    NUMPS,
    FLOATS
  };
  State state = START;
  std::string line;
  while (state != FLOATS && in.good())
  {
    switch (state)
    {
      case START:
        readShortLine(in, line, smformat.size());
        if (line != smformat)
        {
          std::cerr << "Wrong file type!" << std::endl;
          throw WrongFormatException();
        }
        state = SMARK;
        break;
      case SMARK:
        readShortLine(in, line, std::strlen("CLUSTER"));
        if (line == "SOM")
        {
          dFormat = SOM;
          state = SOMNAME;
        }
        else if (line == "CLUSTER")
        {
          dFormat = CLUSTER;
          state = DPNAME;
        }
        else if (line == "DATA")
        {
          dFormat = DATA;
          state = DPNAME;
        }
        else
        {
          std::cerr << "Unknown data set type. Known types are SOM, CLUSTER, and DATA."
                    << std::endl;
          throw UnknownDSTypeException();
        }
        break;
      case SOMNAME:
        readName(&in);
        state = SOMDIM;
        break;
      case DPNAME:
        readName(&in);
        state = DPDIM;
        break;
      case SOMDIM:
        in >> dim;
        state = WIDTH;
        break;
      case WIDTH:
        in >> somDimX;
        state = HEIGHT;
        break;
      case HEIGHT:
        in >> somDimY;
        if (!in.fail())
        {
          const long long nodes = static_cast<long long>(somDimX) * somDimY;
          if (somDimX < 0 || somDimY < 0 || nodes > std::numeric_limits<int>::max())
          {
            throw WrongFormatException();
          }
          numberOfPoints = static_cast<int>(nodes);
        }
        state = FLOATS;
        break;
      case DPDIM:
        in >> dim;
        state = NUMPS;
        break;
      case NUMPS:
        in >> numberOfPoints;
        state = FLOATS;
        break;
      case FLOATS:
        break;
    }
  }

  // A header that stops before its last integer, or with a token that is no
  // integer, is refused; the file may end right after the last one.
  if (state != FLOATS || in.fail())
  {
    throw WrongFormatException();
  }
  const long long total = static_cast<long long>(dim) * numberOfPoints;
  if (dim < 1 || numberOfPoints < 0 || total > std::numeric_limits<int>::max() ||
    (total == 0 && dim > maxEmptyDimension))
  {
    throw WrongFormatException();
  }

  ValueBlock block;
  // Values already in the array stay in front of the new ones.
  const vtkIdType existing = darray->GetNumberOfValues();
  {
    // Each value takes at least one character and one separator, so the
    // rest of the file bounds the reservation.
    const long long rest = remainingBytes(filename, in);
    const long long fits = rest < 0 ? unknownSizeReserve : (rest + 1) / 2;
    block.Reserve(existing + std::min(total, fits));
    for (vtkIdType i = 0; i < existing; ++i)
    {
      block.Append(darray->GetValue(i));
    }
  }

  ValueScanner values(in.rdbuf());
  long long read = 0;
  while (read < total)
  {
    // Decode straight into the block, as far as it has room.
    float* room = block.Room(1);
    const long long wanted = std::min(total - read, block.Free());
    const long long got = values.Read(room, wanted);
    block.Added(got);
    read += got;
    if (got < wanted)
    {
      break;
    }
  }
  float v = 0;
  // The array needs memory per component, so the count is set once the file
  // has delivered at least one tuple's worth of values (or the set is empty).
  if (read == total || read >= dim)
  {
    darray->SetNumberOfComponents(dim);
  }
  block.HandTo(darray);
  if (read < total)
  {
    std::cerr << "End of file reached before <dimension> * <number of data points> floats could be read."
              << std::endl;
    throw NotEnoughFloatsException();
  }
  if (values.Next(v))
  {
    std::cerr << std::endl
              << "WARNING: There are still values to be found after reading <dimension> * <# of points> values!"
              << std::endl
              << "You might want to check your data file. (" << filename << ")" << std::endl;
  }
}

bool DataReader::FindNotFinite(vtkFloatArray* array, long long& tuple, int& component)
{
  const vtkIdType count = array->GetNumberOfValues();
  const float* v = count > 0 ? array->GetPointer(0) : nullptr;
  const int components = std::max(1, array->GetNumberOfComponents());
  for (vtkIdType i = 0; i < count; ++i)
  {
    if (!std::isfinite(v[i]))
    {
      tuple = i / components;
      component = int(i % components);
      return true;
    }
  }
  return false;
}

void DataReader::SaveFile(std::string filename, std::string data, bool inPlace)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* array = store->GetDS(data);
  if (!array)
  {
    throw FileNotOpenedException();
  }
  long long tuple = 0;
  int component = 0;
  if (FindNotFinite(array, tuple, component))
  {
    // Written as "nan" or "inf", it could not be read back.
    throw NotFiniteException("the data set \"" + data + "\" holds a value that is not a finite number (" +
        std::to_string(array->GetComponent(tuple, component)) + ") in tuple " +
        std::to_string(tuple) + ", component " + std::to_string(component),
      tuple, component);
  }
  const format type = store->GetDSType(data);
  const std::string typeName = store->GetDSTypeAsString(data);
  const int width = store->GetSOMwidth(data);
  const int height = store->GetSOMheight(data);

  ReplacingFile file(
    filename, inPlace ? ReplacingFile::InPlace::Allow : ReplacingFile::InPlace::Refuse);
  if (!file.IsOpen())
  {
    if (file.NeedsInPlace())
    {
      throw InPlaceOnlyException();
    }
    throw FileNotOpenedException();
  }
  if (!writeNative(file, array, data, typeName, type == SOM, width, height) || !file.Commit())
  {
    throw FileNotWrittenException();
  }
}

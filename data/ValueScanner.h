#ifndef SHOALMARK_DATA_VALUESCANNER_H
#define SHOALMARK_DATA_VALUESCANNER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <streambuf>

#include <fast_float/fast_float.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The value tokens of a native data set file, decoded at the speed the file
// is read. Inline throughout: the native reader's inner loop.
namespace value_scanner_detail {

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

} // namespace value_scanner_detail

class ValueScanner
{
public:
  // Bytes read from the file at a time; a single token is no longer than this
  // (no number needs as many characters): a longer one ends the values.
  static constexpr std::size_t readChunk = 1 << 20;

  explicit ValueScanner(std::streambuf* source)
    : sb(source)
    , cap(readChunk)
    , buf(new char[readChunk])
    , p(buf.get())
    , e(buf.get())
  {
  }

  // The values of the bytes [begin, end), decoded where they are; a token
  // of readChunk bytes or more ends the values as it does above.
  ValueScanner(const char* begin, const char* end)
    : sb(nullptr)
    , cap(readChunk)
    , p(const_cast<char*>(begin))
    , e(const_cast<char*>(end))
    , atEnd(true)
  {
  }

  // Extracts the next value; false where the stream extraction would fail.
  bool Next(float& value)
  {
    for (;;)
    {
      while (p < e && value_scanner_detail::isSpace(*p))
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
        if (length >= cap)
        {
          // Only in place: a buffer holds less than readChunk of a token.
          tooLong = true;
          return false;
        }
        p += length;
        failed = result != Scan::Number;
        return result == Scan::Number;
      }
      // The token runs into the end of what is buffered: fetch more and look again.
      if (!fill() && tooLong)
      {
        return false;
      }
    }
  }

  // The values ended at a token longer than readChunk.
  bool TokenTooLong() const { return tooLong; }
  // The values ended at a token that is no number, or too long; false
  // while they go on or where the input simply ended.
  bool Failed() const { return failed || tooLong; }

  // Extracts up to `wanted` values into `out` and returns how many; fewer
  // only where an extraction failed.
  long long Read(float* out, long long wanted)
  {
    long long n = 0;
    while (n < wanted)
    {
      while (p < e && value_scanner_detail::isSpace(*p))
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
      mantissa = mantissa * std::uint64_t(value_scanner_detail::exactPowers[n2]) + digitsValue(load8(p + point + 1), n2);
    }
    if (mantissa > (std::uint64_t(1) << 24))
    {
      return false;
    }
    const unsigned following = ~blanks & (0xFFFFu << end);
    char* const next = p + (following != 0 ? unsigned(__builtin_ctz(following)) : 16u);
    // Both operands are exact floats, so one rounding gives the nearest float.
    const float magnitude = float(mantissa) / value_scanner_detail::exactPowers[n2];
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
      // One token fills the whole buffer: no value is that long.
      tooLong = true;
      return false;
    }
    if (p != buf.get() && kept > 0)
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
      if (value_scanner_detail::isDigit(c))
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
      for (; q < end && value_scanner_detail::isDigit(*q); ++q)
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
      const float v = power < 0 ? m / value_scanner_detail::exactPowers[-power] : m * value_scanner_detail::exactPowers[power];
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
  bool tooLong = false;
  bool failed = false;
};

#endif

#ifndef SHOALMARK_DATA_CSVNUMBERS_H
#define SHOALMARK_DATA_CSVNUMBERS_H

#include <fast_float/fast_float.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

// What a CSV cell holds as a number: the rules every reading of a cell
// follows (the row parser's, the layout detector's, CsvReader::IsMissing).
// Defined here, inline: they run for every cell, and the row loop is only as
// fast as they are when the compiler sees them there.
class CsvNumbers
{
public:
  // What a cell holds, as far as numbers go.
  enum class Kind
  {
    Ok,
    Empty,         // nothing but blanks
    MissingMarker, // "NA", "nan", "NULL", ...: a value left out on purpose
    NotFinite,     // "inf", "-Infinity"
    OutOfRange,    // a number beyond the float range
    NotANumber     // any other text
  };

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // The common "digits[.digits]" without exponent whose digits make at most
  // 2^24 and whose fraction has at most ten digits: both operands of the
  // division are exact floats, so its one rounding gives the nearest float,
  // as fast_float would. Returns the end of the number, or null to leave it
  // to fast_float.
  static const char* ShortDecimal(const char* s, const char* e, float& value)
  {
    std::uint64_t m = 0;
    int digits = 0;
    const char* p = s;
    for (; p < e && IsDigit(*p); ++p, ++digits)
      m = m * 10 + std::uint64_t(*p - '0');
    int fraction = 0;
    if (p < e && *p == '.')
      for (++p; p < e && IsDigit(*p); ++p, ++fraction)
        m = m * 10 + std::uint64_t(*p - '0');
    digits += fraction;
    if (digits == 0 || digits > 18 || fraction > 10 || m > (std::uint64_t(1) << 24) ||
        (p < e && (*p == 'e' || *p == 'E')))
      return nullptr;
    value = float(m) / exactPowers[fraction];
    return p;
  }

  // The texts that mark a missing value, as pandas' read_csv takes them by
  // default (and R writes "NA").
  static bool IsMissingMarker(const char* b, const char* e)
  {
    static const char* const markers[] = {
        "NA",   "N/A", "n/a", "#N/A", "#N/A N/A", "#NA",    "<NA>",    "NULL",    "null",
        "None", "nan", "NaN", "-nan", "-NaN",     "1.#IND", "-1.#IND", "1.#QNAN", "-1.#QNAN"};
    const std::size_t n = std::size_t(e - b);
    for (const char* m : markers)
      if (std::strlen(m) == n && std::memcmp(m, b, n) == 0)
        return true;
    return false;
  }

  static bool IsInfinity(const char* b, const char* e)
  {
    if (b < e && (*b == '-' || *b == '+'))
      ++b;
    const std::size_t n = std::size_t(e - b);
    auto is = [&](const char* word) {
      if (std::strlen(word) != n)
        return false;
      for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(b[i])) != word[i])
          return false;
      return true;
    };
    return is("inf") || is("infinity");
  }

  // A decimal number with optional sign, blanks around it allowed; missing-value
  // markers and infinities are told apart from other texts. With a decimal
  // comma a number holds no '.' and at most one ','.
  static Kind ToNumber(const char* b, const char* e, bool tabIsBlank, float& value,
                       char decimal = '.')
  {
    auto blank = [tabIsBlank](char c) { return c == ' ' || (tabIsBlank && c == '\t'); };
    while (b < e && blank(*b))
      ++b;
    while (e > b && blank(e[-1]))
      --e;
    if (b == e)
      return Kind::Empty;
    if (IsMissingMarker(b, e))
      return Kind::MissingMarker;
    if (IsInfinity(b, e))
      return Kind::NotFinite;
    if (decimal == ',') {
      // The number as the parser reads it, its comma a point.
      char copy[64];
      const std::size_t n = std::size_t(e - b);
      if (n >= sizeof copy || std::memchr(b, '.', n))
        return Kind::NotANumber;
      std::memcpy(copy, b, n);
      char* comma = static_cast<char*>(std::memchr(copy, ',', n));
      if (comma)
        *comma = '.';
      if (comma && std::memchr(comma + 1, ',', std::size_t(copy + n - comma - 1)))
        return Kind::NotANumber;
      return ToNumber(copy, copy + n, tabIsBlank, value, '.');
    }
    const bool negative = *b == '-';
    if (*b == '-' || *b == '+')
      ++b;
    if (b == e || !(IsDigit(*b) || *b == '.'))
      return Kind::NotANumber;
    const fast_float::from_chars_result r = fast_float::from_chars(b, e, value);
    if (r.ec != std::errc() || r.ptr != e)
      return Kind::NotANumber;
    if (std::isinf(value))
      return Kind::OutOfRange;
    if (negative)
      value = -value;
    return Kind::Ok;
  }

private:
  // Powers of ten exact in single precision.
  static constexpr float exactPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                          1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
};

#endif

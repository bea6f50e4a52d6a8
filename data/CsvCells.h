#ifndef SHOALMARK_DATA_CSVCELLS_H
#define SHOALMARK_DATA_CSVCELLS_H

#include <fast_float/fast_float.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

// What a cell of delimited text holds, as far as numbers go: the CSV
// reader's number parsing and the kinds of cell its column roles are
// found from. Inline throughout: the reader's inner loop.
namespace csv_cells {

inline bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

// Powers of ten exact in single precision.
inline constexpr float exactPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                        1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The common "digits[.digits]" without exponent whose digits make at most
// 2^24 and whose fraction has at most ten digits: both operands of the
// division are exact floats, so its one rounding gives the nearest float,
// as fast_float would. Returns the end of the number, or null to leave it
// to fast_float.
inline const char* shortDecimal(const char* s, const char* e, float& value)
{
  std::uint64_t m = 0;
  int digits = 0;
  const char* p = s;
  for (; p < e && isDigit(*p); ++p, ++digits)
    m = m * 10 + std::uint64_t(*p - '0');
  int fraction = 0;
  if (p < e && *p == '.')
    for (++p; p < e && isDigit(*p); ++p, ++fraction)
      m = m * 10 + std::uint64_t(*p - '0');
  digits += fraction;
  if (digits == 0 || digits > 18 || fraction > 10 || m > (std::uint64_t(1) << 24) ||
      (p < e && (*p == 'e' || *p == 'E')))
    return nullptr;
  value = float(m) / exactPowers[fraction];
  return p;
}

// What a cell holds, as far as numbers go.
enum class Number
{
  Ok,
  Empty,         // nothing but blanks
  MissingMarker, // "NA", "nan", "NULL", ...: a value left out on purpose
  NotFinite,     // "inf", "-Infinity"
  OutOfRange,    // a number beyond the float range
  NotANumber     // any other text
};

// The texts that mark a missing value, as pandas' read_csv takes them by
// default (and R writes "NA").
inline bool isMissingMarker(const char* b, const char* e)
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

inline bool isInfinity(const char* b, const char* e)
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
// markers and infinities are told apart from other texts.
inline Number toNumber(const char* b, const char* e, bool tabIsBlank, float& value)
{
  auto blank = [tabIsBlank](char c) { return c == ' ' || (tabIsBlank && c == '\t'); };
  while (b < e && blank(*b))
    ++b;
  while (e > b && blank(e[-1]))
    --e;
  if (b == e)
    return Number::Empty;
  if (isMissingMarker(b, e))
    return Number::MissingMarker;
  if (isInfinity(b, e))
    return Number::NotFinite;
  const bool negative = *b == '-';
  if (*b == '-' || *b == '+')
    ++b;
  if (b == e || !(isDigit(*b) || *b == '.'))
    return Number::NotANumber;
  const fast_float::from_chars_result r = fast_float::from_chars(b, e, value);
  if (r.ec != std::errc() || r.ptr != e)
    return Number::NotANumber;
  if (std::isinf(value))
    return Number::OutOfRange;
  if (negative)
    value = -value;
  return Number::Ok;
}

// How the sampled values of one column divide up.
struct ColumnCounts
{
  long long numbers = 0; // numbers, infinities and numbers beyond the float range
  long long missing = 0;
  long long texts = 0;

  void Add(Number n)
  {
    if (n == Number::Empty || n == Number::MissingMarker)
      ++missing;
    else if (n == Number::NotANumber)
      ++texts;
    else
      ++numbers;
  }
  // Labels when most of the values are texts that are neither numbers nor
  // missing-value markers; a numeric column with a few bad values is
  // refused at the first of them instead.
  bool Labels() const { return texts > numbers; }
};

} // namespace csv_cells

#endif

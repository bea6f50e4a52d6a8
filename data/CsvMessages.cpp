/*
 * Builds message texts from line numbers, field counts and cell contents, so that the code that
 * finds a fault only supplies the values. The functions keep no state and throw nothing of their
 * own.
 */
#include "data/CsvMessages.h"

#include "data/CsvInput.h"

std::string CsvMessages::Fields(long long n)
{
  return std::to_string(n) + (n == 1 ? " field" : " fields");
}

std::string CsvMessages::Ragged(long long line, long long got, bool more, long long firstLine,
                                std::size_t want)
{
  return "line " + std::to_string(line) + " has " + (more ? "more than " : "") + Fields(got) +
         ", line " + std::to_string(firstLine) + " has " + std::to_string(want);
}

std::string CsvMessages::Shown(const std::string& text)
{
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
    // Unsigned, so that bytes from 0x80 up do not compare as below 0x20; they are passed on
    // unchanged.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      // The two halves of the byte pick the digits: 0x1b gives 1 and 11, written as \x1b.
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else
      out += char(c);
  }
  return text.size() <= 40 ? out : out + "...";
}

std::string CsvMessages::TooLong(long long line)
{
  return "line " + std::to_string(line) + " is longer than " +
         std::to_string(CsvInput::maxRowBytes >> 20) + " MiB, more than a row of a data set needs";
}

#ifndef SHOALMARK_DATA_CSVMESSAGES_H
#define SHOALMARK_DATA_CSVMESSAGES_H

#include <cstddef>
#include <string>

// The pieces of the CSV reader's messages, worded alike wherever a fault is found.
class CsvMessages
{
public:
  // "1 field", "3 fields"
  static std::string Fields(long long n);
  // "line 7 has more than 4 fields, line 1 has 4"
  static std::string Ragged(long long line, long long got, bool more, long long firstLine,
                            std::size_t want);
  // A cell or header as it appears in a message: at most 40 bytes, on one
  // line, control characters escaped as in C ("long\nname").
  static std::string Shown(const std::string& text);
  // A row beyond CsvInput::maxRowBytes, starting on `line`.
  static std::string TooLong(long long line);
};

#endif

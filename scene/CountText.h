#ifndef SHOALMARK_SCENE_COUNTTEXT_H
#define SHOALMARK_SCENE_COUNTTEXT_H

#include <string>

// A count as people read large ones: digits grouped in threes by commas
// ("60,000", "1,000,000"); counts below 10,000 stay as they are ("4096").
inline std::string CountText(long long n)
{
  std::string digits = std::to_string(n < 0 ? -(n + 1) + 1ULL : static_cast<unsigned long long>(n));
  if (digits.size() > 4)
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
      digits.insert(static_cast<size_t>(at), 1, ',');
  return n < 0 ? "-" + digits : digits;
}

#endif

/*
 * Runs a table of counts through CountText and compares each result with its exact text.
 */
#include "scene/CountText.h"

#include <gtest/gtest.h>

#include <climits>

TEST(CountText, GroupsLargeCountsInThrees)
{
  // 4096 stays ungrouped, 10000 gets a comma; LLONG_MIN is there because negating it overflows
  // long long.
  const struct
  {
    long long n;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {4096, "4096"},
               {10000, "10,000"},
               {60000, "60,000"},
               {1000000, "1,000,000"},
               {123456789, "123,456,789"},
               {-25000, "-25,000"},
               {LLONG_MIN, "-9,223,372,036,854,775,808"}};
  for (const auto& c : cases)
    EXPECT_EQ(CountText(c.n), c.text) << c.n;
}

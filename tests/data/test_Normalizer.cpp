/*
 * Checks how Normalizer scales columns of a vtkFloatArray between two bounds, and what it prints
 * meanwhile. The plain routines run through a table of cases and the dispatcher Apply; they differ
 * in whether the minimum and maximum come from a tuple, a column or the whole column range. The
 * From routines take them from a list of arrays and must match the plain ones when that list is
 * the data itself. The expected figures rest on one rule: a value equal to the minimum becomes lo,
 * another value v becomes hi * (v - min) / (max - min).
 */
#include "data/Normalizer.h"

#include "support/ConsoleCapture.h"
#include "support/FloatArrayValues.h"

#include <gtest/gtest.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The plain routines as values, so that a table row can name one and a test can loop over them.
enum Routine
{
  ByTuple,
  OneElement,
  AllElements,
  NormAll
};

const char* Name(Routine r)
{
  switch (r)
  {
    case ByTuple:
      return "byTuple";
    case OneElement:
      return "oneElement";
    case AllElements:
      return "allElements";
    case NormAll:
      return "normAll";
  }
  return "?";
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

// One row of the table. Columns start to end, both included, are scaled; expected holds the whole
// array, tuple after tuple, with the columns that stay as they are.
struct Case
{
  const char* what;
  Routine routine;
  int comps;
  std::vector<float> values;
  int start; // the column for oneElement
  int end;
  float lo;
  float hi;
  std::vector<float> expected;
};

void Apply(Routine r, vtkFloatArray* in, vtkFloatArray* out, int start, int end, float lo, float hi)
{
  switch (r)
  {
    case ByTuple:
      Normalizer::byTuple(in, out, start, end, lo, hi);
      break;
    case OneElement:
      // Takes a single column, start; end is ignored.
      Normalizer::oneElement(in, out, start, lo, hi);
      break;
    case AllElements:
      Normalizer::allElements(in, out, start, end, lo, hi);
      break;
    case NormAll:
      Normalizer::normAll(in, out, start, end, lo, hi);
      break;
  }
}

// Treats NaN as equal to NaN; other values may differ by the 4 units in the last place that
// EXPECT_FLOAT_EQ allows.
void ExpectSame(const std::vector<float>& got, const std::vector<float>& want)
{
  // On a mismatch this leaves only the helper, and the calling test goes on. The loop needs it,
  // since it indexes got by the size of want.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
  {
    if (std::isnan(want[i]))
    {
      EXPECT_TRUE(std::isnan(got[i])) << "value " << i;
    }
    else
    {
      EXPECT_FLOAT_EQ(got[i], want[i]) << "value " << i;
    }
  }
}

TEST(Normalizer, TableOfCases)
{
  // In the second row the column holds 2, 4, 6 and the bounds are 0.2 and 0.8. The minimum 2 gives
  // 0.2, 4 gives 0.8 * (4 - 2) / (6 - 2) = 0.4 and 6 gives 0.8; a scale shifted by the lower bound
  // would put 4 at 0.5.
  const Case cases[] = {
    { "column 1 into 0..1", OneElement, 2, { 0, 2, 0, 4, 0, 6 }, 1, 1, 0, 1,
      { 0, 0, 0, 0.5f, 0, 1 } },
    { "only the minimum takes the lower bound", OneElement, 2, { 0, 2, 0, 4, 0, 6 }, 1, 1, 0.2f,
      0.8f, { 0, 0.2f, 0, 0.4f, 0, 0.8f } },
    { "one tuple over its range", ByTuple, 3, { 1, 3, 5 }, 0, 2, 0, 1, { 0, 0.5f, 1 } },
    { "a single column is the minimum of its tuple", ByTuple, 3, { 1, 3, 5, 7, 8, 9 }, 1, 1,
      0.25f, 1, { 1, 0.25f, 5, 7, 0.25f, 9 } },
    { "each tuple on its own", ByTuple, 2, { 1, 3, 10, 30 }, 0, 1, 0, 2, { 0, 2, 0, 2 } },
    { "per column over all tuples", AllElements, 3, { 9, 1, 10, 8, 3, 20 }, 1, 2, 0, 1,
      { 9, 0, 0, 8, 1, 1 } },
    { "one minimum and maximum for the range", NormAll, 2, { 1, 2, 3, 5 }, 0, 1, 0, 1,
      { 0, 0.25f, 0.5f, 1 } },
    // The range is the values' own, wherever they lie (as numpy's (v - min) / (max - min)).
    { "all below -1", OneElement, 1, { -10, -6, -2 }, 0, 0, 0, 1, { 0, 0.5f, 1 } },
    { "all below -1 in a range", NormAll, 2, { -3, -2, -4, -5 }, 0, 1, 0, 1,
      { 2.f / 3, 1, 1.f / 3, 0 } },
    { "all below -1 per column", AllElements, 1, { -10, -6, -2 }, 0, 0, 0, 1, { 0, 0.5f, 1 } },
    { "all below -1 in a tuple", ByTuple, 3, { -10, -6, -2 }, 0, 2, 0, 1, { 0, 0.5f, 1 } },
    { "all above 1e9", OneElement, 1, { 2e9f, 2.5e9f, 3e9f }, 0, 0, 0, 1, { 0, 0.5f, 1 } },
    { "all above 1e9 per column", AllElements, 1, { 2e9f, 2.5e9f, 3e9f }, 0, 0, 0, 1,
      { 0, 0.5f, 1 } },
    { "all above 1e9 in a range", NormAll, 1, { 2e9f, 2.5e9f, 3e9f }, 0, 0, 0, 1,
      { 0, 0.5f, 1 } },
    { "all above 1e8 in a tuple", ByTuple, 2, { 2e8f, 3e8f }, 0, 1, 0, 1, { 0, 1 } },
    { "all equal: every value is the lower bound", OneElement, 1, { 0.7f, 0.7f, 0.7f }, 0, 0,
      0.3f, 1, { 0.3f, 0.3f, 0.3f } },
    { "all equal per column", AllElements, 2, { 0.7f, 1, 0.7f, 1 }, 0, 1, 0.1f, 1,
      { 0.1f, 0.1f, 0.1f, 0.1f } },
    { "all equal in a tuple", ByTuple, 2, { 4, 4 }, 0, 1, 0.1f, 1, { 0.1f, 0.1f } },
    { "NaN is neither minimum nor maximum", OneElement, 1, { NaN, 1, NaN, 3 }, 0, 0, 0, 1,
      { NaN, 0, NaN, 1 } },
    { "NaN in a column range", AllElements, 2, { NaN, 2, 1, NaN, 3, 6 }, 0, 1, 0, 1,
      { NaN, 0, 0, NaN, 1, 1 } },
    { "NaN in a tuple", ByTuple, 3, { NaN, 2, 4 }, 0, 2, 0, 1, { NaN, 0, 1 } },
    { "NaN over everything", NormAll, 1, { 1, NaN, 5 }, 0, 0, 0, 1, { 0, NaN, 1 } },
    { "byTuple: start after end copies", ByTuple, 2, { 1, 2, 3, 4 }, 1, 0, 0, 1, { 1, 2, 3, 4 } },
    { "allElements: start after end copies", AllElements, 2, { 1, 2, 3, 4 }, 1, 0, 0, 1,
      { 1, 2, 3, 4 } },
    { "normAll: start after end copies", NormAll, 2, { 1, 2, 3, 4 }, 1, 0, 0, 1,
      { 1, 2, 3, 4 } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(Name(c.routine)) + ": " + c.what);
    auto in = MakeFloatArray(c.comps, c.values);
    vtkNew<vtkFloatArray> out;
    // Keeps the lines that byTuple and normAll print out of the test log.
    ConsoleCapture quiet;
    Apply(c.routine, in, out, c.start, c.end, c.lo, c.hi);
    // A fresh array has one component, so the routine must have set the count itself.
    EXPECT_EQ(out->GetNumberOfComponents(), c.comps);
    EXPECT_EQ(out->GetNumberOfTuples(), in->GetNumberOfTuples());
    ExpectSame(FloatArrayValues(out), c.expected);
    // The source has to come through unchanged.
    ExpectSame(FloatArrayValues(in), c.values);
  }
}

TEST(Normalizer, EmptySourceGivesEmptyDestinationWithItsComponents)
{
  for (Routine r : { ByTuple, OneElement, AllElements, NormAll })
  {
    SCOPED_TRACE(Name(r));
    vtkNew<vtkFloatArray> in;
    in->SetNumberOfComponents(3);
    vtkNew<vtkFloatArray> out;
    ConsoleCapture quiet;
    // There is no value to take a minimum from, yet the destination must take on the three
    // components.
    Apply(r, in, out, 0, 2, 0, 1);
    EXPECT_EQ(out->GetNumberOfComponents(), 3);
    EXPECT_EQ(out->GetNumberOfTuples(), 0);
  }
}

TEST(Normalizer, ByTupleRoundsEveryStepToSinglePrecision)
{
  // 0.3 * (1/3): in float steps 0.100000009, in one double expression 0.1.
  auto in = MakeFloatArray(3, { 0, 1, 3 });
  vtkNew<vtkFloatArray> stepped;
  vtkNew<vtkFloatArray> whole;
  ConsoleCapture quiet;
  // With a single tuple, byTuple and normAll see the same minimum 0 and maximum 3, so only the
  // rounding can set them apart.
  Normalizer::byTuple(in, stepped, 0, 2, 0, 0.3f);
  Normalizer::normAll(in, whole, 0, 2, 0, 0.3f);
  // Exact comparison is needed: the two results are neighbouring floats, which EXPECT_FLOAT_EQ
  // would accept for each other.
  EXPECT_EQ(stepped->GetValue(1), 0.100000009f);
  EXPECT_EQ(whole->GetValue(1), 0.1f);
}

TEST(Normalizer, ConsoleLines)
{
  auto in = MakeFloatArray(3, { 1, 3, 5 });
  vtkNew<vtkFloatArray> out;
  {
    // Each block has its own capture, so Out holds the lines of that block alone.
    ConsoleCapture console;
    Normalizer::byTuple(in, out, 0, 2, 0, 1);
    // Nothing for the value that is the minimum.
    EXPECT_EQ(console.Out(),
      "orig value: 3\n"
      "new value: min = 1, max = 5, newval = 0.5\n"
      "orig value: 5\n"
      "new value: min = 1, max = 5, newval = 1\n");
  }
  {
    ConsoleCapture console;
    Normalizer::normAll(in, out, 0, 2, 0.5f, 2);
    // min_val and max_val are the bounds passed in, min and max what the data hold; they come once
    // per call, not per value.
    EXPECT_EQ(console.Out(), "min_val: 0.5\nmax_val: 2\nmin: 1\nmax: 5\n");
  }
  {
    ConsoleCapture console;
    Normalizer::normAll(in, out, 2, 1, 0, 1);
    // An empty range has no values to bound it.
    EXPECT_EQ(console.Out(), "min_val: 0\nmax_val: 1\nmin: inf\nmax: -inf\n");
  }
  {
    ConsoleCapture console;
    Normalizer::oneElement(in, out, 1, 0, 1);
    Normalizer::allElements(in, out, 0, 2, 0, 1);
    // Silent because start lies after end and no value is scaled; the first block shows what it
    // prints otherwise.
    Normalizer::byTuple(in, out, 2, 0, 0, 1);
    EXPECT_EQ(console.Out(), "");
    EXPECT_EQ(console.Err(), "");
  }
}

TEST(Normalizer, WideRangesAreNormalisedPerColumn)
{
  // More columns than are kept on the stack at once.
  const int comps = 150;
  // Two tuples, one after the other: index c is column c of the first, comps + c the same column
  // of the second.
  std::vector<float> values(2 * comps);
  std::vector<float> expected(2 * comps);
  for (int c = 0; c < comps; ++c)
  {
    values[c] = float(c);
    values[comps + c] = float(2 * c + 1);
    // Column c holds c and 2c + 1, its minimum and maximum, so it becomes 0 and 1; column 3 holds
    // 3 and 7. Columns 2 and 141 keep their values, which would show a range off by one at either
    // end.
    const bool inside = c >= 3 && c <= 140;
    expected[c] = inside ? 0.f : values[c];
    expected[comps + c] = inside ? 1.f : values[comps + c];
  }
  auto in = MakeFloatArray(comps, values);
  vtkNew<vtkFloatArray> out;
  Normalizer::allElements(in, out, 3, 140, 0, 1);
  ExpectSame(FloatArrayValues(out), expected);
}

TEST(Normalizer, CopiesKeepTheComponentNames)
{
  auto in = MakeFloatArray(3, { 1, 3, 5, 2, 4, 8 });
  in->SetComponentName(0, "alcohol");
  in->SetComponentName(2, "hue");
  for (Routine r : { ByTuple, OneElement, AllElements, NormAll })
  {
    SCOPED_TRACE(Name(r));
    vtkNew<vtkFloatArray> out;
    ConsoleCapture console;
    Apply(r, in, out, 0, 2, 0, 1);
    ASSERT_EQ(out->GetNumberOfComponents(), 3);
    EXPECT_STREQ(out->GetComponentName(0), "alcohol");
    // Left unnamed in the source, so the copy must have no name here either.
    EXPECT_EQ(out->GetComponentName(1), nullptr);
    EXPECT_STREQ(out->GetComponentName(2), "hue");
  }
}

// The routines that take their ranges from other arrays, given the data set
// alone, are the plain routines bit for bit (wide and negative ranges included),
// so "this data set" and "all data sets" of one set agree.
TEST(NormalizerFrom, OwnRangesGiveThePlainRoutines)
{
  std::vector<float> wide(2 * 150);
  for (std::size_t i = 0; i < wide.size(); ++i)
  {
    wide[i] = std::sin(0.37f * float(i)) * 40.0f;
  }
  struct Input
  {
    const char* what;
    int comps;
    std::vector<float> values;
  };
  const Input inputs[] = {
    { "mixed", 3, { 9, 1, 10, 8, 3, 20, -2, 0.5f, 7 } },
    { "below -1", 2, { -3, -2, -4, -5 } },
    { "above 1e9", 2, { 2e9f, 3e9f, 4e9f, 2.5e9f } },
    { "equal", 2, { 0.7f, 0.7f, 0.7f, 0.7f } },
    { "NaN", 2, { NaN, 2, 1, NaN, 3, 6 } },
    { "wider than a block", 150, wide },
  };
  // Stricter than ExpectSame: memcmp allows no rounding and tells 0 from -0. Two NaNs match
  // whatever their bits.
  auto same = [](vtkFloatArray* a, vtkFloatArray* b) {
    const std::vector<float> x = FloatArrayValues(a);
    const std::vector<float> y = FloatArrayValues(b);
    return x.size() == y.size() &&
      std::equal(x.begin(), x.end(), y.begin(), [](float p, float q) {
        return (std::isnan(p) && std::isnan(q)) || std::memcmp(&p, &q, sizeof p) == 0;
      });
  };
  for (const Input& in : inputs)
  {
    auto data = MakeFloatArray(in.comps, in.values);
    const int last = in.comps - 1;
    const std::vector<vtkFloatArray*> own = { data };
    // For three columns this gives the ranges 0..2, 0..0, 1..2 and 1..0.
    for (int first : { 0, 1 })
    {
      for (int end : { last, 0 }) // 0 after 1: nothing normalised
      {
        SCOPED_TRACE(std::string(in.what) + ", columns " + std::to_string(first) + ".." +
          std::to_string(end));
        vtkNew<vtkFloatArray> plain;
        vtkNew<vtkFloatArray> from;
        ConsoleCapture plainLines;
        Normalizer::normAll(data, plain, first, end, 0.2f, 1.5f);
        // Read before the second capture starts, so it holds the lines of the plain normAll alone.
        const std::string plainOut = plainLines.Out();
        // Stays open to the end of the loop body, so the Err check there covers the From calls of
        // all three routines.
        ConsoleCapture fromLines;
        Normalizer::normAllFrom(own, data, from, first, end, 0.2f, 1.5f);
        EXPECT_EQ(fromLines.Out(), plainOut);
        EXPECT_TRUE(same(plain, from)) << "normAll";
        Normalizer::allElements(data, plain, first, end, 0, 1);
        Normalizer::allElementsFrom(own, data, from, first, end, 0, 1);
        EXPECT_TRUE(same(plain, from)) << "allElements";
        // end serves as the one column here, since both of its values are valid columns.
        Normalizer::oneElement(data, plain, end, 0, 1);
        Normalizer::oneElementFrom(own, data, from, end, 0, 1);
        EXPECT_TRUE(same(plain, from)) << "oneElement";
        EXPECT_EQ(fromLines.Err(), "");
      }
    }
  }
}

TEST(NormalizerFrom, RangesOfOtherArraysApplyToTheData)
{
  // A map spanning 0..10 and 10..30; data inside it.
  auto map = MakeFloatArray(2, { 0, 10, 10, 30 });
  auto data = MakeFloatArray(2, { 5, 20, 0, 30 });
  const std::vector<vtkFloatArray*> ofMap = { map };
  vtkNew<vtkFloatArray> out;
  ConsoleCapture quiet;
  Normalizer::allElementsFrom(ofMap, data, out, 0, 1, 0, 1);
  ExpectSame(FloatArrayValues(out), { 0.5f, 0.5f, 0, 1 });
  // One range over both columns, 0 to 30, so 20 becomes 20/30 where its own column gave 0.5.
  Normalizer::normAllFrom(ofMap, data, out, 0, 1, 0, 1);
  ExpectSame(FloatArrayValues(out), { 5 / 30.f, 20 / 30.f, 0, 1 });
  Normalizer::oneElementFrom(ofMap, data, out, 1, 0, 1);
  ExpectSame(FloatArrayValues(out), { 5, 0.5f, 0, 1 });
  // Only a value equal to the minimum takes the lower bound.
  Normalizer::allElementsFrom(ofMap, data, out, 0, 1, 0.25f, 1);
  // 5 gives 1 * (5 - 0) / 10 = 0.5, not the 0.625 of a scale running from 0.25 to 1.
  ExpectSame(FloatArrayValues(out), { 0.5f, 0.5f, 0.25f, 1 });
  ExpectSame(FloatArrayValues(data), { 5, 20, 0, 30 });

  // Several arrays together: one range per column over all of them; an
  // array without a column adds nothing to it; data outside the range go beyond.
  auto a = MakeFloatArray(2, { 0, 1, 4, 1 });
  auto b = MakeFloatArray(2, { 2, 3, 8, 5 });
  auto narrow = MakeFloatArray(1, { -8, 16 });
  const std::vector<vtkFloatArray*> all = { a, b, narrow };
  // Column 0 spans -8 to 16 because of narrow, so 2 becomes 10/24. Column 1 spans 1 to 5 in a and
  // b, so 3 becomes 0.5.
  Normalizer::allElementsFrom(all, b, out, 0, 1, 0, 1);
  ExpectSame(FloatArrayValues(out), { 10 / 24.f, 0.5f, 16 / 24.f, 1 });
  // Both values of a in column 1 are 1, the minimum over all arrays; column 0 is outside the range
  // and stays.
  Normalizer::normAllFrom(all, a, out, 1, 1, 0, 1);
  ExpectSame(FloatArrayValues(out), { 0, 0, 4, 0 });
  auto beyond = MakeFloatArray(2, { -2, 9 });
  // Results are not clamped: column 0 of a spans 0 to 4, so -2 becomes -2/4.
  Normalizer::allElementsFrom({ a }, beyond, out, 0, 0, 0, 1);
  ExpectSame(FloatArrayValues(out), { -0.5f, 9 });

  // A column no array of the ranges has: nothing to scale by, its values stay.
  auto wider = MakeFloatArray(3, { 1, 2, 3, 4, 5, 6 });
  auto two = MakeFloatArray(2, { 0, 10, 4, 20 });
  // Column 1 of two spans 10 to 20, so 2 becomes (2 - 10) / 10 = -0.8. Column 2 has no range,
  // which must not keep the other two from being scaled.
  Normalizer::allElementsFrom({ two }, wider, out, 0, 2, 0, 1);
  ExpectSame(FloatArrayValues(out), { 0.25f, -0.8f, 3, 1, -0.5f, 6 });
  Normalizer::oneElementFrom({ two }, wider, out, 2, 0, 1);
  ExpectSame(FloatArrayValues(out), { 1, 2, 3, 4, 5, 6 });
  // narrow has only column 0, outside 1..2, so no range is found at all and the array is copied.
  Normalizer::normAllFrom({ narrow }, wider, out, 1, 2, 0, 1);
  ExpectSame(FloatArrayValues(out), { 1, 2, 3, 4, 5, 6 });
}
}

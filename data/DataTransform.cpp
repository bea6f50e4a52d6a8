/*
 * Keeps the scaling steps that made an array's values, so that the same steps can be run on other
 * data. A chain travels with its array as text under the information key TEXT: Set stores what
 * Text writes, and Get reads it back through Parse. FitStandardize computes a step's parameters,
 * Record adds a step to the history of the source array, and Apply runs the steps in order on a
 * copy and stores the chain with it. Text and Parse must change together, since a text Parse
 * refuses makes Get return an empty transform.
 */
#include "data/DataTransform.h"

#include "data/MissingValues.h"

#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationStringKey.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// Defines the TEXT() accessor for the key under which Set, Get, Has and Remove find the text.
vtkInformationKeyMacro(DataTransform, TEXT, String);

namespace {

// Parse compares the whole first line with this, number included, so changing it makes texts
// stored earlier unreadable.
const char* const header = "ShoalMark transform 1";

struct MethodWord
{
  DataTransform::Method method;
  const char* word;
};
// Serves both directions: MethodName looks up the word to write and Parse the method to read. The
// words are part of the stored text, so a new method needs an entry here and a count in PairsFor.
const MethodWord methodWords[] = {
    {DataTransform::Method::Standardize, "standardize"},
    {DataTransform::Method::MinMaxColumns, "min-max-columns"},
    {DataTransform::Method::MinMaxColumn, "min-max-column"},
    {DataTransform::Method::MinMaxShared, "min-max-shared"},
    {DataTransform::Method::MinMaxTuple, "min-max-tuple"},
};

bool MinMax(DataTransform::Method m)
{
  // Min-max steps carry a target range, which Text writes, Parse expects and SameAs compares; a
  // standardize step has none.
  return m != DataTransform::Method::Standardize;
}

// Pairs a step of this kind has for columns [first, last].
long long PairsFor(DataTransform::Method m, int first, int last)
{
  // For columns 2 to 5, a standardize or min-max-columns step has 4 pairs, one per column. A
  // shared range needs 1, and min-max-tuple 0, because it takes the range from each row as it is
  // applied. The cast comes before the subtraction, so the count is not worked out in int.
  switch (m) {
  case DataTransform::Method::Standardize:
  case DataTransform::Method::MinMaxColumns:
    return (long long)last - first + 1;
  case DataTransform::Method::MinMaxColumn:
  case DataTransform::Method::MinMaxShared:
    return 1;
  case DataTransform::Method::MinMaxTuple:
    return 0;
  }
  return 0;
}

std::string Number(double v)
{
  // Without a precision, to_chars writes the shortest text that reads back as the same value,
  // whatever the locale. 40 characters hold any double in that form, so the result's error code is
  // not looked at.
  char text[40];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

std::string Number(float v)
{
  // A separate overload because the shortest text depends on the type: 0.1f gives "0.1" here, but
  // "0.10000000149011612" once widened to double.
  char text[40];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

// A name on one line, and a text the array's C string holds whole.
std::string OneLine(const std::string& s)
{
  // A line break inside a name would start a new line of the format, and a zero byte would cut off
  // the text where Set passes it as a C string.
  std::string out = s;
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '\0')
      c = ' ';
  return out;
}

// The min-max rule of the normaliser, for one value of a column pair.
inline float MinMaxValue(float v, float lo, float hi, float minValue, float maxValue)
{
  // A missing value stays missing. The minimum itself gets exactly minValue, without any
  // arithmetic.
  if (std::isnan(v) || v == lo)
    return std::isnan(v) ? v : minValue;
  // A column whose values were all equal has hi == lo; returning here avoids a division by zero
  // for other values.
  if (!(hi > lo))
    return minValue;
  return static_cast<float>(double(maxValue) * (double(v) - double(lo)) /
                            (double(hi) - double(lo)));
}

class Lines
{
public:
  // Keeps a reference, so the text must outlive this object.
  explicit Lines(const std::string& text) : text(text) {}
  bool Next(std::string& line)
  {
    // A line break at the very end gives no extra empty line: after "a\n" the position equals the
    // size and reading stops.
    if (at >= text.size())
      return false;
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    line.assign(text, at, end - at);
    // Texts with Windows line ends read the same as those without.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    at = end + 1;
    // Blank lines count too, so the number in Fail matches what an editor shows. Fail speaks of
    // the line Next gave last.
    ++number;
    return true;
  }
  [[noreturn]] void Fail(const std::string& what) const
  {
    throw DataTransform::FormatException("line " + std::to_string(number) + ": " + what);
  }

private:
  const std::string& text;
  std::size_t at = 0;
  long long number = 0;
};

// The words of a line separated by single blanks; `rest` the text after the first `count`.
std::vector<std::string> Words(const std::string& line, std::size_t count, std::string* rest)
{
  std::vector<std::string> words;
  std::size_t at = 0;
  // At least one word comes back for a count above 0, an empty one for an empty line, so Parse may
  // take element 0 unchecked. Two blanks in a row give an empty word between them, which the
  // number parsers refuse.
  while (words.size() < count && at <= line.size()) {
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos)
      end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  // When the words used up the line, the position is one past its end and the rest is empty, as
  // for "source" without a name.
  if (rest)
    *rest = at <= line.size() ? line.substr(at) : std::string();
  return words;
}

bool ParseDouble(const std::string& word, double& value)
{
  // The limit matches the buffer in Number, so no number written there is too long to be read.
  if (word.empty() || word.size() > 40)
    return false;
  const char* b = word.data();
  const char* e = b + word.size();
  const std::from_chars_result r = std::from_chars(b, e, value);
  // The whole word must be used, so "1.5x" fails. Infinities pass, because Parse needs them for
  // the pair of a column left unchanged; NaN does not.
  return r.ec == std::errc() && r.ptr == e && !std::isnan(value);
}

bool ParseInt(const std::string& word, int& value)
{
  const char* b = word.data();
  const char* e = b + word.size();
  const std::from_chars_result r = std::from_chars(b, e, value);
  // Negative numbers pass here; Parse checks the range.
  return !word.empty() && r.ec == std::errc() && r.ptr == e;
}

bool ParseFloat(const std::string& word, float& value)
{
  if (word.empty() || word.size() > 40)
    return false;
  const char* b = word.data();
  const char* e = b + word.size();
  const std::from_chars_result r = std::from_chars(b, e, value);
  // Stricter than ParseDouble: the ends of a target range must be finite.
  return r.ec == std::errc() && r.ptr == e && std::isfinite(value);
}

} // namespace

bool DataTransform::Step::SameAs(const Step& o) const
{
  // Compares what affects the values; `source` and `statisticsOf` are names and do not count. The
  // exact comparison of numbers still holds after a step was written and read back, since Number
  // loses nothing.
  return method == o.method && first == o.first && last == o.last &&
         (!MinMax(method) || (minValue == o.minValue && maxValue == o.maxValue)) && a == o.a &&
         b == o.b;
}

bool DataTransform::SameSteps(const DataTransform& other) const
{
  // The set trained on is left out of the comparison.
  if (steps.size() != other.steps.size())
    return false;
  for (std::size_t s = 0; s < steps.size(); ++s)
    if (!steps[s].SameAs(other.steps[s]))
      return false;
  return true;
}

bool DataTransform::PrefixOf(const DataTransform& other) const
{
  // An empty chain is a prefix of every chain, and equal chains are prefixes of each other. When
  // this holds, other.Apply with this chain's length as `fromStep` runs just the steps that are
  // still to do.
  if (steps.size() > other.steps.size())
    return false;
  for (std::size_t s = 0; s < steps.size(); ++s)
    if (!steps[s].SameAs(other.steps[s]))
      return false;
  return true;
}

std::string DataTransform::Verb() const
{
  std::string verb;
  for (const Step& s : steps) {
    const char* word = s.method == Method::Standardize ? "standardized" : "normalized";
    // A word equal to the one the text already ends with is skipped: standardize, then
    // min-max-columns, then min-max-tuple gives "standardized and normalized". Without steps the
    // text is empty.
    if (verb.size() >= std::strlen(word) &&
        verb.compare(verb.size() - std::strlen(word), std::string::npos, word) == 0)
      continue;
    verb += (verb.empty() ? "" : " and ") + std::string(word);
  }
  return verb;
}

const char* DataTransform::MethodName(Method method)
{
  for (const MethodWord& m : methodWords)
    if (m.method == method)
      return m.word;
  return "standardize";
}

std::string DataTransform::Text() const
{
  std::string out = std::string(header) + "\n";
  // Must come before the steps, as Parse accepts this line just until the first step.
  if (!trainedOn.empty())
    out += "trained-on " + OneLine(trainedOn) + "\n";
  for (const Step& s : steps) {
    out += "step " + std::string(MethodName(s.method)) + " " + std::to_string(s.first) + " " +
           std::to_string(s.last);
    if (MinMax(s.method))
      out += " " + Number(s.minValue) + " " + Number(s.maxValue);
    out += "\n";
    // The names go before the parameter lines, because Parse stops accepting them once the first
    // pair is read.
    out += "source " + OneLine(s.source) + "\n";
    for (const std::string& n : s.statisticsOf)
      out += "statistics-of " + OneLine(n) + "\n";
    for (std::size_t k = 0; k < s.a.size() && k < s.b.size(); ++k)
      out += Number(s.a[k]) + " " + Number(s.b[k]) + "\n";
    out += "end\n";
  }
  return out;
}

DataTransform DataTransform::Parse(const std::string& text)
{
  Lines lines(text);
  std::string line;
  // A byte order mark an editor may have put first.
  if (!lines.Next(line))
    throw FormatException("the text is empty");
  // Compared by bytes; a line shorter than the mark is simply unequal.
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0)
    line.erase(0, 3);
  if (line != header)
    lines.Fail("the first line is not \"" + std::string(header) + "\"");
  DataTransform t;
  // Null between steps, otherwise the step being read. It points into t.steps, whose growth may
  // move the elements, but a step is appended only while this is null and the pointer is taken
  // afresh afterwards.
  Step* step = nullptr;
  long long pairs = 0;
  bool pairsStarted = false;
  while (lines.Next(line)) {
    if (line.empty())
      continue;
    std::string rest;
    const std::string word = Words(line, 1, &rest)[0];
    if (!step) {
      if (word == "trained-on" && t.steps.empty()) {
        t.trainedOn = rest;
        continue;
      }
      if (word != "step")
        lines.Fail("a step or the set trained on is expected, not '" + line.substr(0, 40) + "'");
      if (t.steps.size() >= std::size_t(maxSteps))
        lines.Fail("more than " + std::to_string(maxSteps) + " steps");
      const std::vector<std::string> w = Words(rest, 5, nullptr);
      Step s;
      bool known = false;
      for (const MethodWord& m : methodWords)
        if (!w.empty() && w[0] == m.word) {
          s.method = m.method;
          known = true;
        }
      if (!known)
        lines.Fail("unknown method '" + (w.empty() ? std::string() : w[0].substr(0, 40)) + "'");
      // The words after "step": "standardize 0 3" has 3 and "min-max-shared 0 3 0 1" has 5.
      const std::size_t words = MinMax(s.method) ? 5 : 3;
      // Bounding the columns here also bounds the number of pairs the step may ask for below.
      if (w.size() != words || !ParseInt(w[1], s.first) || !ParseInt(w[2], s.last) || s.first < 0 ||
          s.last < s.first || s.last >= maxColumns)
        lines.Fail("a step reads \"step <method> <first> <last>" +
                   std::string(MinMax(s.method) ? " <min> <max>" : "") +
                   "\" with 0 <= first <= last < " + std::to_string(maxColumns));
      if (MinMax(s.method) && (!ParseFloat(w[3], s.minValue) || !ParseFloat(w[4], s.maxValue)))
        lines.Fail("the target range is not two finite numbers");
      // The step has a single pair, that of its one column; one pair for several columns is
      // min-max-shared.
      if (s.method == Method::MinMaxColumn && s.first != s.last)
        lines.Fail("a min-max-column step names one column");
      t.steps.push_back(std::move(s));
      step = &t.steps.back();
      pairs = PairsFor(step->method, step->first, step->last);
      pairsStarted = false;
      continue;
    }
    if (word == "end") {
      // Together with the check for surplus lines, this ensures that ApplyStep finds every pair it
      // indexes. The two lists grow together, so the size of one is enough.
      if ((long long)step->a.size() != pairs)
        lines.Fail("the step has " + std::to_string(step->a.size()) + " parameter lines for " +
                   std::to_string(pairs));
      step = nullptr;
      continue;
    }
    // After the first pair such a line is read as numbers and refused.
    if (!pairsStarted && word == "source") {
      step->source = rest;
      continue;
    }
    if (!pairsStarted && word == "statistics-of") {
      if (step->statisticsOf.size() >= 256)
        lines.Fail("more than 256 sets of statistics");
      step->statisticsOf.push_back(rest);
      continue;
    }
    // Asks for one word more than allowed, so that a third one shows in the count.
    const std::vector<std::string> w = Words(line, 3, nullptr);
    double a = 0, b = 0;
    if (w.size() != 2 || !ParseDouble(w[0], a) || !ParseDouble(w[1], b))
      lines.Fail("a parameter line holds two numbers");
    if ((long long)step->a.size() >= pairs)
      lines.Fail("more parameter lines than the step's " + std::to_string(pairs));
    pairsStarted = true;
    if (step->method == Method::Standardize) {
      // ApplyStep divides by the second number, so it must be above 0.
      if (!std::isfinite(a) || !std::isfinite(b) || !(b > 0))
        lines.Fail("a mean and a standard deviation above 0 are expected");
    } else {
      // An infinite minimum with a minus infinite maximum is the range of no values at all. It is
      // kept as the sign for ApplyStep to leave the column as it is.
      const bool unchanged = a == std::numeric_limits<double>::infinity() &&
                             b == -std::numeric_limits<double>::infinity();
      // ApplyStep narrows both to float, so a number that would change by that is refused: "0.1"
      // fails as a double, "0.5" passes.
      const bool pair = std::isfinite(a) && std::isfinite(b) && a <= b && double(float(a)) == a &&
                        double(float(b)) == b;
      if (!unchanged && !pair)
        lines.Fail("a minimum and a maximum (single precision, minimum first) are expected");
    }
    step->a.push_back(a);
    step->b.push_back(b);
  }
  // Catches a text cut off in the middle of a step.
  if (step)
    throw FormatException("the last step has no \"end\"");
  return t;
}

void DataTransform::ApplyStep(const Step& s, float* v, long long tuples, int width)
{
  const int first = s.first;
  // The array may have fewer columns than the step names; the extra ones are ignored, and a step
  // wholly beyond the width does nothing.
  const int last = std::min(s.last, width - 1);
  if (first > last)
    return;
  switch (s.method) {
  case Method::Standardize:
    for (long long k = 0; k < tuples; ++k) {
      float* row = v + k * width;
      for (int c = first; c <= last; ++c) {
        // Pairs count from the step's first column as stored, so column 4 of a step on 3 to 6 uses
        // pair 1.
        const std::size_t p = std::size_t(c - s.first);
        // With mean 10 and deviation 2, 13 becomes 1.5. Worked in double and rounded once; a
        // missing value (NaN) stays NaN.
        row[c] = static_cast<float>((double(row[c]) - s.a[p]) / s.b[p]);
      }
    }
    return;
  case Method::MinMaxColumns:
    for (long long k = 0; k < tuples; ++k) {
      float* row = v + k * width;
      for (int c = first; c <= last; ++c) {
        const std::size_t p = std::size_t(c - s.first);
        const float lo = float(s.a[p]), hi = float(s.b[p]);
        // A minimum above the maximum marks a column to leave alone, see Parse.
        if (!(lo > hi))
          row[c] = MinMaxValue(row[c], lo, hi, s.minValue, s.maxValue);
      }
    }
    return;
  case Method::MinMaxColumn:
  case Method::MinMaxShared: {
    // Both kinds have one pair, used for each column they cover. A step not read by Parse must
    // bring that pair too.
    const float lo = float(s.a[0]), hi = float(s.b[0]);
    if (lo > hi)
      return;
    for (long long k = 0; k < tuples; ++k) {
      float* row = v + k * width;
      for (int c = first; c <= last; ++c)
        row[c] = MinMaxValue(row[c], lo, hi, s.minValue, s.maxValue);
    }
    return;
  }
  case Method::MinMaxTuple:
    // As the normaliser does it: single precision at every step.
    for (long long k = 0; k < tuples; ++k) {
      float* row = v + k * width;
      float lo = std::numeric_limits<float>::infinity();
      float hi = -lo;
      for (int c = first; c <= last; ++c) {
        // NaN fails both comparisons, so missing values do not affect the row's range.
        if (row[c] < lo)
          lo = row[c];
        if (row[c] > hi)
          hi = row[c];
      }
      for (int c = first; c <= last; ++c) {
        const float x = row[c];
        // Also covers a row of equal values, for which the division below would be 0 by 0.
        if (x == lo) {
          row[c] = s.minValue;
          continue;
        }
        const float offset = x - lo;
        const float ratio = offset / (hi - lo);
        row[c] = s.maxValue * ratio;
      }
    }
    return;
  }
}

vtkSmartPointer<vtkFloatArray> DataTransform::Apply(vtkFloatArray* data, std::size_t fromStep) const
{
  // The steps work in place, so they run on a copy and the caller's array keeps its values.
  auto out = vtkSmartPointer<vtkFloatArray>::New();
  out->DeepCopy(data);
  out->SetName(data->GetName());
  const long long tuples = out->GetNumberOfTuples();
  const int width = out->GetNumberOfComponents();
  if (tuples > 0)
    for (std::size_t s = fromStep; s < steps.size(); ++s)
      ApplyStep(steps[s], out->GetPointer(0), tuples, width);
  MissingValues::Mark(out, MissingValues::Marked(data));
  // The whole chain is recorded, including steps before `fromStep`, so the data passed in must
  // already have gone through those.
  DataTransform made = *this;
  made.trainedOn.clear();
  Set(out, made);
  return out;
}

DataTransform::Step DataTransform::FitStandardize(const std::vector<vtkFloatArray*>& statistics,
                                                  int first, int last)
{
  Step s;
  s.method = Method::Standardize;
  s.first = first;
  s.last = last;
  // An empty column range gives a step without pairs.
  const std::size_t n = last >= first ? std::size_t(last - first + 1) : 0;
  std::vector<long long> count(n, 0);
  std::vector<double> sum(n, 0.0), squares(n, 0.0);
  // Every present value of components first..last, in file order.
  const auto eachPresent = [&](auto take) {
    // The arrays are pooled as one sample, not averaged set by set. An array too narrow for a
    // column adds nothing to it.
    for (vtkFloatArray* array : statistics) {
      const int width = array->GetNumberOfComponents();
      const long long tuples = array->GetNumberOfTuples();
      const float* v = tuples > 0 ? array->GetPointer(0) : nullptr;
      const int upTo = std::min(last, width - 1);
      for (long long k = 0; k < tuples; ++k)
        for (int c = first; c <= upTo; ++c) {
          const float x = v[k * width + c];
          if (!std::isnan(x))
            take(std::size_t(c - first), x);
        }
    }
  };
  eachPresent([&](std::size_t p, float x) {
    ++count[p];
    sum[p] += x;
  });
  s.a.assign(n, 0.0);
  // A column without present values gets mean 0 and, below, deviation 1, which leaves values
  // unchanged.
  for (std::size_t p = 0; p < n; ++p)
    s.a[p] = count[p] > 0 ? sum[p] / double(count[p]) : 0.0;
  // The deviations in a second pass: no cancellation of large sums.
  eachPresent([&](std::size_t p, float x) {
    const double d = double(x) - s.a[p];
    squares[p] += d * d;
  });
  s.b.assign(n, 1.0);
  for (std::size_t p = 0; p < n; ++p) {
    // Divides by the count less one: 2, 4 and 6 have mean 4 and squares adding up to 8, so the
    // deviation is 2.
    const double sd = count[p] > 1 ? std::sqrt(squares[p] / double(count[p] - 1)) : 0.0;
    // A constant column or a single value has deviation 0. Using 1 instead avoids dividing by
    // zero, meets Parse's rule and turns the constant into 0.
    s.b[p] = sd > 0 && std::isfinite(sd) ? sd : 1.0;
  }
  return s;
}

bool DataTransform::Has(vtkAbstractArray* array)
{
  // HasInformation is asked first because GetInformation would create an information object on an
  // array without one.
  return array && array->HasInformation() && array->GetInformation()->Has(TEXT());
}

DataTransform DataTransform::Get(vtkAbstractArray* array)
{
  if (!Has(array))
    return DataTransform();
  const char* text = array->GetInformation()->Get(TEXT());
  // Unreadable text counts as no transform, so callers need not handle FormatException. Has still
  // returns true for such an array.
  try {
    return Parse(text ? text : "");
  } catch (const FormatException&) {
    return DataTransform();
  }
}

void DataTransform::Set(vtkAbstractArray* array, const DataTransform& transform)
{
  if (!array)
    return;
  // An empty transform is not stored as a bare header line, so that Has returns false afterwards.
  if (transform.steps.empty() && transform.trainedOn.empty()) {
    Remove(array);
    return;
  }
  array->GetInformation()->Set(TEXT(), transform.Text().c_str());
}

void DataTransform::Remove(vtkAbstractArray* array)
{
  if (array && array->HasInformation())
    array->GetInformation()->Remove(TEXT());
}

void DataTransform::Record(vtkFloatArray* made, vtkFloatArray* source, const Step& step)
{
  // Takes over the source's history first, so the new step comes last, as Apply needs it. A null
  // source starts a new chain. The values of `made` are not touched; the caller has computed them
  // already.
  DataTransform t = Get(source);
  t.trainedOn.clear();
  Step s = step;
  // Replaces any source name the step brought with it.
  s.source = source && source->GetName() ? source->GetName() : "";
  t.steps.push_back(std::move(s));
  Set(made, t);
}

#include "data/SomPakFile.h"

#include "data/ComponentNames.h"
#include "data/DSContainer.h"
#include "data/DataTransform.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/ReplacingFile.h"

#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationStringKey.h>

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

vtkInformationKeyMacro(SomPakFile, NEIGHBOURHOOD, String);

namespace {
// Values in one data set at most, as for the native format.
constexpr long long maxValues = std::numeric_limits<int>::max();

inline bool isBlank(char c)
{
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A token as the messages show it: at most 24 characters, nothing unprintable.
std::string shown(std::string_view token)
{
  std::string text;
  for (char c : token.substr(0, 24))
    text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (token.size() > 24)
    text += "...";
  return "'" + text + "'";
}

[[noreturn]] void fail(long long line, const std::string& what)
{
  throw SomPakFile::FormatException("line " + std::to_string(line) + ": " + what);
}

bool parseCount(std::string_view token, long long& value)
{
  if (!token.empty() && token[0] == '+')
    token.remove_prefix(1);
  const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
  return r.ec == std::errc() && r.ptr == token.data() + token.size() && value > 0;
}

// Decimal float syntax, with a leading '+' too; false for anything else,
// infinities and NaN included.
bool parseValue(std::string_view token, float& value, bool& finite)
{
  finite = true;
  if (token.size() > 1 && token[0] == '+' && token[1] != '+' && token[1] != '-')
    token.remove_prefix(1);
  const auto r = fast_float::from_chars(token.data(), token.data() + token.size(), value);
  if (r.ec != std::errc() || r.ptr != token.data() + token.size())
    return false;
  finite = std::isfinite(value);
  return finite;
}

// Reads the stream line by line, skipping blank lines and lines starting
// with '#', and hands out a line's white-space separated tokens one by one
// (a list of them would take several times the line's own size). Lines are
// read in blocks and refused while they are read when they hold a zero byte
// or grow beyond maxLineBytes, so no line takes more memory than that.
class LineReader
{
public:
  // 2^20 values of 16 characters: more than any line of a data set needs.
  static constexpr std::size_t maxLineBytes = std::size_t(16) << 20;

  explicit LineReader(std::istream& source) : in(source), block(new char[blockBytes]) {}

  bool Next()
  {
    while (readLine()) {
      ++number;
      // Editors on some systems start a UTF-8 file with a byte order mark.
      if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
        line.erase(0, 3);
      at = 0;
      while (at < line.size() && isBlank(line[at]))
        ++at;
      if (at < line.size() && line[at] != '#')
        return true;
      if (names.empty() && line.compare(at, 2, "#n") == 0 &&
          (at + 2 == line.size() || isBlank(line[at + 2]))) {
        at += 2;
        for (std::string_view name; Token(name);)
          names.emplace_back(name);
      }
      // The transform the values were made by, one line of its text per
      // comment "#t <line>".
      if (line.compare(at, 3, "#t ") == 0 ||
          (line.compare(at, 2, "#t") == 0 && at + 2 == line.size())) {
        const std::size_t from = std::min(line.size(), at + 3);
        if (transform.size() + (line.size() - from) < maxTransformBytes)
          transform.append(line, from, std::string::npos).append("\n");
        else
          transformTooLong = true;
      }
    }
    if (in.bad())
      throw SomPakFile::FormatException("the file could not be read to its end");
    return false;
  }

  // The next token of the current line; false at its end.
  bool Token(std::string_view& token)
  {
    while (at < line.size() && isBlank(line[at]))
      ++at;
    const std::size_t start = at;
    while (at < line.size() && !isBlank(line[at]))
      ++at;
    token = std::string_view(line.data() + start, at - start);
    return at > start;
  }

  long long Number() const { return number; }
  // The text of the "#t" comments so far; empty without any.
  const std::string& Transform() const { return transform; }
  bool TransformTooLong() const { return transformTooLong; }
  // The component names of a "#n name ..." comment (SOM Toolbox's
  // convention), if one came so far.
  const std::vector<std::string>& Names() const { return names; }

private:
  static constexpr std::size_t blockBytes = std::size_t(1) << 16;

  // The next line into `line`, without its line feed, as std::getline
  // gives it; false at the end of the stream.
  bool readLine()
  {
    line.clear();
    bool any = false;
    for (;;) {
      if (from == to) {
        if (ended)
          return any;
        const std::streamsize got = in.rdbuf()->sgetn(block.get(), blockBytes);
        from = 0;
        to = got > 0 ? std::size_t(got) : 0;
        if (to == 0) {
          ended = true;
          return any;
        }
      }
      any = true;
      const char* start = block.get() + from;
      const char* feed = static_cast<const char*>(std::memchr(start, '\n', to - from));
      const std::size_t n = feed ? std::size_t(feed - start) : to - from;
      if (std::memchr(start, '\0', n))
        fail(number + 1, "holds a zero byte; this is no text file");
      if (line.size() + n > maxLineBytes)
        fail(number + 1, "is longer than " + std::to_string(maxLineBytes >> 20) +
                             " MiB, more than a line of a data set needs");
      // A long line gets room for the longest at once: only the part used
      // takes memory, and no doubling goes past the limit.
      if (line.size() + n > line.capacity() && line.size() + n > blockBytes * 16)
        line.reserve(maxLineBytes);
      line.append(start, n);
      from += n;
      if (feed) {
        ++from;
        return true;
      }
    }
  }

  static constexpr std::size_t maxTransformBytes = std::size_t(1) << 20;

  std::vector<std::string> names;
  std::string transform;
  bool transformTooLong = false;
  std::istream& in;
  std::unique_ptr<char[]> block;
  std::size_t from = 0;
  std::size_t to = 0;
  bool ended = false;
  std::string line;
  std::size_t at = 0;
  long long number = 0;
};

bool isSomPakEntry(std::string_view token)
{
  return token.substr(0, 7) == "weight=" || token.substr(0, 6) == "fixed=";
}

// Reads the tuples after the header into content.values; `expected` < 0
// takes as many as there are.
void readTuples(LineReader& lines, int dim, long long expected, SomPakFile::Content& content,
                const std::string& name)
{
  // A data file marks a missing value "x"; a codebook has none.
  const bool codebook = expected >= 0;
  bool missing = false;
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->SetName(name.c_str());
  // The array takes memory per component and the tuple grows with the
  // line: nothing is sized by the header alone.
  std::vector<float> tuple;
  std::vector<std::string> labels;
  bool labelled = false;
  long long count = 0;
  while (lines.Next()) {
    const long long line = lines.Number();
    if (expected >= 0 && count == expected)
      fail(line, "more prototypes than the " + std::to_string(content.width) + " x " +
                     std::to_string(content.height) + " nodes of the header");
    if ((count + 1) * dim > maxValues)
      fail(line, "too many values for one data set");
    tuple.clear();
    std::string_view token;
    while (static_cast<int>(tuple.size()) < dim && lines.Token(token)) {
      float value = 0;
      bool finite = true;
      if (token == "x" && !codebook) {
        tuple.push_back(std::numeric_limits<float>::quiet_NaN());
        missing = true;
        continue;
      }
      if (token == "x")
        throw SomPakFile::FormatException(
            "line " + std::to_string(line) + ", column " + std::to_string(tuple.size() + 1) +
            ": 'x' marks a missing value, which a codebook's prototypes cannot have");
      if (!parseValue(token, value, finite))
        throw SomPakFile::FormatException(
            "line " + std::to_string(line) + ", column " + std::to_string(tuple.size() + 1) + ": " +
            shown(token) + (finite ? " is not a number" : " is not a finite number"));
      tuple.push_back(value);
    }
    if (static_cast<int>(tuple.size()) < dim)
      fail(line, std::to_string(tuple.size()) + (tuple.size() == 1 ? " value" : " values") +
                     " where the header says " + std::to_string(dim));
    if (count == 0) {
      values->SetNumberOfComponents(dim);
      // Names that do not fit the dimension are left out.
      if (lines.Names().size() == tuple.size())
        for (int c = 0; c < dim; ++c)
          values->SetComponentName(c, lines.Names()[static_cast<std::size_t>(c)].c_str());
    }
    values->InsertNextTypedTuple(tuple.data());

    std::string label;
    while (lines.Token(token)) {
      if (isSomPakEntry(token))
        continue;
      if (!label.empty())
        label += ' ';
      label.append(token.data(), token.size());
    }
    if (!label.empty() && !labelled) {
      // The lines before had no label.
      labelled = true;
      labels.assign(static_cast<std::size_t>(count), std::string());
    }
    if (labelled)
      labels.push_back(std::move(label));
    ++count;
  }
  if (expected >= 0 && count < expected)
    throw SomPakFile::FormatException("the header names " + std::to_string(content.width) + " x " +
                                      std::to_string(content.height) + " = " +
                                      std::to_string(expected) + " nodes, the file holds " +
                                      std::to_string(count) +
                                      (count == 1 ? " prototype" : " prototypes"));
  if (count == 0)
    throw SomPakFile::FormatException("the file holds no tuples after its header");
  content.values = values;
  if (missing)
    MissingValues::Mark(values);
  if (labelled)
    content.labels = LabelSet::Make(LabelSet::NameFor(name), labels);
  // A transform comment that does not read is no reason to refuse the values.
  if (lines.TransformTooLong()) {
    std::cerr << "The transform comments of \"" << name << "\" ignored: longer than 1 MiB."
              << std::endl;
  } else if (!lines.Transform().empty()) {
    try {
      DataTransform::Set(values, DataTransform::Parse(lines.Transform()));
    } catch (const DataTransform::FormatException& e) {
      std::cerr << "The transform comments of \"" << name << "\" ignored: " << e.what() << "."
                << std::endl;
    }
  }
}

// The label of every tuple of `values`, when `labels` has one per tuple.
struct TupleLabels
{
  // One word sequence per distinct label: white space inside a label
  // becomes single blanks, as the line holds it.
  std::vector<std::string> texts;
  std::vector<int> index; // per tuple; -1 for none
};

TupleLabels tupleLabels(vtkFloatArray* values, vtkFloatArray* labels)
{
  TupleLabels result;
  if (!labels || labels->GetNumberOfTuples() != values->GetNumberOfTuples())
    return result;
  result.index = LabelSet::Indices(labels);
  if (result.index.empty())
    return result;
  for (const std::string& raw : LabelTexts::Get(labels)) {
    std::string text;
    for (std::size_t p = 0; p < raw.size();) {
      while (p < raw.size() && isBlank(raw[p]))
        ++p;
      const std::size_t start = p;
      while (p < raw.size() && !isBlank(raw[p]))
        ++p;
      if (p > start)
        text += (text.empty() ? "" : " ") + raw.substr(start, p - start);
    }
    result.texts.push_back(std::move(text));
  }
  return result;
}

void writeTuples(std::ostream& out, vtkFloatArray* values, vtkFloatArray* labels)
{
  const TupleLabels labelled = tupleLabels(values, labels);
  const int dim = values->GetNumberOfComponents();
  const vtkIdType tuples = values->GetNumberOfTuples();
  const bool missing = MissingValues::Marked(values);
  std::string buffer;
  if (DataTransform::Has(values)) {
    // Comments to SOM_PAK and other readers.
    const std::string text = DataTransform::Get(values).Text();
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      buffer += "#t " + text.substr(at, end - at) + "\n";
      at = end == std::string::npos ? text.size() : end + 1;
    }
  }
  if (ComponentNames::HasNames(values)) {
    // One word per component: blanks inside a name become '_', a missing
    // name is the component's number.
    buffer += "#n";
    for (int c = 0; c < dim; ++c) {
      std::string name = ComponentNames::Name(values, c);
      if (name.empty())
        name = std::to_string(c);
      for (char& ch : name)
        if (isBlank(ch))
          ch = '_';
      buffer += ' ' + name;
    }
    buffer += '\n';
  }
  char number[32];
  for (vtkIdType t = 0; t < tuples; ++t) {
    for (int c = 0; c < dim; ++c) {
      const float v = values->GetTypedComponent(t, c);
      if (c > 0)
        buffer += ' ';
      if (missing && std::isnan(v)) {
        buffer += 'x';
        continue;
      }
      // The shortest text that reads back as the same float.
      const auto r = std::to_chars(number, number + sizeof number, v);
      buffer.append(number, r.ptr);
    }
    if (!labelled.index.empty()) {
      const int i = labelled.index[static_cast<std::size_t>(t)];
      if (i >= 0 && !labelled.texts[static_cast<std::size_t>(i)].empty())
        buffer += ' ' + labelled.texts[static_cast<std::size_t>(i)];
    }
    buffer += '\n';
    if (buffer.size() >= (1 << 16)) {
      out << buffer;
      buffer.clear();
    }
  }
  out << buffer;
}

// Hands what a stream writes to the replacing file, in blocks.
class ReplacingFileBuffer : public std::streambuf
{
public:
  explicit ReplacingFileBuffer(ReplacingFile& target) : file(target) { reset(); }
  bool Failed() const { return failed; }

protected:
  int_type overflow(int_type c) override
  {
    if (!flush())
      return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return flush() ? 0 : -1; }

private:
  bool flush()
  {
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    if (size > 0 && !file.Write(pbase(), size))
      failed = true;
    reset();
    return !failed;
  }
  void reset() { setp(block, block + sizeof block); }

  ReplacingFile& file;
  char block[1 << 16];
  bool failed = false;
};

template <class Write> void saveTo(const std::string& path, bool inPlace, Write write)
{
  ReplacingFile file(path,
                     inPlace ? ReplacingFile::InPlace::Allow : ReplacingFile::InPlace::Refuse);
  if (!file.IsOpen()) {
    if (file.NeedsInPlace())
      throw DataReader::InPlaceOnlyException();
    throw DataReader::FileNotOpenedException();
  }
  ReplacingFileBuffer buffer(file);
  {
    std::ostream out(&buffer);
    write(out);
    out.flush();
  }
  const bool inPlaceWrite = file.WritesInPlace();
  if (buffer.Failed()) {
    file.Discard();
    throw DataReader::FileNotWrittenException(inPlaceWrite, file.Error());
  }
  if (!file.Commit())
    throw DataReader::FileNotWrittenException(inPlaceWrite, file.Error());
}

// Written as "nan" or "inf", a value could not be read back; a missing
// value of a data file is written "x".
void refuseNotFinite(vtkFloatArray* array, const std::string& name, bool missingAllowed = false)
{
  long long tuple = 0;
  int component = 0;
  if (missingAllowed && MissingValues::Marked(array)) {
    const vtkIdType n = array->GetNumberOfValues();
    for (vtkIdType i = 0; i < n; ++i)
      if (std::isinf(array->GetValue(i))) {
        const int width = array->GetNumberOfComponents();
        throw DataReader::NotFiniteException(
            "the data set \"" + name + "\" holds a value that is not a finite number (" +
                std::to_string(array->GetValue(i)) + ") in tuple " + std::to_string(i / width) +
                ", component " + std::to_string(i % width),
            i / width, int(i % width));
      }
    return;
  }
  if (DataReader::FindNotFinite(array, tuple, component))
    throw DataReader::NotFiniteException(
        "the data set \"" + name + "\" holds a value that is not a finite number (" +
            std::to_string(array->GetComponent(tuple, component)) + ") in tuple " +
            std::to_string(tuple) + ", component " + std::to_string(component),
        tuple, component);
}

SomPakFile::Content readFile(const std::string& path, bool codebook)
{
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open())
    throw DataReader::FileNotOpenedException();
  const std::string name = SomPakFile::NameFromPath(path);
  return codebook ? SomPakFile::ReadCodebook(in, name) : SomPakFile::ReadData(in, name);
}
} // namespace

SomPakFile::Content SomPakFile::ReadCodebook(std::istream& in, const std::string& name)
{
  LineReader lines(in);
  if (!lines.Next())
    throw FormatException("the file has no header line \"dim topology xdim ydim neighbourhood\"");
  const long long line = lines.Number();
  std::vector<std::string_view> header;
  for (std::string_view token; header.size() < 5 && lines.Token(token);)
    header.push_back(token);
  if (header.size() < 4)
    fail(line, "a codebook header reads \"dim topology xdim ydim neighbourhood\", "
               "e.g. \"5 hexa 12 8 bubble\"");
  long long dim = 0, width = 0, height = 0;
  if (!parseCount(header[0], dim) || dim > maxValues)
    fail(line, "the dimension " + shown(header[0]) + " is not a whole number above 0");
  Content content;
  if (header[1] == "rect")
    content.topology = MapTopology::Rectangular;
  else if (header[1] == "hexa")
    content.topology = MapTopology::Hexagonal;
  else
    fail(line, "unknown topology " + shown(header[1]) + " (known: rect, hexa)");
  if (!parseCount(header[2], width) || width > maxValues)
    fail(line, "the map width " + shown(header[2]) + " is not a whole number above 0");
  if (!parseCount(header[3], height) || height > maxValues)
    fail(line, "the map height " + shown(header[3]) + " is not a whole number above 0");
  // Each factor is at most maxValues, so neither product overflows.
  if (width * height > maxValues || width * height * dim > maxValues)
    fail(line, "a map of " + std::to_string(width) + " x " + std::to_string(height) +
                   " nodes of dimension " + std::to_string(dim) + " is too large");
  std::string neighbourhood;
  if (header.size() > 4) {
    if (header[4] != "bubble" && header[4] != "gaussian")
      fail(line, "unknown neighbourhood " + shown(header[4]) + " (known: bubble, gaussian)");
    neighbourhood = std::string(header[4]);
  }
  content.type = SOM;
  content.width = static_cast<int>(width);
  content.height = static_cast<int>(height);
  readTuples(lines, static_cast<int>(dim), width * height, content, name);
  if (!neighbourhood.empty())
    NEIGHBOURHOOD()->Set(content.values->GetInformation(), neighbourhood.c_str());
  return content;
}

SomPakFile::Content SomPakFile::ReadData(std::istream& in, const std::string& name)
{
  LineReader lines(in);
  if (!lines.Next())
    throw FormatException("the file has no first line with the dimension");
  long long dim = 0;
  std::string_view first;
  lines.Token(first);
  // Further header entries describe a map; a data file has none.
  if (!parseCount(first, dim) || dim > maxValues)
    fail(lines.Number(), "the dimension " + shown(first) + " is not a whole number above 0");
  Content content;
  content.type = DATA;
  readTuples(lines, static_cast<int>(dim), -1, content, name);
  return content;
}

SomPakFile::Content SomPakFile::ReadCodebookFile(const std::string& path)
{
  return readFile(path, true);
}

SomPakFile::Content SomPakFile::ReadDataFile(const std::string& path)
{
  return readFile(path, false);
}

void SomPakFile::WriteCodebook(std::ostream& out, vtkFloatArray* prototypes, int width, int height,
                               MapTopology topology, vtkFloatArray* labels)
{
  const char* neighbourhood = nullptr;
  if (prototypes->HasInformation())
    neighbourhood = NEIGHBOURHOOD()->Get(prototypes->GetInformation());
  out << prototypes->GetNumberOfComponents() << ' '
      << (topology == MapTopology::Hexagonal ? "hexa" : "rect") << ' ' << width << ' ' << height
      << ' ' << (neighbourhood ? neighbourhood : "bubble") << '\n';
  writeTuples(out, prototypes, labels);
}

void SomPakFile::WriteData(std::ostream& out, vtkFloatArray* values, vtkFloatArray* labels)
{
  out << values->GetNumberOfComponents() << '\n';
  writeTuples(out, values, labels);
}

void SomPakFile::SaveCodebook(const std::string& path, const std::string& name, bool inPlace)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* array = store->GetDS(name);
  const int width = store->GetSOMwidth(name);
  const int height = store->GetSOMheight(name);
  if (!array || store->GetDSType(name) != SOM || width < 1 || height < 1 ||
      array->GetNumberOfTuples() != static_cast<vtkIdType>(width) * height)
    throw FormatException("only a SOM with one prototype per node can be saved as a codebook");
  refuseNotFinite(array, name);
  vtkFloatArray* labels = store->GetDS(LabelSet::NameFor(name));
  const MapTopology topology = store->GetSOMtopology(name);
  saveTo(path, inPlace,
         [&](std::ostream& out) { WriteCodebook(out, array, width, height, topology, labels); });
}

void SomPakFile::SaveData(const std::string& path, const std::string& name, bool inPlace)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* array = store->GetDS(name);
  if (!array)
    throw DataReader::FileNotOpenedException();
  refuseNotFinite(array, name, true);
  vtkFloatArray* labels = store->GetDS(LabelSet::NameFor(name));
  saveTo(path, inPlace, [&](std::ostream& out) { WriteData(out, array, labels); });
}

std::string SomPakFile::NameFromPath(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0)
    base.erase(dot);
  return base;
}

#include "data/SomPakTuples.h"

#include "data/DataTransform.h"
#include "data/LabelSet.h"
#include "data/MissingValues.h"
#include "data/SomPakLineReader.h"
#include "data/ValueBlock.h"

#include <vtkFloatArray.h>

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {
// Values in one data set at most, as for the native format.
constexpr long long maxValues = std::numeric_limits<int>::max();

[[noreturn]] void fail(long long line, const std::string& what)
{
  throw SomPakFile::FormatException("line " + std::to_string(line) + ": " + what);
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

bool isSomPakEntry(std::string_view token)
{
  return token.substr(0, 7) == "weight=" || token.substr(0, 6) == "fixed=";
}

// The tuples' labels, the distinct texts in order of first appearance. Until
// a tuple has a label, none is kept; the tuples before it then get "".
struct Labels
{
  std::vector<std::string> texts;
  std::unordered_map<std::string, std::uint32_t> indexOf;
  std::vector<std::uint32_t> perTuple;
  bool any = false;

  void Clear()
  {
    texts.clear();
    indexOf.clear();
    perTuple.clear();
    any = false;
  }

  std::uint32_t Intern(const std::string& text)
  {
    const auto found = indexOf.find(text);
    if (found != indexOf.end())
      return found->second;
    const std::uint32_t index = std::uint32_t(texts.size());
    indexOf.emplace(text, index);
    texts.push_back(text);
    return index;
  }

  // The first label of all comes after `count` tuples without one.
  void Begin(long long count)
  {
    any = true;
    if (count > 0)
      perTuple.assign(std::size_t(count), Intern(std::string()));
  }

  // The label of the tuple after `count` others.
  void Add(const std::string& text, long long count)
  {
    if (!any) {
      if (text.empty())
        return;
      Begin(count);
    }
    perTuple.push_back(Intern(text));
  }

  // The `tuples` labels of a piece read after `count` tuples.
  void Append(Labels& piece, long long tuples, long long count)
  {
    if (!piece.any) {
      // A piece of comments has no "" to add: it would come too early.
      if (any && tuples > 0)
        perTuple.insert(perTuple.end(), std::size_t(tuples), Intern(std::string()));
      return;
    }
    if (!any)
      Begin(count);
    std::vector<std::uint32_t> global(piece.texts.size());
    for (std::size_t t = 0; t < piece.texts.size(); ++t)
      global[t] = Intern(piece.texts[t]);
    // No reserve: a size just large enough would copy all again each piece.
    for (const std::uint32_t i : piece.perTuple)
      perTuple.push_back(global[i]);
  }
};

struct Tuples
{
  ValueBlock values;
  Labels labels;
  bool missing = false;
  long long count = 0;
};

// Reads the tuple of `text` from `at` on (dim values, then its label) into
// `into`; `label` is room for the label's text.
void readTuple(std::string_view text, std::size_t at, int dim, bool codebook, long long line,
               Tuples& into, std::string& label)
{
  // A data file marks a missing value "x"; a codebook has none.
  int read = 0;
  std::string_view token;
  const char* const end = text.data() + text.size();
  while (read < dim) {
    while (at < text.size() && SomPakLineReader::IsBlank(text[at]))
      ++at;
    if (at == text.size())
      break;
    float value = 0;
    bool finite = true;
    // Most tokens are numbers that fast_float reads up to a blank or the
    // line's end, which is where the token ends: no need to find that first.
    const auto r = fast_float::from_chars(text.data() + at, end, value);
    if (r.ec == std::errc() && (r.ptr == end || SomPakLineReader::IsBlank(*r.ptr)) &&
        std::isfinite(value)) {
      into.values.Append(value);
      at = std::size_t(r.ptr - text.data());
      ++read;
      continue;
    }
    SomPakLineReader::NextToken(text, at, token);
    if (token == "x" && !codebook) {
      into.values.Append(std::numeric_limits<float>::quiet_NaN());
      into.missing = true;
      ++read;
      continue;
    }
    if (token == "x")
      throw SomPakFile::FormatException(
          "line " + std::to_string(line) + ", column " + std::to_string(read + 1) +
          ": 'x' marks a missing value, which a codebook's prototypes cannot have");
    if (!parseValue(token, value, finite))
      throw SomPakFile::FormatException("line " + std::to_string(line) + ", column " +
                                        std::to_string(read + 1) + ": " +
                                        SomPakLineReader::Shown(token) +
                                        (finite ? " is not a number" : " is not a finite number"));
    into.values.Append(value);
    ++read;
  }
  if (read < dim)
    fail(line, std::to_string(read) + (read == 1 ? " value" : " values") +
                   " where the header says " + std::to_string(dim));
  label.clear();
  while (SomPakLineReader::NextToken(text, at, token)) {
    if (isSomPakEntry(token))
      continue;
    if (!label.empty())
      label += ' ';
    label.append(token.data(), token.size());
  }
  into.labels.Add(label, into.count);
  ++into.count;
}

// The tuples of a piece of the file, read on its own thread as the whole
// file's lines are.
class TuplePiece : public FilePieces::Piece
{
public:
  TuplePiece(int dim, bool codebook) : dim(dim), codebook(codebook) {}

  void Parse(char* begin, char* end) override
  {
    tuples.values.Clear();
    tuples.labels.Clear();
    tuples.missing = false;
    tuples.count = 0;
    transform.clear();
    lines = 0;
    // A fault makes the piece read again on one thread, which names it.
    failed = std::memchr(begin, '\0', std::size_t(end - begin)) != nullptr;
    try {
      for (const char* p = begin; p < end && !failed;) {
        const char* feed = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        const std::string_view text(p, std::size_t((feed ? feed : end) - p));
        p = feed ? feed + 1 : end;
        ++lines;
        if (text.size() > SomPakLineReader::MaxLineBytes) {
          failed = true;
          break;
        }
        std::size_t at = 0;
        while (at < text.size() && SomPakLineReader::IsBlank(text[at]))
          ++at;
        bool isTransform = false;
        std::string_view transformText;
        if (!SomPakLineReader::IsComment(text, at, isTransform, transformText))
          readTuple(text, at, dim, codebook, lines, tuples, label);
        else if (isTransform)
          transform.append(transformText).push_back('\n');
      }
    } catch (const SomPakFile::FormatException&) {
      failed = true;
    }
  }

  void Place() override
  {
    if (placed > 0)
      std::memcpy(into, tuples.values.Data(), std::size_t(placed) * sizeof(float));
  }

  const int dim;
  const bool codebook;
  Tuples tuples;
  // The texts of the piece's "#t" comments, each ended by a line feed.
  std::string transform;
  std::string label;
  long long lines = 0;
  bool failed = false;
  float* into = nullptr;
  long long placed = 0;
};

// Reads what follows the first tuple in pieces on every thread, as far as
// they read as on one thread, and sets `lines` to read on from there.
void readPieces(SomPakLineReader& lines, int dim, long long expected, Tuples& tuples,
                const SomPakTuples::File& file)
{
  const long long start = lines.Offset();
  if (file.fd < 0 || start < 0 || file.size < start ||
      !FilePieces::Splits(file.split, file.size - start))
    return;
  const long long rest = file.size - start;
  // Tuples like the first fill the rest of the file; a value takes at least
  // two bytes, which bounds the guess whatever the lines look like. The
  // block may not move while pieces are placed: room for twice the guess
  // (only what is filled takes memory).
  const long long lineBytes = std::max<long long>(1, (long long)lines.Line().size() + 1);
  const long long guess = rest / lineBytes + 16;
  const long long most = (rest / 2 + 1) / dim + 1;
  tuples.values.Reserve(tuples.values.Size() + std::min(2 * guess, most) * dim);
  long long lineNumber = lines.Number();
  const auto take = [&](FilePieces::Piece& p, long long, long long) {
    TuplePiece& piece = static_cast<TuplePiece&>(p);
    piece.placed = 0;
    const long long total = tuples.count + piece.tuples.count;
    const long long size = piece.tuples.values.Size();
    if (piece.failed || (expected >= 0 && total > expected) || total * dim > maxValues ||
        tuples.values.Free() < size)
      return false;
    piece.into = tuples.values.Room(size);
    piece.placed = size;
    tuples.values.Added(size);
    tuples.labels.Append(piece.tuples.labels, piece.tuples.count, tuples.count);
    tuples.missing = tuples.missing || piece.tuples.missing;
    tuples.count = total;
    for (std::size_t at = 0; at < piece.transform.size();) {
      const std::size_t feed = piece.transform.find('\n', at);
      lines.AddTransformLine(std::string_view(piece.transform).substr(at, feed - at));
      at = feed + 1;
    }
    lineNumber += piece.lines;
    return true;
  };
  const long long resume = FilePieces::Read(
      file.fd, start, file.size, FilePieces::Boundary::LineFeed, file.split,
      [&] { return std::make_unique<TuplePiece>(dim, expected >= 0); }, take);
  if (!lines.Resume(resume, lineNumber))
    throw SomPakFile::FormatException("the file could not be read to its end");
}
} // namespace

void SomPakTuples::Read(SomPakLineReader& lines, int dim, long long expected,
                        SomPakFile::Content& content, const std::string& name, const File& file)
{
  const bool codebook = expected >= 0;
  // The block takes memory per value and the tuple grows with the line:
  // nothing is sized by the header alone.
  Tuples tuples;
  std::string label;
  bool named = false;
  while (lines.Next()) {
    const long long line = lines.Number();
    if (expected >= 0 && tuples.count == expected)
      fail(line, "more prototypes than the " + std::to_string(content.width) + " x " +
                     std::to_string(content.height) + " nodes of the header");
    if ((tuples.count + 1) * dim > maxValues)
      fail(line, "too many values for one data set");
    // Names that do not fit the dimension are left out.
    if (tuples.count == 0)
      named = lines.Names().size() == std::size_t(dim);
    readTuple(lines.Line(), lines.At(), dim, codebook, line, tuples, label);
    if (tuples.count == 1)
      readPieces(lines, dim, expected, tuples, file);
  }
  const long long count = tuples.count;
  if (expected >= 0 && count < expected)
    throw SomPakFile::FormatException("the header names " + std::to_string(content.width) + " x " +
                                      std::to_string(content.height) + " = " +
                                      std::to_string(expected) + " nodes, the file holds " +
                                      std::to_string(count) +
                                      (count == 1 ? " prototype" : " prototypes"));
  if (count == 0)
    throw SomPakFile::FormatException("the file holds no tuples after its header");
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->SetName(name.c_str());
  values->SetNumberOfComponents(dim);
  tuples.values.HandTo(values);
  // A "#n" comment once read stays as it was.
  if (named)
    for (int c = 0; c < dim; ++c)
      values->SetComponentName(c, lines.Names()[static_cast<std::size_t>(c)].c_str());
  content.values = values;
  if (tuples.missing)
    MissingValues::Mark(values);
  if (tuples.labels.any)
    content.labels =
        LabelSet::Make(LabelSet::NameFor(name), tuples.labels.texts, tuples.labels.perTuple);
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

/*
 * Reads and writes SOM_PAK text files, both codebooks (a map's prototypes) and plain data files.
 * Reading parses the header line here and leaves the tuple lines to SomPakTuples::Read; a stream
 * and a file path end in the same two functions. Writing puts out a header and then the shared
 * writeTuples. The Save methods take the array and its labels from the DSContainer, refuse values
 * that could not be read back, and send the text through a ReplacingFile, which puts it in place
 * only at Commit unless it writes into the target directly.
 */
#include "data/SomPakFile.h"

#include "data/ComponentNames.h"
#include "data/DSContainer.h"
#include "data/DataTransform.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/ReplacingFile.h"
#include "data/SomPakLineReader.h"
#include "data/SomPakTuples.h"

#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationStringKey.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The key hangs on the prototypes' information object and carries the neighbourhood word of a
// codebook header from reading to the next WriteCodebook.
vtkInformationKeyMacro(SomPakFile, NEIGHBOURHOOD, String);

namespace {
// Values in one data set at most, as for the native format.
constexpr long long maxValues = std::numeric_limits<int>::max();

inline bool isBlank(char c)
{
  return SomPakLineReader::IsBlank(c);
}

std::string shown(std::string_view token)
{
  return SomPakLineReader::Shown(token);
}

// Being noreturn, it lets the parsers go on after a failed check without a return or a dummy
// value.
[[noreturn]] void fail(long long line, const std::string& what)
{
  throw SomPakFile::FormatException("line " + std::to_string(line) + ": " + what);
}

// True only if the whole token is a number above 0 that fits: "12" and "+12" give 12, while "12x",
// "1.5", "0" and an empty token are refused. The plus sign is taken off by hand because from_chars
// does not accept one.
bool parseCount(std::string_view token, long long& value)
{
  if (!token.empty() && token[0] == '+')
    token.remove_prefix(1);
  const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
  return r.ec == std::errc() && r.ptr == token.data() + token.size() && value > 0;
}

// The label of every tuple of `values`, when `labels` has one per tuple.
struct TupleLabels
{
  // One word sequence per distinct label: white space inside a label
  // becomes single blanks, as the line holds it.
  std::vector<std::string> texts;
  // An index into texts, which therefore has to keep an entry for every label, even one that is
  // blank.
  std::vector<int> index; // per tuple; -1 for none
};

TupleLabels tupleLabels(vtkFloatArray* values, vtkFloatArray* labels)
{
  TupleLabels result;
  // Labels that do not match the tuples in number are left out as if there were none; the empty
  // index tells writeTuples so.
  if (!labels || labels->GetNumberOfTuples() != values->GetNumberOfTuples())
    return result;
  result.index = LabelSet::Indices(labels);
  if (result.index.empty())
    return result;
  for (const std::string& raw : LabelTexts::Get(labels)) {
    std::string text;
    // Each round skips a run of blanks and takes one word, so leading and trailing blanks vanish
    // and a label of blanks only becomes an empty text.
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

// Writes the part that codebooks and data files share: the optional "#t" and "#n" comment lines,
// then one line per tuple with its values and, if it has one, its label.
void writeTuples(std::ostream& out, vtkFloatArray* values, vtkFloatArray* labels)
{
  const TupleLabels labelled = tupleLabels(values, labels);
  const int dim = values->GetNumberOfComponents();
  const vtkIdType tuples = values->GetNumberOfTuples();
  // Only an array marked as having missing values gets "x" for a NaN; the Save methods refuse
  // other arrays that hold one before they get here.
  const bool missing = MissingValues::Marked(values);
  std::string buffer;
  if (DataTransform::Has(values)) {
    // Comments to SOM_PAK and other readers.
    const std::string text = DataTransform::Get(values).Text();
    // Every line of the text needs its own "#t", or the rest would be read as tuples. On the last
    // line end is npos, and substr cuts the overlong count to what is left; a closing line break
    // adds no empty "#t" line.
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
    // The names are told apart by blanks alone, so each component must give exactly one word: "sea
    // depth" is written as "sea_depth", and an unnamed third component as "2".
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
  // The shortest form of a float takes about 15 characters at most, so to_chars cannot run out of
  // room and its error code is not looked at.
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
      // A tuple with index -1 or an empty text ends after its last value, without a trailing
      // blank.
      const int i = labelled.index[static_cast<std::size_t>(t)];
      if (i >= 0 && !labelled.texts[static_cast<std::size_t>(i)].empty())
        buffer += ' ' + labelled.texts[static_cast<std::size_t>(i)];
    }
    buffer += '\n';
    // Handing the text over at 64 KiB keeps the memory small however many tuples there are.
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
  // Called when the block is full. The flush empties it, so there is room for c afterwards; an
  // end-of-file c asks for the flush alone.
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
  // A failure sticks: once a write has failed, each later flush reports it too. The block is reset
  // either way, so bytes that could not be written are dropped and not tried again.
  bool flush()
  {
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    if (size > 0 && !file.Write(pbase(), size))
      failed = true;
    reset();
    return !failed;
  }
  void reset() { setp(block, block + sizeof block); }

  // Borrowed, so the ReplacingFile has to outlive the buffer; saveTo declares it first.
  ReplacingFile& file;
  char block[1 << 16];
  bool failed = false;
};

// Runs write on a stream into a ReplacingFile and commits the result. If write throws, the
// destructor of file discards the temporary and the old target stays, except where the file is
// written in place.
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
    // The stream lives in a scope of its own, so it is gone before the file is committed or
    // discarded.
    std::ostream out(&buffer);
    write(out);
    // The buffer's destructor does not flush, so without this the last, partly filled block would
    // be missing from the file.
    out.flush();
  }
  const bool inPlaceWrite = file.WritesInPlace();
  // The buffer's own flag is asked, as it records a failed write whatever the state of the stream.
  // Discard leaves the error number alone, so Error() still gives the first cause.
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
  // In a marked array a NaN stands for a missing value and passes, so only infinities are looked
  // for. The flat index gives the place: value 7 at 3 components is tuple 2, component 1.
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
  // The strict check, for codebooks and unmarked arrays; it fills in tuple and component for the
  // message.
  if (DataReader::FindNotFinite(array, tuple, component))
    throw DataReader::NotFiniteException(
        "the data set \"" + name + "\" holds a value that is not a finite number (" +
            std::to_string(array->GetComponent(tuple, component)) + ") in tuple " +
            std::to_string(tuple) + ", component " + std::to_string(component),
        tuple, component);
}

// Closes the descriptor at the end of the scope. It must not be copied, as each copy would close
// the same number.
struct Descriptor
{
  int fd;
  ~Descriptor()
  {
    if (fd >= 0)
      ::close(fd);
  }
};

SomPakFile::Content readCodebook(SomPakLineReader& lines, const std::string& name,
                                 const SomPakTuples::File& file);
SomPakFile::Content readData(SomPakLineReader& lines, const std::string& name,
                             const SomPakTuples::File& file);

// Opens the path as a stream and, for a regular file, hands SomPakTuples a descriptor with the
// size and the split as well. For anything else, or if the second open fails, file keeps its
// defaults, as it does for the stream readers.
SomPakFile::Content readFile(const std::string& path, bool codebook, const FilePieces::Split& split)
{
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open())
    throw DataReader::FileNotOpenedException();
  const std::string name = SomPakFile::NameFromPath(path);
  // A regular file is read in pieces too, through a descriptor of its own.
  const Descriptor descriptor{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  SomPakTuples::File file;
  struct stat st;
  if (descriptor.fd >= 0 && ::fstat(descriptor.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Only lent: descriptor still owns it and closes it after the return expression has read the
    // whole content.
    file.fd = descriptor.fd;
    file.size = static_cast<long long>(st.st_size);
    file.split = split;
  }
  SomPakLineReader lines(in);
  return codebook ? readCodebook(lines, name, file) : readData(lines, name, file);
}
} // namespace

namespace {
SomPakFile::Content readCodebook(SomPakLineReader& lines, const std::string& name,
                                 const SomPakTuples::File& file)
{
  using FormatException = SomPakFile::FormatException;
  using Content = SomPakFile::Content;
  if (!lines.Next())
    throw FormatException("the file has no header line \"dim topology xdim ydim neighbourhood\"");
  const long long line = lines.Number();
  std::vector<std::string_view> header;
  // The size is tested first, so at most five words are taken and further ones on the line are
  // ignored.
  for (std::string_view token; header.size() < 5 && lines.Token(token);)
    header.push_back(token);
  if (header.size() < 4)
    fail(line, "a codebook header reads \"dim topology xdim ydim neighbourhood\", "
               "e.g. \"5 hexa 12 8 bubble\"");
  long long dim = 0, width = 0, height = 0;
  // For "5 hexa 12 8 bubble" the checks below end with dimension 5 and 12 * 8 = 96 nodes, thus 480
  // values.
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
  // The fifth word may be missing. Then no key is set, and WriteCodebook falls back to "bubble".
  if (header.size() > 4) {
    if (header[4] != "bubble" && header[4] != "gaussian")
      fail(line, "unknown neighbourhood " + shown(header[4]) + " (known: bubble, gaussian)");
    // Copied because the token is only a view, and the word is used after the reader has moved on
    // through the tuples.
    neighbourhood = std::string(header[4]);
  }
  content.type = SOM;
  content.width = static_cast<int>(width);
  content.height = static_cast<int>(height);
  // The node count from the header goes along as the number of tuples to expect. The values array
  // comes from this call, so the key can be set on it only afterwards.
  SomPakTuples::Read(lines, static_cast<int>(dim), width * height, content, name, file);
  if (!neighbourhood.empty())
    SomPakFile::NEIGHBOURHOOD()->Set(content.values->GetInformation(), neighbourhood.c_str());
  return content;
}

SomPakFile::Content readData(SomPakLineReader& lines, const std::string& name,
                             const SomPakTuples::File& file)
{
  using FormatException = SomPakFile::FormatException;
  using Content = SomPakFile::Content;
  if (!lines.Next())
    throw FormatException("the file has no first line with the dimension");
  long long dim = 0;
  std::string_view first;
  // The result needs no check: without a token first stays empty, and parseCount refuses that.
  lines.Token(first);
  // Further header entries describe a map; a data file has none.
  if (!parseCount(first, dim) || dim > maxValues)
    fail(lines.Number(), "the dimension " + shown(first) + " is not a whole number above 0");
  Content content;
  content.type = DATA;
  // The header of a data file does not say how many tuples follow, hence -1 in place of a count.
  SomPakTuples::Read(lines, static_cast<int>(dim), -1, content, name, file);
  return content;
}
} // namespace

SomPakFile::Content SomPakFile::ReadCodebook(std::istream& in, const std::string& name)
{
  SomPakLineReader lines(in);
  // The default File describes no regular file, so there is only the stream to read from.
  return readCodebook(lines, name, SomPakTuples::File());
}

SomPakFile::Content SomPakFile::ReadData(std::istream& in, const std::string& name)
{
  SomPakLineReader lines(in);
  return readData(lines, name, SomPakTuples::File());
}

SomPakFile::Content SomPakFile::ReadCodebookFile(const std::string& path,
                                                 const FilePieces::Split& split)
{
  return readFile(path, true, split);
}

SomPakFile::Content SomPakFile::ReadDataFile(const std::string& path,
                                             const FilePieces::Split& split)
{
  return readFile(path, false, split);
}

void SomPakFile::WriteCodebook(std::ostream& out, vtkFloatArray* prototypes, int width, int height,
                               MapTopology topology, vtkFloatArray* labels)
{
  const char* neighbourhood = nullptr;
  // GetInformation would create an information object where there is none, so asking first leaves
  // the array unchanged.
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

// Checks everything before saveTo opens the target, so a refused data set leaves the file on disk
// untouched.
void SomPakFile::SaveCodebook(const std::string& path, const std::string& name, bool inPlace)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* array = store->GetDS(name);
  const int width = store->GetSOMwidth(name);
  const int height = store->GetSOMheight(name);
  // The header states width and height, and reading takes the number of tuples from them, so the
  // array has to match their product.
  if (!array || store->GetDSType(name) != SOM || width < 1 || height < 1 ||
      array->GetNumberOfTuples() != static_cast<vtkIdType>(width) * height)
    throw FormatException("only a SOM with one prototype per node can be saved as a codebook");
  // Without missingAllowed the strict check applies even to a marked array, as a prototype may not
  // have missing values.
  refuseNotFinite(array, name);
  vtkFloatArray* labels = store->GetDS(LabelSet::NameFor(name));
  const MapTopology topology = store->GetSOMtopology(name);
  // The captures by reference are fine because saveTo runs the function before it returns.
  saveTo(path, inPlace,
         [&](std::ostream& out) { WriteCodebook(out, array, width, height, topology, labels); });
}

void SomPakFile::SaveData(const std::string& path, const std::string& name, bool inPlace)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* array = store->GetDS(name);
  if (!array)
    throw DataReader::FileNotOpenedException();
  // Unlike a codebook, a data file may hold missing values, which writeTuples turns into "x".
  refuseNotFinite(array, name, true);
  vtkFloatArray* labels = store->GetDS(LabelSet::NameFor(name));
  saveTo(path, inPlace, [&](std::ostream& out) { WriteData(out, array, labels); });
}

// Drops the folders and the last extension: "maps/a.b.cod" gives "a.b". A dot in first place is
// kept, so ".cod" stays as it is and does not become an empty name.
std::string SomPakFile::NameFromPath(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0)
    base.erase(dot);
  return base;
}

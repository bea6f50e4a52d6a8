/*
 * Splits a data file into byte ranges that begin at line starts and decodes each range into floats
 * chunk by chunk. ReadHead inspects the start of the file once and fills a Head, which Encode and
 * Decode carry between processes. The constructor turns a part number into a range using the
 * offsets in that Head, and Next then walks the range, keeping an incomplete last line for the
 * following call. Text chunks are parsed behind the head's prefix, whose rows are dropped again.
 * Errors are stored with a line relative to the part, and ErrorInFile converts it once the caller
 * knows how many lines precede the part.
 */
#include "data/DataFileShare.h"

#include "data/CsvReader.h"
#include "data/MissingValues.h"
#include "data/NamesFile.h"
#include "data/SomPakFile.h"
#include "data/ValueScanner.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>

#include <sys/stat.h>

#include <vtkFloatArray.h>

namespace {

// Text read per chunk of a part; a longer line grows it.
constexpr std::size_t chunkBytes = std::size_t(16) << 20;
// The most a head may take.
constexpr std::size_t headBytes = std::size_t(1) << 20;
// The most components of a native file that announces no tuples (nothing
// in the file backs the memory a component takes), as DataReader allows.
constexpr long long maxEmptyDimension = 1 << 20;
// The lines the CSV reader looks at to find its delimiter and columns.
constexpr int sniffLines = 20;
constexpr std::size_t sniffBytes = 64 * 1024;

long long CountLines(const char* b, const char* e)
{
  return static_cast<long long>(std::count(b, e, '\n'));
}

// Returns fewer bytes than asked for near the end of the file, and an empty string when the seek
// fails or nothing is left. Only a failed open throws, so callers must look at the size they get.
std::string ReadBytes(const std::string& path, long long from, std::size_t bytes)
{
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    throw DataFileShare::Refusal("the file could not be opened");
  std::string text(bytes, '\0');
  std::size_t got = 0;
  if (fseeko(f, from, SEEK_SET) == 0)
    got = std::fread(&text[0], 1, bytes, f);
  std::fclose(f);
  text.resize(got);
  return text;
}

// The start of the first line at or after `at` (`at` itself at the data's start).
long long LineStart(const std::string& path, long long at, long long dataStart, long long size)
{
  if (at <= dataStart)
    return dataStart;
  // The search starts one byte early so that an offset already at a line start stays put: with
  // `at` 10 and a newline in byte 9 the result is 10. If the next newline is in byte 14 instead,
  // the result is 15. With no newline left, the result is the file size.
  for (long long from = at - 1; from < size; from += 1 << 16) {
    const std::string text = ReadBytes(path, from, 1 << 16);
    const std::size_t newline = text.find('\n');
    if (newline != std::string::npos)
      return from + static_cast<long long>(newline) + 1;
    if (text.empty())
      break;
  }
  return size;
}

// "line N..." of a message about a buffer whose first `prefixLines` lines
// are the file's first: the line counted in the part instead, 0 for the
// prefix's own.
long long BufferLine(const std::string& message)
{
  // The -1 can never exceed prefixLines, so Next keeps such a message without assigning it a line.
  if (message.compare(0, 5, "line ") != 0)
    return -1;
  return std::atoll(message.c_str() + 5);
}

void Put(std::ostringstream& out, long long v)
{
  out << v << '\n';
}

// The length goes first because the text may itself hold line ends. Nothing follows the text, so
// "abc" and then the number 2 come out as "3", a newline, "abc2" and a newline.
void PutText(std::ostringstream& out, const std::string& text)
{
  out << text.size() << '\n' << text;
}

// A stream buffer over a piece of text, for the native value scanner.
class TextBuf : public std::streambuf
{
public:
  TextBuf(const char* b, const char* e)
  {
    // setg takes non-const pointers, hence the casts; the buffer is only read from. The text is
    // not copied and must outlive this object.
    setg(const_cast<char*>(b), const_cast<char*>(b), const_cast<char*>(e));
  }
};

// A CSV layout as text for the head: delimiter, decimal mark, header flag,
// then one letter per column (n number, l label, r row names).
std::string LayoutText(const CsvLayout& layout)
{
  // A semicolon-separated file with decimal commas, a header, row names and two number columns
  // gives ";,1rnn". LayoutOf reads the same positions, so both must change together.
  std::string text{layout.delimiter, layout.decimal, layout.header ? '1' : '0'};
  for (const CsvLayout::Column& c : layout.columns)
    text += c.role == CsvLayout::Role::Label      ? 'l'
            : c.role == CsvLayout::Role::RowNames ? 'r'
                                                  : 'n';
  return text;
}

CsvLayout LayoutOf(const std::string& text)
{
  CsvLayout layout;
  // Three characters are the fixed part; anything shorter yields the default layout with no
  // columns.
  if (text.size() < 3)
    return layout;
  layout.delimiter = text[0];
  layout.decimal = text[1];
  layout.header = text[2] == '1';
  for (std::size_t i = 3; i < text.size(); ++i) {
    CsvLayout::Column c;
    c.role = text[i] == 'l'   ? CsvLayout::Role::Label
             : text[i] == 'r' ? CsvLayout::Role::RowNames
                              : CsvLayout::Role::Number;
    c.detected = c.role;
    layout.columns.push_back(c);
  }
  return layout;
}

// Empty text counts as blank and gives true. A '#' marks a comment even after spaces, tabs or a
// carriage return; any other first character makes it a data line.
bool OnlyCommentsOrBlank(const std::string& text)
{
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    std::size_t p = at;
    while (p < end && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r'))
      ++p;
    if (p < end && text[p] != '#')
      return false;
    at = end + 1;
  }
  return true;
}

} // namespace

// Decode reads the fields back purely by position, so a field added or moved here needs the same
// change there.
std::string DataFileShare::Head::Encode() const
{
  std::ostringstream out;
  Put(out, kind);
  Put(out, components);
  Put(out, announced);
  Put(out, dataStart);
  Put(out, fileSize);
  Put(out, modified);
  Put(out, prefixRows);
  Put(out, prefixLines);
  Put(out, linesBefore);
  PutText(out, prefix);
  Put(out, static_cast<long long>(names.size()));
  for (const std::string& n : names)
    PutText(out, n);
  PutText(out, name);
  PutText(out, layout);
  return out.str();
}

// Expects exactly what Encode wrote; the fields carry no tags or version.
DataFileShare::Head DataFileShare::Head::Decode(const std::string& bytes)
{
  std::istringstream in(bytes);
  Head head;
  long long kind = 0, count = 0;
  auto text = [&in]() {
    std::size_t size = 0;
    in >> size;
    // Eats the single newline after the length. Skipping whitespace in general would swallow
    // leading blanks or line ends that belong to the text.
    in.get();
    std::string t(size, '\0');
    in.read(&t[0], static_cast<std::streamsize>(size));
    return t;
  };
  in >> kind >> head.components >> head.announced >> head.dataStart >> head.fileSize >>
      head.modified >> head.prefixRows >> head.prefixLines >> head.linesBefore;
  head.kind = static_cast<DataSetFiles::Kind>(kind);
  head.prefix = text();
  in >> count;
  for (long long n = 0; n < count; ++n)
    head.names.push_back(text());
  head.name = text();
  head.layout = text();
  return head;
}

// Works from at most the first headBytes of the file and refuses what cannot be split. Each format
// sets dataStart, components and linesBefore its own way; the text formats also set the prefix.
DataFileShare::Head DataFileShare::ReadHead(const std::string& path)
{
  Head head;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    throw Refusal("the file could not be opened");
  head.fileSize = static_cast<long long>(info.st_size);
  head.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  head.kind = DataSetFiles::Detect(path);
  const std::string start = ReadBytes(path, 0, headBytes);
  head.name = SomPakFile::NameFromPath(path);
  switch (head.kind) {
  case DataSetFiles::SomPakCodebook:
    throw Refusal("a SOM_PAK codebook is a map, not data to read in parts");
  case DataSetFiles::Native: {
    std::istringstream in(start);
    std::string line;
    std::getline(in, line);
    if (line != "ShoalMark 0.1")
      throw Refusal("not in \"ShoalMark 0.1\" format");
    std::getline(in, line);
    if (line != "SOM" && line != "CLUSTER" && line != "DATA")
      throw Refusal("unknown data set type (known: DATA, CLUSTER and SOM)");
    const bool som = line == "SOM";
    std::getline(in, head.name);
    long long dim = -1, a = -1, b = -1;
    in >> dim >> a;
    if (som)
      in >> b;
    if (in.fail() || dim < 1 || dim > INT_MAX || a < 0 || (som && b < 0))
      throw Refusal("not in \"ShoalMark 0.1\" format");
    // A file that ends with its count has no values after it.
    const std::streamoff after = in.eof() ? static_cast<std::streamoff>(start.size())
                                          : static_cast<std::streamoff>(in.tellg());
    // Reaching the end of a full head means the last integer may have been cut in the middle, so
    // its value can't be relied on.
    if (after < 0 || (in.eof() && start.size() >= headBytes))
      throw Refusal("not in \"ShoalMark 0.1\" format");
    head.dataStart = static_cast<long long>(after);
    // Each value takes a character and a separator: the rest of the file
    // bounds what the header may announce (and the memory a component
    // takes before any value is read), as the whole-file reader bounds it.
    const long long room = std::max(0LL, (head.fileSize - head.dataStart + 1) / 2);
    // Dividing instead of multiplying keeps a * b from overflowing before it is known to be small
    // enough.
    if (som && b > 0 && a > room / b)
      throw Refusal("fewer values than the header announces");
    head.announced = som ? a * b : a;
    // Again a division, to avoid overflow: with room for 10 values and 3 components, 10 / 3 allows
    // 3 tuples, and an announced 4 is refused.
    if (head.announced > 0 && (dim > room || head.announced > room / dim))
      throw Refusal("fewer values than the header announces");
    if (head.announced == 0 && dim > maxEmptyDimension)
      throw Refusal("not in \"ShoalMark 0.1\" format");
    head.components = static_cast<int>(dim);
    head.linesBefore = CountLines(start.data(), start.data() + head.dataStart);
    auto names = vtkSmartPointer<vtkFloatArray>::New();
    names->SetNumberOfComponents(head.components);
    // Component names are optional here: when none can be read, head.names stays empty.
    if (NamesFile::Read(path, names))
      for (int c = 0; c < head.components; ++c)
        head.names.push_back(names->GetComponentName(c) ? names->GetComponentName(c) : "");
    return head;
  }
  case DataSetFiles::Delimited: {
    // The first lines, as the reader looks at them.
    std::size_t end = 0;
    for (int n = 0; n < sniffLines; ++n) {
      const std::size_t newline = start.find('\n', end);
      if (newline == std::string::npos || newline + 1 > sniffBytes)
        break;
      end = newline + 1;
    }
    // Taken when the very first line is longer than sniffBytes or has no line end: the prefix is
    // then that whole line, or as much of it as the head holds.
    if (end == 0)
      end = start.find('\n') == std::string::npos ? start.size() : start.find('\n') + 1;
    head.prefix = start.substr(0, end);
    head.prefixLines = CountLines(head.prefix.data(), head.prefix.data() + head.prefix.size());
    CsvReader::Table table;
    try {
      table = CsvReader::ReadBuffer(head.prefix.data(), head.prefix.size());
      head.layout = LayoutText(CsvReader::DetectBuffer(head.prefix.data(), head.prefix.size(), 0));
    } catch (const CsvReader::FormatException& e) {
      throw Refusal(e.what());
    }
    if (!table.values)
      throw Refusal("the file has no columns of numbers");
    head.components = table.values->GetNumberOfComponents();
    // Next drops this many rows from every chunk. The rows are not lost, because dataStart lies
    // before them and the first part reads them again as ordinary data.
    head.prefixRows = table.values->GetNumberOfTuples();
    if (table.header) {
      // The values begin after the header's line.
      const std::size_t newline = head.prefix.find('\n');
      head.dataStart = newline == std::string::npos ? static_cast<long long>(head.prefix.size())
                                                    : static_cast<long long>(newline) + 1;
      head.linesBefore = 1;
    }
    for (int c = 0; c < head.components; ++c)
      head.names.push_back(table.values->GetComponentName(c) ? table.values->GetComponentName(c)
                                                             : "");
    return head;
  }
  case DataSetFiles::SomPakData: {
    // The dimension's line and the comments and blank lines after it.
    std::size_t end = start.find('\n');
    end = end == std::string::npos ? start.size() : end + 1;
    // Stops at the first data line. For the lines "2", "# c" and "1 2" the prefix is the first
    // two, so dataStart is 6 and prefixLines is 2. The prefix holds no tuples, which is why
    // prefixRows stays 0 for this format.
    while (end < start.size()) {
      std::size_t next = start.find('\n', end);
      next = next == std::string::npos ? start.size() : next + 1;
      if (!OnlyCommentsOrBlank(start.substr(end, next - end)))
        break;
      end = next;
    }
    head.prefix = start.substr(0, end);
    head.prefixLines = CountLines(head.prefix.data(), head.prefix.data() + head.prefix.size());
    head.dataStart = static_cast<long long>(end);
    head.linesBefore = head.prefixLines;
    const std::size_t lineEnd = start.find('\n', end);
    // One data line is parsed behind the prefix just to learn the number of components and their
    // names; its values are discarded.
    const std::string firstTuple =
        start.substr(end, lineEnd == std::string::npos ? std::string::npos : lineEnd + 1 - end);
    try {
      std::istringstream in(head.prefix + firstTuple);
      const SomPakFile::Content content = SomPakFile::ReadData(in, "part");
      head.components = content.values->GetNumberOfComponents();
      for (int c = 0; c < head.components; ++c)
        head.names.push_back(
            content.values->GetComponentName(c) ? content.values->GetComponentName(c) : "");
    } catch (const SomPakFile::FormatException& e) {
      throw Refusal(e.what());
    }
    return head;
  }
  }
  throw Refusal("not a data set file this program reads");
}

// Neighbouring parts compute their shared boundary from the same expression, so one part's end is
// the next one's begin and no line is read twice or skipped. This relies on all parts using the
// same Head and the same `parts`. A line spanning several cut points goes to the part it starts
// in: one 100-byte line in 4 parts gives part 0 everything and leaves the others empty at offset
// 100.
DataFileShare::DataFileShare(const std::string& path, const Head& head, int part, int parts)
    : path(path), head(head)
{
  const long long region = head.fileSize - head.dataStart;
  begin = LineStart(path, head.dataStart + region * part / parts, head.dataStart, head.fileSize);
  end = part + 1 == parts ? head.fileSize
                          : LineStart(path, head.dataStart + region * (part + 1) / parts,
                                      head.dataStart, head.fileSize);
  end = std::max(end, begin);
  file = std::fopen(path.c_str(), "rb");
  if (!file)
    throw Refusal("the file could not be opened");
  Rewind();
}

DataFileShare::~DataFileShare()
{
  if (file)
    std::fclose(file);
}

// Clears the error as well, since Next refuses to go on while one is set.
void DataFileShare::Rewind()
{
  at = begin;
  linesRead = 0;
  carry.clear();
  error.clear();
  errorLine = errorBufferLine = -1;
  fseeko(file, begin, SEEK_SET);
}

long long DataFileShare::Lines()
{
  long long lines = 0;
  std::vector<char> buffer(1 << 20);
  fseeko(file, begin, SEEK_SET);
  for (long long from = begin; from < end;) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<long long>(static_cast<long long>(buffer.size()), end - from));
    const std::size_t got = std::fread(buffer.data(), 1, want, file);
    if (got == 0)
      break;
    lines += CountLines(buffer.data(), buffer.data() + got);
    from += static_cast<long long>(got);
  }
  // Puts the handle back where Next left off, so counting lines between two calls of Next does not
  // disturb the reading. The carried text is in memory and stays valid.
  fseeko(file, at, SEEK_SET);
  return lines;
}

// errorLine counts from 0 within the part, hence the + 1. An error without a line is returned
// unchanged.
std::string DataFileShare::ErrorInFile(long long linesBeforePart) const
{
  if (errorLine < 0)
    return error;
  const long long line = head.linesBefore + linesBeforePart + errorLine + 1;
  if (errorBufferLine >= 0) {
    // The reader's own message, its line number counted in the file.
    const std::string number = std::to_string(errorBufferLine);
    return "line " + std::to_string(line) + error.substr(5 + number.size());
  }
  return "line " + std::to_string(line) + ": " + error;
}

// True with no values is possible, for a chunk of comments or one that failed, so only false marks
// the end. After false the caller must check Error() to tell a finished part from a broken one.
bool DataFileShare::Next(std::vector<float>& values, bool& missing)
{
  values.clear();
  missing = false;
  if (!error.empty())
    return false;
  // The next whole lines of the part.
  std::string text;
  text.swap(carry);
  while (at < end) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<long long>(static_cast<long long>(chunkBytes), end - at));
    const std::size_t old = text.size();
    text.resize(old + want);
    const std::size_t got = std::fread(&text[old], 1, want, file);
    text.resize(old + got);
    at += static_cast<long long>(got);
    // The file gave less than the head's size promised; what has been gathered so far is treated
    // as the last text of the part.
    if (got == 0) {
      at = end;
      break;
    }
    const std::size_t last = text.rfind('\n');
    // Cuts after the last line end and carries the rest over. Without a line end the loop reads
    // another chunk and the text grows. At the end of the part an unterminated last line is kept
    // whole, since nothing will complete it.
    if (last != std::string::npos && (at < end || last + 1 == text.size())) {
      carry = text.substr(last + 1);
      text.resize(last + 1);
      break;
    }
  }
  if (text.empty() && at >= end)
    return false;
  // Index, from 0 within the part, of this chunk's first line; error lines below are built on it.
  const long long firstLine = linesRead;
  linesRead += CountLines(text.data(), text.data() + text.size());

  if (head.kind == DataSetFiles::Native) {
    TextBuf buffer(text.data(), text.data() + text.size());
    ValueScanner scanner(&buffer);
    // Every token must be a value.
    long long tokens = 0;
    bool inToken = false;
    // Counting the tokens first gives the size of the output and shows afterwards whether the
    // scanner stopped early.
    for (char c : text) {
      const bool space = c == ' ' || (c >= '\t' && c <= '\r');
      tokens += !space && !inToken ? 1 : 0;
      inToken = !space;
    }
    values.resize(static_cast<std::size_t>(tokens));
    const long long got = scanner.Read(values.data(), tokens);
    values.resize(static_cast<std::size_t>(got));
    if (got < tokens) {
      // The line of token `got`.
      long long seen = 0, line = 0;
      inToken = false;
      for (char c : text) {
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        // `seen` advances only where a token starts. For "1 2", then "x 4" on the next line, a
        // scanner stopping at x gives got 2; the third token start matches it with line at 1.
        if (!space && !inToken && seen++ == got)
          break;
        inToken = !space;
        line += c == '\n' ? 1 : 0;
      }
      error = "a value that is not a number";
      errorLine = firstLine + line;
    }
    // On an error the values before the bad token are still handed out; the next call returns
    // false.
    return true;
  }

  try {
    vtkSmartPointer<vtkFloatArray> array;
    long long skip = 0;
    if (head.kind == DataSetFiles::Delimited) {
      // The prefix gives each chunk the header and first rows that the CSV reader expects at the
      // start of a file.
      const std::string buffer = head.prefix + text;
      CsvReader::Table table =
          head.layout.empty()
              ? CsvReader::ReadBuffer(buffer.data(), buffer.size())
              : CsvReader::ReadBuffer(buffer.data(), buffer.size(), LayoutOf(head.layout));
      array = table.values;
      skip = head.prefixRows;
    } else if (!OnlyCommentsOrBlank(text)) {
      std::istringstream in(head.prefix + text);
      array = SomPakFile::ReadData(in, "part").values;
    }
    if (!array)
      return true;
    // This Refusal is caught just below, being a runtime_error, so it ends up in `error` without a
    // line number instead of reaching the caller.
    if (array->GetNumberOfComponents() != head.components)
      throw Refusal("the lines have " + std::to_string(array->GetNumberOfComponents()) +
                    " values where the first have " + std::to_string(head.components));
    missing = MissingValues::Marked(array);
    const float* v = array->GetPointer(0);
    // Skips the prefix's rows: 19 rows of 3 components mean the first 57 values are left out.
    values.assign(v + skip * head.components, v + array->GetNumberOfValues());
  } catch (const std::runtime_error& e) {
    // CsvReader's and SomPakFile's messages: "line N, ...", N in the buffer.
    error = e.what();
    const long long line = BufferLine(error);
    if (line > head.prefixLines) {
      errorBufferLine = line;
      errorLine = firstLine + line - head.prefixLines - 1;
    }
    values.clear();
  }
  return true;
}

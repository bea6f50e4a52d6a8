/*
 * Turns a CSV buffer or file into a table of number columns, label columns and row names, and
 * passes writing on to CsvWriter. The public functions lead to readBuffer or readFile, which set
 * up a CsvInput and call read. There the detector settles the format, rows are gathered in one
 * CsvRows, first in pieces if the file is split and then by the row parser, and the arrays are
 * built at the end. Detection takes the same path but stops after the layout. The scanner carries
 * delimiter, decimal mark and names from step to step, so Detect has to run first.
 */
#include "data/CsvReader.h"

#include "data/CsvFieldScanner.h"
#include "data/CsvFilePiece.h"
#include "data/CsvInput.h"
#include "data/CsvLayoutDetector.h"
#include "data/CsvNumbers.h"
#include "data/CsvRowParser.h"
#include "data/CsvRows.h"
#include "data/CsvWriter.h"
#include "data/FilePieces.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/TupleNames.h"
#include "data/ValueBlock.h"

#include <vtkFloatArray.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Reading is the layout found from the first rows (CsvLayoutDetector), the
// rows read into values and texts (CsvRowParser; in pieces on every thread
// through CsvFilePiece for a large file), and the table made of them here.
namespace {
using Error = CsvReader::FormatException;

// With `given`, the input is read as that layout says (its delimiter,
// decimal mark, header and column roles); otherwise as detected. With
// `detected`, the layout found is given back, the first `previewRows` data
// rows with it, and nothing more is read.
CsvReader::Table read(CsvInput& in, const CsvLayout* given, CsvLayout* detected, int previewRows,
                      long long fileSize, const FilePieces::Split& split)
{
  CsvFieldScanner fields(in);
  CsvLayoutDetector detector(fields, given);
  const CsvLayoutDetector::Found found = detector.Detect();
  if (detected) {
    detector.Describe(found, previewRows, *detected);
    return CsvReader::Table();
  }
  const std::size_t columns = found.columns;
  const bool header = found.header;
  const std::vector<std::string>& names = fields.names;

  std::vector<CsvLayout::Role> role = found.roles;
  std::vector<bool> leftOut(columns, false);
  // Detect has already refused a layout with another number of columns, so the index stays in
  // range.
  if (given)
    for (std::size_t c = 0; c < columns; ++c) {
      role[c] = given->columns[c].role;
      leftOut[c] = given->columns[c].leftOut;
    }
  // Zero-based, with -1 for none; the message counts from 1. A column left out does not compete
  // for the role.
  long long rowNames = -1;
  for (std::size_t c = 0; c < columns; ++c)
    if (role[c] == CsvLayout::Role::RowNames && !leftOut[c]) {
      if (rowNames >= 0)
        throw Error("columns " + std::to_string(rowNames + 1) + " and " + std::to_string(c + 1) +
                    " both hold row names: one column can");
      rowNames = (long long)c;
    }
  std::vector<bool> isLabel(columns);
  std::vector<bool> isNumber(columns);
  std::size_t numeric = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    isLabel[c] = role[c] == CsvLayout::Role::Label && !leftOut[c];
    isNumber[c] = role[c] == CsvLayout::Role::Number && !leftOut[c];
    numeric += isNumber[c] ? 1 : 0;
  }
  // labelSlot leads from a column to its entry in rows.labels. Roles label, number, label give the
  // slots 0, 0, 1; the 0 of a column without labels means nothing, so isLabel has to be asked
  // first.
  CsvRowParser::Roles roles;
  roles.columns = columns;
  roles.numeric = numeric;
  roles.isNumber = isNumber;
  roles.isLabel = isLabel;
  roles.labelSlot.assign(columns, 0);
  roles.rowNames = rowNames;
  roles.firstLine = found.firstLine;
  CsvRows rows;
  for (std::size_t c = 0; c < columns; ++c)
    if (isLabel[c]) {
      roles.labelSlot[c] = rows.labels.size();
      rows.labels.emplace_back();
    }

  ValueBlock& block = rows.block;
  const char* rowStart = found.rowStart;
  long long line = found.rowLine;
  // Where the rows start in the file, and how many bytes are left from there.
  const long long rowOffset = in.Offset(rowStart);
  // Without a known file size only the bytes in the window are counted, which is enough for an
  // estimate of the space.
  const long long rest = fileSize >= 0 ? fileSize - rowOffset : (long long)(in.end - rowStart);
  // Pieces are cut at line feeds and read through the descriptor. That needs a known size, and a
  // file with bare carriage returns has no line feed to cut at.
  const bool pieces = in.IsFile() && !in.TranslatesCarriageReturns() && fileSize >= 0 &&
                      FilePieces::Splits(split, rest);
  if (numeric > 0) {
    // Rows like the first data row fill the rest of the file; a value takes
    // at least two bytes, which bounds the guess whatever the rows look like.
    const long long guess = rest / found.firstRowBytes + 16;
    // Read in pieces, the block may not move: room for twice the guess
    // (only what is filled takes memory).
    const long long rowsFor = pieces ? 2 * guess : guess + guess / 8;
    // For 1,000,000 bytes left, a first row of 20 bytes and 3 number columns, guess is 50,016
    // rows. On one thread that reserves 56,268 rows or 168,804 values, in pieces 100,032 rows or
    // 300,096 values, both under the cap of 500,001.
    block.Reserve(std::min<long long>(rowsFor * (long long)numeric, rest / 2 + 1));
  }
  const char* q = rowStart;
  if (pieces) {
    // The cast holds because the factory passed to Read below makes only CsvFilePiece objects. The
    // line count moves on only for a piece that was taken, so that it fits the place where reading
    // resumes.
    const auto take = [&](FilePieces::Piece& p, long long, long long) {
      CsvFilePiece& piece = static_cast<CsvFilePiece&>(p);
      return rows.Take(piece.rows, piece.failed, std::max<std::size_t>(numeric, 1), rowNames >= 0,
                       piece.into, piece.placed) &&
             (line += piece.lines, true);
    };
    const long long resume = FilePieces::Read(
        in.Descriptor(), rowOffset, fileSize, FilePieces::Boundary::LineFeed, split,
        [&] { return std::make_unique<CsvFilePiece>(fields, roles); }, take);
    // The rest, from the first piece not taken, as on one thread.
    in.Seek(resume);
    // Seek empties the window and starts it anew, so the old rowStart must not be used after it.
    q = in.data;
  }
  // Adds to whatever the pieces have put into rows; without pieces it reads every data row.
  CsvRowParser(fields).ReadRows(roles, rows, q, line);
  const bool anyMissing = rows.anyMissing;
  const long long rowCount = rows.rowCount;
  const long long firstRowNumber = rows.firstRowNumber;
  const bool numbered = rows.numbered;
  std::vector<std::string>& rowNameTexts = rows.rowNameTexts;
  std::vector<CsvRows::Labels>& labels = rows.labels;

  CsvReader::Table table;
  table.delimiter = fields.delimiter;
  table.decimal = fields.decimal;
  table.header = header;
  // Row names are attached to the values array, so they are passed on only if there is a number
  // column; table.rowNames below is set either way.
  if (numeric > 0) {
    table.values = vtkSmartPointer<vtkFloatArray>::New();
    table.values->SetNumberOfComponents(int(numeric));
    block.HandTo(table.values);
    // Counts number columns only: with the columns label, number, number, components 0 and 1 take
    // their names from columns 1 and 2.
    int k = 0;
    for (std::size_t c = 0; c < columns; ++c)
      if (isNumber[c]) {
        if (header)
          table.values->SetComponentName(vtkIdType(k), names[c].c_str());
        ++k;
      }
    if (anyMissing)
      MissingValues::Mark(table.values);
    if (rowNames >= 0 && rowCount > 0) {
      // Consecutive numbers need only their start. SetNumbered is given an int, so the last number
      // has to fit as well: 3 rows from 1 end at 1 + 3 - 1 = 3. Beyond INT_MAX the numbers are
      // written out as texts.
      if (numbered && firstRowNumber + rowCount - 1 <= INT_MAX)
        TupleNames::SetNumbered(table.values, int(firstRowNumber));
      else {
        if (numbered)
          for (long long i = 0; i < rowCount; ++i)
            rowNameTexts.push_back(std::to_string(firstRowNumber + i));
        TupleNames::SetTexts(table.values, rowNameTexts);
      }
    }
  }
  table.rowNames = rowNames >= 0;
  // Runs through rows.labels in column order, the order in which the slots were handed out above.
  std::size_t l = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    if (!isLabel[c])
      continue;
    CsvRows::Labels& ls = labels[l++];
    CsvReader::LabelColumn out;
    out.name = header ? names[c] : std::string();
    out.indices = vtkSmartPointer<vtkFloatArray>::New();
    out.indices->SetNumberOfComponents(1);
    out.indices->SetNumberOfTuples(vtkIdType(ls.rows.size()));
    // Spreads the text indices evenly over 0 to 1: three texts give a scale of 0.5 and the values
    // 0, 0.5 and 1. A single text gets 0, which avoids dividing by zero.
    const double scale = ls.texts.size() > 1 ? 1.0 / double(ls.texts.size() - 1) : 0.0;
    float* v = out.indices->GetPointer(0);
    for (std::size_t r = 0; r < ls.rows.size(); ++r)
      v[r] = float(double(ls.rows[r]) * scale);
    if (!out.name.empty())
      out.indices->SetComponentName(0, out.name.c_str());
    // Moved only now, as the scale above needs the number of texts; from here on out.texts is the
    // one to use.
    out.texts = std::move(ls.texts);
    LabelTexts::Set(out.indices, out.texts);
    table.labels.push_back(std::move(out));
  }
  return table;
}

CsvReader::Table readBuffer(const char* data, std::size_t size, const CsvLayout* given,
                            CsvLayout* detected, int previewRows)
{
  // Looks at as many bytes as Detect gathers before its guess, so a text is judged alike from
  // memory and from a file.
  const std::size_t head = std::min(size, CsvLayoutDetector::sniffBytes + 3);
  if (CsvInput::EndsLinesWithCarriageReturns(data, data + head)) {
    // The caller's bytes are const, so the line ends are changed in a copy, which has to outlive
    // the input that points into it. One byte replaces another, so the size stays true.
    std::string lines(data, size);
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    CsvInput in(lines.data(), lines.size());
    return read(in, given, detected, previewRows, (long long)size, {});
  }
  CsvInput in(data, size);
  return read(in, given, detected, previewRows, (long long)size, {});
}

CsvReader::Table readFile(const std::string& path, const CsvLayout* given, CsvLayout* detected,
                          int previewRows, const FilePieces::Split& split = {})
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw Error("the file could not be opened");
  // Closes the descriptor on every way out, including the exceptions that read throws. CsvInput
  // has no destructor that would do it.
  struct Closer
  {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  // Stays -1 for anything but a regular file, such as a pipe; read then does not split the input.
  long long size = -1;
  if (::fstat(fd, &st) == 0) {
    // Opening a directory for reading succeeds on POSIX systems, so it is turned away here with
    // the same message as a failed open.
    if (S_ISDIR(st.st_mode))
      throw Error("the file could not be opened");
    if (S_ISREG(st.st_mode))
      size = (long long)st.st_size;
  }
#if defined(POSIX_FADV_SEQUENTIAL)
  // Detection needs only the start of the file, so reading ahead is asked for only when all of it
  // will be read.
  if (!detected)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  CsvInput in(fd);
  return read(in, given, detected, previewRows, size, split);
}
} // namespace

CsvReader::Table CsvReader::ReadBuffer(const char* data, std::size_t size)
{
  return readBuffer(data, size, nullptr, nullptr, 0);
}

CsvReader::Table CsvReader::ReadFile(const std::string& path)
{
  return readFile(path, nullptr, nullptr, 0);
}

CsvReader::Table CsvReader::ReadBuffer(const char* data, std::size_t size, const CsvLayout& layout)
{
  return readBuffer(data, size, &layout, nullptr, 0);
}

CsvReader::Table CsvReader::ReadFile(const std::string& path, const CsvLayout& layout)
{
  return readFile(path, &layout, nullptr, 0);
}

CsvReader::Table CsvReader::ReadFile(const std::string& path, const FilePieces::Split& split)
{
  return readFile(path, nullptr, nullptr, 0, split);
}

CsvReader::Table CsvReader::ReadFile(const std::string& path, const CsvLayout& layout,
                                     const FilePieces::Split& split)
{
  return readFile(path, &layout, nullptr, 0, split);
}

bool CsvReader::IsMissing(const std::string& cell)
{
  float value = 0.0f;
  // Blanks and missing-value markers are recognised before the decimal mark matters, so the
  // default point serves files with decimal commas too.
  const CsvNumbers::Kind n =
      CsvNumbers::ToNumber(cell.data(), cell.data() + cell.size(), true, value);
  return n == CsvNumbers::Kind::Empty || n == CsvNumbers::Kind::MissingMarker;
}

CsvLayout CsvReader::Detect(const std::string& path, int previewRows)
{
  CsvLayout layout;
  // The returned table is empty and dropped; the result arrives through layout. A negative row
  // count is taken as 0, which gives no preview rows.
  readFile(path, nullptr, &layout, std::max(0, previewRows));
  return layout;
}

CsvLayout CsvReader::DetectBuffer(const char* data, std::size_t size, int previewRows)
{
  CsvLayout layout;
  readBuffer(data, size, nullptr, &layout, std::max(0, previewRows));
  return layout;
}

bool CsvReader::WriteFile(const std::string& path, vtkFloatArray* array, bool inPlace,
                          bool* needsInPlace, bool* wroteInPlace)
{
  // The empty list selects the overload below and means that no label columns are written.
  return WriteFile(path, array, {}, inPlace, needsInPlace, wroteInPlace);
}

bool CsvReader::WriteFile(const std::string& path, vtkFloatArray* array,
                          const std::vector<vtkFloatArray*>& labelColumns, bool inPlace,
                          bool* needsInPlace, bool* wroteInPlace)
{
  return CsvWriter::Write(path, array, labelColumns, inPlace, needsInPlace, wroteInPlace);
}

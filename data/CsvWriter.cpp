/*
 * Builds the CSV text in memory and passes it to a ReplacingFile in chunks. Write checks its
 * arguments, opens the file, puts the header and then the rows into one buffer, and ends with
 * Commit, or with Discard after a failed write.
 */
#include "data/CsvWriter.h"

#include "data/ComponentNames.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/ReplacingFile.h"
#include "data/TupleNames.h"

#include <vtkFloatArray.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include <unistd.h>

// Doubles the quotes inside a quoted text, so a"b becomes "a""b". An empty text is written as ""
// so that a one-column row does not turn into a blank line, and the text NA is quoted to differ
// from the bare mark for a missing value.
void CsvWriter::putField(std::string& out, const std::string& s)
{
  const bool quote = s.empty() || s.find_first_of(",;\t\"\r\n") != std::string::npos ||
                     s.front() == ' ' || s.back() == ' ' || s == "NA" ||
                     s.compare(0, 3, "\xEF\xBB\xBF") == 0; // not taken for a byte-order mark
  if (!quote) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    out += c;
    if (c == '"')
      out += '"';
  }
  out += '"';
}

// A single write may take just part of the bytes, so the loop goes on from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, which keeps the loop from running
// forever.
bool CsvWriter::writeAll(int fd, const std::string& s)
{
  const char* p = s.data();
  std::size_t n = s.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

bool CsvWriter::Write(const std::string& path, vtkFloatArray* array,
                      const std::vector<vtkFloatArray*>& labelColumns, bool inPlace,
                      bool* needsInPlace, bool* wroteInPlace)
{
  if (!array)
    return false;
  // Checked before the file is opened, so unfit label columns leave the path untouched.
  for (vtkFloatArray* labels : labelColumns)
    if (!labels || labels->GetNumberOfComponents() != 1 ||
        labels->GetNumberOfTuples() != array->GetNumberOfTuples() || !LabelTexts::Has(labels))
      return false;
  ReplacingFile file(path,
                     inPlace ? ReplacingFile::InPlace::Allow : ReplacingFile::InPlace::Refuse);
  // Both flags are set before the test for an open file, so the caller gets them even when opening
  // failed.
  if (needsInPlace)
    *needsInPlace = file.NeedsInPlace();
  if (wroteInPlace)
    *wroteInPlace = file.WritesInPlace();
  if (!file.IsOpen())
    return false;
  const int components = array->GetNumberOfComponents();
  const vtkIdType tuples = array->GetNumberOfTuples();
  const std::vector<std::string> texts =
      components == 1 ? LabelTexts::Get(array) : std::vector<std::string>();
  std::vector<std::vector<std::string>> labelTexts;
  for (vtkFloatArray* labels : labelColumns)
    labelTexts.push_back(LabelTexts::Get(labels));
  // Row names go first under an empty header, as R writes them.
  const bool rowNames = TupleNames::Has(array);
  const bool missing = MissingValues::Marked(array);
  std::string out;
  // The buffer is emptied only after a whole row, so it can pass writeChunk by up to a row; the
  // extra bytes cover short rows without growing it.
  out.reserve(writeChunk + 4096);
  if (rowNames)
    out += "\"\"";
  for (int c = 0; c < components; ++c) {
    if (c > 0 || rowNames)
      out += ',';
    const std::string name = ComponentNames::Name(array, c);
    putField(out,
             name.empty() ? (texts.empty() ? "component " + std::to_string(c) : "label") : name);
  }
  for (std::size_t l = 0; l < labelColumns.size(); ++l) {
    const std::string name = ComponentNames::Name(labelColumns[l], 0);
    out += ',';
    // Unnamed label columns become "label", "label 2", "label 3".
    putField(out,
             name.empty() ? "label" + (l > 0 ? " " + std::to_string(l + 1) : std::string()) : name);
  }
  out += '\n';
  bool ok = true;
  const float* values = array->GetPointer(0);
  for (vtkIdType t = 0; t < tuples && ok; ++t) {
    if (rowNames)
      putField(out, TupleNames::Name(array, t));
    for (int c = 0; c < components; ++c) {
      if (c > 0 || rowNames)
        out += ',';
      // Values lie tuple by tuple: with 3 components, component 1 of tuple 2 is at index 7.
      const float v = values[t * components + c];
      if (!texts.empty()) {
        const int i = LabelTexts::IndexOf(v, int(texts.size()));
        putField(out, i < 0 ? std::string() : texts[std::size_t(i)]);
        continue;
      }
      // R's mark for a missing value, which pandas reads as one too; an
      // empty cell would make a one-column row a blank line.
      if (missing && std::isnan(v)) {
        out += "NA";
        continue;
      }
      char buf[32];
      // The shortest form of a float fits easily in 32 bytes, so the result needs no error test.
      const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
      out.append(buf, r.ptr);
    }
    for (std::size_t l = 0; l < labelColumns.size(); ++l) {
      out += ',';
      const std::vector<std::string>& ts = labelTexts[l];
      const int i = LabelTexts::IndexOf(labelColumns[l]->GetValue(t), int(ts.size()));
      putField(out, i < 0 ? std::string() : ts[std::size_t(i)]);
    }
    out += '\n';
    if (out.size() >= writeChunk) {
      ok = writeAll(file.Descriptor(), out);
      out.clear();
    }
  }
  // Writes what is left below a full chunk, and is skipped once an earlier write has failed.
  ok = ok && writeAll(file.Descriptor(), out);
  if (!ok) {
    file.Discard();
    return false;
  }
  return file.Commit();
}

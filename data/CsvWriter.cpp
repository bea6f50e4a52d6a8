// Writing a data set as CSV: a header of the component names, values in
// the shortest form that reads back to the same float, label texts quoted
// where they need to be.
#include "data/CsvReader.h"

#include "data/ComponentNames.h"
#include "data/LabelTexts.h"
#include "data/ReplacingFile.h"

#include <vtkFloatArray.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include <unistd.h>

namespace {
// Bytes gathered before they are written.
constexpr std::size_t writeChunk = std::size_t(1) << 20;

// A header or label text as a CSV field, quoted when it needs to be.
void putField(std::string& out, const std::string& s)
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

bool writeAll(int fd, const std::string& s)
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
} // namespace

bool CsvReader::WriteFile(const std::string& path, vtkFloatArray* array, bool inPlace,
                          bool* needsInPlace, bool* wroteInPlace)
{
  if (!array)
    return false;
  ReplacingFile file(path,
                     inPlace ? ReplacingFile::InPlace::Allow : ReplacingFile::InPlace::Refuse);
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
  std::string out;
  out.reserve(writeChunk + 4096);
  for (int c = 0; c < components; ++c) {
    if (c > 0)
      out += ',';
    const std::string name = ComponentNames::Name(array, c);
    putField(out,
             name.empty() ? (texts.empty() ? "component " + std::to_string(c) : "label") : name);
  }
  out += '\n';
  bool ok = true;
  const float* values = array->GetPointer(0);
  for (vtkIdType t = 0; t < tuples && ok; ++t) {
    for (int c = 0; c < components; ++c) {
      if (c > 0)
        out += ',';
      const float v = values[t * components + c];
      if (!texts.empty()) {
        const int i = LabelTexts::IndexOf(v, int(texts.size()));
        putField(out, i < 0 ? std::string() : texts[std::size_t(i)]);
        continue;
      }
      char buf[32];
      const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
      out.append(buf, r.ptr);
    }
    out += '\n';
    if (out.size() >= writeChunk) {
      ok = writeAll(file.Descriptor(), out);
      out.clear();
    }
  }
  ok = ok && writeAll(file.Descriptor(), out);
  if (!ok) {
    file.Discard();
    return false;
  }
  return file.Commit();
}

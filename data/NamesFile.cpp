/*
 * Reads and writes the text file of component names kept beside a data file. Read loads the
 * companion, has CompanionFile check it against the data file, and passes the rest to Parse; the
 * array gets names only when all of this succeeds. Write goes the other way through Compose, whose
 * output follows the line rules that Parse expects. Both work only beside regular data files and
 * share the size bound maxBytes.
 */
#include "data/NamesFile.h"

#include "data/ComponentNames.h"

#include <vtkAbstractArray.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char byteOrderMark[] = "\xEF\xBB\xBF";

// Length of the well-formed UTF-8 sequence at s, 0 when there is none
// (overlong forms, surrogates and code points above U+10FFFF are not).
std::size_t utf8Length(const unsigned char* s, const unsigned char* end)
{
  // Reads s[0] without a check, so callers must pass s before end.
  const unsigned c = s[0];
  if (c < 0x80) {
    return 1;
  }
  std::size_t n = 0;
  // lo and hi bound the second byte only. Lead bytes E0 and F0 raise lo to shut out overlong
  // forms, ED lowers hi to shut out surrogates, and F4 lowers it to stop at U+10FFFF.
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    lo = c == 0xE0 ? 0xA0 : lo;
    hi = c == 0xED ? 0x9F : hi;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    lo = c == 0xF0 ? 0x90 : lo;
    hi = c == 0xF4 ? 0x8F : hi;
  } else {
    return 0;
  }
  // The length test must come first: it keeps s[1] from being read past the end when a sequence is
  // cut off.
  if (std::size_t(end - s) < n || s[1] < lo || s[1] > hi) {
    return 0;
  }
  for (std::size_t i = 2; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      return 0;
    }
  }
  return n;
}

std::string counted(std::size_t n, const char* what)
{
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Devices and pipes have no companion: "/dev/stdout.names" is nobody's.
bool isRegularFile(const std::string& path)
{
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as one; a path that cannot be
  // examined does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

std::string NamesFile::PathFor(const std::string& dataFile)
{
  return dataFile + ".names";
}

std::string NamesFile::Parse(const std::string& content, int components,
                             std::vector<std::string>& names)
{
  names.clear();
  if (content.size() > maxBytes) {
    return "it is larger than 1 MiB";
  }
  std::size_t start = content.compare(0, 3, byteOrderMark) == 0 ? 3 : 0;

  const unsigned char* const begin = reinterpret_cast<const unsigned char*>(content.data());
  const unsigned char* const end = begin + content.size();
  std::size_t lines = 0;
  // This pass validates and counts before any name is stored, so a fault leaves names empty. A
  // line feed is counted and then stepped over as an ordinary one-byte sequence.
  for (const unsigned char* p = begin + start; p < end;) {
    if (*p == '\n') {
      ++lines;
    } else if (*p == 0) {
      return "line " + std::to_string(lines + 1) + " holds a NUL character";
    }
    const std::size_t n = utf8Length(p, end);
    if (n == 0) {
      return "line " + std::to_string(lines + 1) + " is not UTF-8 text";
    }
    p += n;
  }
  // "a\nb" and "a\nb\n" both count as two lines. Empty content, or a byte order mark alone, counts
  // as none.
  if (start < content.size() && content.back() != '\n') {
    ++lines; // the last line without its line feed
  }
  const std::size_t wanted = components > 0 ? std::size_t(components) : 0;
  if (lines != wanted) {
    return "it has " + counted(lines, "line") + " for " + counted(wanted, "component");
  }

  names.reserve(lines);
  // The loop runs by line count and not to the end of the text: "a\n\n" gives "a" and an empty
  // name, and a final line feed adds no further name.
  while (names.size() < lines) {
    std::size_t stop = content.find('\n', start);
    if (stop == std::string::npos) {
      stop = content.size();
    }
    std::size_t length = stop - start;
    // Only one carriage return is taken off, also from a last line that has no line feed.
    if (length > 0 && content[start + length - 1] == '\r') {
      --length;
    }
    names.emplace_back(content, start, length);
    start = stop + 1;
  }
  return std::string();
}

bool NamesFile::Read(const std::string& dataFile, vtkAbstractArray* array)
{
  CompanionFile::Data data(dataFile);
  return Read(data, array);
}

bool NamesFile::Read(CompanionFile::Data& data, vtkAbstractArray* array)
{
  if (!array || !isRegularFile(data.Path())) {
    return false;
  }
  const std::string path = PathFor(data.Path());
  std::string content;
  bool missing = false;
  std::string fault = CompanionFile::ReadBounded(path, maxBytes, content, missing);
  if (missing) {
    return false; // no companion: the components have no names
  }
  std::size_t body = 0;
  if (fault.empty()) {
    fault = CompanionFile::Check(content, data, body);
  }
  std::vector<std::string> names;
  if (fault.empty()) {
    // Parse sees only the text from body on, so the line that ties the companion to its data file
    // is not counted as a name.
    fault = Parse(content.substr(body), array->GetNumberOfComponents(), names);
  }
  if (!fault.empty()) {
    std::cerr << "Component names file \"" << path << "\" ignored: " << fault << "." << std::endl;
    return false;
  }
  // Reached only when every name has been accepted, so a faulty companion leaves the array's names
  // as they were.
  for (std::size_t c = 0; c < names.size(); ++c) {
    array->SetComponentName(vtkIdType(c), names[c].c_str());
  }
  return true;
}

std::string NamesFile::Compose(vtkAbstractArray* array)
{
  std::string out;
  const int components = array ? array->GetNumberOfComponents() : 0;
  for (int c = 0; c < components; ++c) {
    const std::string name = ComponentNames::Name(array, c);
    // The reader skips a byte order mark at the start: one more keeps a
    // first name that begins with that character.
    if (c == 0 && name.compare(0, 3, byteOrderMark) == 0) {
      // Such a name is written with the mark twice; Parse skips the first and keeps the second as
      // part of the name.
      out += byteOrderMark;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
    const unsigned char* const end = p + name.size();
    while (p < end) {
      if (*p == '\n' || *p == '\r') {
        out += ' ';
        ++p;
        continue;
      }
      const std::size_t n = utf8Length(p, end);
      if (n > 0) {
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
      } else {
        // Only bytes from 0x80 up get here, and each becomes two: 0xE9 turns into 0xC3 0xA9.
        out += char(0xC0 | (*p >> 6));
        out += char(0x80 | (*p & 0x3F));
        ++p;
      }
    }
    // Each name gets its line feed, the last one too: a single unnamed component must give one
    // empty line, since empty text would count as no lines.
    out += '\n';
  }
  return out;
}

void NamesFile::Write(const std::string& dataFile, vtkAbstractArray* array, bool inPlace,
                      const CompanionFile::Identity* written)
{
  if (!isRegularFile(dataFile)) {
    return;
  }
  const std::string path = PathFor(dataFile);
  if (!ComponentNames::HasNames(array)) {
    if (!CompanionFile::Remove(path)) {
      throw NotWrittenException(path, errno, true);
    }
    return;
  }
  const std::string content = Compose(array);
  // Text that is too large, an unknown identity and a failed write each leave their code here and
  // go on to the removal below. Only a successful write returns early.
  int error = 0;
  if (content.size() > maxBytes) {
    std::cerr << "Component names not written to \"" << path << "\": they take more than 1 MiB."
              << std::endl;
    error = EFBIG;
  } else {
    // Without an identity from the caller it is taken from the file now, so the data must already
    // be saved in full.
    const CompanionFile::Identity data = written ? *written : CompanionFile::Of(dataFile);
    if (!data.Known()) {
      error = EIO;
    } else if (CompanionFile::Write(path, data, content, inPlace, error)) {
      return;
    }
  }
  // The old companion would give the new data set names not its own.
  const bool removed = CompanionFile::Remove(path);
  throw NotWrittenException(path, error, !removed);
}

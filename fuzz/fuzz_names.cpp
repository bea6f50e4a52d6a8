// Feeds arbitrary bytes to the companion readers (names, and the label texts
// of a native CLUSTER file), through files in /dev/shm and as text, and
// checks that what they accept writes and reads back the same, and that any
// names at all are written so that they read back.
#include "data/ComponentNames.h"
#include "data/DataSetFiles.h"
#include "data/LabelTexts.h"
#include "data/NamesFile.h"

#include <vtkFloatArray.h>
#include <vtkNew.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {
std::string dataPath;
// A native CLUSTER file of three tuples, beside which the input is the label texts.
std::string labelsPath;
std::ostringstream sink;

void removeTemps()
{
  unlink(dataPath.c_str());
  unlink(NamesFile::PathFor(dataPath).c_str());
  unlink(labelsPath.c_str());
  unlink(DataSetFiles::LabelsCompanion(labelsPath).c_str());
}

void require(bool condition, const char* what)
{
  if (!condition) {
    std::fprintf(stderr, "fuzz_names: %s\n", what);
    std::abort();
  }
}

// Lines as a reader of text files counts them: a last line needs no line feed.
std::size_t lineCount(const std::string& s)
{
  const std::size_t feeds = std::size_t(std::count(s.begin(), s.end(), '\n'));
  return feeds + (!s.empty() && s.back() != '\n' ? 1 : 0);
}

void nameArray(vtkFloatArray* array, const std::vector<std::string>& names)
{
  array->SetNumberOfComponents(int(names.size()));
  for (std::size_t c = 0; c < names.size(); ++c) {
    array->SetComponentName(vtkIdType(c), names[c].c_str());
  }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  std::cerr.rdbuf(sink.rdbuf());
  std::string path =
      std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_names-XXXXXX";
  const int fd = mkstemp(&path[0]);
  require(fd >= 0, "cannot create the data file");
  close(fd);
  dataPath = path;
  labelsPath = path + "-labels";
  FILE* f = std::fopen(labelsPath.c_str(), "wb");
  require(f != nullptr, "cannot create the labels data file");
  std::fputs("ShoalMark 0.1\nCLUSTER\nl\n1\n3\n0\n0.5\n1\n", f);
  std::fclose(f);
  std::atexit(removeTemps);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  sink.str(std::string());
  const std::string content(reinterpret_cast<const char*>(data), size);

  // Through the file, for a component count the first byte gives.
  {
    FILE* f = std::fopen(NamesFile::PathFor(dataPath).c_str(), "wb");
    require(f != nullptr, "cannot write the companion");
    require(std::fwrite(data, 1, size, f) == size, "short write of the companion");
    std::fclose(f);
    vtkNew<vtkFloatArray> array;
    array->SetNumberOfComponents(size > 0 ? 1 + data[0] % 8 : 1);
    const bool named = NamesFile::Read(dataPath, array);
    require(named || !array->HasAComponentName(), "a refused companion left names");
    require(named || sink.str().find('\n') == sink.str().size() - 1, "not one line for a misfit");
  }

  // As the label texts of a CLUSTER file: at most one text per tuple, every
  // value naming one of them, or none at all.
  {
    FILE* f = std::fopen(DataSetFiles::LabelsCompanion(labelsPath).c_str(), "wb");
    require(f != nullptr, "cannot write the labels companion");
    require(std::fwrite(data, 1, size, f) == size, "short write of the labels companion");
    std::fclose(f);
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(labelsPath);
    std::cout.rdbuf(out);
    require(sets.size() == 1, "the labels data file read as another number of sets");
    const std::vector<std::string> texts = LabelTexts::Get(sets[0].array);
    require(texts.size() <= 3, "more label texts than tuples");
    for (vtkIdType i = 0; i < 3 && !texts.empty(); ++i)
      require(LabelTexts::IndexOf(sets[0].array->GetValue(i), int(texts.size())) >= 0,
              "a value names no text");
  }

  // As text, for the count that fits its lines: what is accepted round-trips.
  const int components = int(std::min<std::size_t>(lineCount(content), 1 << 20));
  std::vector<std::string> names;
  // An array has at least one component.
  if (components > 0 && NamesFile::Parse(content, components, names).empty()) {
    require(names.size() == std::size_t(components), "name count differs from the components");
    vtkNew<vtkFloatArray> array;
    nameArray(array, names);
    std::vector<std::string> again;
    const std::string composed = NamesFile::Compose(array);
    require(NamesFile::Parse(composed, components, again).empty(), "written names do not read");
    for (std::size_t c = 0; c < names.size(); ++c) {
      std::string expected = names[c];
      std::replace(expected.begin(), expected.end(), '\r', ' ');
      require(again[c] == expected, "a name changed on the round trip");
    }
  }

  // Any bytes as names: what is written reads back, name for name.
  std::vector<std::string> raw;
  std::istringstream lines(content);
  for (std::string line; std::getline(lines, line) && raw.size() < 64;) {
    raw.push_back(line);
  }
  if (!raw.empty() && content.size() <= NamesFile::maxBytes / 2) {
    vtkNew<vtkFloatArray> array;
    nameArray(array, raw);
    const std::string composed = NamesFile::Compose(array);
    std::vector<std::string> back;
    require(NamesFile::Parse(composed, int(raw.size()), back).empty(), "composed names refused");
    require(back.size() == raw.size(), "composed names of another count");
    for (std::size_t c = 0; c < raw.size(); ++c) {
      // The array holds a name up to its first NUL; line breaks become blanks.
      std::string expected = raw[c].substr(0, raw[c].find('\0'));
      std::replace(expected.begin(), expected.end(), '\r', ' ');
      require(expected.empty() == back[c].empty(), "an empty name changed");
      std::vector<std::string> alone;
      const bool text = NamesFile::Parse(expected, 1, alone).empty() && alone[0] == expected;
      require(!text || back[c] == expected, "a UTF-8 name changed when written");
    }
  }
  return 0;
}

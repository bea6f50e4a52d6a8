// Feeds arbitrary bytes to the transform's readers: as text, as the
// companion "<file>.transform" beside a native map, and as the "#t" comments
// of a SOM_PAK codebook. What is accepted must write and read back the same,
// apply to data of any width without reading outside it, and a companion
// that is refused must leave the map without a transform.
#include "data/CompanionFile.h"
#include "data/DataSetFiles.h"
#include "data/DataTransform.h"
#include "data/SomPakFile.h"
#include "data/TransformFile.h"
#include "fuzz/FuzzScratch.h"

#include <vtkFloatArray.h>
#include <vtkNew.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {
std::string mapPath;
std::ostringstream sink;

void removeTemps()
{
  unlink(mapPath.c_str());
  unlink(TransformFile::PathFor(mapPath).c_str());
}

void require(bool condition, const char* what)
{
  FuzzScratch::Require(condition, "fuzz_transform", what);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  std::cerr.rdbuf(sink.rdbuf());
  std::cout.rdbuf(sink.rdbuf());
  mapPath = FuzzScratch::MakeFile("fuzz_transform",
                                  "ShoalMark 0.1\nSOM\nm\n3\n2\n1\n0.1 0.2 0.3\n0.4 0.5 0.6\n");
  std::atexit(removeTemps);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  sink.str(std::string());
  const std::string text(reinterpret_cast<const char*>(data), size);

  // As text: accepted means it writes and reads back step for step, and
  // applies to data of any width.
  bool accepted = true;
  DataTransform t;
  try {
    t = DataTransform::Parse(text);
  } catch (const DataTransform::FormatException& e) {
    accepted = false;
    require(e.what()[0] != '\0', "a refusal without a message");
  }
  if (accepted) {
    const DataTransform back = DataTransform::Parse(t.Text());
    require(back.SameSteps(t), "the steps changed when written and read back");
    require(back.Text() == t.Text(), "the text changed when written and read back");
    for (int width : {1, 3, 7}) {
      vtkNew<vtkFloatArray> values;
      values->SetNumberOfComponents(width);
      values->SetNumberOfTuples(2);
      for (vtkIdType n = 0; n < values->GetNumberOfValues(); ++n)
        values->SetValue(n, float(n) * 0.25f - 0.5f);
      const vtkSmartPointer<vtkFloatArray> made = t.Apply(values);
      require(made->GetNumberOfValues() == values->GetNumberOfValues(), "the shape changed");
      require(DataTransform::Get(made).SameSteps(t), "the copy does not record the transform");
    }
  }

  // As the companion of a native map, tied to it.
  {
    const std::string body = CompanionFile::TieLine(CompanionFile::Of(mapPath)) + text;
    FuzzScratch::Write(TransformFile::PathFor(mapPath), body, "fuzz_transform");
    const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(mapPath);
    require(sets.size() == 1, "the map read as another number of sets");
    const bool has = DataTransform::Has(sets[0].array);
    require(!has || accepted, "a transform refused as text was taken from the companion");
    if (has)
      require(DataTransform::Get(sets[0].array).SameSteps(t), "the companion gave other steps");
  }

  // As the "#t" comments of a codebook: never a refusal of the codebook.
  {
    std::string codebook = "3 rect 2 1 bubble\n";
    std::istringstream lines(text);
    int n = 0;
    for (std::string line; std::getline(lines, line) && n < 256; ++n)
      if (line.find('\0') == std::string::npos)
        codebook += "#t " + line + "\n";
    codebook += "0.1 0.2 0.3\n0.4 0.5 0.6\n";
    std::istringstream in(codebook);
    const SomPakFile::Content content = SomPakFile::ReadCodebook(in, "c");
    require(content.values->GetNumberOfTuples() == 2, "the codebook lost prototypes");
  }
  return 0;
}

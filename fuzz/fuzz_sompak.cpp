// Feeds arbitrary bytes to both SOM_PAK readers and the format detection,
// and checks that whatever a reader accepts writes and reads back exactly.
#include "data/ComponentNames.h"
#include "data/DataSetFiles.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/SomPakFile.h"

#include <vtkFloatArray.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Aborting makes the fuzzer record the input as a crash.
void require(bool condition, const char* what)
{
  if (!condition) {
    std::fprintf(stderr, "fuzz_sompak: %s\n", what);
    std::abort();
  }
}

// The codebook flag picks the writer and the reader alike, so the content goes back through the
// format it came from.
void check(const SomPakFile::Content& first, bool codebook)
{
  vtkFloatArray* values = first.values;
  require(values != nullptr, "accepted without values");
  const int dim = values->GetNumberOfComponents();
  const vtkIdType tuples = values->GetNumberOfTuples();
  require(dim >= 1 && tuples >= 1, "accepted an empty data set");
  require(values->GetNumberOfValues() == dim * tuples, "values are no whole tuples");
  // A 3 by 4 map needs exactly 12 tuples. The width is widened first, so a large header cannot
  // overflow int.
  if (codebook)
    require(first.type == SOM && static_cast<vtkIdType>(first.width) * first.height == tuples,
            "a codebook's prototypes differ from its header");
  if (first.labels) {
    require(first.labels->GetNumberOfTuples() == tuples, "labels differ from the tuples");
    // Tuples share texts: five tuples labelled a, b, a, a, b need two, and more texts than tuples
    // is an error.
    const std::size_t distinct = LabelTexts::Get(first.labels).size();
    require(distinct >= 1 && distinct <= static_cast<std::size_t>(tuples), "label texts");
  }

  std::ostringstream out;
  if (codebook)
    SomPakFile::WriteCodebook(out, values, first.width, first.height, first.topology, first.labels);
  else
    SomPakFile::WriteData(out, values, first.labels);
  std::istringstream in(out.str());
  const SomPakFile::Content second =
      codebook ? SomPakFile::ReadCodebook(in, "again") : SomPakFile::ReadData(in, "again");
  require(second.values->GetNumberOfComponents() == dim &&
              second.values->GetNumberOfTuples() == tuples && second.width == first.width &&
              second.height == first.height && second.topology == first.topology,
          "the shape changed on the round trip");
  // Bit for bit, with no rounding allowed, so the writer must print enough digits to restore each
  // float.
  require(std::memcmp(values->GetPointer(0), second.values->GetPointer(0),
                      sizeof(float) * static_cast<std::size_t>(dim * tuples)) == 0,
          "a value changed on the round trip");
  for (int c = 0; c < dim; ++c)
    require(ComponentNames::Name(values, c) == ComponentNames::Name(second.values, c),
            "a component name changed on the round trip");
  // Labels read back: each non-empty text survives (white space aside).
  if (first.labels) {
    require(second.labels != nullptr, "labels lost on the round trip");
    if (second.labels) {
      const std::vector<std::string> a = LabelTexts::Get(first.labels);
      const std::vector<std::string> b = LabelTexts::Get(second.labels);
      const std::vector<int> ia = LabelSet::Indices(first.labels);
      const std::vector<int> ib = LabelSet::Indices(second.labels);
      // The two label tables may order their texts differently, so texts are compared rather than
      // indices.
      for (vtkIdType t = 0; t < tuples; ++t) {
        const std::size_t k = static_cast<std::size_t>(t);
        // The sign tests come first because a negative index cast to size_t would read far outside
        // the tables.
        require(ia[k] >= 0 && ib[k] >= 0 && a[std::size_t(ia[k])] == b[std::size_t(ib[k])],
                "a label changed on the round trip");
      }
    }
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // The explicit size keeps NUL bytes in the input.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The results are dropped: these calls only have to survive any bytes, with and without a file
  // extension.
  DataSetFiles::Detect(bytes, "input.cod");
  DataSetFiles::Detect(bytes, "input");
  // The try block sits inside the loop, so bytes refused as a codebook are still tried as plain
  // data.
  for (bool codebook : {true, false}) {
    // A new stream each time, since the previous reader has consumed its own.
    std::istringstream in(bytes);
    try {
      const SomPakFile::Content content =
          codebook ? SomPakFile::ReadCodebook(in, "fuzz") : SomPakFile::ReadData(in, "fuzz");
      check(content, codebook);
    } catch (const SomPakFile::FormatException&) {
    }
  }
  return 0;
}

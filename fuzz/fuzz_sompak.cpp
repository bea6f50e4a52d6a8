// Feeds arbitrary bytes to both SOM_PAK readers and the format detection,
// and checks that whatever a reader accepts writes and reads back exactly,
// and that the same bytes read from a file in /dev/shm, on one thread and in
// pieces of a few bytes on three, give exactly what the stream reader gives.
#include "data/ComponentNames.h"
#include "data/DataSetFiles.h"
#include "data/DataTransform.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/SomPakFile.h"

#include <vtkFloatArray.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {
// Set once by the initializer and used again for each input: every run overwrites the same file,
// and the exit handler unlinks it by this name.
std::string inputPath;

void removeInput()
{
  unlink(inputPath.c_str());
}

// Aborts, rather than returning an error, so that the fuzzer stops and keeps the input that broke
// the rule. It also works in builds where assert is compiled away.
void require(bool condition, const char* what)
{
  if (!condition) {
    std::fprintf(stderr, "fuzz_sompak: %s\n", what);
    std::abort();
  }
}

// The accepted content is written by the matching writer, read again by the same kind of reader,
// and the two contents are compared part by part.
void check(const SomPakFile::Content& first, bool codebook)
{
  vtkFloatArray* values = first.values;
  require(values != nullptr, "accepted without values");
  const int dim = values->GetNumberOfComponents();
  const vtkIdType tuples = values->GetNumberOfTuples();
  require(dim >= 1 && tuples >= 1, "accepted an empty data set");
  // The memcmp below takes its byte count from dim * tuples, so this has to hold before it.
  require(values->GetNumberOfValues() == dim * tuples, "values are no whole tuples");
  // The width is widened before the multiplication, so a header claiming 65536 by 65536 cannot
  // overflow int and match the tuple count by accident.
  if (codebook)
    require(first.type == SOM && static_cast<vtkIdType>(first.width) * first.height == tuples,
            "a codebook's prototypes differ from its header");
  if (first.labels) {
    require(first.labels->GetNumberOfTuples() == tuples, "labels differ from the tuples");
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
  // Comparing bytes rather than floats lets a NaN equal itself and tells -0 from 0.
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
      // The two readings may number their distinct texts differently, so each tuple's text is
      // looked up through its own index. The sign tests come first because a negative index must
      // not reach the vectors.
      const std::vector<std::string> a = LabelTexts::Get(first.labels);
      const std::vector<std::string> b = LabelTexts::Get(second.labels);
      const std::vector<int> ia = LabelSet::Indices(first.labels);
      const std::vector<int> ib = LabelSet::Indices(second.labels);
      for (vtkIdType t = 0; t < tuples; ++t) {
        const std::size_t k = static_cast<std::size_t>(t);
        require(ia[k] >= 0 && ib[k] >= 0 && a[std::size_t(ia[k])] == b[std::size_t(ib[k])],
                "a label changed on the round trip");
      }
    }
  }
}
// The outcome of a read: the message of a refusal, or empty with `content`.
std::string read(const std::function<SomPakFile::Content()>& reader, SomPakFile::Content& content)
{
  // Only a FormatException counts as a refusal. Any other exception leaves this function and ends
  // the run as a failure.
  try {
    content = reader();
    return std::string();
  } catch (const SomPakFile::FormatException& e) {
    // An empty string means success to the callers, so a refusal with an empty message would pass
    // for an accepted input.
    require(e.what()[0] != '\0', "a refusal without a message");
    return e.what();
  }
}

bool sameValues(vtkFloatArray* a, vtkFloatArray* b)
{
  // Two absent arrays are equal; one absent array differs from any present one. requireSame relies
  // on this for labels.
  if (!a || !b)
    return a == b;
  // A missing array name counts the same as an empty one.
  if (a->GetNumberOfComponents() != b->GetNumberOfComponents() ||
      a->GetNumberOfValues() != b->GetNumberOfValues() ||
      (a->GetName() ? std::string(a->GetName()) : "") !=
          (b->GetName() ? std::string(b->GetName()) : ""))
    return false;
  for (int c = 0; c < a->GetNumberOfComponents(); ++c)
    if (ComponentNames::Name(a, c) != ComponentNames::Name(b, c))
      return false;
  // An array without values is settled before memcmp, as its pointer may not be usable.
  return a->GetNumberOfValues() == 0 ||
         std::memcmp(a->GetPointer(0), b->GetPointer(0),
                     sizeof(float) * std::size_t(a->GetNumberOfValues())) == 0;
}

// What one reading gave is what another gave, to the bit.
void requireSame(const std::string& message, const SomPakFile::Content& got,
                 const std::string& expectedMessage, const SomPakFile::Content& expected,
                 const char* what)
{
  // Both readings must refuse with the same words or both accept. After a refusal the contents
  // were never filled, so nothing more is compared.
  require(message == expectedMessage, what);
  if (!message.empty())
    return;
  require(sameValues(got.values, expected.values) && sameValues(got.labels, expected.labels) &&
              got.width == expected.width && got.height == expected.height &&
              got.topology == expected.topology && got.type == expected.type,
          what);
  // sameValues does not look at missing-value marks or transforms, so they are compared here. Once
  // both sides agree on having a transform, taking its text from either is valid.
  require(MissingValues::Marked(got.values) == MissingValues::Marked(expected.values) &&
              DataTransform::Has(got.values) == DataTransform::Has(expected.values),
          what);
  if (DataTransform::Has(expected.values))
    require(DataTransform::Get(got.values).Text() == DataTransform::Get(expected.values).Text(),
            what);
  if (expected.labels)
    require(LabelTexts::Get(got.labels) == LabelTexts::Get(expected.labels), what);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  // /dev/shm is held in memory, which keeps one file write per input cheap; /tmp serves where it
  // is not writable. mkstemp replaces the X's in place, so it needs the string's own buffer.
  inputPath =
      std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_sompak-in-XXXXXX";
  const int fd = mkstemp(&inputPath[0]);
  if (fd < 0) {
    std::perror("mkstemp");
    std::abort();
  }
  close(fd);
  std::atexit(removeInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The results are dropped: these calls only have to survive the bytes, once with a telling
  // extension and once without.
  DataSetFiles::Detect(bytes, "input.cod");
  DataSetFiles::Detect(bytes, "input");
  // Opening with "wb" truncates, so nothing of a longer earlier input remains. The file is closed
  // before the readers open it, which flushes the buffer.
  FILE* f = std::fopen(inputPath.c_str(), "wb");
  require(f != nullptr, "cannot write the input file");
  require(std::fwrite(data, 1, size, f) == size, "short write of the input file");
  std::fclose(f);
  // The file in pieces of a few bytes on three threads reads as one thread.
  FilePieces::Split one;
  one.threads = 1;
  FilePieces::Split pieces;
  pieces.threads = 3;
  pieces.smallBytes = 0;
  // The piece sizes follow from the input's size, so a failing input fails again with the same
  // cuts. Pieces are 1 to 23 bytes and lineBytes 1 to 49: a size of 30 gives 30 % 23 + 1 = 8 and 1
  // + 2 * 8 = 17.
  pieces.pieceBytes = 1 + std::int64_t(size % 23);
  pieces.lineBytes = 1 + std::int64_t(size % 7) * 8;
  // The stream reader gets the name taken from the path, as array names and messages are compared
  // with those of the file readers.
  const std::string name = SomPakFile::NameFromPath(inputPath);
  for (bool codebook : {true, false}) {
    SomPakFile::Content content;
    const std::string message = read(
        [&] {
          std::istringstream in(bytes);
          return codebook ? SomPakFile::ReadCodebook(in, name) : SomPakFile::ReadData(in, name);
        },
        content);
    for (const FilePieces::Split& split : {one, pieces}) {
      SomPakFile::Content fromFile;
      const std::string fileMessage = read(
          [&] {
            return codebook ? SomPakFile::ReadCodebookFile(inputPath, split)
                            : SomPakFile::ReadDataFile(inputPath, split);
          },
          fromFile);
      requireSame(fileMessage, fromFile, message, content,
                  split.threads == 1 ? "the file on one thread reads differently from the stream"
                                     : "the file in pieces reads differently from the stream");
    }
    try {
      if (message.empty())
        check(content, codebook);
    } catch (const SomPakFile::FormatException&) {
    }
  }
  return 0;
}

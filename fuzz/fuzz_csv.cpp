// Feeds arbitrary bytes to the CSV reader, in memory and through a file in
// /dev/shm, and checks that both agree, that what is accepted is consistent,
// and that the numeric columns written back as CSV read back exactly.
#include "data/CsvReader.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/TupleNames.h"

#include <vtkFloatArray.h>
#include <vtkNew.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {
// Both paths are created once at start-up and reused, so each input overwrites the files of the
// one before.
std::string inputPath;
std::string savedPath;

std::string makeTemp(const char* stem)
{
  std::string path =
      std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/" + stem + "-XXXXXX";
  // mkstemp replaces the X characters in the string itself and creates the file. Only the name is
  // kept, since later steps open the file by path.
  const int fd = mkstemp(&path[0]);
  if (fd < 0) {
    std::perror("mkstemp");
    std::abort();
  }
  close(fd);
  return path;
}

// Registered with atexit, so it runs on a normal exit; abort skips it, and a failed check leaves
// both files behind.
void removeTemps()
{
  unlink(inputPath.c_str());
  unlink(savedPath.c_str());
}

void require(bool condition, const char* what)
{
  if (!condition) {
    std::fprintf(stderr, "fuzz_csv: %s\n", what);
    std::abort();
  }
}

// The outcome of a read: the message of a refusal, or empty with the table.
// From the file with `split`, when given: small pieces read on several threads.
std::string read(bool fromFile, const std::uint8_t* data, std::size_t size, CsvReader::Table& table,
                 const FilePieces::Split* split = nullptr)
{
  try {
    table = split      ? CsvReader::ReadFile(inputPath, *split)
            : fromFile ? CsvReader::ReadFile(inputPath)
                       : CsvReader::ReadBuffer(reinterpret_cast<const char*>(data), size);
    return std::string();
  } catch (const CsvReader::FormatException& e) {
    require(e.what()[0] != '\0', "a refusal without a message");
    return e.what();
  }
}

bool sameValues(vtkFloatArray* a, vtkFloatArray* b)
{
  if (!a || !b)
    return a == b;
  if (a->GetNumberOfComponents() != b->GetNumberOfComponents() ||
      a->GetNumberOfValues() != b->GetNumberOfValues())
    return false;
  // Compares bits, not numbers: identical NaNs match, while 0 and -0 differ. Without values the
  // pointers are not looked at.
  return a->GetNumberOfValues() == 0 ||
         std::memcmp(a->GetPointer(0), b->GetPointer(0),
                     sizeof(float) * std::size_t(a->GetNumberOfValues())) == 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  inputPath = makeTemp("fuzz_csv-in");
  savedPath = makeTemp("fuzz_csv-saved");
  std::atexit(removeTemps);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FILE* f = std::fopen(inputPath.c_str(), "wb");
  require(f != nullptr, "cannot write the input file");
  require(std::fwrite(data, 1, size, f) == size, "short write of the input file");
  std::fclose(f);

  CsvReader::Table memory, file;
  const std::string inMemory = read(false, data, size, memory);
  const std::string inFile = read(true, data, size, file);
  require(inMemory == inFile, "the file and the same bytes in memory read differently");
  // The file in pieces of a few bytes reads as on one thread.
  FilePieces::Split pieces;
  pieces.threads = 3;
  pieces.smallBytes = 0;
  pieces.pieceBytes = 1 + std::int64_t(size % 23);
  pieces.lineBytes = 1 + std::int64_t(size % 7) * 8;
  CsvReader::Table split;
  require(read(true, data, size, split, &pieces) == inFile,
          "the file read in pieces is refused differently");
  require(sameValues(split.values, file.values), "values differ when read in pieces");
  require(split.labels.size() == file.labels.size(), "label columns differ when read in pieces");
  for (std::size_t l = 0; l < split.labels.size(); ++l)
    require(split.labels[l].texts == file.labels[l].texts &&
                sameValues(split.labels[l].indices, file.labels[l].indices),
            "labels differ when read in pieces");
  if (file.values)
    require(TupleNames::Has(split.values) == TupleNames::Has(file.values) &&
                MissingValues::Marked(split.values) == MissingValues::Marked(file.values),
            "row names or the missing-values mark differ when read in pieces");
  if (file.values && TupleNames::Has(file.values))
    for (vtkIdType k = 0; k < file.values->GetNumberOfTuples(); ++k)
      require(TupleNames::Name(split.values, k) == TupleNames::Name(file.values, k),
              "a row name differs when read in pieces");
  if (!inMemory.empty())
    return 0;
  require(sameValues(memory.values, file.values), "values differ between file and memory");
  require(memory.values || !memory.labels.empty(), "accepted a file without columns");

  vtkIdType rows = -1;
  if (memory.values) {
    require(memory.values->GetNumberOfComponents() >= 1, "a values array without components");
    rows = memory.values->GetNumberOfTuples();
  }
  for (const CsvReader::LabelColumn& l : memory.labels) {
    require(!l.texts.empty(), "a label column without texts");
    require(LabelTexts::Get(l.indices) == l.texts, "label texts not on the array");
    require(rows < 0 || l.indices->GetNumberOfTuples() == rows,
            "label rows differ from value rows");
    rows = l.indices->GetNumberOfTuples();
    for (vtkIdType i = 0; i < rows; ++i)
      require(LabelTexts::IndexOf(l.indices->GetValue(i), int(l.texts.size())) >= 0,
              "a label value that names no text");
  }
  require(rows >= 1, "accepted a file without rows");

  // The numeric columns written as CSV read back to the same floats (the
  // tuples' names, written first, are taken away: a column of names that
  // the first rows do not tell as names would read back as numbers).
  if (memory.values) {
    vtkNew<vtkFloatArray> values;
    values->DeepCopy(memory.values);
    TupleNames::Remove(values);
    require(MissingValues::Marked(values) == MissingValues::Marked(memory.values),
            "the missing-values mark was not copied");
    require(CsvReader::WriteFile(savedPath, values), "cannot write the CSV file");
    CsvReader::Table back;
    try {
      back = CsvReader::ReadFile(savedPath);
    } catch (const CsvReader::FormatException& e) {
      std::fprintf(stderr, "fuzz_csv: written file refused: %s\n", e.what());
      std::abort();
    }
    require(sameValues(memory.values, back.values), "values changed when written and read back");
    require(back.labels.empty(), "numbers read back as labels");
    require(MissingValues::Marked(back.values) == MissingValues::Marked(memory.values),
            "missing values not read back as missing");
  }
  return 0;
}

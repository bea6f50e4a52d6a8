// Feeds arbitrary bytes to the native data set reader through a file in
// /dev/shm, and checks that whatever it accepts saves and reads back stably.
#include "data/DSContainer.h"
#include "data/DataReader.h"

#include <vtkFloatArray.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace
{
std::string inputPath;
std::string savedPath;
// Takes the text of both std::cout and std::cerr, and doubles as evidence: the warnings of two
// reads of one input are compared through it.
std::ostringstream sink;

// mkstemp overwrites the six X's in place, so it gets the string's own characters and `path` then
// holds the final name. Only the name is kept; later steps reopen the file by it.
std::string makeTemp(const char* stem)
{
  std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/" + stem +
    "-XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0)
  {
    std::perror("mkstemp");
    std::abort();
  }
  close(fd);
  return path;
}

void removeTemps()
{
  unlink(inputPath.c_str());
  unlink(savedPath.c_str());
}

// Reads the file; true with the reader filled when it is accepted.
bool readFile(DataReader& reader, const std::string& path, const FilePieces::Split& split = {})
{
  reader.Init();
  reader.SetSplit(split);
  try
  {
    reader.OpenFile(path);
    return true;
  }
  catch (const DataReader::FileNotOpenedException&)
  {
  }
  catch (const DataReader::WrongFormatException&)
  {
  }
  catch (const DataReader::UnknownDSTypeException&)
  {
  }
  catch (const DataReader::NotEnoughFloatsException&)
  {
  }
  // Reached only through one of the four refusals above; any other exception leaves this function
  // and ends the run.
  return false;
}

// Reports through C stdio, which the redirected std::cerr does not affect, so the message still
// reaches the console.
void require(bool condition, const char* what)
{
  if (!condition)
  {
    std::fprintf(stderr, "fuzz_native: %s\n", what);
    std::abort();
  }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  // The reader's console lines would drown the fuzzer's own output.
  std::cout.rdbuf(sink.rdbuf());
  std::cerr.rdbuf(sink.rdbuf());
  inputPath = makeTemp("fuzz_native-in");
  savedPath = makeTemp("fuzz_native-saved");
  std::atexit(removeTemps);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // Emptied for each input, so that `warned` below holds the messages of this input's first read
  // alone.
  sink.str(std::string());
  FILE* f = std::fopen(inputPath.c_str(), "wb");
  require(f != nullptr, "cannot write the input file");
  require(std::fwrite(data, 1, size, f) == size, "short write of the input file");
  std::fclose(f);

  DataReader first;
  const bool accepted = readFile(first, inputPath);
  // The file in pieces of a few bytes reads as on one thread.
  FilePieces::Split pieces;
  pieces.threads = 3;
  pieces.smallBytes = 0;
  // Piece sizes follow from the input's length, so a failing input repeats exactly: pieces of 1 to
  // 23 bytes, lineBytes from 1 to 49 in steps of 8. For 100 bytes, 100 % 23 = 8 gives 9 and 100 %
  // 7 = 2 gives 17.
  pieces.pieceBytes = 1 + static_cast<long long>(size % 23);
  pieces.lineBytes = 1 + static_cast<long long>(size % 7) * 8;
  DataReader split;
  const std::string warned = sink.str();
  require(readFile(split, inputPath, pieces) == accepted, "accepted differently in pieces");
  // The sink now holds both reads' text, so it must be the first text twice over, in the same
  // order.
  require(sink.str() == warned + warned, "warned differently in pieces");
  // Checked for refused files too. Comparing bytes lets a NaN match itself and tells 0 from -0.
  require(split.GetDataArray()->GetNumberOfValues() == first.GetDataArray()->GetNumberOfValues() &&
      (first.GetDataArray()->GetNumberOfValues() == 0 ||
        std::memcmp(split.GetDataArray()->GetPointer(0), first.GetDataArray()->GetPointer(0),
          sizeof(float) * static_cast<std::size_t>(first.GetDataArray()->GetNumberOfValues())) == 0),
    "values differ when read in pieces");
  if (!accepted)
  {
    return 0;
  }
  vtkFloatArray* array = first.GetDataArray();
  require(first.GetNumberOfElements() >= 1, "accepted a dimension below 1");
  // Widened before multiplying, so that a large header cannot overflow int.
  require(array->GetNumberOfValues() ==
      static_cast<long long>(first.GetNumberOfElements()) * first.GetNumberOfPoints(),
    "value count differs from the header");
  const std::string name = array->GetName() ? array->GetName() : "";

  // Saving and reading back: same header; values rounded once stay put.
  DSContainer* store = DSContainer::GetMe();
  // SaveFile is given only a name, so the array has to be in the store under it during the save;
  // it is removed afterwards because the second save uses the same name.
  store->AddDS(array, first.GetDimensionX(), first.GetDimensionY(), first.GetFormat());
  DataReader::SaveFile(savedPath, name);
  store->RemoveDS(name);
  DataReader second;
  require(readFile(second, savedPath), "saved file does not read back");
  require(second.GetFormat() == first.GetFormat() &&
      second.GetNumberOfElements() == first.GetNumberOfElements() &&
      second.GetNumberOfPoints() == first.GetNumberOfPoints() &&
      second.GetDimensionX() == first.GetDimensionX() &&
      second.GetDimensionY() == first.GetDimensionY(),
    "header changed on the round trip");
  require(name == (second.GetDataArray()->GetName() ? second.GetDataArray()->GetName() : ""),
    "name changed on the round trip");

  // Text may round the original values, so those are not compared; the values read back once must
  // survive another save bit for bit.
  vtkFloatArray* rounded = second.GetDataArray();
  store->AddDS(rounded, second.GetDimensionX(), second.GetDimensionY(), second.GetFormat());
  DataReader::SaveFile(savedPath, name);
  store->RemoveDS(name);
  DataReader third;
  require(readFile(third, savedPath), "second save does not read back");
  vtkFloatArray* again = third.GetDataArray();
  // Must precede the loop, which indexes both arrays by the count of one.
  require(again->GetNumberOfValues() == rounded->GetNumberOfValues(), "value count changed");
  for (vtkIdType i = 0; i < again->GetNumberOfValues(); ++i)
  {
    const float a = rounded->GetValue(i);
    const float b = again->GetValue(i);
    require(std::memcmp(&a, &b, sizeof a) == 0, "a rounded value changed when saved again");
  }
  return 0;
}

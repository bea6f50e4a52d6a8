// Feeds arbitrary bytes to the ML record reader, from memory and through a
// file read by the compressed stream, and checks that both agree.
// Inputs that start with the gzip magic are read as compressed files.
#include "data/DataReader.h"
#include "data/gzstream.h"

#include <vtkFloatArray.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
class NullBuffer : public std::streambuf
{
protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct Outcome
{
  int kind = -1; // 0 = read, otherwise the exception
  int dim = 0;
  int points = 0;
  int comps = 0;
  vtkIdType tuples = 0;
  std::vector<std::uint32_t> bits;

  bool operator==(const Outcome& o) const
  {
    return kind == o.kind && dim == o.dim && points == o.points && comps == o.comps &&
      tuples == o.tuples && bits == o.bits;
  }
};

template <typename Read>
Outcome Run(Read read)
{
  Outcome o;
  DataReader reader;
  reader.Init();
  try
  {
    read(reader);
    o.kind = 0;
  }
  catch (const DataReader::FileNotOpenedException&)
  {
    o.kind = 1;
  }
  catch (const DataReader::WrongFormatException&)
  {
    o.kind = 2;
  }
  catch (const DataReader::NotEnoughFloatsException&)
  {
    o.kind = 3;
  }
  catch (const DataReader::WrongMLFormatException&)
  {
    o.kind = 4;
  }
  catch (const DataReader::NotFiniteException&)
  {
    o.kind = 5;
  }
  vtkFloatArray* a = reader.GetDataArray();
  o.dim = reader.GetNumberOfElements();
  o.points = reader.GetNumberOfPoints();
  o.comps = a->GetNumberOfComponents();
  o.tuples = a->GetNumberOfTuples();
  if (o.kind == 0)
  {
    // A read data set is consistent with what the reader reports.
    if (reader.GetFormat() != CLUSTER || o.dim != o.comps || o.points != o.tuples ||
      a->GetNumberOfValues() != vtkIdType(o.dim) * o.points)
    {
      std::abort();
    }
  }
  else if (o.tuples != 0 || reader.GetFormat() != ERR)
  {
    // Nothing is stored by a failed read.
    std::abort();
  }
  o.bits.resize(static_cast<std::size_t>(a->GetNumberOfValues()));
  if (!o.bits.empty())
  {
    std::memcpy(o.bits.data(), a->GetPointer(0), o.bits.size() * 4);
  }
  return o;
}

const std::string& TempPath()
{
  static const std::string path = "/dev/shm/fuzz_ml-" + std::to_string(::getpid());
  return path;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
  {
    std::abort();
  }
  if (size && std::fwrite(data, 1, size, f) != size)
  {
    std::abort();
  }
  std::fclose(f);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  static NullBuffer sink;
  std::cout.rdbuf(&sink);
  std::cerr.rdbuf(&sink);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string& path = TempPath();
  WriteFile(path, data, size);
  const Outcome fromFile = Run([&](DataReader& r) { r.ReadMLFile(path); });

  // What the compressed stream delivers, decoded from memory, must give the same.
  std::string content;
  if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b)
  {
    igzstream in(path.c_str());
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  else
  {
    content.assign(reinterpret_cast<const char*>(data), size);
  }
  ::unlink(path.c_str());
  std::istringstream in(content);
  const Outcome fromMemory = Run([&](DataReader& r) { r.ReadMLStream(in); });
  if (!(fromFile == fromMemory))
  {
    std::abort();
  }
  return 0;
}

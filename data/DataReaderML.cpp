// The ML data set record: a little-endian binary layout, usually gzip-compressed.
#include "data/DataReader.h"

#include "data/DSContainer.h"
#include "data/ReplacingFile.h"
#include "data/gzstream.h"

#include <vtkFloatArray.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <string>

#include <unistd.h>

namespace
{
// Values are read and written this many at a time, so no buffer is ever
// sized by a count taken from the file.
constexpr std::size_t chunkValues = 16384;
// "CDataset 0.1" and its terminating zero byte.
constexpr std::size_t headerCompare = 13;
// The array keeps scratch space per component, so a dimension that no values
// in the file back up (a record without items) is held to this.
constexpr std::int64_t maxEmptyDimension = std::int64_t(1) << 20;

std::int32_t decodeInt(const unsigned char* b)
{
  const std::uint32_t u = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
    (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
  std::int32_t v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

float decodeFloat(const unsigned char* b)
{
  const std::uint32_t u = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
    (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
  float v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

void encodeBits(std::uint32_t u, unsigned char* b)
{
  b[0] = static_cast<unsigned char>(u);
  b[1] = static_cast<unsigned char>(u >> 8);
  b[2] = static_cast<unsigned char>(u >> 16);
  b[3] = static_cast<unsigned char>(u >> 24);
}

void encodeInt(std::int32_t v, unsigned char* b)
{
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  encodeBits(u, b);
}

void encodeFloat(float v, unsigned char* b)
{
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  encodeBits(u, b);
}

bool readBytes(std::istream& in, void* to, std::size_t n)
{
  in.read(static_cast<char*>(to), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount()) == n;
}

bool readInt(std::istream& in, std::int32_t& v)
{
  unsigned char b[4];
  if (!readBytes(in, b, sizeof b))
  {
    return false;
  }
  v = decodeInt(b);
  return true;
}

// Skips n bytes; false when the stream ends first.
bool skipBytes(std::istream& in, std::int64_t n)
{
  while (n > 0)
  {
    const std::streamsize step =
      static_cast<std::streamsize>(std::min<std::int64_t>(n, std::int64_t(1) << 20));
    in.ignore(step);
    if (in.gcount() != step)
    {
      return false;
    }
    n -= step;
  }
  return true;
}

// Float storage that grows only as values arrive, handed to the array when complete.
class ValueBuffer
{
public:
  ~ValueBuffer() { std::free(data); }
  float* Reserve(std::size_t more, std::size_t limit)
  {
    if (used + more > capacity)
    {
      const std::size_t want = std::min(limit, std::max(used + more, 2 * capacity));
      void* grown = std::realloc(data, want * sizeof(float));
      if (!grown)
      {
        throw std::bad_alloc();
      }
      data = static_cast<float*>(grown);
      capacity = want;
    }
    return data + used;
  }
  void Commit(std::size_t n) { used += n; }
  std::size_t Size() const { return used; }
  float* Release()
  {
    float* p = data;
    data = nullptr;
    capacity = used = 0;
    return p;
  }

private:
  float* data = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
};

[[noreturn]] void notFinite(float value, std::size_t index, std::int64_t components)
{
  const long long item = static_cast<long long>(index / std::size_t(components));
  const int component = static_cast<int>(index % std::size_t(components));
  std::string why = "item " + std::to_string(item) + ", component " + std::to_string(component) +
    " holds a value that is not a finite number (" + std::to_string(value) + ")";
  std::cerr << why << std::endl;
  throw DataReader::NotFiniteException(why, item, component);
}

[[noreturn]] void wrongHeader()
{
  std::cerr << "wrong file system" << std::endl;
  throw DataReader::WrongMLFormatException();
}
}

void DataReader::ReadMLFile(std::string filename)
{
  igzstream in(filename.c_str());
  if (in.fail())
  {
    throw FileNotOpenedException();
  }
  ReadMLStream(in);
  in.close();
  darray->SetName(filename.c_str());
}

void DataReader::ReadMLStream(std::istream& in)
{
  // Any header that cannot be read as "CDataset 0.1" counts as a wrong header.
  std::int32_t headerLength;
  if (!readInt(in, headerLength))
  {
    wrongHeader();
  }
  std::cout << "read " << headerLength << std::endl;
  if (headerLength < 0)
  {
    wrongHeader();
  }
  // The text ends at the first zero byte; only the bytes up to the one after
  // "CDataset 0.1" can decide, the rest of the header is skipped.
  char head[headerCompare];
  const std::size_t headLength = std::min<std::size_t>(headerCompare, std::size_t(headerLength));
  if (!readBytes(in, head, headLength))
  {
    wrongHeader();
  }
  const std::size_t textLength =
    static_cast<std::size_t>(std::find(head, head + headLength, '\0') - head);
  if (std::string(head, textLength) != mlformat ||
    !skipBytes(in, std::int64_t(headerLength) - std::int64_t(headLength)))
  {
    wrongHeader();
  }

  std::int32_t items, growSize, inputDim, outputDim, infoLength;
  if (!readInt(in, items) || !readInt(in, growSize) || !readInt(in, inputDim) ||
    !readInt(in, outputDim) || !readInt(in, infoLength))
  {
    throw WrongFormatException();
  }
  if (items < 0 || inputDim < 0 || outputDim < 0 || infoLength < 0)
  {
    throw WrongFormatException();
  }
  const std::int64_t components = std::int64_t(inputDim) + outputDim;
  const std::int64_t total = components * items;
  // Both must fit the reader's signed 32-bit counts; an item needs at least one value.
  if (components < 1 || components > std::numeric_limits<std::int32_t>::max() ||
    total > std::numeric_limits<std::int32_t>::max() ||
    (items == 0 && components > maxEmptyDimension))
  {
    throw WrongFormatException();
  }
  if (!skipBytes(in, infoLength))
  {
    throw WrongFormatException();
  }

  std::cout << "No. of items: " << items << std::endl;
  std::cout << "iGrowSize:    " << growSize << std::endl;
  std::cout << "iInputDim:    " << inputDim << std::endl;
  std::cout << "iOutputDim:   " << outputDim << std::endl;

  ValueBuffer values;
  const std::size_t wanted = static_cast<std::size_t>(total);
  unsigned char bytes[chunkValues * 4];
  while (values.Size() < wanted)
  {
    const std::size_t n = std::min(chunkValues, wanted - values.Size());
    if (!readBytes(in, bytes, n * 4))
    {
      throw NotEnoughFloatsException();
    }
    float* to = values.Reserve(n, wanted);
    for (std::size_t i = 0; i < n; ++i)
    {
      to[i] = decodeFloat(bytes + 4 * i);
      if (!std::isfinite(to[i]))
      {
        // As in the native format, which has no text for these.
        notFinite(to[i], values.Size() + i, components);
      }
    }
    values.Commit(n);
  }

  // Complete: only now does the reader's array change.
  if (wanted == 0)
  {
    darray->Initialize();
  }
  else
  {
    darray->SetArray(values.Release(), static_cast<vtkIdType>(wanted), 0,
      vtkAbstractArray::VTK_DATA_ARRAY_FREE);
  }
  darray->SetNumberOfComponents(static_cast<int>(components));
  dFormat = CLUSTER;
  dim = static_cast<int>(components);
  numberOfPoints = items;
}

namespace
{
bool writeRecord(std::ostream& out, vtkFloatArray* array, std::int32_t items, std::int32_t comps)
{
  unsigned char field[4];
  auto putInt = [&](std::int32_t v) {
    encodeInt(v, field);
    out.write(reinterpret_cast<const char*>(field), 4);
  };
  // The header length counts the terminating zero byte.
  const std::int32_t headerLength = static_cast<std::int32_t>(DataReader::mlformat.size() + 1);
  putInt(headerLength);
  out.write(DataReader::mlformat.c_str(), headerLength);
  putInt(items);
  putInt(0);     // grow size
  putInt(comps); // input dimension: every component
  putInt(0);     // output dimension
  putInt(0);     // no info text

  const std::size_t total = std::size_t(items) * std::size_t(comps);
  const float* from = total ? array->GetPointer(0) : nullptr;
  unsigned char bytes[chunkValues * 4];
  for (std::size_t done = 0; done < total && out.good();)
  {
    const std::size_t n = std::min(chunkValues, total - done);
    for (std::size_t i = 0; i < n; ++i)
    {
      encodeFloat(from[done + i], bytes + 4 * i);
    }
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n * 4));
    done += n;
  }
  return out.good();
}
}

void DataReader::SaveMLFile(std::string filename, std::string data, bool inPlace)
{
  vtkFloatArray* array = DSContainer::GetMe()->GetDS(data);
  if (!array)
  {
    throw FileNotOpenedException();
  }
  const vtkIdType tuples = array->GetNumberOfTuples();
  const int comps = array->GetNumberOfComponents();
  if (tuples > std::numeric_limits<std::int32_t>::max() ||
    std::int64_t(tuples) * comps > std::numeric_limits<std::int32_t>::max())
  {
    throw WrongFormatException();
  }
  long long tuple = 0;
  int component = 0;
  if (FindNotFinite(array, tuple, component))
  {
    // The import refuses such values.
    throw NotFiniteException("the data set \"" + data +
        "\" holds a value that is not a finite number (" +
        std::to_string(array->GetComponent(tuple, component)) + ") in tuple " +
        std::to_string(tuple) + ", component " + std::to_string(component),
      tuple, component);
  }

  ReplacingFile file(
    filename, inPlace ? ReplacingFile::InPlace::Allow : ReplacingFile::InPlace::Refuse);
  if (!file.IsOpen())
  {
    if (file.NeedsInPlace())
    {
      throw InPlaceOnlyException();
    }
    throw FileNotOpenedException();
  }
  bool written = false;
  {
    // zlib closes the descriptor it is given: it gets its own, and the
    // file's stays open for Commit to sync and put in place.
    const int descriptor = ::dup(file.Descriptor());
    ogzstream out;
    out.attach(descriptor, std::ios_base::out);
    if (out.fail())
    {
      if (descriptor >= 0)
      {
        ::close(descriptor);
      }
    }
    else
    {
      written = writeRecord(out, array, static_cast<std::int32_t>(tuples), comps);
      out.close();
      written = written && !out.fail();
    }
  }
  if (!written)
  {
    file.Failed(errno);
  }
  const bool inPlaceWrite = file.WritesInPlace();
  if (!file.Commit())
  {
    throw FileNotWrittenException(inPlaceWrite, file.Error());
  }
}

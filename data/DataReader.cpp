// The native data set format: three header lines, the integer header, then the values.
#include "data/DataReader.h"

#include "data/DSContainer.h"
#include "data/ReplacingFile.h"
#include "data/NativeWriter.h"
#include "data/ValueBlock.h"
#include "data/ValueScanner.h"

#include <vtkFloatArray.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>


#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

const std::string DataReader::smformat = "ShoalMark 0.1";
const std::string DataReader::mlformat = "CDataset 0.1";

namespace
{
// Largest dimension accepted for a data set without points: nothing in the
// file backs the memory an array needs per component.
constexpr int maxEmptyDimension = 1 << 20;
// Values reserved up front when the size of the input is not known.
constexpr long long unknownSizeReserve = 1 << 16;
// The longest data set name a file may give (the name line is read no further).
constexpr std::size_t maxNameBytes = std::size_t(1) << 20;

// Reads a line as std::getline does, but no more than `limit` characters and
// the one after them: a longer line (say, of a file with no line ends at all,
// like /dev/zero) is cut there and so equals no line of that length.
void readShortLine(std::istream& in, std::string& line, std::size_t limit)
{
  line.clear();
  char c;
  while (line.size() <= limit && in.get(c))
  {
    if (c == '\n')
    {
      return;
    }
    line += c;
  }
  if (!line.empty() && in.eof())
  {
    in.clear(std::ios_base::eofbit);
  }
}

// The size of a regular file, or -1.
long long regularFileSize(const std::string& path)
{
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
  {
    return -1;
  }
  return static_cast<long long>(st.st_size);
}

// The values of a piece of the file, decoded on its own thread.
class NativePiece : public FilePieces::Piece
{
public:
  void Parse(char* begin, char* end) override
  {
    values.Clear();
    ValueScanner scanner(begin, end);
    // A value takes a character and a separator, but for the last.
    const long long most = (end - begin) / 2 + 1;
    for (;;)
    {
      float* room = values.Room(most);
      const long long wanted = values.Free();
      const long long got = scanner.Read(room, wanted);
      values.Added(got);
      if (got < wanted)
      {
        break;
      }
    }
    failed = scanner.Failed();
  }

  void Place() override
  {
    if (placed > 0)
    {
      std::memcpy(into, values.Data(), std::size_t(placed) * sizeof(float));
    }
  }

  ValueBlock values;
  // Where the first `placed` values go.
  float* into = nullptr;
  long long placed = 0;
  // The values ended at a token that stops the one-thread reader.
  bool failed = false;
};

struct Descriptor
{
  int fd;
  ~Descriptor()
  {
    if (fd >= 0)
    {
      ::close(fd);
    }
  }
};

} // namespace

DataReader::DataReader()
  : darray(vtkFloatArray::New())
  , dFormat(ERR)
  , dim(-1)
  , numberOfPoints(-1)
  , somDimX(-1)
  , somDimY(-1)
{
}

DataReader::~DataReader()
{
  std::cout << "deleting darray (~DataReader)" << std::endl;
  darray->Delete();
}

void DataReader::Init()
{
  dFormat = ERR;
  dim = -1;
  numberOfPoints = -1;
  somDimX = -1;
  somDimY = -1;
  darray->Initialize();
}

void DataReader::SetName(std::string name)
{
  darray->SetName(name.c_str());
}

void DataReader::readName(std::ifstream* in)
{
  std::string name;
  readShortLine(*in, name, maxNameBytes);
  if (name.size() > maxNameBytes)
  {
    throw TooLongException("the name line (line 3) is longer than 1 MiB");
  }
  darray->SetName(name.c_str());
}

void DataReader::PrintSelf()
{
  const char* name = darray->GetName();
  std::cout << "Data Set Name: " << (name ? name : "") << std::endl;
  std::cout << "Type: ";
  switch (dFormat)
  {
    case SOM:
      std::cout << "SOM";
      break;
    case CLUSTER:
      std::cout << "CLUSTER";
      break;
    case DATA:
      std::cout << "DATA";
      break;
    case ERR:
      std::cout << "ERR";
      break;
    default:
      break;
  }
  std::cout << std::endl;
  std::cout << "Dimension: " << dim << std::endl;
  std::cout << "# of points: " << numberOfPoints << std::endl;
  std::cout << "SOM width: " << somDimX << std::endl;
  std::cout << "SOM height: " << somDimY << std::endl;
  std::cout << "Data Set: " << std::endl;
  const vtkIdType count = darray->GetNumberOfValues();
  const int components = std::max(1, darray->GetNumberOfComponents());
  for (vtkIdType i = 0; i < count; ++i)
  {
    std::cout << darray->GetValue(i) << " ";
    if ((i + 1) % components == 0 || i + 1 == count)
    {
      std::cout << std::endl;
    }
  }
  std::cout << std::endl;
}

void DataReader::OpenFile(std::string filename)
{
  std::ifstream in(filename.c_str());
  if (!in.is_open())
  {
    throw FileNotOpenedException();
  }

  enum State
  {
    START,
    SMARK,
    SOMNAME,
    DPNAME,
    SOMDIM,
    WIDTH,
    HEIGHT,
    DPDIM,
    NUMPS,
    FLOATS
  };
  State state = START;
  std::string line;
  while (state != FLOATS && in.good())
  {
    switch (state)
    {
      case START:
        readShortLine(in, line, smformat.size());
        if (line != smformat)
        {
          std::cerr << "Wrong file type!" << std::endl;
          throw WrongFormatException();
        }
        state = SMARK;
        break;
      case SMARK:
        readShortLine(in, line, std::strlen("CLUSTER"));
        if (line == "SOM")
        {
          dFormat = SOM;
          state = SOMNAME;
        }
        else if (line == "CLUSTER")
        {
          dFormat = CLUSTER;
          state = DPNAME;
        }
        else if (line == "DATA")
        {
          dFormat = DATA;
          state = DPNAME;
        }
        else
        {
          std::cerr << "Unknown data set type. Known types are SOM, CLUSTER, and DATA."
                    << std::endl;
          throw UnknownDSTypeException();
        }
        break;
      case SOMNAME:
        readName(&in);
        state = SOMDIM;
        break;
      case DPNAME:
        readName(&in);
        state = DPDIM;
        break;
      case SOMDIM:
        in >> dim;
        state = WIDTH;
        break;
      case WIDTH:
        in >> somDimX;
        state = HEIGHT;
        break;
      case HEIGHT:
        in >> somDimY;
        if (!in.fail())
        {
          const long long nodes = static_cast<long long>(somDimX) * somDimY;
          if (somDimX < 0 || somDimY < 0 || nodes > std::numeric_limits<int>::max())
          {
            throw WrongFormatException();
          }
          numberOfPoints = static_cast<int>(nodes);
        }
        state = FLOATS;
        break;
      case DPDIM:
        in >> dim;
        state = NUMPS;
        break;
      case NUMPS:
        in >> numberOfPoints;
        state = FLOATS;
        break;
      case FLOATS:
        break;
    }
  }

  // A header that stops before its last integer, or with a token that is no
  // integer, is refused; the file may end right after the last one.
  if (state != FLOATS || in.fail())
  {
    throw WrongFormatException();
  }
  const long long total = static_cast<long long>(dim) * numberOfPoints;
  if (dim < 1 || numberOfPoints < 0 || total > std::numeric_limits<int>::max() ||
    (total == 0 && dim > maxEmptyDimension))
  {
    throw WrongFormatException();
  }

  ValueBlock block;
  // Values already in the array stay in front of the new ones.
  const vtkIdType existing = darray->GetNumberOfValues();
  // Asked of the buffer itself: tellg() would fail the stream at its end.
  const long long start = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  const long long size = regularFileSize(filename);
  const long long rest = start < 0 || size < 0 ? -1 : std::max(0LL, size - start);
  {
    // Each value takes at least one character and one separator, so the
    // rest of the file bounds the reservation.
    const long long fits = rest < 0 ? unknownSizeReserve : (rest + 1) / 2;
    block.Reserve(existing + std::min(total, fits));
    for (vtkIdType i = 0; i < existing; ++i)
    {
      block.Append(darray->GetValue(i));
    }
  }

  long long read = 0;
  // Whether a value follows the last one wanted, once the pieces tell.
  bool settled = false;
  bool surplus = false;
  if (total > 0 && FilePieces::Splits(split, rest))
  {
    const Descriptor file{ ::open(filename.c_str(), O_RDONLY | O_CLOEXEC) };
    if (file.fd >= 0)
    {
      const auto take = [&](FilePieces::Piece& p, long long, long long) {
        NativePiece& piece = static_cast<NativePiece&>(p);
        piece.placed = 0;
        const long long got = piece.values.Size();
        const long long needed = total - read;
        if (needed == 0)
        {
          // Only the question whether another value follows is left.
          settled = got > 0 || piece.failed;
          surplus = got > 0;
          return !settled;
        }
        if (got < needed && piece.failed)
        {
          return false; // read on one thread from this piece
        }
        const long long used = std::min(got, needed);
        if (block.Free() < used)
        {
          return false; // the block may not move while pieces are placed
        }
        float* into = block.Room(used);
        block.Added(used);
        read += used;
        settled = got > needed || (got == needed && piece.failed);
        surplus = got > needed;
        if (settled)
        {
          // The last piece read: it is not taken, so its values go in here.
          std::memcpy(into, piece.values.Data(), std::size_t(used) * sizeof(float));
          return false;
        }
        piece.into = into;
        piece.placed = used;
        return true;
      };
      const long long resume = FilePieces::Read(file.fd, start, size, FilePieces::Boundary::Blank,
        split, [] { return std::make_unique<NativePiece>(); }, take);
      if (!settled && in.rdbuf()->pubseekpos(resume, std::ios_base::in) != resume)
      {
        throw FileNotOpenedException();
      }
    }
  }

  ValueScanner values(in.rdbuf());
  while (!settled && read < total)
  {
    // Decode straight into the block, as far as it has room.
    float* room = block.Room(1);
    const long long wanted = std::min(total - read, block.Free());
    const long long got = values.Read(room, wanted);
    block.Added(got);
    read += got;
    if (got < wanted)
    {
      break;
    }
  }
  float v = 0;
  // The array needs memory per component, so the count is set once the file
  // has delivered at least one tuple's worth of values (or the set is empty).
  if (read == total || read >= dim)
  {
    darray->SetNumberOfComponents(dim);
  }
  block.HandTo(darray);
  if (values.TokenTooLong())
  {
    throw TooLongException("a value after the header is longer than 1 MiB");
  }
  if (read < total)
  {
    std::cerr << "End of file reached before <dimension> * <number of data points> floats could be read."
              << std::endl;
    throw NotEnoughFloatsException();
  }
  if (settled ? surplus : values.Next(v))
  {
    std::cerr << std::endl
              << "WARNING: There are still values to be found after reading <dimension> * <# of points> values!"
              << std::endl
              << "You might want to check your data file. (" << filename << ")" << std::endl;
  }
}

bool DataReader::FindNotFinite(vtkFloatArray* array, long long& tuple, int& component)
{
  const vtkIdType count = array->GetNumberOfValues();
  const float* v = count > 0 ? array->GetPointer(0) : nullptr;
  const int components = std::max(1, array->GetNumberOfComponents());
  for (vtkIdType i = 0; i < count; ++i)
  {
    if (!std::isfinite(v[i]))
    {
      tuple = i / components;
      component = int(i % components);
      return true;
    }
  }
  return false;
}

void DataReader::SaveFile(std::string filename, std::string data, bool inPlace)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* array = store->GetDS(data);
  if (!array)
  {
    throw FileNotOpenedException();
  }
  long long tuple = 0;
  int component = 0;
  if (FindNotFinite(array, tuple, component))
  {
    // Written as "nan" or "inf", it could not be read back.
    throw NotFiniteException("the data set \"" + data + "\" holds a value that is not a finite number (" +
        std::to_string(array->GetComponent(tuple, component)) + ") in tuple " +
        std::to_string(tuple) + ", component " + std::to_string(component),
      tuple, component);
  }
  const format type = store->GetDSType(data);
  const std::string typeName = store->GetDSTypeAsString(data);
  const int width = store->GetSOMwidth(data);
  const int height = store->GetSOMheight(data);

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
  const bool inPlaceWrite = file.WritesInPlace();
  if (!NativeWriter::Write(file, array, data, typeName, type == SOM, width, height) || !file.Commit())
  {
    throw FileNotWrittenException(inPlaceWrite, file.Error());
  }
}

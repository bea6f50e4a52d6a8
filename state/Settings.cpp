/*
 * Keeps one settings record in memory and carries part of it to and from a plain text file. toFile
 * writes two name lines, the mapping entries, the grid type and six numbers, and fromFile expects
 * that same order, so the two must change together. Reading parses into locals and assigns to the
 * record only once every check has passed, so a refused file leaves it as it was. The record owns
 * two heap arrays, the mapping with its length in mapdim and the glyph defaults, and the setters
 * keep pointer and length in step.
 */
#include "state/Settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>
#include <type_traits>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ReplacingFile.h"
#include "glyph/Fish.h"

namespace
{

// A settings file holds two names and 24 short numbers; anything this large
// is not one, and reading it whole would cost memory for nothing.
constexpr std::streamsize maxSettingsFileSize = 1 << 20;

// Each record gets its own heap copy of these, because setGlyphDefaults and the destructor free
// the array a record holds.
const float startDefaults[Settings::defaultsCount] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
  0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f, 0.7f, 0.2f, 0.0f, 0.0f };

// Whitespace-separated tokens after the two name lines; line ends count as
// blanks. A token must be a number as a whole ("5x" is not a number). Each
// token knows the file line it stands on.
class TokenReader
{
public:
  TokenReader(std::istream& in, int line) : in(in), line(line) {}

  // On failure value keeps its old content and problem says why, with the line number if a token
  // was there to blame.
  template <typename T>
  bool Read(T& value, std::string& problem, const std::string& what)
  {
    std::string token;
    if (!Next(token)) {
      problem = "ends early, before " + what;
      return false;
    }
    std::istringstream parse(token);
    parse.imbue(std::locale::classic());
    T parsed;
    // Reading must succeed and also use up the token: for an int, "2.5" stops at the point and is
    // refused, and a number too large for T fails the extraction itself.
    if (!(parse >> parsed) || parse.peek() != std::char_traits<char>::eof())
    {
      // Without a blank in it, a whole file could be a single token, so the message quotes only
      // its start.
      if (token.size() > 32)
        token = token.substr(0, 32) + "...";
      problem = Where() + "\"" + token + "\" is not " +
                (std::is_integral<T>::value ? "an integer" : "a number") + " (" + what + ")";
      return false;
    }
    value = parsed;
    return true;
  }

  // "line 20: " for the token read last.
  std::string Where() const { return "line " + std::to_string(tokenLine) + ": "; }

private:
  bool Next(std::string& token)
  {
    const int end = std::char_traits<char>::eof();
    int c;
    while ((c = in.get()) != end && IsBlank(c))
      if (c == '\n')
        ++line;
    if (c == end)
      return false;
    tokenLine = line;
    token.assign(1, static_cast<char>(c));
    while ((c = in.peek()) != end && !IsBlank(c))
      token += static_cast<char>(in.get());
    return true;
  }

  // The blanks of the classic locale, whatever locale the program runs in.
  static bool IsBlank(int c)
  {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  std::istream& in;
  int line;
  int tokenLine = 0;
};

std::string Shown(double v)
{
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}

} // namespace

Settings::Settings()
  : vistype(3)
  , somName("no dataset")
  , datasetName("no dataset")
  , mappingDatasetName("no dataset")
  , clusterName("no dataset")
  , gtype(FISH)
  , mapping(nullptr)
  , mapdim(GlyphWrapper::GetNumberOfParameters(FISH))
  , component(0)
  , gridType(0)
  , detail(Fish::GetLevelOfDetail())
  , height(5.0f)
  , dist(-1.0f)
  , gdist(15.0f)
  , hsi(false)
  , radius(-1.0f)
  , minsize(3.0f)
  , maxsize(4.0f)
  , defaults(new float[defaultsCount])
{
  // -1 stands for no component, so a new record maps nothing.
  mapping = init_array(mapdim, -1);
  std::copy(startDefaults, startDefaults + defaultsCount, defaults);
  std::cout << "settings inited" << std::endl;
}

Settings::~Settings()
{
  std::cout << "deleting mapping (~Settings)" << std::endl;
  delete[] mapping;
  std::cout << "deleting defaults (~Settings)" << std::endl;
  delete[] defaults;
}

void Settings::setClusterDS(std::string name)
{
  clusterName = name;
  std::cout << name << std::endl;
}

// Only FISH adjusts the mapping; another type leaves array and length alone. A resize frees the
// old array, so a pointer obtained earlier from getMapping() is then no longer valid.
void Settings::setGlyphType(int type)
{
  gtype = type;
  if (type != FISH)
    return;
  const int newdim = GlyphWrapper::GetNumberOfParameters(FISH);
  mapping = resize_array(mapping, mapdim, newdim, -1);
  mapdim = newdim;
}

// Takes ownership: values must come from new float[] and hold at least defaultsCount entries,
// since PrintSelf reads that many. Handing back the current array does nothing, as freeing it
// would leave the record with a dead pointer.
void Settings::setGlyphDefaults(float* values)
{
  if (values == defaults)
    return;
  delete[] defaults;
  defaults = values;
}

// The level also goes to Fish through a static call, so it reaches beyond this record.
void Settings::setDetail(int level)
{
  detail = level;
  Fish::SetLevelOfDetail(level);
}

// Hands out the record's own array, not a copy; the record still frees it.
int* Settings::getMapping()
{
  std::cout << "getMapping(settings)" << std::endl;
  return mapping;
}

// Copies mapdim entries, so values must hold at least that many; the caller keeps its array.
void Settings::setMapping(int* values)
{
  std::cout << "setMapping(settings)" << std::endl;
  std::copy(values, values + mapdim, mapping);
}

// An index out of range gives -1, the same answer as an entry with no component.
int Settings::getMapping(int idx)
{
  if (idx >= 0 && idx < mapdim)
    return mapping[idx];
  std::cout << "idx out of range! - idx = " << idx << "   mapping dim = " << mapdim << std::endl;
  return -1;
}

void Settings::setMapping(int val, int idx)
{
  if (idx >= 0 && idx < mapdim)
  {
    mapping[idx] = val;
    return;
  }
  std::cout << "idx out of range! - idx = " << idx << "   mapping dim = " << mapdim << std::endl;
}

// Fills each entry with its own index: dim 3 gives 0, 1, 2. A negative dim counts as 0, and the
// caller must delete[] even the empty array.
int* Settings::init_array(int dim)
{
  std::cout << "array not allocated yet - initing" << std::endl;
  dim = std::max(dim, 0);
  int* array = new int[dim];
  for (int i = 0; i < dim; ++i)
    array[i] = i;
  return array;
}

int* Settings::init_array(int dim, int val)
{
  std::cout << "array not allocated yet - initing" << std::endl;
  dim = std::max(dim, 0);
  int* array = new int[dim];
  std::fill(array, array + dim, val);
  return array;
}

namespace
{

// Entry i of the new array is array[i] below olddim and fill(i) beyond.
template <typename Fill>
int* Resized(int* array, int olddim, int newdim, Fill fill)
{
  // The caller must store the result in place of its old pointer: with equal sizes it is the same
  // array, otherwise the old one is freed below.
  if (olddim == newdim)
    return array;
  newdim = std::max(newdim, 0);
  int* resized = new int[newdim];
  // Growing {4, 7} from 2 to 4 entries gives {4, 7, -1, -1} with a fill of -1, or {4, 7, 2, 3}
  // with the index fill. Shrinking drops the tail.
  for (int i = 0; i < newdim; ++i)
    resized[i] = i < olddim ? array[i] : fill(i);
  delete[] array;
  return resized;
}

} // namespace

int* Settings::resize_array(int* array, int olddim, int newdim)
{
  return Resized(array, olddim, newdim, [](int i) { return i; });
}

int* Settings::resize_array(int* array, int olddim, int newdim, int val)
{
  return Resized(array, olddim, newdim, [val](int) { return val; });
}

bool Settings::toFile(std::string fileName)
{
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << somName << '\n' << datasetName << '\n';
  // Pads with -1 up to the fixed number of entries, so the lines that follow keep their place
  // whatever the length of the mapping.
  for (int i = 0; i < fileMappingEntries; ++i)
    text << (i < mapdim ? mapping[i] : -1) << '\n';
  text << gridType << '\n'
       << static_cast<double>(height) << '\n'
       << static_cast<double>(dist) << '\n'
       << (hsi ? static_cast<double>(hsiLineValue) : 0.0) << '\n'
       << static_cast<double>(radius) << '\n'
       << static_cast<double>(minsize) << '\n'
       << static_cast<double>(maxsize) << '\n';
  const std::string bytes = text.str();

  // The one way every saver replaces a file, so that all treat links, pipes
  // and devices alike and check every write.
  ReplacingFile file(fileName);
  // Each step runs only if the one before succeeded, so a partly written file is never committed.
  const bool ok = file.IsOpen() && file.Write(bytes.data(), bytes.size()) && file.Commit();
  if (!ok) {
    // EIO stands in when no error number was recorded, since strerror(0) would describe a success.
    const char* why = file.NeedsInPlace() ? "the folder takes no new files"
                                          : std::strerror(file.Error() ? file.Error() : EIO);
    std::cerr << "Settings::toFile: cannot write \"" << fileName << "\": " << why << std::endl;
  }
  return ok;
}

void Settings::fromFile(std::string fileName, bool pipesToo)
{
  const std::string where = "Settings::fromFile: \"" + fileName + "\" ";
  // Always throws, so the code after a check runs only when that check has passed.
  auto refuse = [&where](const std::string& why) {
    std::cerr << where << why << std::endl;
    throw FileRefusedException(why);
  };
  // Opened without waiting: a pipe nobody writes to would block the open for ever.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    refuse(std::string("cannot be opened: ") + std::strerror(errno));
  // Closes the descriptor on every way out, including the exceptions thrown by refuse.
  struct Closer
  {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  // Asks the open descriptor rather than the path, so the file checked is the file read even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0)
    refuse(std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode))
    refuse("is a directory, not a settings file");
  if (!S_ISREG(st.st_mode) && !(pipesToo && S_ISFIFO(st.st_mode)))
    refuse("is not a regular file");
  // A pipe with a writer is read as it delivers; without one it has ended.
  const int flags = ::fcntl(fd, F_GETFL);
  // Reads must wait again from here on: with O_NONBLOCK still set, a pipe whose writer is merely
  // slow would fail with EAGAIN and be refused.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    refuse(std::string("cannot be read: ") + std::strerror(errno));
  // One byte more than the limit tells a file of exactly 1048576 bytes, which passes, from a
  // larger one, without reading the rest.
  std::string content(static_cast<size_t>(maxSettingsFileSize) + 1, '\0');
  size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(fd, &content[got], content.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0)
      break;
    got += static_cast<size_t>(n);
  }
  content.resize(got);
  if (content.size() > static_cast<size_t>(maxSettingsFileSize))
    refuse("is larger than " + std::to_string(maxSettingsFileSize) + " bytes and no settings file");

  std::istringstream in(content);
  in.imbue(std::locale::classic());
  std::string newSom, newDataset;
  if (!std::getline(in, newSom) || !std::getline(in, newDataset))
    refuse("ends early, before the data set name lines");
  // Files with CR LF line ends would otherwise keep the CR in the names. The numbers need no such
  // step, as the token reader treats it as a blank.
  for (std::string* name : {&newSom, &newDataset})
    if (!name->empty() && name->back() == '\r')
      name->pop_back();

  TokenReader tokens(in, 3);
  std::string problem;
  std::array<int, fileMappingEntries> newMapping{};
  int newGridType = 0;
  std::array<float, 6> numbers{};
  static const char* const numberNames[6] = { "the height over SOM", "the node distance",
    "the HSI flag", "the radius", "the minimum glyph size", "the maximum glyph size" };
  bool ok = true;
  for (int i = 0; ok && i < fileMappingEntries; ++i) {
    ok = tokens.Read(newMapping[i], problem, "mapping entry " + std::to_string(i));
    if (ok && newMapping[i] < -1) {
      problem = tokens.Where() + "mapping entry " + std::to_string(i) + " is " +
                std::to_string(newMapping[i]) + ", but a component is -1 (none) or from 0 up";
      ok = false;
    }
  }
  ok = ok && tokens.Read(newGridType, problem, "the grid type");
  if (ok && (newGridType < 0 || newGridType >= terrainTypes)) {
    problem = tokens.Where() + "the grid type " + std::to_string(newGridType) +
              " is not one of 0 to " + std::to_string(terrainTypes - 1);
    ok = false;
  }
  // The order matters: the maximum, at index 5, is compared with the minimum already stored at
  // index 4. A minimum of 4 with a maximum of 3 is refused, while equal sizes pass. Node distance
  // and radius may be negative, as the constructor's own -1 is.
  for (int i = 0; ok && i < 6; ++i) {
    ok = tokens.Read(numbers[i], problem, numberNames[i]);
    if (!ok)
      break;
    const float v = numbers[i];
    const std::string value = tokens.Where() + numberNames[i] + " " + Shown(v);
    if (!std::isfinite(v))
      problem = value + " is not a finite number";
    else if (i == 0 && v < 0.0f)
      problem = value + " is below 0";
    else if ((i == 4 || i == 5) && v <= 0.0f)
      problem = value + " is not above 0";
    else if (i == 5 && v < numbers[4])
      problem = value + " is below the minimum glyph size " + Shown(numbers[4]);
    // problem stays empty until a check fills it, so it doubles as the verdict and the first fault
    // ends the loop.
    ok = problem.empty();
  }
  if (!ok)
    refuse(problem);

  // Nothing below refuses the file any more, so the record changes as a whole.
  somName = newSom;
  datasetName = newDataset;
  for (int i = 0; i < fileMappingEntries; ++i)
  {
    std::cout << newMapping[i] << std::endl;
    // A record with fewer parameters keeps only the entries it has.
    if (i < mapdim)
      mapping[i] = newMapping[i];
  }
  gridType = newGridType;
  height = numbers[0];
  dist = numbers[1];
  // Any number other than hsiLineValue, not just 0, turns the flag off.
  hsi = numbers[2] == hsiLineValue;
  radius = numbers[3];
  minsize = numbers[4];
  maxsize = numbers[5];

  std::cout << " LOADED" << std::string(44, '!') << std::endl;
  PrintSelf();
}

void Settings::PrintSelf()
{
  std::cout << '\n' << std::string(56, '=') << '\n';
  std::cout << "data sets:         " << somName << " and " << datasetName << '\n';
  std::cout << "glyph type:       " << gtype << '\n';
  std::cout << "mapping:          ";
  for (int i = 0; i < mapdim; ++i)
    std::cout << mapping[i] << "  ";
  std::cout << "grid type:         " << gridType << '\n';
  std::cout << "height over som:   " << height << '\n';
  std::cout << "node distance:     " << dist << '\n';
  std::cout << "hsi on?            " << (hsi ? 1 : 0) << '\n';
  std::cout << "radius:            " << radius << '\n';
  std::cout << "glyph size:        min: " << minsize << "  max: " << maxsize << '\n';
  std::cout << "glyph defaults:    ";
  for (int i = 0; i < defaultsCount; ++i)
    std::cout << defaults[i] << "  ";
  std::cout << '\n' << std::string(35, '=') << std::endl;
}

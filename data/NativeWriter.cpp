#include "data/NativeWriter.h"

#include "data/DataReader.h"
#include "data/ReplacingFile.h"

#include <vtkFloatArray.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// Buffered writes to the file being saved; remembers the first failure.
class FileWriter
{
public:
  explicit FileWriter(ReplacingFile& file)
    : file(file)
    , buf(new char[bufferSize])
  {
  }

  void Put(const std::string& s)
  {
    Put(s.data(), s.size());
  }

  void Put(const char* s, std::size_t n)
  {
    if (n > bufferSize - used)
    {
      Flush();
      if (n > bufferSize)
      {
        writeAll(s, n);
        return;
      }
    }
    std::memcpy(buf.get() + used, s, n);
    used += n;
  }

  // Room for at least `n` characters at the returned position; Commit tells how many were used.
  char* Reserve(std::size_t n)
  {
    if (n > bufferSize - used)
    {
      Flush();
    }
    return buf.get() + used;
  }
  void Commit(char* end) { used = std::size_t(end - buf.get()); }

  void Flush()
  {
    writeAll(buf.get(), used);
    used = 0;
  }

  bool Failed() const { return failed; }

  static constexpr std::size_t bufferSize = 1 << 20;

private:
  void writeAll(const char* s, std::size_t n)
  {
    if (!failed && n > 0)
    {
      failed = !file.Write(s, n);
    }
  }

  ReplacingFile& file;
  std::unique_ptr<char[]> buf;
  std::size_t used = 0;
  bool failed = false;
};

} // namespace

// Writes v as printf("%g") writes the float promoted to double. Values whose
// %g form is fixed with six significant digits are rounded here with exact
// integer arithmetic (to nearest, ties to even, like glibc); the rest go
// through std::to_chars, which follows printf.
char* NativeWriter::FormatG(char* out, float v)
{
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const bool negative = (bits >> 31) != 0;
  const int biased = int((bits >> 23) & 0xff);
  const std::uint32_t fraction = bits & 0x7fffff;
  if (biased == 0 && fraction == 0)
  {
    if (negative)
    {
      *out++ = '-';
    }
    *out++ = '0';
    return out;
  }
  // 2^-14 < 1e-4 and 1e6 < 2^20: the fixed range lies inside these binades.
  if (biased >= 127 - 14 && biased < 127 + 20)
  {
    const std::uint64_t m = fraction | (std::uint32_t(1) << 23);
    const int e2 = biased - 127 - 23; // v = m * 2^e2
    // floor(log10(2^(e2+23))) is the decimal exponent or one below it.
    int x = ((biased - 127) * 78913) >> 18;
    static constexpr std::uint64_t pow5[] = { 1, 5, 25, 125, 625, 3125, 15625, 78125, 390625,
      1953125, 9765625 };
    for (int attempt = 0; attempt < 3 && x >= -4 && x <= 5; ++attempt)
    {
      const int j = 5 - x; // q = round(v * 10^j)
      const std::uint64_t n = m * pow5[j];
      const int s = j + e2;
      std::uint64_t q;
      if (s >= 0)
      {
        q = n << s;
      }
      else
      {
        const int t = -s;
        q = n >> t;
        const std::uint64_t rem = n & ((std::uint64_t(1) << t) - 1);
        const std::uint64_t half = std::uint64_t(1) << (t - 1);
        if (rem > half || (rem == half && (q & 1)))
        {
          ++q;
        }
      }
      if (q >= 1000000)
      {
        ++x;
        continue;
      }
      if (q < 100000)
      {
        --x;
        continue;
      }
      char digits[6];
      for (int i = 5; i >= 0; --i)
      {
        digits[i] = char('0' + q % 10);
        q /= 10;
      }
      int last = 5;
      while (last > 0 && digits[last] == '0')
      {
        --last;
      }
      if (negative)
      {
        *out++ = '-';
      }
      if (x >= 0)
      {
        for (int i = 0; i <= x; ++i)
        {
          *out++ = digits[i];
        }
        if (last > x)
        {
          *out++ = '.';
          for (int i = x + 1; i <= last; ++i)
          {
            *out++ = digits[i];
          }
        }
      }
      else
      {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > x; --i)
        {
          *out++ = '0';
        }
        for (int i = 0; i <= last; ++i)
        {
          *out++ = digits[i];
        }
      }
      return out;
    }
  }
  return std::to_chars(out, out + 32, double(v), std::chars_format::general, 6).ptr;
}

bool NativeWriter::Write(ReplacingFile& fd, vtkFloatArray* array, const std::string& name,
  const std::string& type, bool som, int width, int height)
{
  FileWriter out(fd);
  const int components = array->GetNumberOfComponents();
  const vtkIdType tuples = array->GetNumberOfTuples();
  out.Put(DataReader::smformat + "\n");
  out.Put(type + "\n");
  out.Put(name + "\n");
  out.Put(std::to_string(components) + "\n");
  if (som)
  {
    out.Put(std::to_string(width) + "\n");
    out.Put(std::to_string(height) + "\n");
  }
  else
  {
    out.Put(std::to_string(tuples) + "\n");
  }
  const float* values = array->GetPointer(0);
  // Longest value text is "-1.17549e-38" (12 characters) plus the tab.
  constexpr std::size_t perValue = 16;
  const bool tupleFits = std::size_t(components) * perValue + 1 <= FileWriter::bufferSize;
  for (vtkIdType t = 0; t < tuples; ++t)
  {
    const float* tuple = values + t * components;
    char* p = out.Reserve(tupleFits ? std::size_t(components) * perValue + 1 : perValue);
    for (int c = 0; c < components; ++c)
    {
      if (!tupleFits)
      {
        out.Commit(p);
        p = out.Reserve(perValue);
      }
      p = FormatG(p, tuple[c]);
      *p++ = '\t';
    }
    *p++ = '\n';
    out.Commit(p);
  }
  out.Flush();
  return !out.Failed();
}

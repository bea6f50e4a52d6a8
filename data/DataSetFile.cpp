/*
 * Tells the file kinds apart by the first bytes of a file and falls back on its extension. The
 * path overload only loads up to 64 KiB and hands them to the other overload, which decides. There
 * a native signature wins, then the first meaningful line is matched against the two SOM_PAK
 * headers. With no match and no known extension the answer is Native.
 */
#include "data/DataSetFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace {
// Enough for a header after a block of comments.
constexpr std::size_t headLength = 64 * 1024;

// True for a whole token that is a positive integer: "12" and "+12" pass, while "0", "-3", "3.5"
// and a number too large for long long fail. The plus is stepped over because from_chars does not
// accept one.
bool isCount(const std::string& token)
{
  const char* begin = token.data() + (!token.empty() && token[0] == '+' ? 1 : 0);
  const char* end = token.data() + token.size();
  long long value = 0;
  const auto r = std::from_chars(begin, end, value);
  return r.ec == std::errc() && r.ptr == end && value > 0;
}

std::string lowerExtension(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return std::string();
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}
} // namespace

DataSetFile::Kind DataSetFile::Detect(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::string head(headLength, '\0');
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return Detect(head, path);
}

DataSetFile::Kind DataSetFile::Detect(const std::string& head, const std::string& path)
{
  if (head.compare(0, 9, "ShoalMark") == 0)
    return Native;
  // The first line that is neither blank nor a comment, if the head holds all of it.
  std::istringstream lines(head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? head.substr(3) : head);
  std::string line;
  while (std::getline(lines, line)) {
    // Reaching the end of a completely filled head means this line may be cut off, so it is not
    // judged.
    if (lines.eof() && head.size() == headLength)
      break;
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    for (std::string token; fields >> token && tokens.size() < 6;)
      tokens.push_back(token);
    if (tokens.empty() || tokens[0][0] == '#')
      continue;
    if (tokens.size() == 1 && isCount(tokens[0]))
      return SomPakData;
    if (tokens.size() >= 4 && isCount(tokens[0]) && (tokens[1] == "rect" || tokens[1] == "hexa") &&
        isCount(tokens[2]) && isCount(tokens[3]))
      return SomPakCodebook;
    // Only one meaningful line is examined; a line such as "3 abc" leaves the decision to the
    // extension.
    break;
  }
  const std::string extension = lowerExtension(path);
  if (extension == "cod")
    return SomPakCodebook;
  if (extension == "dat")
    return SomPakData;
  return Native;
}

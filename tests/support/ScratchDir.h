/*
 * Gives a test its own place for files: the constructor makes the directory, Path and Write work
 * inside it, and the destructor deletes the tree, so returned paths outlive their files.
 */
#ifndef SHOALMARK_TESTS_SUPPORT_SCRATCHDIR_H
#define SHOALMARK_TESTS_SUPPORT_SCRATCHDIR_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir
{
public:
  explicit ScratchDir(const std::string& prefix = "shoalmark")
  {
    std::string pattern =
      (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six trailing X's in place, so pattern holds the real name only after
    // this succeeds.
    if (!::mkdtemp(&pattern[0]))
    {
      throw std::runtime_error("cannot create a scratch directory");
    }
    dir = pattern;
  }
  ~ScratchDir()
  {
    // With an error_code, remove_all reports failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // A copy's destructor would delete the directory while the other object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Dir() const { return dir; }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Writes the bytes as they are; returns the path.
  std::string Write(const std::string& name, const std::string& bytes) const
  {
    const std::string path = Path(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Takes a full path, as Write returns, not a name inside dir; a file that cannot be opened reads
  // as empty.
  static std::string Read(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

private:
  std::string dir;
};

#endif

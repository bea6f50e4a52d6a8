/*
 * Delivers a command's result to a named file or, for "-", to the data stream. Write takes
 * finished bytes and Save a stored set; both look for Ctrl+C before they touch the output. For
 * "-", Save goes through a ScratchFolder, since the writers need a path. Wrote only adds a
 * message, so it belongs after a successful Write or Save.
 */
#include "batch/BatchOutput.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include "batch/BatchDataSets.h"
#include "batch/BatchInterrupt.h"
#include "batch/BatchRefusal.h"
#include "data/ReplacingFile.h"

namespace {
// A folder of the process's own for a file that is written by path and then
// copied to standard output; gone again with its contents.
class ScratchFolder
{
public:
  ScratchFolder()
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/shoalmark-batch-XXXXXX";
    // mkdtemp fills in the X's within `pattern` itself, so afterwards it holds the real folder
    // name.
    if (!mkdtemp(pattern.data()))
      throw BatchRefusal("-o -: no temporary folder to write the output in (" + pattern + ")");
    folder = pattern;
  }
  ~ScratchFolder()
  {
    // The destructor may run while a refusal unwinds, when a second exception would end the
    // program; the error code keeps remove_all from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return folder; }

private:
  std::string folder;
};

void Replace(std::string& text, const std::string& from, const std::string& to)
{
  // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}
} // namespace

void BatchOutput::RefuseStandardOutput(const std::string& path, const std::string& what,
                                       const std::string& instead)
{
  if (IsStandardOutput(path))
    throw BatchRefusal("-o -: standard output takes CSV tables and PNG pictures, not " + what +
                       "; give -o " + instead);
}

void BatchOutput::Write(const std::string& path, const void* bytes, std::size_t size)
{
  BatchInterrupt::Check();
  if (IsStandardOutput(path)) {
    data.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    // Flushed before the test, so that an error on the buffered bytes shows now.
    data.flush();
    if (!data)
      throw BatchRefusal("standard output could not be written");
    return;
  }
  ReplacingFile file(path);
  if (!file.IsOpen())
    throw BatchRefusal(path + ": " + BatchDataSets::WhyNotWritable(path, file));
  if (!file.Write(bytes, size) || !file.Commit())
    throw BatchRefusal(path + ": could not be written");
}

void BatchOutput::Save(const std::string& name, const std::string& path, bool inPlace,
                       const std::vector<std::string>& labelSets)
{
  BatchInterrupt::Check();
  if (!IsStandardOutput(path)) {
    BatchDataSets::Save(name, path, inPlace, labelSets);
    return;
  }
  // The writers take a path: the CSV file is made in a folder of its own
  // and copied out, so that standard output gets it only when it is whole.
  const ScratchFolder scratch;
  // The .csv ending selects the CSV writer.
  const std::string file = scratch.Path() + "/standard output.csv";
  try {
    BatchDataSets::Save(name, file, false, labelSets);
  } catch (const BatchRefusal& r) {
    std::string why = r.what();
    // The user never gave the scratch path, so a refusal that quotes it names standard output
    // instead.
    Replace(why, file, "standard output");
    throw BatchRefusal(why);
  }
  std::ifstream in(file, std::ios::binary);
  data << in.rdbuf();
  data.flush();
  // Inserting a buffer that yields no characters sets the fail bit of `data`, so an unreadable or
  // empty file is refused too.
  if (!in || !data)
    throw BatchRefusal("standard output could not be written");
}

void BatchOutput::Wrote(const std::string& path, const std::string& detail)
{
  if (!IsStandardOutput(path))
    said << "wrote " << path << detail << std::endl;
}

/*
 * Saves and restores an array's transform as a text companion next to its data file. Writing ties
 * the transform's text to the data file's identity; reading checks that tie first and only then
 * parses the rest into the array. A fault in reading ends in a message and false, one in writing
 * in an exception, after an attempt to remove the companion.
 */
#include "data/TransformFile.h"

#include "data/DataTransform.h"

#include <vtkAbstractArray.h>

#include <cerrno>
#include <iostream>

#include <sys/stat.h>

namespace {
bool isRegularFile(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

std::string TransformFile::PathFor(const std::string& dataFile)
{
  return dataFile + ".transform";
}

std::string TransformFile::Parse(const std::string& body, vtkAbstractArray* array)
{
  try {
    const DataTransform t = DataTransform::Parse(body);
    // Checked before Set, so a step out of range leaves the array as it was. Components count from
    // 0: of 3, a step naming 2 passes and one naming 3 is refused.
    for (const DataTransform::Step& s : t.steps)
      if (array && s.first >= array->GetNumberOfComponents())
        return "its step names component " + std::to_string(s.first) + " of a data set of " +
               std::to_string(array->GetNumberOfComponents()) + " components";
    DataTransform::Set(array, t);
  } catch (const DataTransform::FormatException& e) {
    return e.what();
  }
  return std::string();
}

bool TransformFile::Read(CompanionFile::Data& data, vtkAbstractArray* array)
{
  if (!array || !isRegularFile(data.Path()))
    return false;
  const std::string path = PathFor(data.Path());
  std::string content;
  bool missing = false;
  std::string fault = CompanionFile::ReadBounded(path, maxBytes, content, missing);
  // A data set without a companion is no fault and gives no message.
  if (missing)
    return false;
  std::size_t body = 0;
  if (fault.empty())
    fault = CompanionFile::Check(content, data, body);
  if (fault.empty())
    fault = Parse(content.substr(body), array);
  if (!fault.empty()) {
    std::cerr << "Transform file \"" << path << "\" ignored: " << fault << "." << std::endl;
    return false;
  }
  return true;
}

void TransformFile::Write(const std::string& dataFile, vtkAbstractArray* array, bool inPlace,
                          const CompanionFile::Identity* written)
{
  if (!isRegularFile(dataFile))
    return;
  const std::string path = PathFor(dataFile);
  if (!DataTransform::Has(array)) {
    // An old companion would give the saved set a transform not its own.
    if (!CompanionFile::Remove(path))
      throw NotWrittenException(path, errno, true);
    return;
  }
  const std::string body = DataTransform::Get(array).Text();
  int error = 0;
  const CompanionFile::Identity data = written ? *written : CompanionFile::Of(dataFile);
  if (body.size() > maxBytes)
    error = EFBIG;
  else if (!data.Known())
    error = EIO;
  else if (CompanionFile::Write(path, data, body, inPlace, error))
    return;
  // Whatever failed, an older companion must not stay beside the new data; the exception's last
  // argument is true when removing it failed.
  const bool removed = CompanionFile::Remove(path);
  throw NotWrittenException(path, error, !removed);
}

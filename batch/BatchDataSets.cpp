#include "batch/BatchDataSets.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <vtkFloatArray.h>

#include "batch/BatchRefusal.h"
#include "data/CompanionFile.h"
#include "data/CsvReader.h"
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/LabelTexts.h"
#include "data/NamesFile.h"
#include "data/ReplacingFile.h"
#include "data/SomPakFile.h"
#include "data/TopologyFile.h"
#include "data/TransformFile.h"

std::string BatchDataSets::FreeName(std::string wanted)
{
  if (wanted.empty())
    wanted = "data set";
  std::string name = wanted;
  for (int n = 2; DSContainer::GetMe()->GetDSID(name) >= 0; ++n)
    name = wanted + " " + std::to_string(n);
  return name;
}

std::string BatchDataSets::Store(DataSetFiles::Set set)
{
  const std::string name = FreeName(set.array->GetName() ? set.array->GetName() : "");
  set.array->SetName(name.c_str());
  DSContainer::GetMe()->AddDS(set.array, set.width, set.height, set.type, set.topology);
  return name;
}

namespace {
// What a regular file was read as, for its refusal: "read as a SOM_PAK data file".
std::string ReadAs(const std::string& path)
{
  switch (DataSetFiles::Detect(path)) {
  case DataSetFiles::Native:
    return "read as a native data set file";
  case DataSetFiles::SomPakCodebook:
    return "read as a SOM_PAK codebook";
  case DataSetFiles::SomPakData:
    return "read as a SOM_PAK data file";
  case DataSetFiles::Delimited:
    break;
  }
  return "read as delimited text";
}
} // namespace

std::string BatchDataSets::Load(const std::string& path)
{
  return LoadAll(path, nullptr).front();
}

std::vector<std::string> BatchDataSets::LoadAll(const std::string& path, const CsvLayout* layout)
{
  if (path != "-" && access(path.c_str(), R_OK) != 0)
    throw BatchRefusal(path + ": " + std::strerror(errno));
  struct stat info;
  const bool known = path != "-" && ::stat(path.c_str(), &info) == 0;
  if (known && S_ISDIR(info.st_mode))
    throw BatchRefusal(path + ": is a directory, not a data set file");
  const bool regular = known && S_ISREG(info.st_mode);
  try {
    if (!regular) {
      DataReader reader;
      reader.Init();
      reader.OpenFile(path == "-" ? std::string("/dev/stdin") : path);
      return {Store({reader.GetDataArray(), reader.GetFormat(), reader.GetDimensionX(),
                     reader.GetDimensionY()})};
    }
    std::vector<DataSetFiles::Set> sets;
    try {
      sets = layout ? DataSetFiles::Read(path, *layout) : DataSetFiles::Read(path);
    } catch (const CsvReader::NotTextException&) {
      // Not text: perhaps the ML format, compressed or not.
      DataReader reader;
      try {
        reader.Init();
        reader.ReadMLFile(path);
      } catch (const DataReader::WrongMLFormatException&) {
        throw BatchRefusal(path + ": not a data set file this program reads (not text, and not "
                                  "in the ML format \"CDataset 0.1\")");
      }
      sets.push_back({reader.GetDataArray(), reader.GetFormat(), reader.GetDimensionX(),
                      reader.GetDimensionY()});
    } catch (const CsvReader::FormatException& csv) {
      throw BatchRefusal(path + ": read as delimited text: " + csv.what());
    }
    if (sets.empty())
      throw BatchRefusal(path + ": holds no data set");
    std::vector<std::string> names;
    for (DataSetFiles::Set& set : sets)
      names.push_back(Store(set));
    return names;
  } catch (const DataReader::FileNotOpenedException&) {
    throw BatchRefusal(path + ": the file could not be opened");
  } catch (const DataReader::TooLongException& e) {
    throw BatchRefusal(path + ": " + e.reason());
  } catch (const DataReader::WrongFormatException&) {
    throw BatchRefusal(path + ": not in \"ShoalMark 0.1\" format");
  } catch (const DataReader::WrongMLFormatException&) {
    throw BatchRefusal(path + ": not a data set file this program reads");
  } catch (const DataReader::UnknownDSTypeException&) {
    throw BatchRefusal(path + ": unknown data set type (known: DATA, CLUSTER and SOM)");
  } catch (const DataReader::NotEnoughFloatsException&) {
    throw BatchRefusal(path + ": fewer values than the header announces");
  } catch (const DataReader::NotFiniteException& e) {
    throw BatchRefusal(path + ": " + e.reason());
  } catch (const SomPakFile::FormatException& e) {
    throw BatchRefusal(path + ": " + ReadAs(path) + ": " + e.what());
  }
}

void BatchDataSets::Save(const std::string& name, const std::string& path, bool inPlace,
                         const std::vector<std::string>& labelSets)
{
  const std::size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  struct stat info;
  const bool existed = ::lstat(path.c_str(), &info) == 0;
  try {
    if (extension == ".csv")
      DataSetFiles::SaveCsv(path, name, inPlace, labelSets);
    else if (extension == ".cod")
      SomPakFile::SaveCodebook(path, name, inPlace);
    else if (extension == ".dat")
      SomPakFile::SaveData(path, name, inPlace);
    else
      DataSetFiles::SaveNative(path, name, inPlace);
  } catch (const DataReader::InPlaceOnlyException&) {
    throw BatchRefusal(path + ": this folder takes no new files; --in-place overwrites the file in "
                              "place, without a safety copy");
  } catch (const DataReader::FileNotWrittenException& e) {
    // Says what is on disk now: only a save in place touches the old file.
    const std::string why =
        e.Error() != 0 ? std::string(" (") + std::strerror(e.Error()) + ")" : "";
    if (e.InPlace())
      throw BatchRefusal(path + ": could not be written completely" + why +
                         " and is now incomplete (it was written in place)");
    throw BatchRefusal(
        path + ": could not be written completely" + why +
        (existed ? "; the file that was there is unchanged" : "; no file was left there"));
  } catch (const DataReader::FileNotOpenedException&) {
    throw BatchRefusal(path + ": could not be written");
  } catch (const DataReader::NotFiniteException& e) {
    throw BatchRefusal(path + ": not written: " + e.reason());
  } catch (const SomPakFile::FormatException& e) {
    throw BatchRefusal(path + ": " + e.what());
  } catch (const CompanionFile::NotWrittenException& e) {
    const std::string what = e.Path() == NamesFile::PathFor(path)       ? "component names"
                             : e.Path() == TransformFile::PathFor(path) ? "transform"
                             : e.Path() == TopologyFile::PathFor(path)  ? "topology"
                                                                        : "label texts";
    std::string why = e.Path();
    if (e.Error() != 0)
      why += std::string(": ") + std::strerror(e.Error());
    throw BatchRefusal(path + ": written, but its " + what + " could not be (" + why + ")" +
                       (e.OldLeft() ? "; the old " + e.Path() +
                                          " stays, and names the data file it was saved with, so "
                                          "it is not read with this one"
                                    : "; it has none now"));
  }
}

void BatchDataSets::CheckWritable(const std::string& path, bool inPlace)
{
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return;
  ReplacingFile probe(path);
  if (!probe.IsOpen() && probe.NeedsInPlace() && !inPlace)
    throw BatchRefusal(path + ": this folder takes no new files; --in-place overwrites the file "
                              "in place, without a safety copy");
  if (!probe.IsOpen() && !probe.NeedsInPlace())
    throw BatchRefusal(path + ": " + WhyNotWritable(path, probe));
}

std::string BatchDataSets::WhyNotWritable(const std::string& path, const ReplacingFile& file)
{
  if (file.NeedsInPlace())
    return "this folder takes no new files";
  struct stat info;
  if (file.Error() == EISDIR || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
    return "is a directory, not a file to write";
  return std::string("could not be written (") +
         std::strerror(file.Error() != 0 ? file.Error() : EIO) + ")";
}

vtkFloatArray* BatchDataSets::StoredOfType(const std::string& name, const std::string& path,
                                           format type)
{
  DSContainer* store = DSContainer::GetMe();
  if (type == SOM && store->GetDSType(name) != SOM)
    throw BatchRefusal(path + ": not a SOM");
  if (type != SOM && store->GetDSType(name) == SOM)
    throw BatchRefusal(path + ": a SOM, not data (its prototypes are no tuples to map)");
  // Label indices are no measurements: training or mapping on them means nothing.
  if (type != SOM && LabelTexts::Has(store->GetDS(name)))
    throw BatchRefusal(path + ": holds labels only (texts, no numbers)");
  return store->GetDS(name);
}

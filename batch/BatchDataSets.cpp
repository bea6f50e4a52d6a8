#include "batch/BatchDataSets.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <vtkFloatArray.h>

#include "batch/BatchRefusal.h"
#include "data/CsvReader.h"
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/NamesFile.h"
#include "data/SomPakFile.h"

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

std::string BatchDataSets::Load(const std::string& path)
{
  if (path != "-" && access(path.c_str(), R_OK) != 0)
    throw BatchRefusal(path + ": " + std::strerror(errno));
  struct stat info;
  const bool regular = path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  try {
    if (!regular) {
      DataReader reader;
      reader.Init();
      reader.OpenFile(path == "-" ? std::string("/dev/stdin") : path);
      return Store({reader.GetDataArray(), reader.GetFormat(), reader.GetDimensionX(),
                    reader.GetDimensionY()});
    }
    std::vector<DataSetFiles::Set> sets;
    try {
      sets = DataSetFiles::Read(path);
    } catch (const CsvReader::FormatException& csv) {
      // Not text: perhaps the ML format, compressed or not.
      DataReader reader;
      try {
        reader.Init();
        reader.ReadMLFile(path);
      } catch (const DataReader::WrongMLFormatException&) {
        throw BatchRefusal(path + ": neither a data set file nor delimited text (" + csv.what() +
                           ")");
      }
      sets.push_back({reader.GetDataArray(), reader.GetFormat(), reader.GetDimensionX(),
                      reader.GetDimensionY()});
    }
    std::string first;
    for (DataSetFiles::Set& set : sets) {
      const std::string name = Store(set);
      if (first.empty())
        first = name;
    }
    return first;
  } catch (const DataReader::FileNotOpenedException&) {
    throw BatchRefusal(path + ": the file could not be opened");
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
    throw BatchRefusal(path + ": " + e.what());
  }
}

void BatchDataSets::Save(const std::string& name, const std::string& path, bool inPlace)
{
  const std::size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  try {
    if (extension == ".csv")
      DataSetFiles::SaveCsv(path, name, inPlace);
    else if (extension == ".cod")
      SomPakFile::SaveCodebook(path, name, inPlace);
    else if (extension == ".dat")
      SomPakFile::SaveData(path, name, inPlace);
    else
      DataSetFiles::SaveNative(path, name, inPlace);
  } catch (const DataReader::InPlaceOnlyException&) {
    throw BatchRefusal(path + ": this folder takes no new files; --in-place overwrites the file in "
                              "place, without a safety copy");
  } catch (const DataReader::FileNotWrittenException&) {
    throw BatchRefusal(path + (inPlace ? ": could not be written completely and is now incomplete"
                                       : ": could not be written completely; the file that was "
                                         "there is unchanged"));
  } catch (const DataReader::FileNotOpenedException&) {
    throw BatchRefusal(path + ": could not be written");
  } catch (const DataReader::NotFiniteException& e) {
    throw BatchRefusal(path + ": not written: " + e.reason());
  } catch (const SomPakFile::FormatException& e) {
    throw BatchRefusal(path + ": " + e.what());
  } catch (const NamesFile::NotWrittenException&) {
    throw BatchRefusal(NamesFile::PathFor(path) + ": the component names could not be written");
  }
}

vtkFloatArray* BatchDataSets::StoredOfType(const std::string& name, const std::string& path,
                                           format type)
{
  DSContainer* store = DSContainer::GetMe();
  if (type == SOM && store->GetDSType(name) != SOM)
    throw BatchRefusal(path + ": not a SOM");
  return store->GetDS(name);
}

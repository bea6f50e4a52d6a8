/*
 * Connects the batch commands to DataSetIO, which reads and writes files, and to the DSContainer
 * store, where sets are held by name. LoadAll reads a file and passes each set to Store, which has
 * FreeName pick its name; the returned names are what Save and StoredOfType take. Refusals of
 * DataSetIO are rethrown as BatchRefusal with the same text.
 */
#include "batch/BatchDataSets.h"

#include <vtkFloatArray.h>

#include "batch/BatchRefusal.h"
#include "data/DSContainer.h"
#include "data/DataSetIO.h"
#include "data/LabelTexts.h"

std::string BatchDataSets::FreeName(std::string wanted)
{
  if (wanted.empty())
    wanted = "data set";
  std::string name = wanted;
  // A negative ID means the name is free. With "a" and "a 2" stored, another "a" becomes "a 3".
  for (int n = 2; DSContainer::GetMe()->GetDSID(name) >= 0; ++n)
    name = wanted + " " + std::to_string(n);
  return name;
}

std::string BatchDataSets::Store(DataSetFiles::Set set)
{
  const std::string name = FreeName(set.array->GetName() ? set.array->GetName() : "");
  // AddDS is given no name, so the array must carry its new one before the call.
  set.array->SetName(name.c_str());
  DSContainer::GetMe()->AddDS(set.array, set.width, set.height, set.type, set.topology);
  return name;
}

std::string BatchDataSets::Load(const std::string& path)
{
  return LoadAll(path, nullptr).front();
}

std::vector<std::string> BatchDataSets::LoadAll(const std::string& path, const CsvLayout* layout)
{
  std::vector<DataSetFiles::Set> sets;
  try {
    sets = DataSetIO::Read(path, layout);
  } catch (const DataSetIO::Refusal& r) {
    throw BatchRefusal(r.what());
  }
  // Sets are stored one by one, so the second of two equal names in a file already meets the first
  // and gets a number.
  std::vector<std::string> names;
  for (DataSetFiles::Set& set : sets)
    names.push_back(Store(set));
  return names;
}

void BatchDataSets::Save(const std::string& name, const std::string& path, bool inPlace,
                         const std::vector<std::string>& labelSets)
{
  try {
    DataSetIO::Save(name, path, inPlace, labelSets);
  } catch (const DataSetIO::Refusal& r) {
    throw BatchRefusal(r.what());
  }
}

void BatchDataSets::CheckWritable(const std::string& path, bool inPlace)
{
  try {
    DataSetIO::CheckWritable(path, inPlace);
  } catch (const DataSetIO::Refusal& r) {
    throw BatchRefusal(r.what());
  }
}

std::string BatchDataSets::WhyNotWritable(const std::string& path, const ReplacingFile& file)
{
  return DataSetIO::WhyNotWritable(path, file);
}

vtkFloatArray* BatchDataSets::StoredOfType(const std::string& name, const std::string& path,
                                           format type)
{
  DSContainer* store = DSContainer::GetMe();
  // Only SOM is told apart here; any other `type` asks for data.
  if (type == SOM && store->GetDSType(name) != SOM)
    throw BatchRefusal(path + ": not a SOM");
  if (type != SOM && store->GetDSType(name) == SOM)
    throw BatchRefusal(path + ": a SOM, not data (its prototypes are no tuples to map)");
  // Label indices are no measurements: training or mapping on them means nothing.
  if (type != SOM && LabelTexts::Has(store->GetDS(name)))
    throw BatchRefusal(path + ": holds labels only (texts, no numbers)");
  return store->GetDS(name);
}

/*
 * Keeps the loaded arrays in one process-wide object, created on first use, with each array's
 * type, grid size, topology and source file held in parallel sequences under the same position.
 * The length of alldata is the only count of what is stored. Calls by name first turn the name
 * into a position with GetDSID; an unknown name gives -1, which holds() refuses, so lookups fall
 * back to defaults and removals do nothing.
 */
#include "data/DSContainer.h"

#include <iostream>

DSContainer* DSContainer::me = nullptr;

DSContainer* DSContainer::GetMe()
{
  if (!me)
  {
    me = new DSContainer();
  }
  return me;
}

void DSContainer::Delete()
{
  delete me;
  // Without this reset the next GetMe would return the destroyed object instead of making a new,
  // empty one.
  me = nullptr;
}

DSContainer::DSContainer()
  : alltypes(new format[maxDataSets])
  , widths(new int[maxDataSets])
  , heights(new int[maxDataSets])
  , topologies(maxDataSets, MapTopology::Rectangular)
{
  std::cout << "creating new data set container" << std::endl;
  // new int[] leaves its elements uninitialised, so every slot gets its empty value here;
  // topologies is already filled by its own constructor.
  for (int i = 0; i < maxDataSets; ++i)
  {
    alltypes[i] = NONE;
    widths[i] = -1;
    heights[i] = -1;
  }
}

DSContainer::~DSContainer()
{
  std::cout << "deleting alldata (~DSContainer)" << std::endl;
  alldata.clear();
  delete[] alltypes;
  delete[] widths;
  delete[] heights;
}

bool DSContainer::holds(int position)
{
  return position >= 0 && position < static_cast<int>(alldata.size());
}

void DSContainer::AddDS(vtkFloatArray* array, int width, int height, format type)
{
  AddDS(array, width, height, type, MapTopology::Rectangular);
}

void DSContainer::AddDS(
  vtkFloatArray* array, int width, int height, format type, MapTopology topology)
{
  if (!array)
  {
    return;
  }
  int position = -1;
  // An array without a name cannot match a stored one, so it is appended every time.
  if (const char* name = array->GetName())
  {
    position = GetDSID(name);
  }
  // Checked before anything changes, and only for an append: with 256 sets stored, replacing one
  // by name still works.
  if (position < 0 && static_cast<int>(alldata.size()) >= maxDataSets)
  {
    throw MaxDataSetNumberReachedException();
  }
  if (position < 0)
  {
    position = static_cast<int>(alldata.size());
    alldata.emplace_back(array);
    sources.emplace_back();
  }
  else
  {
    // In place, so no other position moves; the old array loses the store's reference.
    alldata[position] = array;
    // The old path, size and time belonged to the replaced array, so a caller that knows the new
    // file calls SetSource after AddDS.
    sources[position] = SourceFile();
  }
  alltypes[position] = type;
  widths[position] = width;
  heights[position] = height;
  topologies[position] = type == SOM ? topology : MapTopology::Rectangular;
}

void DSContainer::AddDS(vtkFloatArray* array, format type)
{
  AddDS(array, -1, -1, type);
}

void DSContainer::RemoveDS(std::string name)
{
  removeAt(GetDSID(name));
}

void DSContainer::RemoveDS(int position)
{
  // Removing the position itself also reaches an array without a name, and
  // the right one should two stored arrays ever carry the same name.
  removeAt(position);
}

void DSContainer::removeAt(int position)
{
  if (!holds(position))
  {
    return;
  }
  alldata.erase(alldata.begin() + position);
  sources.erase(sources.begin() + position);
  const int count = static_cast<int>(alldata.size());
  // alldata and sources close the gap themselves; the fixed-length sequences are shifted by hand.
  // Removing position 1 of 3 leaves count 2, copies slot 2 into slot 1, then empties slot 2. Even
  // from a full store count is 255, so j + 1 stays within the 256 slots.
  for (int j = position; j < count; ++j)
  {
    alltypes[j] = alltypes[j + 1];
    widths[j] = widths[j + 1];
    heights[j] = heights[j + 1];
    topologies[j] = topologies[j + 1];
  }
  alltypes[count] = NONE;
  widths[count] = -1;
  heights[count] = -1;
  topologies[count] = MapTopology::Rectangular;
}

int DSContainer::GetNumberOfArrays()
{
  return static_cast<int>(alldata.size());
}

vtkFloatArray* DSContainer::GetDS(std::string name)
{
  return GetDS(GetDSID(name));
}

vtkFloatArray* DSContainer::GetDS(int position)
{
  if (!holds(position))
  {
    return nullptr;
  }
  return alldata[position];
}

std::string DSContainer::GetDSName(int position)
{
  if (!holds(position))
  {
    return std::string();
  }
  const char* name = alldata[position]->GetName();
  return name ? std::string(name) : std::string();
}

int DSContainer::GetDSID(std::string name)
{
  const int count = static_cast<int>(alldata.size());
  for (int i = 0; i < count; ++i)
  {
    const char* stored = alldata[i]->GetName();
    // The name is read from the array at each lookup, so renaming a stored array changes what
    // finds it. The first match wins.
    if (stored && name == stored)
    {
      return i;
    }
  }
  return -1;
}

format DSContainer::GetDSType(std::string name)
{
  return GetDSType(GetDSID(name));
}

format DSContainer::GetDSType(int position)
{
  return holds(position) ? alltypes[position] : NONE;
}

int DSContainer::GetSOMwidth(std::string name)
{
  return GetSOMwidth(GetDSID(name));
}

int DSContainer::GetSOMwidth(int position)
{
  return holds(position) ? widths[position] : -1;
}

int DSContainer::GetSOMheight(std::string name)
{
  return GetSOMheight(GetDSID(name));
}

int DSContainer::GetSOMheight(int position)
{
  return holds(position) ? heights[position] : -1;
}

MapTopology DSContainer::GetSOMtopology(std::string name)
{
  return GetSOMtopology(GetDSID(name));
}

MapTopology DSContainer::GetSOMtopology(int position)
{
  return holds(position) ? topologies[position] : MapTopology::Rectangular;
}

std::string DSContainer::GetDSTypeAsString(std::string name)
{
  // DataReader::SaveFile writes this text as the type line and OpenFile compares against the same
  // words, so changing one here makes saved files unreadable.
  switch (GetDSType(name))
  {
    case SOM:
      return "SOM";
    case CLUSTER:
      return "CLUSTER";
    case DATA:
      return "DATA";
    default:
      return "UNKNOWN";
  }
}

void DSContainer::PrintDS(int position)
{
  std::cout << "index: " << position << std::endl;
  if (holds(position))
  {
    std::cout << "Data Set Name: " << GetDSName(position) << std::endl;
  }
  else
  {
    std::cout << "no data set" << std::endl;
  }
}

void DSContainer::SetSource(int position, const SourceFile& source)
{
  if (holds(position))
  {
    sources[position] = source;
  }
}

DSContainer::SourceFile DSContainer::GetSource(int position)
{
  return holds(position) ? sources[position] : SourceFile();
}

void DSContainer::PrintDS(std::string name)
{
  PrintDS(GetDSID(name));
}

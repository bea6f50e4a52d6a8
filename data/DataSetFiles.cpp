#include "data/DataSetFiles.h"

#include "data/CompanionFile.h"
#include "data/ComponentNames.h"
#include "data/CsvReader.h"
#include "data/DSContainer.h"
#include "data/DataTransform.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MissingValues.h"
#include "data/NamesFile.h"
#include "data/ReplacingFile.h"
#include "data/SomPakFile.h"
#include "data/TopologyFile.h"
#include "data/TransformFile.h"

#include <vtkFloatArray.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>

#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

#include <unistd.h>

namespace {
// A companion larger than this is not label texts.
constexpr std::size_t maxCompanionBytes = std::size_t(64) << 20;

// Throws when the file cannot be opened, so Read reports a missing file here; Detect would merely
// go by its extension. A file shorter than nine bytes is not native.
bool startsNative(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open())
    throw DataReader::FileNotOpenedException();
  char head[9] = {};
  in.read(head, sizeof head);
  return in.gcount() == std::streamsize(sizeof head) &&
         std::string(head, sizeof head) == "ShoalMark";
}

// The labels companion beside a native file, read whole (bounded) and
// checked to belong to it; `lines` counts its lines after the header.
struct LabelsCompanionText
{
  std::string path;
  std::string content;
  std::size_t body = 0;
  long long lines = 0;
  bool missing = false;
  std::string fault;
};

LabelsCompanionText readLabelsCompanionText(CompanionFile::Data& data)
{
  LabelsCompanionText text;
  text.path = DataSetFiles::LabelsCompanion(data.Path());
  text.fault = CompanionFile::ReadBounded(text.path, maxCompanionBytes, text.content, text.missing);
  if (text.missing)
    return text;
  if (text.fault.empty())
    text.fault = CompanionFile::Check(text.content, data, text.body);
  if (text.fault.empty()) {
    const std::string& c = text.content;
    text.lines = std::count(c.begin() + std::ptrdiff_t(text.body), c.end(), '\n') +
                 (c.size() > text.body && c.back() != '\n' ? 1 : 0);
  }
  return text;
}

// Its lines after the header, without their line ends (LF or CR LF).
std::vector<std::string> companionLines(const LabelsCompanionText& text)
{
  std::vector<std::string> lines;
  const std::string& content = text.content;
  for (std::size_t start = text.body; start < content.size();) {
    std::size_t stop = content.find('\n', start);
    if (stop == std::string::npos)
      stop = content.size();
    std::size_t length = stop - start;
    if (length > 0 && content[start + length - 1] == '\r')
      --length;
    lines.emplace_back(content, start, length);
    start = stop + 1;
  }
  return lines;
}

// The texts of the labels companion, or none when it is missing, does not
// fit the set or was saved with another data file (said on standard error).
// A valid companion has no more texts than the set has tuples: a longer one
// is refused before its lines are taken apart.
std::vector<std::string> readLabelsCompanion(CompanionFile::Data& data, vtkFloatArray* array)
{
  std::vector<std::string> texts;
  LabelsCompanionText text = readLabelsCompanionText(data);
  if (text.missing)
    return texts;
  std::string& fault = text.fault;
  if (fault.empty() && text.lines > static_cast<long long>(array->GetNumberOfValues()))
    fault = "it has " + std::to_string(text.lines) + " texts for " +
            std::to_string(array->GetNumberOfValues()) + " tuples";
  if (fault.empty()) {
    texts = companionLines(text);
    // Every value must name one of the texts.
    const vtkIdType n = array->GetNumberOfValues();
    for (vtkIdType i = 0; i < n && !texts.empty(); ++i)
      if (LabelTexts::IndexOf(array->GetValue(i), int(texts.size())) < 0) {
        fault = "its texts do not fit the values of the data set";
        texts.clear();
      }
  }
  if (!fault.empty())
    std::cerr << "Label texts file \"" << text.path << "\" ignored: " << fault << "." << std::endl;
  return texts;
}

// The label of each tuple of a data set or map, one line per tuple, from
// the labels companion beside its native file; none when it is missing, has
// another number of lines or was saved with another data file (said on
// standard error).
std::vector<std::string> readTupleLabels(CompanionFile::Data& data, long long tuples)
{
  LabelsCompanionText text = readLabelsCompanionText(data);
  if (text.missing)
    return {};
  std::string& fault = text.fault;
  if (fault.empty() && text.lines != tuples)
    fault = "it has " + std::to_string(text.lines) + " labels for " + std::to_string(tuples) +
            " tuples";
  if (!fault.empty()) {
    std::cerr << "Labels file \"" << text.path << "\" ignored: " << fault << "." << std::endl;
    return {};
  }
  return companionLines(text);
}

// The sets of a delimited text file: its numbers as a DATA set named after
// the file, then each label column as a CLUSTER set.
std::vector<DataSetFiles::Set> setsOf(CsvReader::Table& table, const std::string& path)
{
  std::vector<DataSetFiles::Set> sets;
  const std::string name = std::filesystem::path(path).stem().string();
  if (table.values) {
    table.values->SetName(name.c_str());
    sets.push_back(DataSetFiles::Set{table.values, DATA, -1, -1});
  }
  for (const CsvReader::LabelColumn& l : table.labels) {
    // Several label columns are told apart by their headers.
    std::string labelsName = name + " labels";
    if (table.labels.size() > 1)
      labelsName = name + " " + (l.name.empty() ? std::to_string(sets.size()) : l.name) + " labels";
    l.indices->SetName(labelsName.c_str());
    sets.push_back(DataSetFiles::Set{l.indices, CLUSTER, -1, -1});
  }
  return sets;
}

// Enough for a header after a block of comments.
constexpr std::size_t headLength = 64 * 1024;

bool isCount(const std::string& token)
{
  const char* begin = token.data() + (!token.empty() && token[0] == '+' ? 1 : 0);
  const char* end = token.data() + token.size();
  long long value = 0;
  const auto r = std::from_chars(begin, end, value);
  return r.ec == std::errc() && r.ptr == end && value > 0;
}

// The extension in lower case without its dot: "Map.COD" gives "cod". A dot in a folder name does
// not count, so "run.1/map" gives an empty string.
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

std::string DataSetFiles::LabelsCompanion(const std::string& path)
{
  return path + ".labels";
}

DataSetFiles::Kind DataSetFiles::Detect(const std::string& path, std::string* note)
{
  std::ifstream in(path, std::ios::binary);
  std::string head(headLength, '\0');
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return Detect(head, path, note);
}

DataSetFiles::Kind DataSetFiles::Detect(const std::string& head, const std::string& path,
                                        std::string* note)
{
  if (head.compare(0, 9, "ShoalMark") == 0)
    return Native;
  const std::string extension = lowerExtension(path);
  if (extension == "csv")
    return Delimited;
  // The first lines that are neither blank nor comments, as far as the head
  // holds them whole: the first six tokens of each and how many there are.
  std::istringstream lines(head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? head.substr(3) : head);
  std::vector<std::vector<std::string>> first;
  std::vector<long long> tokenCount;
  std::string line;
  while (first.size() < 2 && std::getline(lines, line)) {
    if (lines.eof() && head.size() == headLength)
      break;
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    long long count = 0;
    for (std::string token; fields >> token; ++count)
      if (tokens.size() < 6)
        tokens.push_back(token);
    if (!tokens.empty() && tokens[0][0] != '#') {
      first.push_back(tokens);
      tokenCount.push_back(count);
    }
  }
  const bool told = extension == "cod" || extension == "dat";
  if (!first.empty()) {
    const std::vector<std::string>& h = first[0];
    if (h.size() >= 4 && isCount(h[0]) && (h[1] == "rect" || h[1] == "hexa") && isCount(h[2]) &&
        isCount(h[3])) {
      if (note && !told)
        *note = "read as a SOM_PAK codebook (its first line is a codebook header)";
      return SomPakCodebook;
    }
    // A dimension alone, taken as one only where it cannot be a data row
    // of the file: the line after it holds that many values (and a label,
    // perhaps) and more than one field. "1\n5\n7\n" is a column of numbers.
    if (h.size() == 1 && isCount(h[0]) && first.size() == 2) {
      const long long dimension = std::stoll(h[0]);
      if (tokenCount[1] >= 2 && tokenCount[1] >= dimension) {
        if (note && !told)
          *note = "read as a SOM_PAK data file of dimension " + std::to_string(dimension) +
                  " (its first line holds the dimension alone)";
        return SomPakData;
      }
      if (note && tokenCount[1] == 1 && extension != "dat")
        *note = "read as delimited text; its first line could also be the dimension of a "
                "SOM_PAK data file, which the extension .dat would say";
    }
  }
  if (extension == "cod")
    return SomPakCodebook;
  if (extension == "dat")
    return SomPakData;
  return Delimited;
}

std::vector<DataSetFiles::Set> DataSetFiles::Read(const std::string& path)
{
  std::vector<Set> sets;
  if (startsNative(path)) {
    // The file as it is before it is read, for its companions to be checked against.
    CompanionFile::Data data(path);
    DataReader reader;
    reader.Init();
    reader.OpenFile(path);
    Set s;
    s.array = reader.GetDataArray();
    s.type = reader.GetFormat();
    s.width = reader.GetDimensionX();
    s.height = reader.GetDimensionY();
    NamesFile::Read(data, s.array);
    TransformFile::Read(data, s.array);
    if (s.type == SOM)
      s.topology = TopologyFile::Read(data);
    if (s.type == CLUSTER && s.array->GetNumberOfComponents() == 1) {
      const std::vector<std::string> texts = readLabelsCompanion(data, s.array);
      if (!texts.empty())
        LabelTexts::Set(s.array, texts);
    }
    sets.push_back(s);
    // A data set's or map's labels: a labels set of their own, as a CSV
    // file's label column gives one.
    if (s.type != CLUSTER) {
      const std::vector<std::string> labels = readTupleLabels(data, s.array->GetNumberOfTuples());
      const char* name = s.array->GetName();
      if (!labels.empty())
        sets.push_back(
            Set{LabelSet::Make(LabelSet::NameFor(name ? name : ""), labels), CLUSTER, -1, -1});
    }
    return sets;
  }

  std::string note;
  const Kind kind = Detect(path, &note);
  // A choice by content alone, or one a reader may not expect, is said.
  if (!note.empty())
    std::cerr << "\"" << path << "\": " << note << "." << std::endl;
  if (kind == SomPakCodebook || kind == SomPakData) {
    const SomPakFile::Content content = kind == SomPakCodebook ? SomPakFile::ReadCodebookFile(path)
                                                               : SomPakFile::ReadDataFile(path);
    sets.push_back(
        Set{content.values, content.type, content.width, content.height, content.topology});
    if (content.labels)
      sets.push_back(Set{content.labels, CLUSTER, -1, -1});
    return sets;
  }

  CsvReader::Table table = CsvReader::ReadFile(path);
  return setsOf(table, path);
}

std::vector<DataSetFiles::Set> DataSetFiles::Read(const std::string& path, const CsvLayout& layout)
{
  CsvReader::Table table = CsvReader::ReadFile(path, layout);
  return setsOf(table, path);
}

const std::vector<DataSetFiles::SaveType>& DataSetFiles::SaveTypes()
{
  // The function pointers do not carry the default argument of the Save functions, so a caller
  // going through this table must always pass inPlace.
  static const std::vector<SaveType> types = {
      {"ShoalMark data sets (*)", "", &DataSetFiles::SaveNative},
      {"CSV files (*.csv)", "csv", &DataSetFiles::SaveCsv},
      {"SOM_PAK codebooks (*.cod)", "cod", &SomPakFile::SaveCodebook},
      {"SOM_PAK data files (*.dat)", "dat", &SomPakFile::SaveData},
  };
  return types;
}

void DataSetFiles::RefuseMissingValues(vtkFloatArray* array, const std::string& name)
{
  if (!MissingValues::Marked(array))
    return;
  const vtkIdType n = array->GetNumberOfValues();
  for (vtkIdType i = 0; i < n; ++i)
    if (std::isnan(array->GetValue(i))) {
      const int c = array->GetNumberOfComponents();
      throw DataReader::NotFiniteException(
          "the data set \"" + name + "\" holds missing values (the first in tuple " +
              std::to_string(i / c) + ", component " + std::to_string(i % c) +
              "), which the native format cannot keep; CSV and SOM_PAK data files (.dat) keep them",
          i / c, static_cast<int>(i % c));
    }
}

std::vector<std::string> DataSetFiles::Companions(const std::string& path)
{
  return {NamesFile::PathFor(path), LabelsCompanion(path), TransformFile::PathFor(path),
          TopologyFile::PathFor(path)};
}

void DataSetFiles::SaveNative(const std::string& path, const std::string& name, bool inPlace)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* array = store->GetDS(name);
  if (!array)
    throw DataReader::FileNotOpenedException();
  // The format stays as it is: NaN is no value it can carry.
  RefuseMissingValues(array, name);
  struct stat target;
  // A pipe or a device has no folder of its own for companions.
  const bool regular = ::stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode);
  const std::string labels = LabelsCompanion(path);
  const MapTopology topology =
      store->GetDSType(name) == SOM ? store->GetSOMtopology(name) : MapTopology::Rectangular;
  // Old companions that do not say whose they are are tied to the file they
  // sit beside before it is replaced: whatever stops this save, no companion
  // is then taken for data it was not saved with.
  for (const std::string& companion : Companions(path)) {
    int error = 0;
    if (regular && !CompanionFile::TieOld(companion, path, inPlace, error))
      throw DataReader::FileNotOpenedException();
  }
  DataReader::SaveFile(path, name, inPlace);
  if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
    return;
  // The companions name the data file as it is now on disk (read back only
  // when there are companions to write).
  const bool companions =
      ComponentNames::HasNames(array) || LabelTexts::Has(array) ||
      (store->GetDSType(name) != CLUSTER && store->GetDS(LabelSet::NameFor(name)) != nullptr) ||
      DataTransform::Has(array) || topology == MapTopology::Hexagonal;
  const CompanionFile::Identity written =
      companions ? CompanionFile::Of(path) : CompanionFile::Identity();
  NamesFile::Write(path, array, inPlace, companions ? &written : nullptr);
  TransformFile::Write(path, array, inPlace, companions ? &written : nullptr);
  TopologyFile::Write(path, topology, inPlace, companions ? &written : nullptr);
  // A set's labels: its texts for a labels set, else the label of each
  // tuple from the labels set of its name.
  std::vector<std::string> texts;
  vtkFloatArray* tupleLabels =
      store->GetDSType(name) == CLUSTER ? nullptr : store->GetDS(LabelSet::NameFor(name));
  if (LabelTexts::Has(array)) {
    texts = LabelTexts::Get(array);
  } else if (tupleLabels && tupleLabels->GetNumberOfComponents() == 1 &&
             tupleLabels->GetNumberOfTuples() == array->GetNumberOfTuples() &&
             LabelTexts::Has(tupleLabels)) {
    for (vtkIdType t = 0; t < tupleLabels->GetNumberOfTuples(); ++t)
      texts.push_back(LabelTexts::TextOf(tupleLabels, tupleLabels->GetValue(t)));
  }
  if (texts.empty()) {
    // A companion left from an earlier save would give this set texts it does not have.
    if (!CompanionFile::Remove(labels))
      throw CompanionFile::NotWrittenException(labels, errno, true);
    return;
  }
  std::string out;
  for (const std::string& t : texts) {
    // One text per line: line breaks inside a text become blanks.
    for (char c : t)
      out += (c == '\n' || c == '\r') ? ' ' : c;
    out += '\n';
  }
  int error = 0;
  if (!written.Known() || !CompanionFile::Write(labels, written, out, inPlace, error)) {
    const bool removed = CompanionFile::Remove(labels);
    throw CompanionFile::NotWrittenException(labels, error != 0 ? error : EIO, !removed);
  }
}

void DataSetFiles::SaveCsv(const std::string& path, const std::string& name, bool inPlace)
{
  SaveCsv(path, name, inPlace, {});
}

void DataSetFiles::SaveCsv(const std::string& path, const std::string& name, bool inPlace,
                           const std::vector<std::string>& labelSets)
{
  vtkFloatArray* array = DSContainer::GetMe()->GetDS(name);
  if (!array)
    throw DataReader::FileNotOpenedException();
  std::vector<vtkFloatArray*> labels;
  for (const std::string& l : labelSets)
    if (vtkFloatArray* set = DSContainer::GetMe()->GetDS(l))
      labels.push_back(set);
  // A missing value is written "NA"; other values that are no numbers cannot be.
  const bool missing = MissingValues::Marked(array);
  for (vtkIdType n = 0; n < array->GetNumberOfValues(); ++n)
    if (!std::isfinite(array->GetValue(n)) && !(missing && std::isnan(array->GetValue(n)))) {
      const int c = array->GetNumberOfComponents();
      throw DataReader::NotFiniteException(
          "the data set \"" + name + "\" holds a value that is not a finite number (" +
              std::to_string(array->GetValue(n)) + ") in tuple " + std::to_string(n / c) +
              ", component " + std::to_string(n % c),
          n / c, static_cast<int>(n % c));
    }
  bool needsInPlace = false;
  bool wroteInPlace = false;
  if (!CsvReader::WriteFile(path, array, labels, inPlace, &needsInPlace, &wroteInPlace)) {
    if (needsInPlace && !inPlace)
      throw DataReader::InPlaceOnlyException();
    throw DataReader::FileNotWrittenException(wroteInPlace, errno);
  }
}

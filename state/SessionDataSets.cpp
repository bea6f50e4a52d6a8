/*
 * Turns the store's data sets into session entries that refer to files, and such entries back into
 * arrays. Describe compares a file's size and time with those noted when it was read, and writes a
 * new file beside the session where they no longer agree; Discard removes these files again if
 * saving fails later. Read goes the other way in three passes: it reads and checks the files,
 * assigns the sets found in them to the entries, then prepares the arrays. A failed write ends
 * Describe with an exception, while a file that cannot be read becomes a problem text on its
 * entries and leaves the others usable.
 */
#include "state/SessionDataSets.h"

#include "data/CsvReader.h"
#include "data/DataReader.h"
#include "data/DataSetFiles.h"
#include "data/DataTransform.h"
#include "data/MissingValues.h"
#include "data/NamesFile.h"
#include "data/SomPakFile.h"

#include <vtkFloatArray.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <set>

#include <sys/stat.h>

namespace {

// lstat does not follow links, so a name held by a link to nowhere counts as taken too.
bool Exists(const std::string& path)
{
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The file comes first, then its companions. The search for a free name and the removals both use
// this list, so they cover the same files.
std::vector<std::string> WithCompanions(const std::string& path)
{
  std::vector<std::string> files = DataSetFiles::Companions(path);
  files.insert(files.begin(), path);
  return files;
}

// "<session without .json>-<n>.sm" (or another extension), the first n
// whose file and companions are all free.
std::string FreeName(const std::string& sessionPath, const std::string& extension = ".sm")
{
  // Made absolute, so the path put in an entry does not depend on the folder the program runs in.
  // "/d/a.json" leads to "/d/a-1.sm", then "/d/a-2.sm".
  std::string base = std::filesystem::absolute(sessionPath).string();
  const std::string json = ".json";
  if (base.size() > json.size() && base.compare(base.size() - json.size(), json.size(), json) == 0)
    base.resize(base.size() - json.size());
  // The search starts at 1 for each set. Files written earlier in the same Describe are on the
  // disk by then, so the next set moves on to the next number.
  for (int n = 1; n < 100000; ++n) {
    const std::string path = base + "-" + std::to_string(n) + extension;
    bool taken = false;
    for (const std::string& p : WithCompanions(path))
      taken = taken || Exists(p);
    if (!taken)
      return path;
  }
  // An empty name means that no number was free; Describe reports it as its own kind of failure.
  return std::string();
}

// A missing file has to be tested first: two stamps of missing files have equal sizes and times
// and would otherwise pass as unchanged.
bool Changed(const DSContainer::SourceFile& then, const DSContainer::SourceFile& now)
{
  return now.size < 0 || now.size != then.size || now.modified != then.modified;
}

// An ML file is gzip-compressed (or, read through the same stream, plain "CDataset" text).
bool IsMlFile(const std::string& path)
{
  // A file that cannot be opened or is shorter than the marks gives a short `start` that matches
  // neither, so it goes on to DataSetFiles::Read.
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  in.read(head, sizeof head);
  const std::string start(head, static_cast<size_t>(in.gcount()));
  return start.compare(0, 2, "\x1f\x8b") == 0 || start == "CDataset";
}

// An ML file gives exactly one set, any other file as many as DataSetFiles finds in it. Problems
// leave as exceptions, which ReadChecked turns into text.
std::vector<DataSetFiles::Set> ReadFile(const std::string& path)
{
  if (!IsMlFile(path))
    return DataSetFiles::Read(path);
  DataReader reader;
  reader.Init();
  reader.ReadMLFile(path);
  DataSetFiles::Set set;
  set.array = reader.GetDataArray();
  set.type = reader.GetFormat();
  set.width = reader.GetDimensionX();
  set.height = reader.GetDimensionY();
  return {set};
}

// What a file holds, or why it cannot be read.
struct FileSets
{
  std::vector<DataSetFiles::Set> sets;
  DSContainer::SourceFile source;
  std::string problem;
};

// The stamp is taken before the contents are read. If the file is written to in between, the stamp
// is the older one, and a later comparison sees a change instead of missing it.
FileSets ReadChecked(const std::string& path)
{
  FileSets f;
  f.source = SessionDataSets::Stamp(path);
  // Stamp gives the same answer for a missing file and for a folder or pipe; the second stat tells
  // them apart for the message.
  if (f.source.size < 0) {
    struct stat st;
    f.problem = ::stat(path.c_str(), &st) == 0 ? "is not a regular file" : "is gone";
    return f;
  }
  // Whatever is thrown ends here as a text, the last handler included, so one unreadable file
  // costs its own entries and not the whole session.
  try {
    f.sets = ReadFile(path);
  } catch (const DataReader::FileNotOpenedException&) {
    f.problem = "could not be opened";
  } catch (const DataReader::TooLongException& e) {
    f.problem = "could not be read: " + e.reason();
  } catch (const DataReader::WrongFormatException&) {
    f.problem = "is not in \"ShoalMark 0.1\" format";
  } catch (const DataReader::UnknownDSTypeException&) {
    f.problem = "holds a data set type that is not known";
  } catch (const DataReader::NotEnoughFloatsException&) {
    f.problem = "holds fewer values than its dimension and number of points ask for";
  } catch (const DataReader::WrongMLFormatException&) {
    f.problem = "is not in \"CDataset 0.1\" format";
  } catch (const DataReader::NotFiniteException& e) {
    f.problem = "holds a value that is not a finite number (" + e.reason() + ")";
  } catch (const CsvReader::FormatException& e) {
    f.problem = std::string("could not be read as delimited text: ") + e.what();
  } catch (const SomPakFile::FormatException& e) {
    f.problem = std::string("could not be read as a SOM_PAK file: ") + e.what();
  } catch (const std::bad_alloc&) {
    f.problem = "is too large for the memory left";
  } catch (...) {
    f.problem = "could not be read";
  }
  return f;
}

const char* TypeName(int type)
{
  return type == SOM ? "SOM" : type == CLUSTER ? "CLUSTER" : "DATA";
}

} // namespace

DSContainer::SourceFile SessionDataSets::Stamp(const std::string& path)
{
  DSContainer::SourceFile s;
  s.path = path;
  struct stat st;
  // stat follows links, unlike lstat in Exists, so a link to a regular file is stamped as that
  // file.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return s;
  s.size = static_cast<long long>(st.st_size);
  // Whole milliseconds: 5 s and 123456789 ns give 5123. Present-day times in this unit are far
  // below 2^53, so the session's JSON numbers hold them exactly.
  s.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return s;
}

std::vector<SessionFile::DataSet> SessionDataSets::Describe(const std::string& sessionPath,
                                                            std::vector<bool>& written)
{
  DSContainer* store = DSContainer::GetMe();
  const int n = store->GetNumberOfArrays();
  std::vector<SessionFile::DataSet> entries;
  // `written` has its full length from the start, while `entries` grows by one per finished set;
  // index i means the same data set in both.
  written.assign(static_cast<size_t>(n), false);
  for (int i = 0; i < n; ++i) {
    SessionFile::DataSet d;
    d.name = store->GetDSName(i);
    d.type = store->GetDSType(i);
    d.width = store->GetSOMwidth(i);
    d.height = store->GetSOMheight(i);
    // A native file does not say that its map is hexagonal; the session does.
    d.hexagonal = store->GetSOMtopology(i) == MapTopology::Hexagonal;
    vtkFloatArray* array = store->GetDS(i);
    if (DataTransform::Has(array))
      d.transform = DataTransform::Get(array).Text();
    DSContainer::SourceFile source = store->GetSource(i);
    // What is in memory must come back: a file that changed no longer holds it.
    if (source.path.empty() || Changed(source, Stamp(source.path))) {
      // The native format keeps no missing values: such a set goes to CSV.
      const bool csv = d.type == DATA && MissingValues::Marked(array);
      const std::string path = FreeName(sessionPath, csv ? ".csv" : ".sm");
      std::string why;
      try {
        if (path.empty())
          why = "no free file name beside the session";
        else if (csv)
          DataSetFiles::SaveCsv(path, d.name, false);
        else
          DataSetFiles::SaveNative(path, d.name, false);
      } catch (const DataReader::InPlaceOnlyException&) {
        why = "the folder takes no new files";
      } catch (const DataReader::FileNotWrittenException&) {
        why = "the file could not be written completely (is the disk full?)";
      } catch (const DataReader::FileNotOpenedException&) {
        why = "the file could not be created";
      } catch (const DataReader::NotFiniteException& e) {
        why = e.reason() + ", which the file format cannot hold";
      } catch (const NamesFile::NotWrittenException& e) {
        why = "its companion file " + e.Path() + " could not be written";
      } catch (const std::exception&) {
        why = "the file could not be written";
      }
      if (!why.empty()) {
        // A failed save may leave part of the file or some companions behind. The name was free
        // before, so what is removed here came after FreeName's check; with an empty path nothing
        // was begun.
        if (!path.empty())
          for (const std::string& p : WithCompanions(path))
            std::remove(p.c_str());
        // Undoes the sets before this one. This one has no entry yet and its flag is still false,
        // which is why its files are removed separately above.
        Discard(entries, written);
        throw NotWrittenException(d.name, path, why);
      }
      // Set only once the save has succeeded, since Discard deletes whatever is flagged.
      written[static_cast<size_t>(i)] = true;
      // The entry has to carry the new file's size and time, because Read compares them when the
      // session is opened. Here only the local copy changes.
      source = Stamp(path);
    }
    d.path = source.path;
    d.size = source.size;
    d.modified = source.modified;
    entries.push_back(d);
  }
  return entries;
}

// Files that were merely referenced have a false flag and stay. After a failure in Describe
// `entries` is shorter than `written`, so the loop stops at the shorter of the two.
void SessionDataSets::Discard(const std::vector<SessionFile::DataSet>& entries,
                              const std::vector<bool>& written)
{
  for (size_t i = 0; i < entries.size() && i < written.size(); ++i)
    if (written[i])
      for (const std::string& p : WithCompanions(entries[i].path))
        std::remove(p.c_str());
}

std::vector<SessionDataSets::Opened>
SessionDataSets::Read(const std::vector<SessionFile::DataSet>& entries)
{
  // A file with several data sets is read once for all its entries.
  std::map<std::string, FileSets> files;
  std::vector<Opened> opened(entries.size());
  // These point into the vectors held by `files`. A std::map does not move its elements on
  // insertion, and the vectors are not changed after reading, so the pointers stay valid to the
  // end.
  std::vector<const DataSetFiles::Set*> chosen(entries.size(), nullptr);
  for (size_t e = 0; e < entries.size(); ++e) {
    const SessionFile::DataSet& d = entries[e];
    Opened& o = opened[e];
    o.type = static_cast<format>(d.type);
    auto at = files.find(d.path);
    if (at == files.end())
      at = files.emplace(d.path, ReadChecked(d.path)).first;
    const FileSets& f = at->second;
    o.source = f.source;
    // A problem in reading goes before a change of the stamp. An entry with -1 for its size or
    // time has nothing to compare and takes the file as it is.
    if (!f.problem.empty())
      o.problem = f.problem;
    else if (d.size >= 0 && d.modified >= 0 &&
             (f.source.size != d.size || f.source.modified != d.modified))
      o.problem = "has changed since the session was saved";
  }
  // First the sets an entry names, then, in order, the others of its type;
  // an entry left without one shares the file's first set of its type.
  std::set<const DataSetFiles::Set*> taken;
  // The pass by name must be complete before the pass by order. With sets A and B in a file and
  // entries X and A, the first pass gives A to the second entry, and X then gets B; in a single
  // pass X would take A.
  for (int byName = 1; byName >= 0; --byName)
    for (size_t e = 0; e < entries.size(); ++e) {
      if (!opened[e].problem.empty() || chosen[e])
        continue;
      const SessionFile::DataSet& d = entries[e];
      const DataSetFiles::Set* first = nullptr;
      for (const DataSetFiles::Set& s : files[d.path].sets) {
        if (s.type != d.type)
          continue;
        if (!first)
          first = &s;
        const char* name = s.array->GetName();
        if (!taken.count(&s) && (!byName || (name && d.name == name))) {
          chosen[e] = &s;
          break;
        }
      }
      // All sets of the type are taken, so this entry shares the first one. Without a set of that
      // type it stays null and is reported below.
      if (!chosen[e] && !byName)
        chosen[e] = first;
      if (chosen[e])
        taken.insert(chosen[e]);
    }

  std::set<vtkFloatArray*> handedOut;
  for (size_t e = 0; e < entries.size(); ++e) {
    const SessionFile::DataSet& d = entries[e];
    Opened& o = opened[e];
    const DataSetFiles::Set* c = chosen[e];
    if (!o.problem.empty())
      continue;
    if (!c) {
      o.problem = std::string("holds no ") + TypeName(d.type) + " data set";
      continue;
    }
    if (d.type == SOM && (c->width != d.width || c->height != d.height)) {
      o.problem = "no longer holds a SOM of " + std::to_string(d.width) + " x " +
                  std::to_string(d.height) + " nodes";
      continue;
    }
    // Each entry gets its own array, even where two share a set.
    vtkSmartPointer<vtkFloatArray> array = c->array;
    // insert() fails when the array went to an earlier entry. Without the copy, the name and
    // transform set below would also change that entry's array.
    if (!handedOut.insert(array.GetPointer()).second) {
      array = vtkSmartPointer<vtkFloatArray>::New();
      array->DeepCopy(c->array);
    }
    array->SetName(d.name.c_str());
    if (!d.transform.empty()) {
      // A transform that cannot be parsed does not cost the data set: the entry still opens, with
      // a message on the error stream.
      try {
        DataTransform::Set(array, DataTransform::Parse(d.transform));
      } catch (const DataTransform::FormatException& e) {
        std::cerr << "The transform of \"" << d.name << "\" in the session ignored: " << e.what()
                  << "." << std::endl;
      }
    }
    // Filled in after the last check, so an entry with a problem keeps a null array.
    o.array = array;
    o.width = c->width;
    o.height = c->height;
    // The session can turn a map hexagonal, but a false flag does not make it rectangular: the
    // topology found in the file then stands.
    o.topology = d.hexagonal ? MapTopology::Hexagonal : c->topology;
  }
  return opened;
}

/*
 * Reads and saves data set files by handing them to the format classes, and turns the exceptions
 * it catches from them into a Refusal whose text starts with the path. Read lets the content of a
 * regular file choose the reader, while Save goes by the extension and reads nothing first.
 * CheckWritable is meant to run before long work, so that an output that cannot be opened is
 * refused early; Save does not depend on it. The error number of a Refusal separates faults of the
 * content (0) from faults of the file (an errno, or -1).
 */
#include "data/DataSetIO.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <vtkFloatArray.h>

#include "data/CompanionFile.h"
#include "data/CsvReader.h"
#include "data/DataReader.h"
#include "data/NamesFile.h"
#include "data/ReplacingFile.h"
#include "data/SomPakFile.h"
#include "data/TopologyFile.h"
#include "data/TransformFile.h"

namespace {
// What a regular file was read as, for its refusal: "read as a SOM_PAK data file".
std::string ReadAs(const std::string& path)
{
  // Runs the detection again, so it is called just when a refusal is being worded. Delimited text
  // leaves the switch for the last return, which also ends the function for a value no case names.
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

std::vector<DataSetFiles::Set> DataSetIO::Read(const std::string& path, const CsvLayout* layout)
{
  // Checked before any reader opens the file, because errno gives a reason such as a missing file
  // or denied permission. It is copied at once, since building the message may change it. "-"
  // stands for standard input and is no path to check.
  if (path != "-" && access(path.c_str(), R_OK) != 0) {
    const int error = errno;
    throw Refusal(path + ": " + std::strerror(error), error);
  }
  struct stat info;
  const bool known = path != "-" && ::stat(path.c_str(), &info) == 0;
  // A directory can pass the access check above, so it is refused here, before a reader tries it.
  if (known && S_ISDIR(info.st_mode))
    throw Refusal(path + ": is a directory, not a data set file", EISDIR);
  const bool regular = known && S_ISREG(info.st_mode);
  try {
    std::vector<DataSetFiles::Set> sets;
    // Detection reads the first bytes and the reader then starts over, which a pipe does not
    // allow. Standard input, pipes and devices therefore go straight to the native reader, in one
    // pass and without `layout`.
    if (!regular) {
      DataReader reader;
      reader.Init();
      reader.OpenFile(path == "-" ? std::string("/dev/stdin") : path);
      // The topology is not given here, so the set keeps the struct's default, Rectangular.
      sets.push_back({reader.GetDataArray(), reader.GetFormat(), reader.GetDimensionX(),
                      reader.GetDimensionY()});
      return sets;
    }
    try {
      sets = layout ? DataSetFiles::Read(path, *layout) : DataSetFiles::Read(path);
    } catch (const CsvReader::NotTextException&) {
      // Not text: perhaps the ML format, compressed or not.
      DataReader reader;
      // This try stands inside a handler, so its exceptions do not reach the handler for
      // CsvReader::FormatException below. Those other than the wrong ML format go to the outer
      // handlers, which word them as for the other readers.
      try {
        reader.Init();
        reader.ReadMLFile(path);
      } catch (const DataReader::WrongMLFormatException&) {
        throw Refusal(path + ": not a data set file this program reads (not text, and not "
                             "in the ML format \"CDataset 0.1\")");
      }
      sets.push_back({reader.GetDataArray(), reader.GetFormat(), reader.GetDimensionX(),
                      reader.GetDimensionY()});
    } catch (const CsvReader::FormatException& csv) {
      throw Refusal(path + ": read as delimited text: " + csv.what());
    }
    if (sets.empty())
      throw Refusal(path + ": holds no data set");
    return sets;
  } catch (const DataReader::FileNotOpenedException&) {
    // No errno comes with this exception, so -1 marks the file, not its content, as the cause.
    throw Refusal(path + ": the file could not be opened", -1);
  } catch (const DataReader::TooLongException& e) {
    throw Refusal(path + ": " + e.reason());
  } catch (const DataReader::WrongFormatException&) {
    throw Refusal(path + ": not in \"ShoalMark 0.1\" format");
  } catch (const DataReader::WrongMLFormatException&) {
    throw Refusal(path + ": not a data set file this program reads");
  } catch (const DataReader::UnknownDSTypeException&) {
    throw Refusal(path + ": unknown data set type (known: DATA, CLUSTER and SOM)");
  } catch (const DataReader::NotEnoughFloatsException&) {
    throw Refusal(path + ": fewer values than the header announces");
  } catch (const DataReader::NotFiniteException& e) {
    throw Refusal(path + ": " + e.reason());
  } catch (const SomPakFile::FormatException& e) {
    // Names the format the file was taken for, since a user may have meant it as another one.
    throw Refusal(path + ": " + ReadAs(path) + ": " + e.what());
  }
}

void DataSetIO::Save(const std::string& name, const std::string& path, bool inPlace,
                     const std::vector<std::string>& labelSets)
{
  // "Out.CSV" gives ".csv". The search covers the whole path, so "runs.d/out" gives ".d/out",
  // which matches no known extension and is saved natively.
  const std::size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  struct stat info;
  // Asked before the save, because afterwards nothing tells whether a file was there; the answer
  // goes into the failure message below. lstat does not follow a link, so a link whose target is
  // missing counts as existing.
  const bool existed = ::lstat(path.c_str(), &info) == 0;
  // The handlers run from the special to the general: InPlaceOnlyException and
  // FileNotWrittenException are kinds of FileNotOpenedException, whose handler would catch them if
  // it came first.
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
    throw Refusal(path + ": this folder takes no new files; --in-place overwrites the file in "
                         "place, without a safety copy",
                  -1);
  } catch (const DataReader::FileNotWrittenException& e) {
    // Says what is on disk now: only a save in place touches the old file.
    const std::string why =
        e.Error() != 0 ? std::string(" (") + std::strerror(e.Error()) + ")" : "";
    // An error of 0 would tell the caller that the content is at fault, so an unknown cause
    // becomes -1.
    const int error = e.Error() != 0 ? e.Error() : -1;
    if (e.InPlace())
      throw Refusal(path + ": could not be written completely" + why +
                        " and is now incomplete (it was written in place)",
                    error);
    throw Refusal(
        path + ": could not be written completely" + why +
            (existed ? "; the file that was there is unchanged" : "; no file was left there"),
        error);
  } catch (const DataReader::FileNotOpenedException&) {
    throw Refusal(path + ": could not be written", -1);
  } catch (const DataReader::NotFiniteException& e) {
    throw Refusal(path + ": not written: " + e.reason());
  } catch (const SomPakFile::FormatException& e) {
    throw Refusal(path + ": " + e.what());
  } catch (const CompanionFile::NotWrittenException& e) {
    // The exception carries just the path of the companion, so its kind is found by comparing that
    // with the path each companion class gives; what matches none is taken as the label texts. The
    // data file itself is already written here.
    const std::string what = e.Path() == NamesFile::PathFor(path)       ? "component names"
                             : e.Path() == TransformFile::PathFor(path) ? "transform"
                             : e.Path() == TopologyFile::PathFor(path)  ? "topology"
                                                                        : "label texts";
    std::string why = e.Path();
    if (e.Error() != 0)
      why += std::string(": ") + std::strerror(e.Error());
    throw Refusal(path + ": written, but its " + what + " could not be (" + why + ")" +
                      (e.OldLeft() ? "; the old " + e.Path() +
                                         " stays, and names the data file it was saved with, so "
                                         "it is not read with this one"
                                   : "; it has none now"),
                  e.Error() != 0 ? e.Error() : -1);
  }
}

void DataSetIO::CheckWritable(const std::string& path, bool inPlace)
{
  struct stat info;
  // A path that does not exist makes stat fail and goes on to the probe, as do regular files and
  // directories.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    return;
  // The probe is opened and then dropped at the end of the function; no data is put into it.
  ReplacingFile probe(path);
  // A folder that takes no new files is acceptable when the caller allows writing in place, so
  // with `inPlace` neither refusal below applies.
  if (!probe.IsOpen() && probe.NeedsInPlace() && !inPlace)
    throw Refusal(path + ": this folder takes no new files; --in-place overwrites the file "
                         "in place, without a safety copy",
                  -1);
  if (!probe.IsOpen() && !probe.NeedsInPlace())
    throw Refusal(path + ": " + WhyNotWritable(path, probe),
                  probe.Error() != 0 ? probe.Error() : -1);
}

std::string DataSetIO::WhyNotWritable(const std::string& path, const ReplacingFile& file)
{
  if (file.NeedsInPlace())
    return "this folder takes no new files";
  struct stat info;
  // The directory is looked up as well, because the error kept by `file` may be another than
  // EISDIR.
  if (file.Error() == EISDIR || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
    return "is a directory, not a file to write";
  // EIO stands in for an error of 0, whose text would speak of success.
  return std::string("could not be written (") +
         std::strerror(file.Error() != 0 ? file.Error() : EIO) + ")";
}

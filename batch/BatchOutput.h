#ifndef SHOALMARK_BATCH_BATCHOUTPUT_H
#define SHOALMARK_BATCH_BATCHOUTPUT_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

// Where a command's results go. Standard output carries data only: the
// file of `-o -` (a CSV table or data set, a PNG picture) and otherwise the
// figures of train and group. Messages ("wrote ...", notes on how map and
// data met) go to standard error, after the command succeeded, and not at
// all with --quiet.
class BatchOutput
{
public:
  BatchOutput(std::ostream& data, std::ostream& said) : data(data), said(said) {}

  // "-" stands for standard output.
  static bool IsStandardOutput(const std::string& path) { return path == "-"; }
  // Refuses -o - for an output standard output cannot take: `what` says
  // what it is, `instead` which file to give.
  static void RefuseStandardOutput(const std::string& path, const std::string& what,
                                   const std::string& instead);

  std::ostream& Data() { return data; }
  std::ostream& Said() { return said; }
  // The figures of a command that writes `path`: data, unless the file
  // itself goes to standard output; then they are messages.
  std::ostream& Figures(const std::string& path) { return IsStandardOutput(path) ? said : data; }

  // Writes `bytes` to the file `path` (replacing it only once it is written
  // completely) or to standard output. Interrupted before anything is
  // written: BatchInterrupt::Interrupted; a file that is not written:
  // BatchRefusal.
  void Write(const std::string& path, const void* bytes, std::size_t size);
  // Saves the stored set `name` as BatchDataSets::Save does, or for "-" as
  // CSV on standard output.
  void Save(const std::string& name, const std::string& path, bool inPlace,
            const std::vector<std::string>& labelSets = {});
  // "wrote PATH" and `detail` among the messages; nothing for standard output.
  void Wrote(const std::string& path, const std::string& detail = std::string());

private:
  std::ostream& data;
  std::ostream& said;
};

#endif

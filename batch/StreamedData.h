#ifndef SHOALMARK_BATCH_STREAMEDDATA_H
#define SHOALMARK_BATCH_STREAMEDDATA_H

#include <memory>
#include <string>

class BatchArguments;
class FileTupleSource;
class RankGroup;

// When `train` and `winners` read their data in parts instead of loading
// them whole: under mpirun (each process reads its part of the file), with
// --stream, or for a file larger than the memory budget (--memory MB, 1024
// by default). The parts are held in memory up to the budget, else in a
// binary cache beside the file (FileTupleSource). The results are the same
// bits either way.
class StreamedData
{
public:
  static long long MemoryBytes(const BatchArguments& args);
  static bool Wanted(const BatchArguments& args, const std::string& path, RankGroup& ranks);
  // This rank's part; a file that cannot be read throws BatchRefusal.
  static std::unique_ptr<FileTupleSource> Open(const std::string& path, RankGroup& ranks,
                                               long long memoryBytes);
  // The data set's name as loading the whole file names it.
  static std::string NameOf(const FileTupleSource& source);
};

#endif

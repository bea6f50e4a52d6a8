/*
 * Decides whether a data file is read as a stream instead of whole, and opens it as a
 * FileTupleSource.
 */
#include "batch/StreamedData.h"

#include "batch/BatchArguments.h"
#include "batch/BatchRefusal.h"
#include "data/FileTupleSource.h"
#include "data/RankGroup.h"

#include <sys/stat.h>

// --memory counts MiB; the largest value gives 2^50 bytes, which long long holds.
long long StreamedData::MemoryBytes(const BatchArguments& args)
{
  return args.Whole("--memory", 1024, 0, 1L << 30) * (1LL << 20);
}

bool StreamedData::Wanted(const BatchArguments& args, const std::string& path, RankGroup& ranks)
{
  if (ranks.Size() > 1 || args.Has("--stream"))
    return true;
  // Standard input, pipes and files that stat cannot find have no usable size, so they stream only
  // by the test above.
  struct stat info;
  return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<long long>(info.st_size) > MemoryBytes(args);
}

std::unique_ptr<FileTupleSource> StreamedData::Open(const std::string& path, RankGroup& ranks,
                                                    long long memoryBytes)
{
  try {
    return std::make_unique<FileTupleSource>(path, ranks, memoryBytes);
  } catch (const DataFileShare::Refusal& e) {
    throw BatchRefusal(path + ": " + e.what());
  }
}

std::string StreamedData::NameOf(const FileTupleSource& source)
{
  return source.Name();
}

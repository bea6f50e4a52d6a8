#ifndef SHOALMARK_DATA_FILETUPLESOURCE_H
#define SHOALMARK_DATA_FILETUPLESOURCE_H

#include "data/DataFileShare.h"
#include "data/TupleSource.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class RankGroup;

// This process's share of the tuples of a data file (native, CSV or SOM_PAK
// .dat), each rank reading its part of the file only (DataFileShare; the
// head read by rank 0 and sent to the others). A share whose values fit
// `memoryBytes` is held in memory; a larger one is written once to a binary
// cache beside the file ("<file>.smcache", or "<file>.part-R-of-K.smcache"
// for rank R of K), known again by the file's size and modification time,
// and read back in runs each pass; where no cache can be written, each pass
// reads the file's part again. Memory is then bounded by the runs, not the
// data.
//
// Native files need not hold one tuple per line: the values of a tuple that
// a part boundary cuts go to the rank where the tuple starts.
class FileTupleSource : public TupleSource
{
public:
  enum class Held
  {
    Memory,
    Cache,
    File
  };

  // Every rank constructs it at once. Throws DataFileShare::Refusal (the
  // same on every rank) for a file it cannot read.
  FileTupleSource(const std::string& path, RankGroup& ranks, long long memoryBytes,
                  long long runTuples = 1 << 18);
  ~FileTupleSource() override;

  int Components() const override { return head.components; }
  long long Tuples() const override { return tuples; }
  long long FirstTuple() const override { return first; }
  bool HoldsMissing() const override { return missing; }
  std::vector<std::string> ComponentNames() const override { return head.names; }
  void Rewind() override;
  long long Next(const float*& tuples) override;

  long long TotalTuples() const { return total; }
  const std::string& Name() const { return head.name; }
  Held How() const { return held; }
  const std::string& CachePath() const { return cachePath; }
  static std::string CacheFor(const std::string& path, int rank, int ranks);

private:
  void Parse(std::FILE* cacheOut);
  void AgreeOnErrors(RankGroup& ranks);
  bool OpenCache(int rank, int ranks);
  void Realign(RankGroup& ranks, std::FILE* cacheOut);
  long long Fill(float* out, long long values);

  std::string path;
  DataFileShare::Head head;
  std::unique_ptr<DataFileShare> share;
  long long runTuples;
  Held held = Held::Memory;
  bool missing = false;
  long long tuples = 0, first = 0, total = 0;
  // Values parsed from the part, of which the first `skip` go to an
  // earlier rank and after which `extra` from later ranks complete the
  // last tuple.
  long long parsed = 0, skip = 0;
  std::vector<float> extra;
  std::vector<float> values; // Memory
  std::string cachePath;     // Cache
  std::FILE* cache = nullptr;
  // A pass.
  long long delivered = 0;
  std::vector<float> run, pending;
  std::size_t pendingAt = 0;
  long long skipped = 0;
  bool partDone = false;
};

#endif

/*
 * Hands out one rank's tuples of a data file in runs, as often as they are wanted. The constructor
 * is collective: the first rank reads the head for all, each rank parses its part into memory or a
 * cache file or only counts its values, then the ranks agree on errors and pass on the pieces of
 * tuples that straddle parts. After that no rank needs another: Next gives runs until it returns
 * 0, and Rewind starts over. A rank's values are its part without the first `skip` ones, followed
 * by the `extra` ones received.
 */
#include "data/FileTupleSource.h"

#include "data/RankGroup.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char cacheMagic[24] = "ShoalMark tuple cache 1";

// The cache's header after the magic.
struct CacheHeader
{
  // The cache file is the magic, this header, the part's `parsed` values with the skipped ones
  // among them, then the `extra` ones. fileSize and modified tie the cache to one state of the
  // data file.
  long long fileSize, modified, part, parts, components, parsed, skip, extra, missing;
};

std::string Text(RankGroup& ranks, std::string text, int root)
{
  // Every rank has to call this with the same root. The size goes first so that the others can
  // make room, and an empty text ends there on all ranks alike.
  long long size = static_cast<long long>(text.size());
  ranks.Broadcast(&size, sizeof size, root);
  text.resize(static_cast<std::size_t>(size));
  if (size > 0)
    ranks.Broadcast(&text[0], text.size(), root);
  return text;
}

long long CeilTo(long long v, long long unit)
{
  return (v + unit - 1) / unit * unit;
}

} // namespace

std::string FileTupleSource::CacheFor(const std::string& path, int rank, int ranks)
{
  if (ranks == 1)
    return path + ".smcache";
  return path + ".part-" + std::to_string(rank + 1) + "-of-" + std::to_string(ranks) + ".smcache";
}

FileTupleSource::FileTupleSource(const std::string& path, RankGroup& ranks, long long memoryBytes,
                                 long long runTuples)
    : path(path), runTuples(std::max<long long>(1, runTuples))
{
  std::string bytes, why;
  if (ranks.First()) {
    try {
      bytes = DataFileShare::ReadHead(path).Encode();
    } catch (const DataFileShare::Refusal& e) {
      // Kept rather than thrown at once: the other ranks are about to wait for the broadcast, and
      // this way all of them refuse with the same text.
      why = e.what();
    }
  }
  why = Text(ranks, why, 0);
  if (!why.empty())
    throw DataFileShare::Refusal(why);
  head = DataFileShare::Head::Decode(Text(ranks, bytes, 0));
  share = std::make_unique<DataFileShare>(path, head, ranks.Rank(), ranks.Size());

  std::FILE* out = nullptr;
  std::string temporary;
  const long long shareBytes = share->End() - share->Begin();
  // A one-digit value and its separator are two bytes of text but four as a float, so parsed
  // values can take twice the room of the text.
  if (shareBytes * 2 <= memoryBytes) {
    held = Held::Memory;
  } else if (OpenCache(ranks.Rank(), ranks.Size())) {
    held = Held::Cache;
  } else {
    cachePath = CacheFor(path, ranks.Rank(), ranks.Size());
    // Written under a name of this process's own and renamed when complete, so that the final name
    // does not stand for a half-written cache. Opened for reading too, as Realign reads the
    // leading values back.
    temporary = cachePath + ".part" + std::to_string(getpid());
    out = std::fopen(temporary.c_str(), "wb+");
    held = out ? Held::Cache : Held::File;
    if (out) {
      const CacheHeader blank{};
      std::fwrite(cacheMagic, sizeof cacheMagic, 1, out);
      std::fwrite(&blank, sizeof blank, 1, out);
    }
  }
  try {
    // A cache from before leaves nothing to parse.
    if (!(held == Held::Cache && !out))
      Parse(out);
    AgreeOnErrors(ranks);
    Realign(ranks, out);
  } catch (...) {
    if (out) {
      std::fclose(out);
      std::remove(temporary.c_str());
    }
    throw;
  }
  if (out) {
    const CacheHeader header{
        head.fileSize,      head.modified, ranks.Rank(), ranks.Size(),
        head.components,    parsed,        skip,         static_cast<long long>(extra.size()),
        missing ? 1LL : 0LL};
    std::fseek(out, 0, SEEK_END);
    // With the extra values directly after the part's, Next can read both as one stretch.
    if (!extra.empty())
      std::fwrite(extra.data(), sizeof(float), extra.size(), out);
    std::fseek(out, sizeof cacheMagic, SEEK_SET);
    std::fwrite(&header, sizeof header, 1, out);
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    std::fclose(out);
    // A cache that cannot be finished costs only speed: the part is then parsed from the data file
    // again on every pass.
    if (!written || std::rename(temporary.c_str(), cachePath.c_str()) != 0) {
      std::remove(temporary.c_str());
      held = Held::File;
    } else {
      cache = std::fopen(cachePath.c_str(), "rb");
      if (!cache)
        held = Held::File;
    }
  }
  Rewind();
}

FileTupleSource::~FileTupleSource()
{
  if (cache)
    std::fclose(cache);
}

bool FileTupleSource::OpenCache(int rank, int ranks)
{
  cachePath = CacheFor(path, rank, ranks);
  std::FILE* f = std::fopen(cachePath.c_str(), "rb");
  if (!f)
    return false;
  char magic[sizeof cacheMagic];
  CacheHeader header;
  struct stat info;
  // The size must come out exactly: with 24 bytes of magic, 72 of header and 4 per value, 1000
  // parsed and 3 extra values make 4108. `skip` and `extra` are not taken from the header, since
  // Realign works them out again.
  const bool fits =
      std::fread(magic, sizeof magic, 1, f) == 1 && std::fread(&header, sizeof header, 1, f) == 1 &&
      std::memcmp(magic, cacheMagic, sizeof magic) == 0 && header.fileSize == head.fileSize &&
      header.modified == head.modified && header.part == rank && header.parts == ranks &&
      header.components == head.components && header.parsed >= 0 && header.extra >= 0 &&
      ::stat(cachePath.c_str(), &info) == 0 &&
      static_cast<long long>(info.st_size) ==
          static_cast<long long>(sizeof magic + sizeof header) +
              static_cast<long long>(sizeof(float)) * (header.parsed + header.extra);
  if (!fits) {
    std::fclose(f);
    return false;
  }
  cache = f;
  parsed = header.parsed;
  missing = header.missing != 0;
  return true;
}

void FileTupleSource::Parse(std::FILE* out)
{
  std::vector<float> chunk;
  share->Rewind();
  for (bool chunkMissing = false; share->Next(chunk, chunkMissing);) {
    parsed += static_cast<long long>(chunk.size());
    missing = missing || chunkMissing;
    if (held == Held::Memory)
      values.insert(values.end(), chunk.begin(), chunk.end());
    else if (out && !chunk.empty())
      std::fwrite(chunk.data(), sizeof(float), chunk.size(), out);
  }
}

void FileTupleSource::AgreeOnErrors(RankGroup& ranks)
{
  // The first rank whose part did not read well names the file's line.
  long long failed = share->Error().empty() ? ranks.Size() : ranks.Rank();
  // With 4 ranks and faults on 1 and 3, the ranks put in 4, 1, 4 and 3, and the minimum picks rank
  // 1; a result of 4 would mean no fault.
  ranks.MinAll(&failed, 1);
  if (failed == ranks.Size())
    return;
  std::vector<long long> lines(static_cast<std::size_t>(ranks.Size()));
  const long long mine = share->Lines();
  ranks.GatherAll(&mine, 1, lines.data());
  long long before = 0;
  for (int r = 0; r < failed; ++r)
    before += lines[r];
  const std::string why =
      Text(ranks, ranks.Rank() == failed ? share->ErrorInFile(before) : std::string(),
           static_cast<int>(failed));
  throw DataFileShare::Refusal(why);
}

void FileTupleSource::Realign(RankGroup& ranks, std::FILE* out)
{
  const int size = ranks.Size();
  const int rank = ranks.Rank();
  const long long d = head.components;
  std::vector<long long> counts(static_cast<std::size_t>(size));
  ranks.GatherAll(&parsed, 1, counts.data());
  long long missingAnywhere = missing ? 1 : 0;
  ranks.SumAll(&missingAnywhere, 1);
  missing = missingAnywhere > 0;
  // Example with d = 4 and counts 10, 7, 7: the offsets are 0, 10, 17, 24 and `owned` becomes 0,
  // 12, 20, 24. Rank 1 sends its first 2 values to rank 0 and rank 2 its first 3 to rank 1, which
  // leaves them 3, 2 and 1 tuples.
  std::vector<long long> offset(static_cast<std::size_t>(size) + 1, 0);
  for (int r = 0; r < size; ++r)
    offset[r + 1] = offset[r] + counts[r];
  long long limit = offset[size];
  if (head.kind == DataSetFiles::Native) {
    if (limit < head.announced * d)
      throw DataFileShare::Refusal("fewer values than the header announces");
    limit = head.announced * d;
  } else if (limit % d != 0) {
    throw DataFileShare::Refusal("the lines do not hold whole tuples");
  }
  // Rank r holds the tuples that start in its part.
  std::vector<long long> owned(static_cast<std::size_t>(size) + 1, limit);
  for (int r = 0; r < size; ++r)
    owned[r] = std::min(CeilTo(offset[r], d), limit);
  // A part may be too small to start a tuple: with d = 4 and counts 5, 1, 6, `owned` is 0, 8, 8,
  // 12, and rank 0 gets 1 value from rank 1 and 2 from rank 2. Ranks that own nothing are passed
  // over here.
  auto ownerOf = [&](long long value) {
    int owner = 0;
    for (int r = 0; r < size; ++r)
      if (owned[r] <= value && owned[r] < owned[r + 1])
        owner = r;
    return owner;
  };
  // What of each part goes to an earlier rank: its values before the
  // first tuple that starts in it.
  auto fragment = [&](int r) {
    const long long end = std::min({owned[r], offset[r + 1], limit});
    return std::max(0LL, end - offset[r]);
  };
  skip = fragment(rank);
  if (skip > 0 && offset[rank] < limit) {
    std::vector<float> leading(static_cast<std::size_t>(skip));
    if (held == Held::Memory) {
      std::copy(values.begin(), values.begin() + skip, leading.begin());
    } else if (out || cache) {
      std::FILE* f = out ? out : cache;
      std::fseek(f, static_cast<long>(sizeof cacheMagic + sizeof(CacheHeader)), SEEK_SET);
      if (std::fread(leading.data(), sizeof(float), leading.size(), f) != leading.size())
        throw DataFileShare::Refusal("the cache beside the file could not be read");
      // A stream needs a seek between reading and writing, and `out` goes on being appended to.
      std::fseek(f, 0, SEEK_END);
    } else {
      std::vector<float> chunk;
      share->Rewind();
      long long got = 0;
      for (bool m = false; got < skip && share->Next(chunk, m);)
        for (std::size_t i = 0; i < chunk.size() && got < skip; ++i)
          leading[static_cast<std::size_t>(got++)] = chunk[i];
    }
    // Goes to a lower rank, and rank 0 has nothing to send, so sending before receiving does not
    // lock the ranks in a circle. The condition for sending has to match the one for receiving
    // below, or a rank would wait for values that do not come.
    ranks.Send(ownerOf(offset[rank]), leading.data(), leading.size() * sizeof(float));
  }
  extra.clear();
  if (owned[rank] < owned[rank + 1])
    for (int s = rank + 1; s < size; ++s) {
      const long long f = fragment(s);
      if (f > 0 && offset[s] < limit && ownerOf(offset[s]) == rank) {
        std::vector<float> piece(static_cast<std::size_t>(f));
        ranks.Receive(s, piece.data(), piece.size() * sizeof(float));
        extra.insert(extra.end(), piece.begin(), piece.end());
      }
    }
  first = owned[rank] / d;
  tuples = (owned[rank + 1] - owned[rank]) / d;
  total = limit / d;
  if (held == Held::Memory) {
    // Drops the leading values that belong to an earlier rank and, through resize, those past
    // `limit`, before the received ones go on.
    values.erase(values.begin(), values.begin() + std::min<long long>(skip, values.size()));
    values.resize(
        static_cast<std::size_t>(std::max(0LL, tuples * d - static_cast<long long>(extra.size()))));
    values.insert(values.end(), extra.begin(), extra.end());
  }
}

void FileTupleSource::Rewind()
{
  delivered = 0;
  pending.clear();
  pendingAt = 0;
  skipped = 0;
  partDone = false;
  if (held == Held::Cache && cache)
    fseeko(cache,
           static_cast<off_t>(sizeof cacheMagic + sizeof(CacheHeader) + sizeof(float) * skip),
           SEEK_SET);
  if (held == Held::File)
    share->Rewind();
}

long long FileTupleSource::Fill(float* out, long long wanted)
{
  // The part's values after the skipped ones, then the extra ones.
  long long got = 0;
  const long long fromPart = tuples * head.components - static_cast<long long>(extra.size());
  while (got < wanted) {
    if (delivered + got < fromPart) {
      if (pendingAt == pending.size()) {
        pending.clear();
        pendingAt = 0;
        bool m = false;
        if (partDone || !share->Next(pending, m)) {
          partDone = true;
          break;
        }
        // The skipped values may span chunks: with `skip` 5 and chunks of 3 and 4 values, the
        // first goes whole and the second loses 2.
        if (skipped < skip) {
          const long long drop = std::min<long long>(skip - skipped, pending.size());
          pendingAt = static_cast<std::size_t>(drop);
          skipped += drop;
        }
        continue;
      }
      const long long take = std::min({wanted - got, fromPart - delivered - got,
                                       static_cast<long long>(pending.size() - pendingAt)});
      std::memcpy(out + got, pending.data() + pendingAt, sizeof(float) * take);
      pendingAt += static_cast<std::size_t>(take);
      got += take;
    } else {
      const long long at = delivered + got - fromPart;
      const long long take = std::min(wanted - got, static_cast<long long>(extra.size()) - at);
      if (take <= 0)
        break;
      std::memcpy(out + got, extra.data() + at, sizeof(float) * take);
      got += take;
    }
  }
  return got;
}

long long FileTupleSource::Next(const float*& out)
{
  const long long d = head.components;
  const long long left = tuples - delivered / d;
  // 10 tuples with runTuples 4 come as 4, 4 and 2, then 0 until Rewind.
  const long long count = std::min(runTuples, left);
  if (count <= 0)
    return 0;
  // Here `out` points into `values`, otherwise into `run`, which the next call overwrites, so a
  // caller has to be done with one run before asking for another.
  if (held == Held::Memory) {
    out = values.data() + delivered;
    delivered += count * d;
    return count;
  }
  run.resize(static_cast<std::size_t>(count * d));
  long long got = 0;
  if (held == Held::Cache)
    got = static_cast<long long>(std::fread(run.data(), sizeof(float), run.size(), cache));
  else
    got = Fill(run.data(), count * d);
  if (got != count * d)
    throw DataFileShare::Refusal(held == Held::Cache ? "the cache beside the file could not be read"
                                                     : "the file changed while it was read");
  delivered += got;
  out = run.data();
  return count;
}

/*
 * Stores a map's topology in a companion next to its data file and reads it back, leaving the tie
 * between the two to CompanionFile. Reading falls back to rectangular instead of failing, whereas
 * a failed write throws, after trying to remove the companion so that no stale one is believed.
 */
#include "data/TopologyFile.h"

#include <cerrno>
#include <iostream>

#include <sys/stat.h>

namespace {
// stat follows symbolic links, so a link to a regular file counts.
bool isRegularFile(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

std::string TopologyFile::PathFor(const std::string& dataFile)
{
  return dataFile + ".topology";
}

// Blanks around the word are dropped, but case matters: " hexagonal\r\n" is accepted, "Hexagonal"
// is not. `topology` is left alone on failure.
bool TopologyFile::Parse(const std::string& body, MapTopology& topology, std::string& fault)
{
  std::size_t b = 0, e = body.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (b < e && blank(body[b]))
    ++b;
  while (e > b && blank(body[e - 1]))
    --e;
  const std::string word = body.substr(b, e - b);
  if (word == "hexagonal") {
    topology = MapTopology::Hexagonal;
    return true;
  }
  if (word == "rectangular") {
    topology = MapTopology::Rectangular;
    return true;
  }
  fault = "it says neither \"hexagonal\" nor \"rectangular\"";
  return false;
}

MapTopology TopologyFile::Read(CompanionFile::Data& data)
{
  MapTopology topology = MapTopology::Rectangular;
  if (!isRegularFile(data.Path()))
    return topology;
  const std::string path = PathFor(data.Path());
  std::string content;
  bool missing = false;
  std::string fault = CompanionFile::ReadBounded(path, maxBytes, content, missing);
  // Having no companion is normal, so this returns without a message.
  if (missing)
    return topology;
  std::size_t body = 0;
  if (fault.empty())
    fault = CompanionFile::Check(content, data, body);
  MapTopology named = MapTopology::Rectangular;
  // Parse runs only if there is no earlier fault, so the first one is reported.
  if (fault.empty() && Parse(content.substr(body), named, fault))
    return named;
  std::cerr << "Topology file \"" << path << "\" ignored: " << fault << "." << std::endl;
  return topology;
}

void TopologyFile::Write(const std::string& dataFile, MapTopology topology, bool inPlace,
                         const CompanionFile::Identity* written)
{
  if (!isRegularFile(dataFile))
    return;
  const std::string path = PathFor(dataFile);
  // An old companion left here could make a rectangular map read as hexagonal.
  if (topology != MapTopology::Hexagonal) {
    if (!CompanionFile::Remove(path))
      throw NotWrittenException(path, errno, true);
    return;
  }
  int error = 0;
  const CompanionFile::Identity data = written ? *written : CompanionFile::Of(dataFile);
  // Without a known identity the companion could not be tied to its data, so none is written.
  if (!data.Known())
    error = EIO;
  else if (CompanionFile::Write(path, data, "hexagonal\n", inPlace, error))
    return;
  // `error` already holds the cause, so this removal cannot overwrite it; the last argument tells
  // whether a companion may remain.
  const bool removed = CompanionFile::Remove(path);
  throw NotWrittenException(path, error, !removed);
}

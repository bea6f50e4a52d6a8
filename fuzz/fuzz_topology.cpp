// Feeds arbitrary bytes to the topology companion "<file>.topology" beside a
// native map, tied to it and not: the map is hexagonal only for a companion
// that says so and belongs to it, and any other companion leaves it
// rectangular with one line on standard error.
#include "data/CompanionFile.h"
#include "data/DataSetFiles.h"
#include "data/TopologyFile.h"
#include "fuzz/FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {
std::string mapPath;
std::ostringstream sink;

void removeTemps()
{
  unlink(mapPath.c_str());
  unlink(TopologyFile::PathFor(mapPath).c_str());
}

void require(bool condition, const char* what)
{
  FuzzScratch::Require(condition, "fuzz_topology", what);
}

MapTopology readWith(const std::string& companion)
{
  FuzzScratch::Write(TopologyFile::PathFor(mapPath), companion, "fuzz_topology");
  sink.str(std::string());
  const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(mapPath);
  require(sets.size() == 1 && sets[0].width == 2 && sets[0].height == 1, "the map changed");
  return sets[0].topology;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  std::cerr.rdbuf(sink.rdbuf());
  std::cout.rdbuf(sink.rdbuf());
  mapPath = FuzzScratch::MakeFile("fuzz_topology", "ShoalMark 0.1\nSOM\nm\n1\n2\n1\n0.1\n0.4\n");
  std::atexit(removeTemps);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  MapTopology named = MapTopology::Rectangular;
  std::string fault;
  const bool says = TopologyFile::Parse(text, named, fault);
  require(says || !fault.empty(), "a refusal without a reason");

  // Tied to the map: hexagonal exactly when the text says so.
  const std::string tied = CompanionFile::TieLine(CompanionFile::Of(mapPath)) + text;
  const MapTopology read = readWith(tied);
  const bool fits = tied.size() <= TopologyFile::maxBytes;
  require(read == (says && fits ? named : MapTopology::Rectangular), "the tied companion misread");
  require((says && fits) || sink.str().find("ignored") != std::string::npos, "a misfit not said");

  // As it is (a companion without a tie line is taken as it is, unless its
  // first line looks like a tie line, which then ties it to no file).
  const MapTopology untied = readWith(text);
  CompanionFile::Identity id;
  std::size_t body = 0;
  if (!CompanionFile::Untie(text, id, body))
    require(untied ==
                (says && text.size() <= TopologyFile::maxBytes ? named : MapTopology::Rectangular),
            "the untied companion misread");
  else
    require(untied == MapTopology::Rectangular || id.Known(), "a broken tie line was taken");
  return 0;
}

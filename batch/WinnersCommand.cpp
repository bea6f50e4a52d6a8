/*
 * Finds the winning node of each data tuple on a map and writes either one row per tuple or one
 * row per node with its hits. Run loads the map whole, then takes one of two routes. Data that
 * fits is loaded, checked against the map and turned into a table in one go. Otherwise Streamed
 * works through this rank's part block by block, and the ranks bring their results together on
 * rank 0, which alone writes. In that route the sends, receives and sums must be met in the same
 * order by the ranks, so an early return on one of them would leave others waiting.
 */
#include "data/ParallelLoop.h"

#include "batch/WinnersCommand.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <vtkFloatArray.h>

#include "batch/BatchArguments.h"
#include "batch/BatchDataSets.h"
#include "batch/BatchFit.h"
#include "batch/BatchInterrupt.h"
#include "batch/BatchOutput.h"
#include "batch/BatchRefusal.h"
#include "batch/StreamedData.h"
#include "data/DSContainer.h"
#include "data/FileTupleSource.h"
#include "data/MapFit.h"
#include "data/MissingValues.h"
#include "data/RankGroup.h"
#include "data/ReplacingFile.h"
#include "data/WinnerKernel.h"
#include "data/WinnersTable.h"

const char* WinnersCommand::Usage()
{
  return "  winners SOM DATA -o winners.csv [--hits] [--stream] [--memory MB]\n"
         "      Writes the winning node of every tuple of DATA (tuple, node column,\n"
         "      node row, node index, distance); with --hits the number of tuples\n"
         "      each node wins instead. A tuple whose values are all missing has\n"
         "      empty node and distance fields. Under mpirun, --stream and\n"
         "      --memory as for train. DATA narrower than SOM, or naming a\n"
         "      component otherwise than SOM does, is refused; raw DATA on a SOM\n"
         "      trained on standardized or normalized data is brought into the\n"
         "      SOM's units first (standard error says so), and so are streamed parts.\n"
         "      -o - writes the table to standard output.\n";
}

namespace {

// Wider data passes: for a map of 10 components, 8 are refused and 12 accepted. The scan then
// steps through tuples by the data's width but compares only the map's components.
void CheckWidth(vtkFloatArray* som, int components, const std::string& file)
{
  if (components < som->GetNumberOfComponents())
    throw BatchRefusal(file + ": " + std::to_string(components) + " components, fewer than the " +
                       std::to_string(som->GetNumberOfComponents()) + " of the SOM");
}

// The table from the data read in parts: each rank finds its tuples'
// winners, rank 0 writes them in tuple order, its own first, then each
// other rank's as they arrive.
int Streamed(vtkFloatArray* som, int width, const std::string& dataPath, const std::string& path,
             const BatchArguments& args, BatchOutput& output, RankGroup& ranks)
{
  const auto source = StreamedData::Open(dataPath, ranks, StreamedData::MemoryBytes(args));
  CheckWidth(som, source->Components(), dataPath);
  // The parts' names checked as a whole file's would be; the map's
  // transform brought onto each part as it comes.
  auto header = vtkSmartPointer<vtkFloatArray>::New();
  // The header gets no tuples, only a width and names, which lets the checks written for a loaded
  // array serve a streamed one.
  header->SetNumberOfComponents(source->Components());
  const std::vector<std::string> names = source->ComponentNames();
  for (std::size_t c = 0; c < names.size() && int(c) < source->Components(); ++c)
    header->SetComponentName(vtkIdType(c), names[c].c_str());
  // Each rank needs the report, because each brings its own parts into the map's units in the loop
  // below.
  const MapFit::Report fit =
      ranks.First() ? BatchFit::Check(som, header, dataPath) : MapFit::Check(som, header);
  std::vector<float> transformed;
  const int nodes = static_cast<int>(som->GetNumberOfTuples());
  const int components = som->GetNumberOfComponents();
  const bool hits = args.Has("--hits");
  const WinnerKernel<double> kernel(som->GetPointer(0), nodes, components, components);
  const bool missing = source->HoldsMissing();
  // Filled in both modes, since the crowding message at the end needs the hits even when the table
  // lists tuples.
  std::vector<long long> counts(static_cast<size_t>(nodes), 0);
  long long empty = 0;
  // Rank 0 writes as it goes, to the file or standard output; the others
  // keep their winners and distances.
  const bool toStream = BatchOutput::IsStandardOutput(path);
  std::unique_ptr<ReplacingFile> file;
  std::ostringstream text;
  text << std::setprecision(9);
  bool written = true;
  // Hands the collected text on once it passes 4 MiB (1 << 22 bytes), or at once when forced. A
  // failed write leaves written false, which skips later writes, including those to a file that
  // did not open; the failure is reported at the end.
  auto flush = [&](bool force) {
    if (ranks.First() && (force || text.tellp() > (1 << 22))) {
      const std::string t = text.str();
      if (toStream)
        written = written && output.Data().write(t.data(), std::streamsize(t.size()));
      else
        written = written && file->Write(t.data(), t.size());
      text.str(std::string());
    }
  };
  if (ranks.First()) {
    if (!toStream) {
      file = std::make_unique<ReplacingFile>(path);
      written = file->IsOpen();
    }
    // The hits table has nothing to write yet: its rows need the sums over the ranks, so its
    // header waits until then.
    if (!hits)
      text << WinnersTable::Header(false);
  }
  std::vector<int> keptWinners;
  std::vector<double> keptDistances;
  std::vector<int> winners;
  std::vector<double> sums;
  // k numbers tuples within the full data set, not within this rank's part, and runs on from one
  // block to the next.
  long long k = source->FirstTuple();
  source->Rewind();
  const float* tuples = nullptr;
  for (long long n; (n = source->Next(tuples)) > 0;) {
    BatchInterrupt::Check();
    if (fit.transformed) {
      // The source hands out const data, so the steps are applied to a copy. The buffer is reused
      // between blocks, and only steps from fromStep onwards are applied.
      transformed.assign(tuples, tuples + n * source->Components());
      for (std::size_t s = fit.fromStep; s < fit.transform.steps.size(); ++s)
        DataTransform::ApplyStep(fit.transform.steps[s], transformed.data(), n,
                                 source->Components());
      tuples = transformed.data();
    }
    winners.resize(static_cast<size_t>(n));
    sums.resize(static_cast<size_t>(n));
    // Tuples go to the threads in blocks of 256, rounded up. For n = 1000 that is 1255 / 256 = 4
    // blocks, the last starting at 768 with 232 tuples. Each block writes only its own range of
    // winners and sums, so no lock is needed.
    ParallelFor<long long>(0, (n + 255) / 256, 1, [&](long long block) {
      const long long begin = block * 256;
      kernel.Find(tuples + begin * source->Components(), std::min<long long>(256, n - begin),
                  source->Components(), missing, winners.data() + begin, sums.data() + begin);
    });
    // Runs serially, because the rows must come out in tuple order and the counts are shared.
    for (long long i = 0; i < n; ++i, ++k) {
      // A negative winner marks a tuple without one. It must not reach counts as an index; it is
      // tallied in empty and its distance is set to 0.
      const int w = winners[i];
      empty += w < 0 ? 1 : 0;
      if (w >= 0)
        ++counts[static_cast<size_t>(w)];
      if (hits)
        continue;
      // The kernel leaves squared distances in sums, so the root is taken here, and only when rows
      // are wanted.
      const double distance = w < 0 ? 0.0 : std::sqrt(sums[i]);
      if (ranks.First())
        WinnersTable::TupleRow(text, k, w, width, distance);
      else {
        keptWinners.push_back(w);
        keptDistances.push_back(distance);
      }
    }
    flush(false);
  }
  if (!hits) {
    // Each rank runs this loop, but in round r only rank r sends and only rank 0 receives. The
    // order is first tuple, count, winners, distances, with the last two left out on both sides
    // when the count is 0. A change to one side needs the same change on the other.
    for (int r = 1; r < ranks.Size(); ++r) {
      long long first = 0, count = static_cast<long long>(keptWinners.size());
      if (ranks.Rank() == r) {
        first = source->FirstTuple();
        ranks.Send(0, &first, sizeof first);
        ranks.Send(0, &count, sizeof count);
        if (count > 0) {
          ranks.Send(0, keptWinners.data(), sizeof(int) * keptWinners.size());
          ranks.Send(0, keptDistances.data(), sizeof(double) * keptDistances.size());
        }
      } else if (ranks.First()) {
        ranks.Receive(r, &first, sizeof first);
        ranks.Receive(r, &count, sizeof count);
        std::vector<int> w(static_cast<size_t>(count));
        std::vector<double> distance(static_cast<size_t>(count));
        if (count > 0) {
          ranks.Receive(r, w.data(), sizeof(int) * w.size());
          ranks.Receive(r, distance.data(), sizeof(double) * distance.size());
        }
        for (long long i = 0; i < count; ++i) {
          // A rank whose part starts at tuple 500 gets its rows numbered from 500. Flushing inside
          // the loop keeps the text near 4 MiB however many rows arrive.
          WinnersTable::TupleRow(text, first + i, w[i], width, distance[i]);
          flush(false);
        }
      }
    }
  }
  // Both sums need each rank's call, so they stand before the return of the other ranks.
  ranks.SumAll(counts.data(), nodes);
  ranks.SumAll(&empty, 1);
  if (!ranks.First())
    return 0;
  if (empty > 0)
    std::cerr << "shoalmark-batch: " << MapFit::EmptyTuples(empty, "no winner") << std::endl;
  BatchFit::SayCrowdedHits(counts, width);
  if (hits) {
    text << WinnersTable::Header(true);
    for (int p = 0; p < nodes; ++p)
      WinnersTable::NodeRow(text, p, width, counts[p]);
  }
  // The last point at which an interrupt can stop the command before the file is committed.
  BatchInterrupt::Check();
  flush(true);
  // Commit is reached only if the earlier writes succeeded; otherwise the short-circuit goes
  // straight to the refusal.
  if (toStream) {
    if (!written || !output.Data().flush())
      throw BatchRefusal("standard output could not be written");
  } else if (!written || !file->Commit())
    throw BatchRefusal(path + ": could not be written");
  output.Wrote(path);
  return 0;
}

} // namespace

int WinnersCommand::Run(const std::vector<std::string>& all, BatchOutput& output, RankGroup& ranks)
{
  const BatchArguments args(all, {"-o", "--memory"}, {"--hits", "--stream"});
  const auto& files = args.Positional(2, "winners SOM DATA -o winners.csv");
  if (!args.Has("-o"))
    throw BatchRefusal("winners needs -o FILE (see --help)");
  // Checked before anything is loaded, so a bad output path costs no waiting.
  if (!BatchOutput::IsStandardOutput(args.Text("-o")))
    BatchDataSets::CheckWritable(args.Text("-o"), false);
  const std::string somName = BatchDataSets::Load(files[0]);
  vtkFloatArray* som = BatchDataSets::StoredOfType(somName, files[0], SOM);
  const int width = DSContainer::GetMe()->GetSOMwidth(somName);
  const std::string& path = args.Text("-o");
  if (StreamedData::Wanted(args, files[1], ranks))
    return Streamed(som, width, files[1], path, args, output, ranks);
  const std::string dataName = BatchDataSets::Load(files[1]);
  vtkFloatArray* data = BatchDataSets::StoredOfType(dataName, files[1], DATA);
  CheckWidth(som, data->GetNumberOfComponents(), files[1]);
  const MapFit::Report fit = BatchFit::Check(som, data, files[1]);
  // Held in a smart pointer until the table is built. The scan uses this array, while the count of
  // empty tuples below looks at the data as loaded.
  const vtkSmartPointer<vtkFloatArray> scanned = MapFit::ScanData(fit, data);
  if (const long long empty = MissingValues::EmptyTuples(data, som->GetNumberOfComponents()))
    std::cerr << "shoalmark-batch: " << MapFit::EmptyTuples(empty, "no winner") << std::endl;
  std::vector<int> winners;
  // One scan serves two ends: the table's text, and the winners that the crowding message needs
  // afterwards.
  const std::string table = WinnersTable::Csv(som, width, scanned, args.Has("--hits"), &winners);
  output.Write(path, table.data(), table.size());
  BatchFit::SayCrowded(winners, width, static_cast<int>(som->GetNumberOfTuples()));
  output.Wrote(path);
  return 0;
}

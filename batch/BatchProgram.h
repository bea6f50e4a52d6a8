// batch/: shoalmark-batch, the program without a window; one file per command.
#ifndef SHOALMARK_BATCH_BATCHPROGRAM_H
#define SHOALMARK_BATCH_BATCHPROGRAM_H

#include <iosfwd>
#include <string>
#include <vector>

class RankGroup;

// The program without a window: converts data set files, trains maps, lists
// winning nodes, groups nodes and draws scenes. Run returns the exit status:
// 0 on success, 2 for bad arguments or bad input, after one line on `err`
// that says why, 130 when Ctrl+C stopped it (BatchInterrupt). `out` gets
// data only; the messages go to `err`, none with --quiet.
class BatchProgram
{
public:
  static int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
  // The same as one of the processes that share `train` and `winners`
  // (every rank runs it; each gets the same exit status).
  static int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                 RankGroup& ranks);
  // The --help text.
  static std::string Usage();
  // The text of `COMMAND --help`; empty for no such command.
  static std::string CommandUsage(const std::string& command);
};

#endif

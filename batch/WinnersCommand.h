#ifndef SHOALMARK_BATCH_WINNERSCOMMAND_H
#define SHOALMARK_BATCH_WINNERSCOMMAND_H

#include <string>
#include <vector>

class BatchOutput;
class RankGroup;

// shoalmark-batch winners: writes the winning node of every tuple of a data set on a map.
class WinnersCommand
{
public:
  // `all` starts with the command word. Returns the exit status; bad
  // arguments or input throw BatchRefusal.
  static int Run(const std::vector<std::string>& all, BatchOutput& output, RankGroup& ranks);
  // The command's part of the --help text.
  static const char* Usage();
};

#endif

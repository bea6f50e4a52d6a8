#ifndef SHOALMARK_BATCH_TRAINCOMMAND_H
#define SHOALMARK_BATCH_TRAINCOMMAND_H

#include <string>
#include <vector>

class BatchOutput;
class RankGroup;

// shoalmark-batch train: trains a map on a data set and writes it.
class TrainCommand
{
public:
  // `all` starts with the command word. Returns the exit status; bad
  // arguments or input throw BatchRefusal.
  static int Run(const std::vector<std::string>& all, BatchOutput& output, RankGroup& ranks);
  // The command's part of the --help text.
  static const char* Usage();
};

#endif

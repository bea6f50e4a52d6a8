#ifndef SHOALMARK_BATCH_GROUPCOMMAND_H
#define SHOALMARK_BATCH_GROUPCOMMAND_H

#include <string>
#include <vector>

class BatchOutput;

// shoalmark-batch group: groups the nodes of a map and writes the groups as a
// cluster set.
class GroupCommand
{
public:
  // `all` starts with the command word. Returns the exit status; bad
  // arguments or input throw BatchRefusal.
  static int Run(const std::vector<std::string>& all, BatchOutput& output);
  // The command's part of the --help text.
  static const char* Usage();
};

#endif

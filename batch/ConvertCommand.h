#ifndef SHOALMARK_BATCH_CONVERTCOMMAND_H
#define SHOALMARK_BATCH_CONVERTCOMMAND_H

#include <string>
#include <vector>

class BatchOutput;

// shoalmark-batch convert: converts a data set file into another format.
class ConvertCommand
{
public:
  // `all` starts with the command word. Returns the exit status; bad
  // arguments or input throw BatchRefusal.
  static int Run(const std::vector<std::string>& all, BatchOutput& output);
  // The command's part of the --help text.
  static const char* Usage();
};

#endif

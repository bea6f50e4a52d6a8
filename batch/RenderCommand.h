#ifndef SHOALMARK_BATCH_RENDERCOMMAND_H
#define SHOALMARK_BATCH_RENDERCOMMAND_H

#include <string>
#include <vector>

class BatchOutput;

// shoalmark-batch render: draws a scene without a window and writes it as PNG.
class RenderCommand
{
public:
  // `all` starts with the command word. Returns the exit status; bad
  // arguments or input throw BatchRefusal.
  static int Run(const std::vector<std::string>& all, BatchOutput& output);
  // The command's part of the --help text.
  static const char* Usage();
};

#endif

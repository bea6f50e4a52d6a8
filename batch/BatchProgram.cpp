#include "batch/BatchProgram.h"

#include <cstdio>
#include <iostream>
#include <ostream>
#include <sstream>

#include "batch/BatchRefusal.h"
#include "batch/ConvertCommand.h"
#include "batch/GroupCommand.h"
#include "batch/LibraryConsole.h"
#include "batch/RenderCommand.h"
#include "batch/TrainCommand.h"
#include "batch/WinnersCommand.h"
#include "data/DSContainer.h"
#include "data/RankGroup.h"

namespace {
// A refusal stays one line whatever names or paths it quotes: line breaks
// and other control characters are written as escapes.
std::string OneLine(const std::string& text)
{
  std::string line;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n')
      line += "\\n";
    else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      line += escaped;
    } else
      line += ch;
  }
  return line;
}
} // namespace

std::string BatchProgram::Usage()
{
  return std::string("Usage: shoalmark-batch COMMAND ...\n"
                     "\n") +
         ConvertCommand::Usage() + TrainCommand::Usage() + WinnersCommand::Usage() +
         RenderCommand::Usage() + GroupCommand::Usage() +
         "  --in-place\n"
         "      Where the folder of OUT or SOM takes no new files, overwrites the\n"
         "      file in place, without a safety copy (a failure half-way leaves it\n"
         "      incomplete). Otherwise a new file replaces the old one only when it\n"
         "      was written completely.\n"
         "  --help\n"
         "      This text.\n"
         "\n"
         "Exit status: 0 on success, 2 for bad arguments or bad input (with one line\n"
         "on standard error).\n";
}

int BatchProgram::Run(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err)
{
  RankGroup one;
  return Run(arguments, out, err, one);
}

int BatchProgram::Run(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err, RankGroup& ranks)
{
  if (arguments.empty()) {
    err << "shoalmark-batch: no command given (see --help)" << std::endl;
    return 2;
  }
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h" || command == "help") {
    out << Usage();
    return 0;
  }
  // The commands print into a buffer, so that nothing of theirs reaches the
  // console while the libraries' own lines are held back.
  std::ostringstream said;
  try {
    int status = 2;
    std::string warnings;
    {
      LibraryConsole quiet;
      if (command == "convert")
        status = ConvertCommand::Run(arguments, said);
      else if (command == "train")
        status = TrainCommand::Run(arguments, said, ranks);
      else if (command == "winners")
        status = WinnersCommand::Run(arguments, said, ranks);
      else if (command == "render")
        status = RenderCommand::Run(arguments, said);
      else if (command == "group")
        status = GroupCommand::Run(arguments, said);
      else
        throw BatchRefusal("unknown command '" + command + "' (see --help)");
      warnings = quiet.Warnings();
    }
    err << warnings;
    out << said.str();
    return status;
  } catch (const BatchRefusal& r) {
    err << "shoalmark-batch: " << OneLine(r.what()) << std::endl;
  } catch (const DSContainer::MaxDataSetNumberReachedException&) {
    err << "shoalmark-batch: too many data sets" << std::endl;
  } catch (const std::bad_alloc&) {
    err << "shoalmark-batch: not enough memory" << std::endl;
  }
  return 2;
}

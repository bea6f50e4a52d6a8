/*
 * Finds the command word in one table, runs the command and turns its outcome into an exit status.
 * Dispatch and usage texts both read that table, so a new entry appears in both. Run answers help
 * requests and takes out --quiet before the command starts. While it runs, its data go out
 * directly and its messages collect in `said`; they reach `err` only when the command returns,
 * whereas an exception replaces them with a single line.
 */
#include "batch/BatchProgram.h"

#include <cstdio>
#include <iostream>
#include <ostream>
#include <sstream>
#include <vector>

#include "batch/BatchInterrupt.h"
#include "batch/BatchOutput.h"
#include "batch/BatchRefusal.h"
#include "batch/ConvertCommand.h"
#include "batch/GroupCommand.h"
#include "batch/LibraryConsole.h"
#include "batch/RenderCommand.h"
#include "batch/TrainCommand.h"
#include "batch/WinnersCommand.h"
#include "data/DSContainer.h"
#include "data/RankGroup.h"
#include "data/SomTrainer.h"
#include "scene/OffscreenPicture.h"

namespace {
// A refusal stays one line whatever names or paths it quotes: line breaks
// and other control characters are written as escapes.
std::string OneLine(const std::string& text)
{
  std::string line;
  for (const char ch : text) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would pass as control
    // characters; unsigned, they are kept as they are.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n')
      line += "\\n";
    else if (c < 0x20 || c == 0x7f) {
      // An escape such as \x1b takes four characters and the terminator, so eight are enough.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      line += escaped;
    } else
      line += ch;
  }
  return line;
}
} // namespace

namespace {
// One row of the command table. `inPlace` only decides whether the command's help describes
// --in-place; accepting the option is up to the command's own parser. `run` returns the exit
// status.
struct Command
{
  const char* name;
  const char* (*usage)();
  bool inPlace;
  int (*run)(const std::vector<std::string>&, BatchOutput&, RankGroup&);
};

const std::vector<Command>& Commands()
{
  // Built once and kept for the whole run, so the pointers Find returns stay valid. The order of
  // the rows is the order in the usage text. The lambdas drop the RankGroup for commands whose Run
  // does not take one.
  static const std::vector<Command> commands = {
      {"convert", ConvertCommand::Usage, true,
       [](const std::vector<std::string>& a, BatchOutput& o, RankGroup&) {
         return ConvertCommand::Run(a, o);
       }},
      {"train", TrainCommand::Usage, true, TrainCommand::Run},
      {"winners", WinnersCommand::Usage, false, WinnersCommand::Run},
      {"render", RenderCommand::Usage, false,
       [](const std::vector<std::string>& a, BatchOutput& o, RankGroup&) {
         return RenderCommand::Run(a, o);
       }},
      {"group", GroupCommand::Usage, true,
       [](const std::vector<std::string>& a, BatchOutput& o, RankGroup&) {
         return GroupCommand::Run(a, o);
       }},
  };
  return commands;
}

// Returns null for an unknown name, which callers use as the test for a valid command.
const Command* Find(const std::string& name)
{
  for (const Command& c : Commands())
    if (name == c.name)
      return &c;
  return nullptr;
}

const char* InPlaceText()
{
  return "  --in-place\n"
         "      Where the folder of the output takes no new files, overwrites the\n"
         "      file in place, without a safety copy (a failure half-way leaves it\n"
         "      incomplete). Otherwise a new file replaces the old one only when it\n"
         "      was written completely.\n";
}

const char* CommonText()
{
  return "  --quiet\n"
         "      No messages on standard error (\"wrote ...\", notes on how map and\n"
         "      data met, samples); a refusal is still said.\n"
         "  --help, -h\n"
         "      The usage of the command.\n";
}

const char* StreamsText()
{
  return "\n"
         "Standard output carries data only: the figures of train and group, and\n"
         "with -o - (convert: OUT -) the output itself, CSV for winners, convert\n"
         "and group, PNG for render; a map (train, convert --som) needs a file.\n"
         "Every message goes to standard error.\n";
}

const char* ExitText()
{
  return "\n"
         "Exit status: 0 done; 2 bad arguments or bad input (with one line on\n"
         "standard error); 130 interrupted (Ctrl+C), leaving no output file.\n";
}
} // namespace

std::string BatchProgram::Usage()
{
  std::string text = "Usage: shoalmark-batch COMMAND ... [--quiet]\n"
                     "       shoalmark-batch COMMAND --help\n"
                     "\n"
                     "Commands:";
  for (const Command& c : Commands())
    text += std::string(" ") + c.name;
  text += "\n\n";
  for (const Command& c : Commands())
    text += c.usage();
  return text + InPlaceText() + CommonText() + StreamsText() + ExitText();
}

std::string BatchProgram::CommandUsage(const std::string& command)
{
  const Command* c = Find(command);
  if (!c)
    return std::string();
  // Leaves out StreamsText, which only the full usage carries.
  return std::string("Usage:\n") + c->usage() + (c->inPlace ? InPlaceText() : "") + CommonText() +
         ExitText();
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
    // "help train" as "train --help".
    if (command == "help" && arguments.size() == 2 && Find(arguments[1])) {
      out << CommandUsage(arguments[1]);
      return 0;
    }
    // "help" with an unknown command or with more words also ends here, with status 0.
    out << Usage();
    return 0;
  }
  const Command* chosen = Find(command);
  if (!chosen) {
    err << "shoalmark-batch: unknown command '" << OneLine(command) << "' (see --help)"
        << std::endl;
    return 2;
  }
  std::vector<std::string> rest;
  bool quiet = false;
  // `rest` keeps the command word in front, because BatchArguments skips its first element. --help
  // counts at any position, even where an option's value would stand, and nothing is run then.
  // --quiet is removed here, as a command's parser would refuse it as unknown.
  for (const std::string& a : arguments) {
    if (a == "--help" || a == "-h") {
      out << CommandUsage(command);
      return 0;
    }
    if (a == "--quiet")
      quiet = true;
    else
      rest.push_back(a);
  }
  // Data go straight to standard output, past the buffer the libraries'
  // own lines go to while the command runs; the messages are held back in
  // `said` and passed on when the command succeeds.
  std::ostream data(out.rdbuf());
  std::ostringstream said;
  BatchOutput output(data, said);
  try {
    int status = 2;
    std::string warnings;
    {
      // The console lives only in this block: its warnings must be copied out before it ends, and
      // `err` is written after it is gone.
      LibraryConsole console;
      try {
        status = chosen->run(rest, output, ranks);
      } catch (const SomTrainer::CancelledException&) {
        // Training and rendering report a stop with exceptions of their own; as Interrupted, both
        // reach the one handler that returns 130.
        throw BatchInterrupt::Interrupted();
      } catch (const OffscreenPicture::CancelledException&) {
        throw BatchInterrupt::Interrupted();
      }
      warnings = console.Warnings();
    }
    data.flush();
    // --quiet drops the library warnings along with the command's messages.
    if (!quiet)
      err << warnings << said.str();
    return status;
  } catch (const BatchRefusal& r) {
    // Neither `said` nor the warnings are printed on this way out, so no "wrote ..." line precedes
    // a refusal.
    err << "shoalmark-batch: " << OneLine(r.what()) << std::endl;
  } catch (const BatchInterrupt::Interrupted&) {
    err << "shoalmark-batch: interrupted" << std::endl;
    // Returns its own status; the other handlers fall through to the 2 at the end.
    return BatchInterrupt::status;
  } catch (const DSContainer::MaxDataSetNumberReachedException&) {
    err << "shoalmark-batch: too many data sets" << std::endl;
  } catch (const std::bad_alloc&) {
    err << "shoalmark-batch: not enough memory" << std::endl;
  }
  return 2;
}

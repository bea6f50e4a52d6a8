#ifndef SHOALMARK_TESTS_SUPPORT_BATCHRUN_H
#define SHOALMARK_TESTS_SUPPORT_BATCHRUN_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

// Runs shoalmark-batch as a user does, in a child process without a display,
// and keeps its exit status and what it printed. A run still going after a
// minute is killed (status 137): a hang fails the test instead of stalling it.
class BatchRun
{
public:
  struct Outcome
  {
    int status = -1;
    std::string out, err;
  };

  explicit BatchRun(std::filesystem::path scratch) : dir(std::move(scratch)) {}

  // `before` is a shell command run first (a limit, a CPU mask); with it the
  // arguments are read by bash, so that process substitution works.
  Outcome operator()(const std::string& arguments, const std::string& before = std::string()) const
  {
    const std::filesystem::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string program = "timeout -s KILL 60 env -u DISPLAY " +
                                std::string(SHOALMARK_BINARY_DIR) + "/batch/shoalmark-batch " +
                                arguments + " > " + out.string() + " 2> " + err.string() +
                                " < /dev/null";
    const std::string command =
        before.empty() ? program : "bash -c '" + before + "; exec " + program + "'";
    Outcome o;
    const int raw = std::system(command.c_str());
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out);
    o.err = Slurp(err);
    return o;
  }

  static std::string Slurp(const std::filesystem::path& p)
  {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

private:
  std::filesystem::path dir;
};

#endif
